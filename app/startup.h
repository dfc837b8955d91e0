// Start-up, connection and shutdown of the program.
#pragma once

#include <QStringList>

#include "connection.h"
#include "upload.h"

namespace omx {

// Whether the command-line arguments (without the program's name) ask for
// demonstration mode: exactly one, whose first five letters are those of
// "messedemo" in any case.
bool demonstration_requested(const QStringList &arguments);

// The first-start choice of the interface: 1 after the serial or GPIB
// dialog ran, -1 when cancelled (the main window is then discarded).
int setup();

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
