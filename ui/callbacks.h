// Run to completion: a callback of the program (a menu command, a button, a
// timer tick) runs to its end, pauses and instrument waits included, before
// the next one is served. Pauses and waits keep the windows painting, so the
// program's own timers skip their ticks while a callback is running.
#pragma once

namespace omx::ui {

// Marks a callback as running for its lifetime.
class CallbackScope {
public:
    CallbackScope();
    ~CallbackScope();
    CallbackScope(const CallbackScope &) = delete;
    CallbackScope &operator=(const CallbackScope &) = delete;
};

// Whether a callback is running now.
bool callback_running();

} // namespace omx::ui
