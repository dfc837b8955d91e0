// A periodic timer of the program whose ticks never run inside another
// callback (see callbacks.h): a tick that falls inside one comes right after
// it, and is never lost. A paced timer's tick chooses when the next one
// comes, and a paced tick that finds another callback running is retried a
// moment later.
#pragma once

#include <QObject>
#include <QTimer>
#include <functional>

namespace omx::ui {

class Timer : public QObject {
public:
    Timer(int interval_ms, std::function<void()> tick, QObject *parent = nullptr);
    void enable(bool on);
    bool enabled() const { return timer_.isActive(); }

    // Ticks precisely, retried soon when busy, and the tick may set the next.
    void set_paced(bool paced);
    // The next tick comes after `ms` (later ones at the interval again).
    void next_in(int ms);
    // When the next tick comes, in ms from now (-1 when the timer is off).
    int remaining() const { return timer_.remainingTime(); }

    // How soon a paced tick that found another callback running is retried.
    static constexpr int retry_ms = 5;

private:
    QTimer timer_;
    std::function<void()> tick_;
    int interval_;
    bool paced_ = false;
    bool owed_ = false; // a tick waits for the running callback
};

} // namespace omx::ui
