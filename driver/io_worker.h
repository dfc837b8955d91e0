// Blocking input and output of the driver that cannot run on the calling
// thread (GPIB calls, opening and closing serial ports, and serial transfers
// where the system offers no direct way) runs on one worker thread of the
// driver's own. The calling thread waits for each job and meanwhile calls the
// wait hook, so that a window can keep painting during a long time-out. The
// worker also gives the serial ports a thread with an event dispatcher, which
// they need even when the host program has no Qt application.
#pragma once

#include <functional>

namespace qv4710 {

// Runs the job on the worker thread and returns when it is done.
void run_io(const std::function<void()> &job);

// The hook called while a job runs; null for none.
void set_wait_hook(void (*hook)());
// Calls the hook, if any, on the calling thread. A driver call made from the
// hook is refused (see CallGuard).
void call_wait_hook();

// One driver operation at a time. An operation enters on its thread; calls it
// makes itself (one operation built on another) enter again. A call from
// another thread while an operation runs, or from the wait hook, is refused.
class CallGuard {
public:
    CallGuard();
    ~CallGuard();
    CallGuard(const CallGuard &) = delete;
    CallGuard &operator=(const CallGuard &) = delete;

    bool entered() const { return entered_; }

private:
    bool entered_ = false;
};

} // namespace qv4710
