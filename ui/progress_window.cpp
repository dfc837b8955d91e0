#include "progress_window.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace omx::ui {

ProgressWindow::ProgressWindow(QWidget *parent) : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setWindowTitle(QStringLiteral("Ohmsentrix 4710"));
    setWindowModality(Qt::ApplicationModal);
    auto *layout = new QVBoxLayout(this);
    label_ = new QLabel(this);
    bar_ = new QProgressBar(this);
    bar_->setMinimumWidth(360);
    layout->addWidget(label_);
    layout->addWidget(bar_);
}

void ProgressWindow::set_label(const QString &text)
{
    label_->setText(text);
}

void ProgressWindow::set_maximum(int maximum)
{
    bar_->setRange(0, maximum);
}

int ProgressWindow::maximum() const
{
    return bar_->maximum();
}

QString ProgressWindow::label() const
{
    return label_->text();
}

void ProgressWindow::set_value(int value)
{
    value_ = value;
    bar_->setValue(std::min(value, bar_->maximum()));
}

void ProgressWindow::show_modal()
{
    adjustSize();
    if (QWidget *owner = parentWidget())
        move(owner->geometry().center() - rect().center());
    show();
    raise();
}

void ProgressWindow::redraw()
{
    repaint();
}

} // namespace omx::ui
