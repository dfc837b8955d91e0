// The serial line: COM ports 1..16, opened and configured with QSerialPort,
// with the small operations the transport needs. Results: 0 or a byte count
// on success, else one of the negative QV4710_SERIAL_* codes. Ports are
// opened and closed on the I/O worker. Transfers run on the calling thread
// where the system allows it (Unix: on the port's file descriptor, calling
// the wait hook while they wait), else on the worker too.
#pragma once

#include <string>

namespace qv4710::serial {

inline constexpr int max_port = 16;

// True when transfers run on the calling thread (no hand-over needed).
bool exchanges_on_calling_thread();

// The device a port number stands for: OHMSENTRIX_COM<n>, else the mapping,
// else the platform default.
std::string device_for_port(int port);
// Sets (or, with an empty name, removes) the mapping of a port to a device.
void map_port(int port, const std::string &device);

// Opens the port: 8 data bits, no parity, 1 stop bit, the given baud rate.
int open_port(int port, int baud_rate);
int close_port(int port);
// True when the port is open as the device it stands for now (a port given
// another device since, or a new adapter under another name, is not).
bool open_as_mapped(int port);
// Time-out of every later read, in seconds.
int set_timeout(int port, double seconds);
// The time-out in milliseconds (0 when the port is not open).
int timeout_ms(int port);
// 1 when input is waiting (read ahead, or in the line now), 0 when none,
// below 0 when the line failed or hung up. Does not wait.
int input_waiting(int port);
// True when input was read ahead from the line and not taken yet (does not
// look at the line).
bool input_read_ahead(int port);
// Reads and drops input until none has come for quiet_ms, counting the bytes
// dropped; gives up after limit_ms with QV4710_SERIAL_TIMEOUT (input kept
// coming). 0 once the line was quiet.
int drain_until_quiet(int port, int quiet_ms, int limit_ms, long *dropped);
// Writes all bytes into the system's output queue; returns the count written.
int write(int port, const char *data, int length);
// Reads one byte within the time-out; returns it (0..255).
int read_byte(int port);
// Reads bytes up to the terminator (not stored), all within one time-out;
// stores at most max_count of them and drops the rest, setting `cut`.
// Returns the count stored.
int read_until(int port, char *buffer, int max_count, int terminator, bool *cut);

} // namespace qv4710::serial
