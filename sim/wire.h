// The time bytes take on a serial line: each byte its ten bit times (start
// bit, eight data bits, stop bit) at the baud rate, queued behind the bytes
// still on the wire. One object per direction.
#pragma once

#include <QtGlobal>
#include <algorithm>

namespace omx::sim {

class WireTime {
public:
    explicit WireTime(int baud) : baud_(baud) {}

    // Nanoseconds one byte takes.
    qint64 byte_ns() const { return 10'000'000'000LL / baud_; }
    // When the last of `bytes` bytes, handed to the line at `now_ns` but not
    // sent before `earliest_ns`, has crossed it (nanoseconds of one clock).
    qint64 arrival(qint64 now_ns, int bytes, qint64 earliest_ns = 0)
    {
        const qint64 start = std::max({now_ns, earliest_ns, free_at_});
        free_at_ = start + bytes * 10'000'000'000LL / baud_;
        return free_at_;
    }

private:
    int baud_;
    qint64 free_at_ = 0;
};

} // namespace omx::sim
