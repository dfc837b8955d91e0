// Connecting to the instrument: what the start-up and the interface dialogs
// do with the user's interface settings.
#pragma once

#include <QString>

#include "com_setup.h"

namespace omx {

// Receives the "*IDN?" reply at connection.
extern char buf[500];

// The connection message; then, when the reason is known (no permission, no
// such device, no GPIB library), a note with the usual remedy.
void report_connection_failure(int code);

// The connect button of the serial dialog: close the current handle, connect
// over RS-232, take the identification and save the settings. 1 connected and
// saved, 0 connected but the settings could not be saved, -1 failed.
int connect_serial(int port, int baud_rate);
// The same for GPIB (the current handle is not closed first).
int connect_gpib(int address);

// After a successful interface dialog: firmware generation, then the whole
// instrument state with the busy cursor.
void connection_follow_up();

} // namespace omx
