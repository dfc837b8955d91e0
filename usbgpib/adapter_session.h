// One USB-GPIB adapter of the Prologix-compatible kind in controller mode, on
// its serial line: the "++" commands, the escaped data lines, and what the
// adapter is set to now, so that a setting is sent only when it changes.
//
// Host to adapter: a line ends at an unescaped CR or LF; a line starting with
// "++" is a command, any other line is data for the addressed device. Data
// bytes CR, LF, ESC and '+' are sent with ESC before them; with "++eos 3"
// the adapter adds nothing, so the device receives exactly the data given.
#pragma once

#include <functional>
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
    bool unfit = false;     // no device's reply: our own command coming back (an
                            // echo), or a line that kept talking before the read
};

// What the adapter answered to one of its own commands.
struct Answer {
    enum class Kind {
        line,  // a line of the form asked for
        none,  // nothing in time, or the line failed
        unfit, // not an adapter's answer: our command coming back (an echo), a
               // line too long or with control bytes, or not the form asked for
    };
    Kind kind = Kind::none;
    std::string text;
    explicit operator bool() const { return kind == Kind::line; }
};

// The longest answer line of an adapter to its own commands ("++ver" is the
// longest, some 50 characters).
inline constexpr std::size_t max_answer_length = 128;

// The status byte of a "++spoll" answer: a decimal 0..255 and nothing else.
std::optional<int> status_byte_of(const std::string &answer);

class AdapterSession {
public:
    // Opens the line and checks that an adapter answers "++ver", then sets it
    // up: controller mode, no automatic read, nothing added to data, no
    // character at EOI. 0, or the library's error number (EDVR when the device
    // cannot be opened, ENEB when no adapter answers: nothing, a line that
    // keeps talking, our own command coming back, or no version line).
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
    // deadline and at most max_answer_length bytes; `fits` checks its form.
    Answer query(const std::string &text, Clock::time_point deadline,
                 const std::function<bool(const std::string &)> &fits);
    // Data for the addressed device, escaped, in one line.
    bool write_data(const char *data, long length);
    // "++read" with the end asked for; the bytes the adapter passes on, until
    // the end byte, the buffer's size, or the deadline. Without an end byte
    // the adapter's line gives no sign of EOI: the read ends when the line has
    // been quiet for the adapter's own read time-out. Bytes that begin with
    // "++" are our own command coming back (a device never sends that): an
    // echo, no data.
    ReadResult read_data(char *buffer, long max, const ReadEnd &end, Clock::time_point deadline);

    bool line_failed() const { return line_failed_; }

private:
    bool send_line(const std::string &line);
    int next_byte(Clock::time_point deadline); // -1 deadline, -2 line failed
    // Drops what has arrived; false when the line keeps talking (more keeps
    // coming for longer than an answer could).
    bool drop_input();

    SerialDevice line_;
    std::string pending_;        // read from the line
    std::size_t taken_ = 0;      // of pending_, already taken
    std::string version_;
    int address_ = -1, eoi_ = -1, read_timeout_ms_ = -1;
    bool line_failed_ = false;
};

} // namespace omx::usbgpib
