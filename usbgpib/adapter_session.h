// One USB-GPIB adapter of the Prologix-compatible kind in controller mode, on
// its serial line: the "++" commands, the escaped data lines, and what the
// adapter is set to now, so that a setting is sent only when it changes.
//
// Host to adapter: a line ends at an unescaped CR or LF; a line starting with
// "++" is a command, any other line is data for the addressed device. Data
// bytes CR, LF, ESC and '+' are sent with ESC before them; with "++eos 3"
// the adapter adds nothing, so the device receives exactly the data given.
#pragma once

#include <optional>
#include <string>

#include "serial_device.h"

namespace omx::usbgpib {

// How one read ends on the bus.
struct ReadEnd {
    bool at_byte = false; // at this byte (also at EOI), else at EOI only
    unsigned char byte = '\n';
};

struct ReadResult {
    long count = 0;
    bool ended = false;     // at the end byte or EOI, not at the buffer's size
    bool timed_out = false;
    bool line_failed = false;
};

class AdapterSession {
public:
    // Opens the line and checks that an adapter answers "++ver", then sets it
    // up: controller mode, no automatic read, nothing added to data, no
    // character at EOI. 0, or the library's error number (EDVR when the device
    // cannot be opened, ENEB when nothing answers).
    int open(const std::string &device, int answer_ms);
    void close();
    bool is_open() const { return line_.is_open(); }
    const std::string &device() const { return line_.name(); }
    const std::string &version() const { return version_; }

    // Settings sent only when the adapter's differs.
    bool address(int pad);
    bool eoi(bool assert_eoi);
    bool read_timeout(int ms);

    // One command line ("++clr"); false when the line fails.
    bool command(const std::string &text);
    // A command answered by one line (without its line end), read until the
    // deadline; nothing when no answer came.
    std::optional<std::string> query(const std::string &text, Clock::time_point deadline);
    // Data for the addressed device, escaped, in one line.
    bool write_data(const char *data, long length);
    // "++read" with the end asked for; the bytes the adapter passes on, until
    // the end byte, the buffer's size, or the deadline. Without an end byte
    // the adapter's line gives no sign of EOI: the read ends when the line has
    // been quiet for the adapter's own read time-out.
    ReadResult read_data(char *buffer, long max, const ReadEnd &end, Clock::time_point deadline);

    bool line_failed() const { return line_failed_; }

private:
    bool send_line(const std::string &line);
    int next_byte(Clock::time_point deadline); // -1 deadline, -2 line failed
    void drop_input();

    SerialDevice line_;
    std::string pending_; // read from the line, not yet taken
    std::string version_;
    int address_ = -1, eoi_ = -1, read_timeout_ms_ = -1;
    bool line_failed_ = false;
};

} // namespace omx::usbgpib
