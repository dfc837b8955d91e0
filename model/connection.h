// The connected instrument: its handle and what its identification tells.
#pragma once

#include <QByteArray>

namespace omx {

// The instrument handle of the connected instrument (0 while none was connected).
extern int ohmsentrix;

// Splits an "*IDN?" reply at its commas into the five identification fields
// of the device record, each cut to its field.
void split_identification(const char *idn);

// Sets device.new_firmware from device.firmware_version.
void check_new_version();

} // namespace omx
