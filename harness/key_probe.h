// Keys pressed as a keyboard's are: queued by the window system, taken by
// whichever event loop runs next and accepts user input. The probe times each
// key (F12: no command of the program) from its queueing to its delivery, the
// input latency the user feels. Install it as an event filter of the
// application; press the next key once the one before has arrived.
#pragma once

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QObject>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>
#include <vector>

namespace omx::harness {

class KeyProbe : public QObject {
public:
    QElapsedTimer clock;
    qint64 posted = -1; // ns on `clock` of the key on its way, or -1
    std::vector<double> latencies_ms;

    KeyProbe() { clock.start(); }
    void press(QWindow *w)
    {
        posted = clock.nsecsElapsed();
        QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(w, QEvent::KeyPress,
                                                                                              Qt::Key_F12, Qt::NoModifier);
        QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
            w, QEvent::KeyRelease, Qt::Key_F12, Qt::NoModifier);
    }

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(e)->key() == Qt::Key_F12 && posted >= 0) {
            latencies_ms.push_back((clock.nsecsElapsed() - posted) / 1e6);
            posted = -1;
        }
        return false;
    }
};

} // namespace omx::harness
