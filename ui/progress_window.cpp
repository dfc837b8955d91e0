#include "progress_window.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "cancel.h"
#include "remaining_time.h"

namespace omx::ui {

ProgressWindow::ProgressWindow(QWidget *parent) : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setWindowTitle(QStringLiteral("Ohmsentrix 4710"));
    setWindowModality(Qt::ApplicationModal);
    auto *layout = new QVBoxLayout(this);
    label_ = new QLabel(this);
    bar_ = new QProgressBar(this);
    bar_->setMinimumWidth(360);
    overall_label_ = new QLabel(this);
    overall_label_->setObjectName(QStringLiteral("overall"));
    overall_bar_ = new QProgressBar(this);
    overall_bar_->setObjectName(QStringLiteral("overall_bar"));
    cancel_ = new QPushButton(QStringLiteral("Abbrechen"), this);
    cancel_->setObjectName(QStringLiteral("cancel"));
    cancel_->setToolTip(QStringLiteral("Beendet die Übertragung nach dem laufenden Austausch mit dem Gerät."));
    cancel_->setAutoDefault(false);
    // Locks the button after the first click, so the request is made once and the user sees it was
    // taken; set_cancellable() unlocks it.
    connect(cancel_, &QPushButton::clicked, this, [this] {
        request_cancel();
        cancel_->setEnabled(false);
        cancel_->setText(QStringLiteral("Wird abgebrochen …"));
    });
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancel_);
    layout->addWidget(label_);
    layout->addWidget(bar_);
    layout->addWidget(overall_label_);
    layout->addWidget(overall_bar_);
    layout->addLayout(buttons);
    // The overall line and the button stay hidden until start_overall() and set_cancellable() ask
    // for them.
    overall_label_->hide();
    overall_bar_->hide();
    cancel_->hide();
}

void ProgressWindow::set_title(const QString &what)
{
    setWindowTitle(what.isEmpty() ? QStringLiteral("Ohmsentrix 4710") : what + QStringLiteral(" – Ohmsentrix 4710"));
}

void ProgressWindow::set_label(const QString &text)
{
    label_->setText(text);
}

void ProgressWindow::set_maximum(int maximum)
{
    // A maximum of 0 makes Qt show a busy indicator instead of a share.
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
    // value() returns the raw number, but the bar gets a capped one, since QProgressBar ignores
    // values beyond its range: 40 of 32 shows as full.
    value_ = value;
    bar_->setValue(std::min(value, bar_->maximum()));
}

void ProgressWindow::show_modal()
{
    // Sized first, because the centring below uses the window's own rectangle.
    adjustSize();
    if (QWidget *owner = parentWidget())
        move(owner->geometry().center() - rect().center());
    show();
    raise();
}

void ProgressWindow::redraw()
{
    // repaint() draws at once, where update() would wait for the event loop.
    repaint();
}

void ProgressWindow::start_overall(const QString &unit, int total, bool with_bar)
{
    unit_ = unit;
    total_ = total;
    clock_.start();
    unit_ms_.clear();
    last_done_ = 0;
    last_ms_ = 0;
    overall_bar_->setRange(0, std::max(1, total));
    overall_bar_->setVisible(with_bar);
    overall_label_->show();
    set_overall(0);
}

void ProgressWindow::set_overall(int done)
{
    if (total_ <= 0)
        return;
    overall_bar_->setValue(std::min(done, total_));
    QString text = QStringLiteral("%1 %2 von %3").arg(unit_).arg(std::min(done, total_)).arg(total_);
    if (done > last_done_) { // the units since the last call took as long each
        const qint64 now = clock_.elapsed();
        for (int i = last_done_; i < done; ++i)
            unit_ms_.push_back((now - last_ms_) / (done - last_done_));
        last_done_ = done;
        last_ms_ = now;
    }
    const QString left = remaining_time_text(unit_ms_, total_);
    if (!left.isEmpty())
        text += QStringLiteral(", ") + left;
    overall_label_->setText(text);
}

void ProgressWindow::end_overall()
{
    total_ = 0;
    overall_label_->hide();
    overall_bar_->hide();
    set_cancellable(false);
}

QString ProgressWindow::overall_text() const
{
    // total_ counts as well because a label isn't visible while its window is hidden, though the
    // run goes on.
    return overall_label_->isVisible() || total_ > 0 ? overall_label_->text() : QString();
}

void ProgressWindow::set_cancellable(bool cancellable)
{
    // Text and enabled state are reset on every call, which undoes the lock of an earlier click.
    cancel_->setText(QStringLiteral("Abbrechen"));
    cancel_->setEnabled(true);
    cancel_->setVisible(cancellable);
    adjustSize();
}

bool ProgressWindow::owns(const QObject *target) const
{
    // The widget check makes the cast valid; window() then finds the top-level window, so children
    // count as owned. target must not be null.
    return target->isWidgetType() && static_cast<const QWidget *>(target)->window() == this;
}

void ProgressWindow::closeEvent(QCloseEvent *event)
{
    // The window goes with its transfer; closing it asks to cancel, if allowed.
    event->ignore();
    // click() would work on a hidden button too, so visibility is what tells whether cancelling is
    // allowed.
    if (cancel_->isVisible() && cancel_->isEnabled())
        cancel_->click();
}

} // namespace omx::ui
