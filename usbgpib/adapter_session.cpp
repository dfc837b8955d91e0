#include "adapter_session.h"

#include <algorithm>
#include <thread>

#include "ni488_codes.h"

namespace omx::usbgpib {

int AdapterSession::open(const std::string &device, int answer_ms)
{
    close();
    if (!line_.open(device))
        return EDVR;
    drop_input();
    const auto version = query("++ver", Clock::now() + std::chrono::milliseconds(answer_ms));
    if (!version || version->empty()) {
        close();
        return ENEB;
    }
    version_ = *version;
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

void AdapterSession::drop_input()
{
    pending_.clear();
    line_.drop_input();
}

int AdapterSession::next_byte(Clock::time_point deadline)
{
    if (pending_.empty()) {
        char chunk[512];
        const long n = line_.read_some(chunk, sizeof chunk, deadline);
        if (n < 0) {
            line_failed_ = true;
            return -2;
        }
        if (n == 0)
            return -1;
        pending_.assign(chunk, static_cast<std::size_t>(n));
    }
    const unsigned char c = static_cast<unsigned char>(pending_.front());
    pending_.erase(0, 1);
    return c;
}

std::optional<std::string> AdapterSession::query(const std::string &text, Clock::time_point deadline)
{
    // Bytes left from an earlier exchange (a late answer) must not pass for
    // this one's.
    drop_input();
    if (!command(text))
        return std::nullopt;
    std::string answer;
    for (;;) {
        const int c = next_byte(deadline);
        if (c < 0)
            return std::nullopt;
        if (c == '\n') {
            if (!answer.empty() && answer.back() == '\r')
                answer.pop_back();
            return answer;
        }
        answer += static_cast<char>(c);
    }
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
    drop_input();
    if (!command(end.at_byte ? "++read " + std::to_string(end.byte) : std::string("++read eoi"))) {
        r.line_failed = true;
        return r;
    }
    const auto quiet = std::chrono::milliseconds(std::max(read_timeout_ms_, 1) + 20);
    while (r.count < max) {
        // Without an end byte, the end is the adapter's silence after data
        // (it gives up after its read time-out), however long the data took.
        const bool until_quiet = !end.at_byte && r.count > 0;
        const int c = next_byte(until_quiet ? Clock::now() + quiet : deadline);
        if (c == -2) {
            r.line_failed = true;
            return r;
        }
        if (c == -1) {
            (until_quiet ? r.ended : r.timed_out) = true;
            return r;
        }
        buffer[r.count++] = static_cast<char>(c);
        if (end.at_byte && static_cast<unsigned char>(c) == end.byte) {
            r.ended = true;
            return r;
        }
    }
    return r;
}

} // namespace omx::usbgpib
