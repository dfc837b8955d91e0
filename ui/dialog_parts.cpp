/*
 * Builds and adjusts the widgets of dialogs, from frame flags and button rows to controls that
 * only display their value. The display-only state lives in a dynamic property of the control
 * itself: set_display_only writes it, and a clickable label consults it before it reports a click.
 */
#include "dialog_parts.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QWidget>

namespace omx::ui {

void without_frame_controls(QWidget &panel)
{
    // Qt hides a visible window when its flags change, so call this before the panel is shown.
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
    // Created without a parent: the caller has to put it into the dialog's layout, which then owns
    // it.
    auto *layout = new QHBoxLayout;
    layout->addStretch();
    return ButtonRow{layout, parent};
}

void ClickableLabel::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && on_click && isEnabled() && !is_display_only(this))
        on_click();
    QLabel::mousePressEvent(event);
}

void set_display_only(QWidget *control, bool display_only)
{
    control->setProperty("display_only", display_only);
    if (auto *spin = qobject_cast<QAbstractSpinBox *>(control)) {
        spin->setReadOnly(display_only);
        spin->setButtonSymbols(display_only ? QAbstractSpinBox::NoButtons : QAbstractSpinBox::UpDownArrows);
    } else if (auto *edit = qobject_cast<QLineEdit *>(control)) {
        edit->setReadOnly(display_only);
    } else {
        // Other controls get no read-only mode here, so mouse and focus are taken away instead.
        // Switching back sets StrongFocus, whatever policy the control had before.
        control->setAttribute(Qt::WA_TransparentForMouseEvents, display_only);
        control->setFocusPolicy(display_only ? Qt::NoFocus : Qt::StrongFocus);
    }
}

bool is_display_only(const QWidget *control)
{
    return control->property("display_only").toBool();
}

namespace {

class WheelPasser : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Wheel)
            return false;
        if (auto *w = qobject_cast<QWidget *>(watched))
            if (QWidget *parent = w->parentWidget())
                QCoreApplication::sendEvent(parent, event);
        // The event stops here even without a parent to pass it to, so the wheel cannot change the
        // value.
        return true;
    }
};

} // namespace

void wheel_scrolls_past_selectors(QWidget *root)
{
    // Owned by root. Only selectors that exist now are covered, so call this after the controls
    // are built.
    auto *passer = new WheelPasser(root);
    for (QWidget *w : root->findChildren<QWidget *>())
        if (qobject_cast<QComboBox *>(w) || qobject_cast<QAbstractSpinBox *>(w))
            w->installEventFilter(passer);
}

} // namespace omx::ui
