#include "pause.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <algorithm>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include "callbacks.h"
#include "cancel.h"

namespace omx::ui {

namespace {
double requested = 0;

// Input the window system queued while no loop took input (a pause that
// served none) is looked at by the next pass of the loop.
void look_at_waiting_input()
{
    if (QAbstractEventDispatcher *d = QAbstractEventDispatcher::instance())
        d->wakeUp();
}
} // namespace

double requested_pause_seconds()
{
    return requested;
}

void pause(double seconds)
{
    if (seconds <= 0)
        return;
    requested += seconds;
    QDeadlineTimer deadline(Qt::PreciseTimer);
    deadline.setPreciseRemainingTime(0, static_cast<qint64>(seconds * 1e9 + 0.5), Qt::PreciseTimer);
    if (!QCoreApplication::instance() || QThread::currentThread() != QCoreApplication::instance()->thread()) {
        while (!deadline.hasExpired())
            QThread::usleep(static_cast<unsigned long>(std::max<qint64>(1, deadline.remainingTimeNSecs() / 1000)));
        return;
    }
    {
        BusyScope busy; // our timers hold their ticks meanwhile
        const InputGate gate;
        // The event loop serves painting until about a millisecond before the
        // end (a timer fires late by up to that much); the rest is slept in
        // short steps, so the pause ends within some microseconds of its length.
        const qint64 loop_ms = deadline.remainingTimeNSecs() / 1'000'000 - 1;
        if (loop_ms > 0) {
            if (gate.admits_input())
                look_at_waiting_input();
            QEventLoop loop;
            QTimer::singleShot(static_cast<int>(loop_ms), Qt::PreciseTimer, &loop, &QEventLoop::quit);
            loop.exec(gate.admits_input() ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
        }
        while (!deadline.hasExpired())
            QThread::usleep(static_cast<unsigned long>(std::clamp<qint64>(deadline.remainingTimeNSecs() / 1000, 1, 100)));
    }
    throw_if_cancelled();
}

void keep_painting()
{
    if (!QCoreApplication::instance() || QThread::currentThread() != QCoreApplication::instance()->thread())
        return;
    BusyScope busy;
    const InputGate gate;
    if (gate.admits_input())
        look_at_waiting_input();
    QCoreApplication::processEvents(gate.admits_input() ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
}

} // namespace omx::ui
