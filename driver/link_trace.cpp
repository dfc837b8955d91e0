/*
 * Collects the bytes of one exchange with the instrument and writes them as a single debug line.
 * While the trace is on, sent and received append to one shared record, and the first bytes in
 * either direction start its clock. exchange_ended then takes the record, clears it for the next
 * exchange and logs both directions with status and duration. The code is left out of the build
 * when QV4710_WITHOUT_LINK_TRACE is defined.
 */
#include "link_trace.h"

#include <mutex>

#include <QDateTime>
#include <QElapsedTimer>
#include <QLoggingCategory>

#include "qv4710.h"

namespace qv4710::trace {

#ifndef QV4710_WITHOUT_LINK_TRACE
namespace {

// The default level is info, so debug output, and with it the trace, stays off until a logging
// rule enables it.
Q_LOGGING_CATEGORY(omx_link_category, "omx.link", QtInfoMsg)

// The exchange in flight; exchanges never overlap (one driver call at a
// time), the lock only orders the I/O worker's writes before the caller's
// message.
struct Exchange {
    std::mutex lock;
    QByteArray out, in;
    QElapsedTimer clock;
    QDateTime began;
};

Exchange &exchange()
{
    static Exchange e;
    return e;
}

// The caller must hold the lock. An invalid clock marks a record with no bytes yet.
void start_if_new(Exchange &e)
{
    if (!e.clock.isValid()) {
        e.clock.start();
        e.began = QDateTime::currentDateTime();
    }
}

} // namespace

bool on()
{
    return omx_link_category().isDebugEnabled();
}

namespace {

// Adds bytes of the exchange in flight to one direction.
void add(QByteArray Exchange::*direction, const char *data, int count)
{
    if (!on() || count <= 0)
        return;
    Exchange &e = exchange();
    std::lock_guard guard(e.lock);
    start_if_new(e);
    (e.*direction).append(data, count);
}

} // namespace

void sent(const char *data, int count)
{
    add(&Exchange::out, data, count);
}

void received(const char *data, int count)
{
    add(&Exchange::in, data, count);
}

// Control characters become names and bytes from 127 up become hex, so byte 10 reads <LF> and byte
// 233 reads <e9>. A real "<" is written <3c> so that it cannot be taken for the start of a mark.
std::string readable(const std::string &bytes)
{
    static const char *const names[32] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL",
                                          "BS",  "HT",  "LF",  "VT",  "FF",  "CR",  "SO",  "SI",
                                          "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB",
                                          "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};
    static const char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() + 16);
    for (const char c : bytes) {
        // Without the cast, bytes above 127 could be negative where char is signed and would index
        // before the table.
        const auto b = static_cast<unsigned char>(c);
        if (b < 32)
            out += std::string("<") + names[b] + ">";
        else if (b == '<' || b >= 127)
            out += std::string("<") + hex[b >> 4] + hex[b & 15] + ">";
        else
            out += c;
    }
    return out;
}

void exchange_ended(const char *link, int status)
{
    if (!on())
        return;
    Exchange &e = exchange();
    QByteArray out, in;
    double ms = 0.0;
    QDateTime began;
    {
        std::lock_guard guard(e.lock);
        // Swapping empties the shared buffers and keeps the lock short; the text is built after it
        // is released.
        out.swap(e.out);
        in.swap(e.in);
        // An exchange that moved no bytes has no running clock and is logged with 0.000 ms and the
        // current time.
        ms = e.clock.isValid() ? static_cast<double>(e.clock.nsecsElapsed()) / 1e6 : 0.0;
        began = e.began.isValid() ? e.began : QDateTime::currentDateTime();
        e.clock.invalidate();
        e.began = QDateTime();
    }
    // "2026-12-14T23:40:01.123 COM1 > <STX>*IDN?<LF><ETX> < <ACK>...<EOT> 0 QV4710_OK 12.345 ms"
    const QByteArray line = began.toString(Qt::ISODateWithMs).toUtf8() + ' ' + link + " > " +
                            QByteArray::fromStdString(readable(out.toStdString())) + " < " +
                            QByteArray::fromStdString(readable(in.toStdString())) + ' ' + QByteArray::number(status) + ' ' +
                            qv4710_status_name(status) + ' ' + QByteArray::number(ms, 'f', 3) + " ms";
    // The line is passed as an argument, not as the format, because the traffic may contain
    // percent signs.
    qCDebug(omx_link_category, "%s", line.constData());
}
#endif

} // namespace qv4710::trace
