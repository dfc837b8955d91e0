/*
 * Decides whether a running transfer may be cancelled and which user input the event loops of
 * pauses let through. The scopes save the shared state they change on entry and put it back on
 * exit, so they must end in the reverse order of their start. A request to cancel only sets a
 * flag; throw_if_cancelled turns it into an exception where the running code checks for it.
 */
#include "cancel.h"

#include <QCoreApplication>
#include <QEvent>

#include "callbacks.h"
#include "transfer_window.h"

namespace omx::ui {

namespace {
TransferWindow *window = nullptr; // the cancellable window; null outside a scope and during clean-up
bool requested = false;
int cleanup_depth = 0;

bool is_user_input(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::Drop:
    case QEvent::Close:
        return true;
    default:
        return false;
    }
}
} // namespace

class InputGate::Filter : public QObject {
public:
    bool eventFilter(QObject *target, QEvent *event) override
    {
        // Input from the window system or sent by the toolkit, and closing by
        // the window system; a close the program itself asks for goes through.
        if (!is_user_input(event->type()) || !target->isWidgetType() ||
            (event->type() == QEvent::Close && !event->spontaneous()))
            return false;
        // Returning true drops the event. If the window becomes null while the gate lives, all
        // user input that gets this far is dropped.
        return !window || !window->owns(target);
    }
};

CancelScope::CancelScope(TransferWindow *w) : outer_window_(window), outer_requested_(requested)
{
    // A scope opened during a clean-up gets no window, so requests made in it are ignored.
    window = cleanup_depth > 0 ? nullptr : w;
    requested = false;
}

CancelScope::~CancelScope()
{
    window = outer_window_;
    requested = outer_requested_;
}

CleanupScope::CleanupScope() : outer_window_(window)
{
    // The request flag is left alone: it has no effect while the window is null and counts again
    // once the window is back.
    window = nullptr;
    ++cleanup_depth;
}

CleanupScope::~CleanupScope()
{
    --cleanup_depth;
    window = outer_window_;
}

void request_cancel()
{
    if (window)
        requested = true;
}

bool cancel_requested()
{
    return window && requested;
}

bool cancellable()
{
    return window != nullptr;
}

void throw_if_cancelled()
{
    if (cancel_requested())
        throw Cancelled{};
}

InputGate::InputGate()
{
    if (!QCoreApplication::instance())
        return;
    if (window && window->shown()) {
        filter_ = new Filter;
        QCoreApplication::instance()->installEventFilter(filter_);
        admits_ = true;
        return;
    }
    admits_ = listening();
}

InputGate::~InputGate()
{
    if (filter_ && QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(filter_);
    delete filter_;
}

} // namespace omx::ui
