// Connecting to the instrument: what the start-up and the interface dialogs
// do with the user's interface settings.
#pragma once

#include <QString>

#include "com_setup.h"
#include "gpib_access.h"

namespace omx {

// Receives the "*IDN?" reply at connection.
extern char buf[500];

// How long the link waits for each answer of the instrument, in seconds
// (10; on GPIB the time-out code of at least as long). A test or a soak run
// against the virtual instrument may shorten it before connecting.
extern double reply_timeout;

// What the program does when a connection through the interface dialogs
// fails or is made: its link supervision and main window follow (set by the
// program, app/link_supervisor.cpp; none in a program without them).
struct ConnectionFollowers {
    void (*failed)() = nullptr;
    // After the identification was taken: the interface in use, 0 GPIB, 1 RS-232.
    void (*made)(int interface) = nullptr;
};
extern ConnectionFollowers connection_followers;

// The connection message; then, when the reason is known (no permission, no
// such device, no GPIB library), a note with the usual remedy.
void report_connection_failure(int code);

// The connect button of the serial dialog: close the current handle, connect
// over RS-232, take the identification and save the settings. 1 connected and
// saved, 0 connected but the settings could not be saved, -1 failed.
int connect_serial(int port, int baud_rate);
// The same for GPIB, through the library or the USB-GPIB adapter chosen (the
// current handle is closed first only when that choice changes, since the
// driver then takes its GPIB calls from another library). The choice is saved
// with the settings.
int connect_gpib(int address, const GpibAccessSettings &access = gpib_access());

// After a successful interface dialog: firmware generation, then the whole
// instrument state with the busy cursor.
void connection_follow_up();

// The start-up's steps once the instrument has answered its identification
// (at the start, and when the link is found again): the wait until it is
// idle, the whole state read with the busy cursor, a running printout
// aborted ("HCOP:ABOR" and its pause).
void take_up_connected_instrument();

} // namespace omx
