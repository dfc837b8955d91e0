// A periodic timer of the program whose ticks skip while another callback
// runs (see callbacks.h).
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

private:
    QTimer timer_;
    std::function<void()> tick_;
};

} // namespace omx::ui
