// Long transfers the user may cancel from their modal window. While a
// CancelScope lives and its window is shown, pauses and driver waits also
// serve the user's input to that window (and only to it); the first pause
// that ends after the user asked to cancel throws Cancelled. So a transfer is
// cancelled between its exchanges: the exchange in flight and the pause that
// follows it are always complete.
#pragma once


namespace omx::ui {

class TransferWindow;

struct Cancelled {};

class CancelScope {
public:
    explicit CancelScope(TransferWindow *window);
    ~CancelScope();
    CancelScope(const CancelScope &) = delete;
    CancelScope &operator=(const CancelScope &) = delete;

private:
    TransferWindow *outer_window_;
    bool outer_requested_;
};

// Within it nothing is cancelled, not even by a scope opened inside (the
// clean-up after a cancelled transfer).
class CleanupScope {
public:
    CleanupScope();
    ~CleanupScope();
    CleanupScope(const CleanupScope &) = delete;
    CleanupScope &operator=(const CleanupScope &) = delete;

private:
    TransferWindow *outer_window_;
};

// The user asked to cancel (the window's button); ignored outside a scope.
void request_cancel();
bool cancel_requested();
// Whether a cancellable transfer runs now.
bool cancellable();
// Throws Cancelled when the user asked to cancel the running transfer.
void throw_if_cancelled();

// Whether the event loops of pauses and waits serve user input while it
// lives: with a cancellable window shown, input to that window only (all
// else is dropped); otherwise all input while the program listens (a
// callback runs and no modal dialog is open, see callbacks.h), none else.
class InputGate {
public:
    InputGate();
    ~InputGate();
    InputGate(const InputGate &) = delete;
    InputGate &operator=(const InputGate &) = delete;
    bool admits_input() const { return admits_; }

private:
    class Filter;
    Filter *filter_ = nullptr;
    bool admits_ = false;
};

} // namespace omx::ui
