// An NI-488.2-compatible library whose bus is the virtual instrument: the
// instrument driver loads it at run time (OHMSENTRIX_GPIB_LIBRARY) and every
// call reaches the simulator over a local socket (OHMSENTRIX_SIM_SOCKET).
#include <QByteArray>
#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QThread>
#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "gpib_protocol.h"
#include "ni488_library.h"

using namespace ni488;
using ni488::library::done;
using ni488::library::t_ibcnt;

namespace {

struct Device {
    int pad = 0;
    int timeout_code = T10s;
    int eos = 0; // ibeos: REOS ends reads at the byte in the low eight bits
    // The part of the instrument's message that a read did not take yet (the
    // instrument still holds it; a new message to the device drops it).
    QByteArray unread;
};

std::mutex devices_mutex;
std::map<int, Device> devices;
int next_ud = 32;

// The deadline of a wait under a time-out code: none for TNONE, 10 s for a
// code that does not exist.
QDeadlineTimer deadline_of(int code)
{
    const int ms = ni488::timeout_ms(code);
    if (ms == 0)
        return QDeadlineTimer(QDeadlineTimer::Forever);
    return QDeadlineTimer(ms > 0 ? ms : ni488::timeout_ms(T10s));
}

// The connection to the simulator named now (a new simulator, a new socket:
// a new connection), made again when the last one broke.
QLocalSocket *connection(bool fresh = false)
{
    thread_local std::unique_ptr<QLocalSocket> socket;
    thread_local QString connected_to;
    const QByteArray env = qgetenv("OHMSENTRIX_SIM_SOCKET");
    const QString name = env.isEmpty() ? QString::fromLatin1(omx::sim::default_gpib_socket) : QString::fromLocal8Bit(env);
    if (!fresh && socket && socket->state() == QLocalSocket::ConnectedState && connected_to == name)
        return socket.get();
    socket = std::make_unique<QLocalSocket>();
    connected_to = name;
    socket->connectToServer(name);
    if (!socket->waitForConnected(2000))
        return nullptr;
    return socket.get();
}

// One request and its answer line; empty when the simulator cannot be reached.
// A connection that turns out broken is made again once.
QByteArray request(const QByteArray &line)
{
    for (const bool fresh : {false, true}) {
        QLocalSocket *s = connection(fresh);
        if (!s)
            return {};
        s->write(line + '\n');
        if (!s->waitForBytesWritten(2000))
            continue;
        while (!s->canReadLine())
            if (!s->waitForReadyRead(5000))
                break;
        if (s->canReadLine())
            return s->readLine().trimmed();
        if (s->state() == QLocalSocket::ConnectedState)
            return {}; // connected, but no answer in time
    }
    return {};
}

// The bytes of a reply's hexadecimal text: two digits a byte, nothing else.
std::optional<QByteArray> hex_bytes(const QByteArray &text)
{
    if (text.size() % 2 != 0)
        return std::nullopt;
    for (char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
    return QByteArray::fromHex(text);
}

// A status byte's decimal text: 0 to 255, digits only.
std::optional<int> status_byte(const QByteArray &text)
{
    if (text.isEmpty() || text.size() > 3)
        return std::nullopt;
    for (char c : text)
        if (c < '0' || c > '9')
            return std::nullopt;
    const int n = text.toInt();
    if (n > 255)
        return std::nullopt;
    return n;
}

bool device(int ud, Device &d)
{
    std::lock_guard lock(devices_mutex);
    const auto it = devices.find(ud);
    if (it == devices.end())
        return false;
    d = it->second;
    return true;
}

int simple(int ud, const char *verb)
{
    Device d;
    if (!device(ud, d))
        return done(ERR, EARG);
    const QByteArray answer = request(QByteArray(verb) + ' ' + QByteArray::number(d.pad));
    if (answer.isEmpty())
        return done(ERR, EDVR);
    return answer == "OK" ? done(CMPL) : done(ERR, ENOL);
}

int set_field(int ud, int Device::*field, int value)
{
    std::lock_guard lock(devices_mutex);
    const auto it = devices.find(ud);
    if (it == devices.end())
        return done(ERR, EARG);
    it->second.*field = value;
    return done(CMPL);
}

} // namespace

NI488_API int ibdev(int, int pad, int, int tmo, int, int)
{
    if (pad < 0 || pad > 30) {
        done(ERR, EARG);
        return -1;
    }
    std::lock_guard lock(devices_mutex);
    const int ud = next_ud++;
    devices[ud] = Device{pad, tmo, 0, {}};
    ni488::library::t_ibsta = CMPL;
    return ud;
}

NI488_API int ibonl(int ud, int v)
{
    if (v == 0) {
        std::lock_guard lock(devices_mutex);
        devices.erase(ud);
    }
    return done(CMPL);
}

NI488_API int ibpad(int ud, int v)
{
    if (v < 0 || v > 30)
        return done(ERR, EARG);
    return set_field(ud, &Device::pad, v);
}

NI488_API int ibtmo(int ud, int v)
{
    return set_field(ud, &Device::timeout_code, v);
}

NI488_API int ibeos(int ud, int v)
{
    return set_field(ud, &Device::eos, v);
}

NI488_API int ibconfig(int ud, int, int)
{
    Device d;
    return device(ud, d) ? done(CMPL) : done(ERR, EARG);
}

// Drops what the instrument held of its last message (a new message or a
// device clear discards it).
void drop_unread(int ud)
{
    std::lock_guard lock(devices_mutex);
    const auto it = devices.find(ud);
    if (it != devices.end())
        it->second.unread.clear();
}

NI488_API int ibclr(int ud)
{
    drop_unread(ud);
    return simple(ud, "CLR");
}

NI488_API int ibloc(int ud)
{
    return simple(ud, "LOC");
}

NI488_API int ibwrt(int ud, const void *buf, long cnt)
{
    Device d;
    if (!device(ud, d))
        return done(ERR, EARG);
    drop_unread(ud);
    const QByteArray data(static_cast<const char *>(buf), static_cast<int>(cnt));
    const QByteArray answer = request("WRT " + QByteArray::number(d.pad) + ' ' + data.toHex());
    if (answer.isEmpty())
        return done(ERR, EDVR);
    if (answer != "OK")
        return done(ERR, ENOL);
    t_ibcnt = cnt;
    return done(CMPL | END);
}

NI488_API int ibrd(int ud, void *buf, long cnt)
{
    Device d;
    if (!device(ud, d))
        return done(ERR, EARG);
    t_ibcnt = 0;
    const QDeadlineTimer deadline = deadline_of(d.timeout_code);
    QByteArray message = d.unread;
    while (message.isEmpty()) {
        const QByteArray answer = request("RD " + QByteArray::number(d.pad));
        if (answer.isEmpty())
            return done(ERR, EDVR);
        if (answer.startsWith("DATA ")) {
            std::optional<QByteArray> bytes = hex_bytes(answer.mid(5));
            if (!bytes)
                return done(ERR, EDVR); // not what the simulator sends: nothing is taken from it
            message = std::move(*bytes);
            if (message.isEmpty())
                return done(ERR, EDVR);
            break;
        }
        if (answer != "EMPTY")
            return done(ERR, ENOL);
        if (deadline.hasExpired())
            return done(ERR | TIMO, EABO);
        QThread::msleep(1);
    }
    // The read ends at the end of the message (EOI with its last byte), at the
    // end-of-string byte when set, or when the buffer is full; what it did not
    // take waits for the next read.
    long n = std::min<long>(cnt, message.size());
    bool end = n == message.size();
    if (d.eos & REOS) {
        const qsizetype at = message.indexOf(static_cast<char>(d.eos & eos_byte_mask));
        if (at >= 0 && at < n) {
            n = at + 1;
            end = true;
        }
    }
    std::memcpy(buf, message.constData(), static_cast<std::size_t>(n));
    {
        std::lock_guard lock(devices_mutex);
        const auto it = devices.find(ud);
        if (it != devices.end())
            it->second.unread = message.mid(n);
    }
    t_ibcnt = n;
    return done(end ? (CMPL | END) : CMPL);
}

NI488_API int ibrsp(int ud, char *spr)
{
    Device d;
    if (!device(ud, d))
        return done(ERR, EARG);
    const QByteArray answer = request("RSP " + QByteArray::number(d.pad));
    if (!answer.startsWith("SB "))
        return done(ERR, answer.isEmpty() ? EDVR : ENOL);
    const std::optional<int> byte = status_byte(answer.mid(3));
    if (!byte)
        return done(ERR, EDVR);
    *spr = static_cast<char>(*byte);
    return done(CMPL);
}

NI488_API int ibwait(int ud, int mask)
{
    Device d;
    if (!device(ud, d))
        return done(ERR, EARG);
    const QDeadlineTimer deadline = deadline_of(d.timeout_code);
    for (;;) {
        if (mask & RQS) {
            const QByteArray answer = request("SRQ " + QByteArray::number(d.pad));
            if (answer.isEmpty())
                return done(ERR, EDVR);
            if (answer == "1")
                return done(RQS | CMPL);
        }
        if ((mask & TIMO) && deadline.hasExpired())
            return done(TIMO | CMPL);
        if (!(mask & (RQS | TIMO)))
            return done(CMPL);
        QThread::msleep(2);
    }
}
