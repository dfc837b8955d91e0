/*
 * Answers the driver's ib* calls from queues and faults that a test sets through the fake_gpib_*
 * functions. The state is global and guarded by one mutex, which the exported functions take
 * directly or through simple(); record() and failed() expect it to be held already. A call is
 * logged before its failure is decided, so failed calls stand in the log too. Queues and faults
 * outlive a test, so fake_gpib_reset has to run between tests.
 */
#include "fake_gpib.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <set>
#include <string>

#include "ni488.h"

using ni488::CMPL;
using ni488::END;
using ni488::ERR;
using ni488::RQS;
using ni488::TIMO;

namespace {

std::mutex mutex;
std::deque<std::string> reads;
std::deque<int> status_bytes;
std::deque<int> waits;
// A name entered twice fails two calls, since each failure uses up one entry.
std::multiset<std::string> failing;
std::multiset<std::pair<std::string, int>> failing_later; // name, calls of it still to pass
int service_byte = -1; // answered over and over while >= 0
std::string log;
bool no_device = false;
// Not restarted by a reset, so handles go on counting up from test to test.
int next_ud = 16;

void record(const std::string &line)
{
    log += line;
    log += '\n';
}

// Decides whether this call fails and uses up what made it fail. A countdown goes down by one per
// call of its name: fake_gpib_fail_nth(name, 3) stores 2, two calls pass while it goes to 1 and 0,
// and the third finds 0 and fails.
bool failed(const char *call)
{
    bool fails = false;
    std::multiset<std::pair<std::string, int>> later;
    for (const auto &[name, left] : failing_later) {
        if (name != call)
            later.emplace(name, left);
        else if (left > 0)
            later.emplace(name, left - 1);
        else
            fails = true;
    }
    failing_later = later;
    const auto it = failing.find(call);
    if (it == failing.end())
        return fails;
    // Erased by iterator, as erasing by name would drop the duplicates too.
    failing.erase(it);
    return true;
}

std::string printable(const char *data, long n)
{
    std::string s;
    for (long i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(data[i]);
        if (c == '\n')
            s += "<LF>";
        else if (c < 0x20 || c >= 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "<%02x>", c);
            s += buf;
        } else
            s += static_cast<char>(c);
    }
    return s;
}

int simple(const char *name, const std::string &args = {})
{
    std::lock_guard lock(mutex);
    record(args.empty() ? name : std::string(name) + " " + args);
    return failed(name) ? ERR : CMPL;
}

} // namespace

extern "C" {

// The status only in the variables, the way older libraries keep it (no
// ThreadIbcntl, no ibsta): the driver's tests go its fallback way.
NI488_EXPORT long ibcntl = 0;
NI488_EXPORT int iberr = 0;

NI488_EXPORT void fake_gpib_reset(void)
{
    std::lock_guard lock(mutex);
    reads.clear();
    status_bytes.clear();
    waits.clear();
    failing.clear();
    failing_later.clear();
    service_byte = -1;
    log.clear();
    no_device = false;
}

NI488_EXPORT void fake_gpib_queue_read(const char *data, int length)
{
    std::lock_guard lock(mutex);
    // The explicit length lets a reply hold zero bytes.
    reads.emplace_back(data, static_cast<std::size_t>(length));
}

NI488_EXPORT void fake_gpib_queue_status_byte(int byte)
{
    std::lock_guard lock(mutex);
    status_bytes.push_back(byte);
}

NI488_EXPORT void fake_gpib_queue_wait(int status)
{
    std::lock_guard lock(mutex);
    waits.push_back(status);
}

NI488_EXPORT void fake_gpib_fail(const char *call)
{
    std::lock_guard lock(mutex);
    failing.insert(call);
}

NI488_EXPORT void fake_gpib_fail_nth(const char *call, int n)
{
    std::lock_guard lock(mutex);
    failing_later.emplace(call, n - 1);
}

NI488_EXPORT void fake_gpib_keep_requesting_service(int status_byte)
{
    std::lock_guard lock(mutex);
    service_byte = status_byte;
}

NI488_EXPORT void fake_gpib_no_device(int on)
{
    std::lock_guard lock(mutex);
    no_device = on != 0;
}

NI488_EXPORT int fake_gpib_log(char *buffer, int size)
{
    std::lock_guard lock(mutex);
    // One byte is kept for the terminator, so size must be at least 1; a longer log is cut and the
    // length returned is that of the copied part.
    const int n = std::min<int>(size - 1, static_cast<int>(log.size()));
    std::memcpy(buffer, log.data(), static_cast<std::size_t>(n));
    buffer[n] = '\0';
    return n;
}

NI488_EXPORT int ibdev(int board, int pad, int sad, int tmo, int eot, int eos)
{
    std::lock_guard lock(mutex);
    char args[96];
    std::snprintf(args, sizeof args, "ibdev %d %d %d %d %d %d", board, pad, sad, tmo, eot, eos);
    record(args);
    // While no_device is set, failed() is not reached and a failure queued for ibdev stays queued.
    if (no_device || failed("ibdev")) {
        iberr = ni488::ECIC;
        return -1;
    }
    return next_ud++;
}

NI488_EXPORT int ibonl(int, int v) { return simple("ibonl", std::to_string(v)); }
NI488_EXPORT int ibpad(int, int v) { return simple("ibpad", std::to_string(v)); }
NI488_EXPORT int ibtmo(int, int v) { return simple("ibtmo", std::to_string(v)); }
NI488_EXPORT int ibeos(int, int v)
{
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%x", v);
    return simple("ibeos", hex);
}
NI488_EXPORT int ibconfig(int, int option, int value)
{
    return simple("ibconfig", std::to_string(option) + " " + std::to_string(value));
}
NI488_EXPORT int ibclr(int) { return simple("ibclr"); }
NI488_EXPORT int ibloc(int) { return simple("ibloc"); }

NI488_EXPORT int ibwrt(int, const void *buf, long cnt)
{
    std::lock_guard lock(mutex);
    record("ibwrt " + printable(static_cast<const char *>(buf), cnt));
    if (failed("ibwrt"))
        return ERR;
    ibcntl = cnt;
    return CMPL | END;
}

NI488_EXPORT int ibrd(int, void *buf, long cnt)
{
    std::lock_guard lock(mutex);
    record("ibrd " + std::to_string(cnt));
    // failed() is asked first, so that its countdown moves on even when no reply is queued.
    if (failed("ibrd") || reads.empty()) {
        ibcntl = 0;
        iberr = ni488::EABO;
        return ERR | TIMO;
    }
    // A reply longer than the read stays on the bus for the next read; END
    // comes with its last byte.
    std::string &data = reads.front();
    // A reply of 10 bytes read with a count of 4 gives 4 bytes, then 4, then the last 2 together
    // with END.
    const long n = std::min<long>(cnt, static_cast<long>(data.size()));
    std::memcpy(buf, data.data(), static_cast<std::size_t>(n));
    ibcntl = n;
    if (n < static_cast<long>(data.size())) {
        data.erase(0, static_cast<std::size_t>(n));
        return CMPL;
    }
    reads.pop_front();
    return CMPL | END;
}

NI488_EXPORT int ibrsp(int, char *spr)
{
    std::lock_guard lock(mutex);
    record("ibrsp");
    // Asked once and kept, because failed() uses up an entry and two conditions below need the
    // answer.
    const bool fails = failed("ibrsp");
    if (!fails && status_bytes.empty() && service_byte >= 0) {
        *spr = static_cast<char>(service_byte);
        return CMPL;
    }
    if (fails || status_bytes.empty()) {
        iberr = ni488::EABO;
        return ERR;
    }
    *spr = static_cast<char>(status_bytes.front());
    status_bytes.pop_front();
    return CMPL;
}

NI488_EXPORT int ibwait(int, int mask)
{
    std::lock_guard lock(mutex);
    char args[32];
    std::snprintf(args, sizeof args, "ibwait 0x%x", mask);
    // The mask is logged but does not affect the result.
    record(args);
    if (waits.empty())
        return service_byte >= 0 ? (RQS | CMPL) : TIMO;
    const int s = waits.front();
    waits.pop_front();
    return s;
}

} // extern "C"
