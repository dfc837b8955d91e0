// The longest time the event loop was not served while the probe lived: a
// timer beats every 10 ms, and the longest pause between two beats is how long
// the windows could not repaint. For printing; a test does not assert on it.
#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>

namespace omx::test {

class GapProbe {
public:
    GapProbe()
    {
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] { beat(); });
        clock_.start();
        timer_.start(10);
    }
    // The longest gap so far, the one running now included.
    qint64 longest_ms() const { return std::max(longest_, clock_.elapsed() - last_); }

private:
    void beat()
    {
        const qint64 now = clock_.elapsed();
        longest_ = std::max(longest_, now - last_);
        last_ = now;
    }

    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0, longest_ = 0;
};

} // namespace omx::test
