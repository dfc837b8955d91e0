/*
 * Waits for a given time while the windows can still paint, and keeps a sum of the time asked for.
 * On the application's own thread a wait runs a local event loop, where InputGate decides whether
 * user input is served. On any other thread it is a plain sleep, without the cancel check.
 */
#include "pause.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include "callbacks.h"
#include "cancel.h"

namespace omx::ui {

namespace {
// Seconds, added before the wait starts, so a cancelled pause still counts in full.
double requested = 0;
}

double requested_pause_seconds()
{
    return requested;
}

void pause(double seconds)
{
    if (seconds <= 0)
        return;
    requested += seconds;
    // Adding 0.5 rounds to the nearest millisecond: 0.0126 s gives 13.1, cut to 13.
    const QDeadlineTimer deadline(static_cast<qint64>(seconds * 1000.0 + 0.5), Qt::PreciseTimer);
    if (!QCoreApplication::instance() || QThread::currentThread() != QCoreApplication::instance()->thread()) {
        QThread::msleep(static_cast<unsigned long>(deadline.remainingTime()));
        return;
    }
    {
        CallbackScope scope; // our timers skip their ticks meanwhile
        const InputGate gate;
        QEventLoop loop;
        QTimer::singleShot(static_cast<int>(deadline.remainingTime()), Qt::PreciseTimer, &loop, &QEventLoop::quit);
        loop.exec(gate.admits_input() ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
        // A timer may fire a little early; the pause is never shorter than asked.
        while (!deadline.hasExpired())
            QThread::usleep(200);
    }
    // Stands after the inner block, so the scope and the gate have ended before this can throw.
    throw_if_cancelled();
}

void keep_painting()
{
    if (!QCoreApplication::instance() || QThread::currentThread() != QCoreApplication::instance()->thread())
        return;
    CallbackScope scope;
    const InputGate gate;
    QCoreApplication::processEvents(gate.admits_input() ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
}

} // namespace omx::ui
