#include "callbacks.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <deque>

namespace omx::ui {
namespace {

int depth = 0; // callbacks running, nested
int busy = 0;  // pauses and waits outside any callback's own scope
int deaf = 0;  // modal dialogs and questions open

struct Waiting {
    QPointer<QObject> context;
    bool has_context;
    bool from_user;
    std::function<void()> what;
};
std::deque<Waiting> waiting;
bool draining = false;

void drain();

// Something waits while no callback of the program's own is there to run it
// when it ends (only a pause of a sequence outside callbacks): try again soon.
void drain_when_idle()
{
    if (waiting.empty() || draining)
        return;
    if (callback_running()) {
        if (QCoreApplication::instance())
            QTimer::singleShot(5, QCoreApplication::instance(), drain_when_idle);
        return;
    }
    drain();
}

void drain()
{
    if (draining)
        return;
    struct Draining {
        Draining() { draining = true; }
        ~Draining() { draining = false; }
    } guard;
    while (!waiting.empty()) {
        Waiting w = std::move(waiting.front());
        waiting.pop_front();
        if (w.has_context && !w.context)
            continue; // its window is gone
        CallbackScope scope;
        w.what();
    }
}

void enqueue(QObject *context, bool from_user, std::function<void()> what)
{
    if (!callback_running()) {
        CallbackScope scope;
        what();
        return;
    }
    waiting.push_back({QPointer<QObject>(context), context != nullptr, from_user, std::move(what)});
    if (depth == 0 && QCoreApplication::instance())
        QTimer::singleShot(0, QCoreApplication::instance(), drain_when_idle);
}

} // namespace

CallbackScope::CallbackScope()
{
    ++depth;
}

CallbackScope::~CallbackScope()
{
    if (--depth != 0 || busy != 0)
        return;
    if (!waiting.empty())
        drain();
    // Input that arrived while only a dialog's loop or a deaf pause ran is
    // looked at by the next pass of the event loop.
    if (QAbstractEventDispatcher *d = QAbstractEventDispatcher::instance())
        d->wakeUp();
}

BusyScope::BusyScope()
{
    ++busy;
}

BusyScope::~BusyScope()
{
    --busy;
}

DeafScope::DeafScope()
{
    ++deaf;
}

DeafScope::~DeafScope()
{
    --deaf;
}

bool callback_running()
{
    return depth > 0 || busy > 0;
}

bool listening()
{
    return depth > 0 && deaf == 0;
}

void command(QObject *context, std::function<void()> what)
{
    enqueue(context, true, std::move(what));
}

bool commands_waiting()
{
    for (const Waiting &w : waiting)
        if (w.from_user && (!w.has_context || w.context))
            return true;
    return false;
}

void tick_after_callback(QObject *context, std::function<void()> what)
{
    enqueue(context, false, std::move(what));
}

} // namespace omx::ui
