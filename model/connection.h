// The connected instrument: its handle and what its identification tells.
#pragma once

#include <QByteArray>

namespace omx {

// The instrument handle of the connected instrument (0 while none was connected).
extern int ohmsentrix;

// The pace of instrument traffic: pauses in seconds after an exchange.
inline constexpr double short_pause = 0.01;  // after each item of a long sequence, between status polls
inline constexpr double long_pause = 0.05;   // after most other exchanges
inline constexpr double report_pause = 0.5;  // before each final report at the end of a measurement
inline constexpr double retrigger_pause = 0.1; // before a demonstration re-trigger starts a new measurement

// The operation status register as last read while waiting for the end of a measurement.
extern int status_register;

inline constexpr int MEASURING_MASK = 16;
inline constexpr int VALUE_AVAILABLE_MASK = 256;

// Splits an "*IDN?" reply at its commas into the five identification fields
// of the device record, each cut to its field.
void split_identification(const char *idn);

// The GPIB time-out code (for the init's time-out argument) of the shortest
// time-out that is at least `seconds` long: 11 for 1 s, 13 for 10 s (the
// link's own), 17 for the longest (1000 s).
int gpib_timeout_code(double seconds);

// Sets device.new_firmware from device.firmware_version.
void check_new_version();

} // namespace omx
