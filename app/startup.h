// Start-up, connection and shutdown of the program.
#pragma once

#include <QStringList>

namespace omx {

// 1 when the program was started with the word "messedemo" (demonstration mode).
extern int messedemo_4710_start;
// The operation status register as last read while waiting for the end of a measurement.
extern int status_register;

inline constexpr int MEASURING_MASK = 16;
inline constexpr int VALUE_AVAILABLE_MASK = 256;

// Whether the command-line arguments (without the program's name) ask for
// demonstration mode: exactly one, whose first five letters are those of
// "messedemo" in any case.
bool demonstration_requested(const QStringList &arguments);

// The first-start choice of the interface: 1 after the serial or GPIB
// dialog ran, -1 when cancelled (the main window is then discarded).
int setup();

// Waits until the instrument stops measuring: stop, then ask "STAT:OPER?"
// until the measuring bit is clear. A failed query or `limit_seconds` end
// the wait. Returns whether the instrument was found idle.
bool wait_until_idle(double limit_seconds = 10.0);

// Everything before the event loop. Returns true when the event loop is to
// run, false when the program ends at once (first start cancelled).
// Lets the windows keep painting while the driver waits for the instrument.
void install_driver_wait_hook();

bool start_program(const QStringList &arguments);
// Everything after the event loop.
void shutdown_program();

// The program: start, event loop, shutdown. Returns the exit code.
int run_program(int argc, char **argv);

} // namespace omx
