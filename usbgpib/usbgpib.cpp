// An NI-488.2-compatible library whose board is a USB-GPIB adapter of the
// Prologix-compatible kind on a serial device (OHMSENTRIX_USB_GPIB_DEVICE,
// else /dev/ttyUSB0). Programs load it at run time like any NI-488.2 library.
//
// The serial device is opened by the first ibdev and closed when the last
// device goes offline (ibonl 0), so an adapter plugged in again is found by
// the next ibdev. Waiting for a service request polls the adapter's SRQ line
// and, while it is asserted, serial-polls the device: a status byte with its
// request bit is kept for the next ibrsp, as the NI library's automatic
// polling keeps it.
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "adapter_session.h"
#include "ni488_library.h"

using namespace omx::usbgpib;
using namespace ni488;
using ni488::library::done;
using ni488::library::t_ibcnt;

namespace {

// How often the SRQ line is asked while waiting for a service request.
constexpr auto srq_poll_interval = std::chrono::milliseconds(10);
// How long the adapter may take to answer its own commands ("++ver", "++srq").
constexpr int adapter_answer_ms = 2000;
constexpr const char *default_device = "/dev/ttyUSB0";

struct Device {
    int pad = 0;
    int timeout_code = T10s;
    bool eot = true;
    int eos = 0;
    std::optional<int> status_byte; // kept by ibwait for the next ibrsp
};

std::mutex library_mutex; // one call at a time on the one serial line
AdapterSession adapter;
std::map<int, Device> devices;
int next_ud = 1;

// Milliseconds of the time-out codes 1..17; code 0 waits without end.
std::optional<int> timeout_of(int code)
{
    const int ms = ni488::timeout_ms(code);
    if (ms <= 0)
        return std::nullopt;
    return ms;
}

Clock::time_point deadline_of(const Device &d)
{
    const auto ms = timeout_of(d.timeout_code);
    return Clock::now() + (ms ? std::chrono::milliseconds(*ms) : std::chrono::hours(24 * 365));
}

// The error of an exchange without a usable answer: the line failed or
// answered in a form no adapter does (a system error), or the time ran out.
int no_answer(const Answer &a)
{
    return adapter.line_failed() || a.kind == Answer::Kind::unfit ? done(ERR, EDVR) : done(ERR, EABO);
}

Device *find(int ud)
{
    const auto it = devices.find(ud);
    return it == devices.end() ? nullptr : &it->second;
}

// The adapter addressed to the device, with the device's time-out for reads.
bool address(const Device &d)
{
    const auto ms = timeout_of(d.timeout_code);
    return adapter.is_open() && adapter.address(d.pad) && adapter.read_timeout(ms ? *ms : 3000);
}

// One serial poll over the adapter: its answer, a status byte 0..255.
Answer serial_poll(const Device &d)
{
    return adapter.query("++spoll", deadline_of(d), [](const std::string &a) { return status_byte_of(a).has_value(); });
}

template <typename F>
int with_device(int ud, F &&f)
{
    std::lock_guard lock(library_mutex);
    t_ibcnt = 0;
    Device *d = find(ud);
    if (!d)
        return done(ERR, EARG);
    return f(*d);
}

int set_timeout(Device &d, int code)
{
    if (code < TNONE || code > last_timeout_code)
        return done(ERR, EARG);
    d.timeout_code = code;
    return done(CMPL);
}

} // namespace

NI488_API int ibdev(int, int pad, int, int tmo, int eot, int eos)
{
    std::lock_guard lock(library_mutex);
    t_ibcnt = 0;
    if (pad < 0 || pad > 30 || tmo < TNONE || tmo > last_timeout_code) {
        done(ERR, EARG);
        return -1;
    }
    if (!adapter.is_open()) {
        const char *env = std::getenv("OHMSENTRIX_USB_GPIB_DEVICE");
        const int error = adapter.open(env && *env ? env : default_device, adapter_answer_ms);
        if (!adapter.is_open()) {
            done(ERR, error);
            return -1;
        }
    }
    const int ud = next_ud++;
    devices[ud] = Device{pad, tmo, eot != 0, eos, std::nullopt};
    done(CMPL);
    return ud;
}

NI488_API int ibonl(int ud, int v)
{
    return with_device(ud, [&](Device &) {
        if (v == 0) {
            devices.erase(ud);
            if (devices.empty())
                adapter.close();
        }
        return done(CMPL);
    });
}

NI488_API int ibpad(int ud, int v)
{
    return with_device(ud, [&](Device &d) {
        if (v < 0 || v > 30)
            return done(ERR, EARG);
        d.pad = v;
        d.status_byte.reset();
        return done(CMPL);
    });
}

NI488_API int ibtmo(int ud, int v)
{
    return with_device(ud, [&](Device &d) { return set_timeout(d, v); });
}

NI488_API int ibeot(int ud, int v)
{
    return with_device(ud, [&](Device &d) {
        d.eot = v != 0;
        return done(CMPL);
    });
}

NI488_API int ibeos(int ud, int v)
{
    return with_device(ud, [&](Device &d) {
        if (v & ~(REOS | XEOS | BIN | eos_byte_mask))
            return done(ERR, EARG);
        d.eos = v;
        return done(CMPL);
    });
}

NI488_API int ibconfig(int ud, int option, int value)
{
    return with_device(ud, [&](Device &d) {
        const auto flag = [&](int bit) {
            d.eos = value ? (d.eos | bit) : (d.eos & ~bit);
            return done(CMPL);
        };
        switch (option) {
        case IbcPAD:
            if (value < 0 || value > 30)
                return done(ERR, EARG);
            d.pad = value;
            return done(CMPL);
        case IbcSAD:
            return value == 0 ? done(CMPL) : done(ERR, ECAP); // no secondary addresses
        case IbcTMO:
            return set_timeout(d, value);
        case IbcEOT:
            d.eot = value != 0;
            return done(CMPL);
        case IbcREADDR: // the adapter addresses the device for every transfer
            return done(CMPL);
        case IbcEOSrd:
            return flag(REOS);
        case IbcEOSwrt:
            return flag(XEOS);
        case IbcEOScmp:
            return flag(BIN);
        case IbcEOSchar:
            d.eos = (d.eos & ~eos_byte_mask) | (value & eos_byte_mask);
            return done(CMPL);
        default:
            return done(ERR, ECAP);
        }
    });
}

NI488_API int ibclr(int ud)
{
    return with_device(ud, [&](Device &d) {
        if (!address(d) || !adapter.command("++clr"))
            return done(ERR, EDVR);
        d.status_byte.reset();
        return done(CMPL);
    });
}

NI488_API int ibloc(int ud)
{
    return with_device(ud, [&](Device &d) {
        if (!address(d) || !adapter.command("++loc"))
            return done(ERR, EDVR);
        return done(CMPL);
    });
}

NI488_API int ibwrt(int ud, const void *buf, long cnt)
{
    return with_device(ud, [&](Device &d) {
        if (cnt < 0)
            return done(ERR, EARG);
        if (!address(d) || !adapter.eoi(d.eot) || !adapter.write_data(static_cast<const char *>(buf), cnt))
            return done(ERR, EDVR);
        t_ibcnt = cnt;
        return done(CMPL);
    });
}

NI488_API int ibrd(int ud, void *buf, long cnt)
{
    return with_device(ud, [&](Device &d) {
        if (cnt < 0)
            return done(ERR, EARG);
        if (!address(d))
            return done(ERR, EDVR);
        ReadEnd end;
        end.at_byte = (d.eos & REOS) != 0;
        end.byte = static_cast<unsigned char>(d.eos & eos_byte_mask);
        const ReadResult r = adapter.read_data(static_cast<char *>(buf), cnt, end, deadline_of(d));
        t_ibcnt = r.count;
        if (r.line_failed || r.unfit)
            return done(ERR, EDVR);
        if (r.timed_out)
            return done(ERR | TIMO, EABO);
        return done(r.ended ? (CMPL | END) : CMPL);
    });
}

NI488_API int ibrsp(int ud, char *spr)
{
    return with_device(ud, [&](Device &d) {
        if (d.status_byte) {
            *spr = static_cast<char>(*d.status_byte);
            d.status_byte.reset();
            return done(CMPL);
        }
        if (!address(d))
            return done(ERR, EDVR);
        const Answer answer = serial_poll(d);
        if (!answer)
            return no_answer(answer);
        *spr = static_cast<char>(*status_byte_of(answer.text));
        return done(CMPL);
    });
}

NI488_API int ibwait(int ud, int mask)
{
    std::unique_lock lock(library_mutex);
    t_ibcnt = 0;
    Device *d = find(ud);
    if (!d)
        return done(ERR, EARG);
    const Clock::time_point deadline = deadline_of(*d);
    for (;;) {
        if (mask & RQS) {
            if (d->status_byte && (*d->status_byte & status_byte_rqs))
                return done(RQS | CMPL);
            if (!address(*d))
                return done(ERR, EDVR);
            const Answer line = adapter.query("++srq", Clock::now() + std::chrono::milliseconds(adapter_answer_ms),
                                              [](const std::string &a) { return a == "0" || a == "1"; });
            if (!line)
                return no_answer(line);
            if (line.text == "1") {
                const Answer poll = serial_poll(*d);
                if (!poll)
                    return no_answer(poll);
                const int byte = *status_byte_of(poll.text);
                if (byte & status_byte_rqs) {
                    d->status_byte = byte;
                    return done(RQS | CMPL);
                }
            }
        }
        if (!(mask & (RQS | TIMO)))
            return done(CMPL);
        if ((mask & TIMO) && Clock::now() >= deadline)
            return done(TIMO | CMPL);
        // Other threads may use the adapter between two looks.
        lock.unlock();
        std::this_thread::sleep_for(srq_poll_interval);
        lock.lock();
        d = find(ud);
        if (!d)
            return done(ERR, EARG);
    }
}
