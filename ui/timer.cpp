#include "timer.h"

#include "callbacks.h"

namespace omx::ui {

Timer::Timer(int interval_ms, std::function<void()> tick, QObject *parent)
    : QObject(parent), tick_(std::move(tick))
{
    timer_.setInterval(interval_ms);
    connect(&timer_, &QTimer::timeout, this, [this] {
        if (callback_running())
            return;
        CallbackScope scope;
        tick_();
    });
}

void Timer::enable(bool on)
{
    if (on)
        timer_.start();
    else
        timer_.stop();
}

} // namespace omx::ui
