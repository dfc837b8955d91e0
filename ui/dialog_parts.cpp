#include "ui/dialog_parts.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QWidget>

namespace omx::ui {

void without_frame_controls(QWidget &panel)
{
    panel.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
}

QPushButton *ButtonRow::add(const char *name, const QString &caption)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    layout->addWidget(button);
    return button;
}

ButtonRow button_row(QWidget *parent)
{
    auto *layout = new QHBoxLayout;
    layout->addStretch();
    return ButtonRow{layout, parent};
}

} // namespace omx::ui
