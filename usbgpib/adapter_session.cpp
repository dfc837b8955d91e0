#include "adapter_session.h"

#include <algorithm>
#include <thread>

#include "ni488.h"

namespace omx::usbgpib {

using ni488::EDVR;
using ni488::ENEB;

namespace {

// Bytes dropped before a command at most: a line still talking past this is
// no adapter waiting for its next command.
constexpr std::size_t drop_limit = 4096;
// How long the line must stay quiet after the version line: an adapter says
// nothing unasked.
constexpr auto quiet_after_answer = std::chrono::milliseconds(30);

bool printable(const std::string &text)
{
    return std::all_of(text.begin(), text.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b >= 0x20 && b != 0x7F;
    });
}

} // namespace

std::optional<int> status_byte_of(const std::string &answer)
{
    if (answer.empty() || answer.size() > 3 ||
        !std::all_of(answer.begin(), answer.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const int value = std::stoi(answer);
    return value <= 255 ? std::optional<int>(value) : std::nullopt;
}

int AdapterSession::open(const std::string &device, int answer_ms)
{
    close();
    if (!line_.open(device))
        return EDVR;
    const Answer version = query("++ver", Clock::now() + std::chrono::milliseconds(answer_ms),
                                 [](const std::string &text) { return !text.empty(); });
    if (!version || next_byte(Clock::now() + quiet_after_answer) != -1) {
        close();
        return ENEB;
    }
    version_ = version.text;
    if (!command("++mode 1") || !command("++auto 0") || !command("++eos 3") || !command("++eot_enable 0")) {
        close();
        return EDVR;
    }
    return 0;
}

void AdapterSession::close()
{
    line_.close();
    pending_.clear();
    taken_ = 0;
    version_.clear();
    address_ = eoi_ = read_timeout_ms_ = -1;
    line_failed_ = false;
}

bool AdapterSession::address(int pad)
{
    if (pad == address_)
        return true;
    if (!command("++addr " + std::to_string(pad)))
        return false;
    address_ = pad;
    return true;
}

bool AdapterSession::eoi(bool assert_eoi)
{
    if (int(assert_eoi) == eoi_)
        return true;
    if (!command(assert_eoi ? "++eoi 1" : "++eoi 0"))
        return false;
    eoi_ = assert_eoi;
    return true;
}

bool AdapterSession::read_timeout(int ms)
{
    ms = std::clamp(ms, 1, 3000); // the adapter's range
    if (ms == read_timeout_ms_)
        return true;
    if (!command("++read_tmo_ms " + std::to_string(ms)))
        return false;
    read_timeout_ms_ = ms;
    return true;
}

bool AdapterSession::send_line(const std::string &line)
{
    if (line_failed_ || !line_.write_all(line.data(), line.size())) {
        line_failed_ = true;
        return false;
    }
    return true;
}

bool AdapterSession::command(const std::string &text)
{
    return send_line(text + '\n');
}

bool AdapterSession::drop_input()
{
    pending_.clear();
    taken_ = 0;
    return line_.drop_input(drop_limit);
}

int AdapterSession::next_byte(Clock::time_point deadline)
{
    if (taken_ >= pending_.size()) {
        char chunk[512];
        const long n = line_.read_some(chunk, sizeof chunk, deadline);
        if (n < 0) {
            line_failed_ = true;
            return -2;
        }
        if (n == 0)
            return -1;
        pending_.assign(chunk, static_cast<std::size_t>(n));
        taken_ = 0;
    }
    return static_cast<unsigned char>(pending_[taken_++]);
}

Answer AdapterSession::query(const std::string &text, Clock::time_point deadline,
                             const std::function<bool(const std::string &)> &fits)
{
    // Bytes left from an earlier exchange (a late answer) must not pass for
    // this one's; a line that does not stop talking answers nothing.
    Answer a;
    if (!drop_input()) {
        a.kind = Answer::Kind::unfit;
        return a;
    }
    if (!command(text))
        return a;
    for (;;) {
        const int c = next_byte(deadline);
        if (c < 0)
            return a; // nothing in time, or the line failed
        if (c == '\n')
            break;
        a.text += static_cast<char>(c);
        if (a.text.size() > max_answer_length) {
            a.kind = Answer::Kind::unfit; // no adapter talks that long
            return a;
        }
    }
    if (!a.text.empty() && a.text.back() == '\r')
        a.text.pop_back();
    // Our own command coming back is an echo of the line, not an answer.
    const bool echo = a.text.rfind("++", 0) == 0;
    a.kind = !echo && printable(a.text) && fits(a.text) ? Answer::Kind::line : Answer::Kind::unfit;
    return a;
}

bool AdapterSession::write_data(const char *data, long length)
{
    std::string line;
    line.reserve(static_cast<std::size_t>(length) * 2 + 1);
    for (long i = 0; i < length; ++i) {
        const char c = data[i];
        if (c == '\r' || c == '\n' || c == 0x1B || c == '+')
            line += '\x1B';
        line += c;
    }
    line += '\n';
    return send_line(line);
}

ReadResult AdapterSession::read_data(char *buffer, long max, const ReadEnd &end, Clock::time_point deadline)
{
    ReadResult r;
    if (!drop_input()) {
        r.unfit = true;
        return r;
    }
    if (!command(end.at_byte ? "++read " + std::to_string(end.byte) : std::string("++read eoi"))) {
        r.line_failed = true;
        return r;
    }
    const auto quiet = std::chrono::milliseconds(std::max(read_timeout_ms_, 1) + 20);
    while (r.count < max) {
        // Without an end byte, the end is the adapter's silence after data
        // (it gives up after its read time-out). Data that keeps trickling
        // in ends the read one such silence after the device's time-out.
        const bool until_quiet = !end.at_byte && r.count > 0;
        const int c = next_byte(until_quiet ? std::min(Clock::now() + quiet, deadline + quiet) : deadline);
        if (c == -2) {
            r.line_failed = true;
            return r;
        }
        if (c == -1) {
            (until_quiet && Clock::now() < deadline + quiet ? r.ended : r.timed_out) = true;
            return r;
        }
        buffer[r.count++] = static_cast<char>(c);
        if (r.count == 2 && buffer[0] == '+' && buffer[1] == '+') {
            r.count = 0;
            r.unfit = true; // "++read ..." coming back
            return r;
        }
        if (end.at_byte && static_cast<unsigned char>(c) == end.byte) {
            r.ended = true;
            return r;
        }
    }
    return r;
}

} // namespace omx::usbgpib
