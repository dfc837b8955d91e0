// Run to completion, and always listening: a callback of the program (a menu
// command, a button, a timer tick) runs to its end, pauses and instrument
// waits included, before the next one begins. Its pauses and waits serve the
// user's input meanwhile (menus open, keys and clicks arrive at once); a
// command the user gives then (through `command`) runs as soon as the
// running callback has ended, and a timer tick that falls inside it comes
// right after it too. So no exchange with the instrument ever runs inside
// another one's pause, and no tick is lost.
#pragma once

#include <functional>

class QObject;

namespace omx::ui {

// Marks a callback of the program as running for its lifetime. When the
// outermost one ends, the commands and ticks that waited for it run, in
// order, each as a callback of its own.
class CallbackScope {
public:
    CallbackScope();
    ~CallbackScope();
    CallbackScope(const CallbackScope &) = delete;
    CallbackScope &operator=(const CallbackScope &) = delete;
};

// Marks a pause or a wait of the program's own (no callback of its own): the
// program's timers hold their ticks meanwhile.
class BusyScope {
public:
    BusyScope();
    ~BusyScope();
    BusyScope(const BusyScope &) = delete;
    BusyScope &operator=(const BusyScope &) = delete;
};

// A modal dialog or question is open: its controls are served by its own
// loop, and the pauses and waits of its callbacks serve no user input (its
// controls do not wait as commands do).
class DeafScope {
public:
    DeafScope();
    ~DeafScope();
    DeafScope(const DeafScope &) = delete;
    DeafScope &operator=(const DeafScope &) = delete;
};

// Whether a callback, pause or wait is running now.
bool callback_running();

// Whether pauses and waits may serve the user's input now: a callback runs
// and no modal dialog or question is open.
bool listening();

// A command of the user (a menu entry, a button of a window that stays open
// while measuring): runs now as a callback, or, while another callback is
// running, as soon as it has ended. It is dropped when `context` is gone by
// then.
void command(QObject *context, std::function<void()> what);

// Whether a command of the user waits for the running callback: a long
// callback ends early at its next safe point then.
bool commands_waiting();

// A timer tick that fell inside a callback: runs right after it (see command),
// but does not count as the user waiting.
void tick_after_callback(QObject *context, std::function<void()> what);

} // namespace omx::ui
