/*
 * Runs the tick under a CallbackScope when no callback is running and otherwise puts it off, with
 * the QTimer's own interval holding the wait until the next timeout.
 */
#include "timer.h"

#include <algorithm>

#include "callbacks.h"

namespace omx::ui {

Timer::Timer(int interval_ms, std::function<void()> tick, QObject *parent)
    : QObject(parent), tick_(std::move(tick)), interval_(interval_ms)
{
    timer_.setInterval(interval_ms);
    connect(&timer_, &QTimer::timeout, this, [this] {
        // Done before the tick, so that next_in wins: at an interval of 20, next_in(3) gives one
        // wait of 3, then 20 again.
        if (paced_ && timer_.interval() != interval_)
            timer_.start(interval_); // back to the interval unless the tick says otherwise
        if (callback_running()) {
            if (paced_)
                timer_.start(retry_ms);
            else if (!owed_) {
                // Further timeouts until then add no second tick.
                owed_ = true; // comes right after the running callback
                tick_after_callback(this, [this] {
                    owed_ = false;
                    if (timer_.isActive())
                        tick_();
                });
            }
            return;
        }
        CallbackScope scope;
        tick_();
    });
}

void Timer::enable(bool on)
{
    if (on)
        timer_.start(interval_);
    else
        timer_.stop();
}

void Timer::set_paced(bool paced)
{
    paced_ = paced;
    timer_.setTimerType(paced ? Qt::PreciseTimer : Qt::CoarseTimer);
}

void Timer::next_in(int ms)
{
    if (timer_.isActive())
        timer_.start(std::max(0, ms));
}

} // namespace omx::ui
