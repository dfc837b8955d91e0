#include "serial_line.h"
#include "link_trace.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QSerialPort>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#if defined(Q_OS_UNIX)
#include <cerrno>
#include <poll.h>
#include <unistd.h>
#endif

#include "io_worker.h"
#include "qv4710.h"

namespace qv4710::serial {
namespace {

// The longest wait between two calls of the wait hook.
constexpr int hook_interval_ms = 20;

struct Port {
    // Opened, configured and closed on the I/O worker.
    std::unique_ptr<QSerialPort> device;
    std::string name; // the device it was opened as
    int timeout_ms = 10000;
    // Input read ahead from the line and not taken yet: the line is read in
    // chunks, not byte by byte.
    char input[512];
    int input_begin = 0, input_end = 0;
#if defined(Q_OS_UNIX)
    int fd = -1;
#endif

    int buffered() const { return input_end - input_begin; }
    void drop_buffered() { input_begin = input_end = 0; }
};

// Never destroyed, so that no port is torn down at exit from a thread that
// does not own it. One driver call at a time touches them.
std::array<Port, max_port + 1> &ports = *new std::array<Port, max_port + 1>;

std::mutex mapping_mutex;
std::map<int, std::string> mapping;

bool valid(int port)
{
    return port >= 1 && port <= max_port;
}

int open_error_code(QSerialPort::SerialPortError e)
{
    switch (e) {
    case QSerialPort::DeviceNotFoundError:
        return QV4710_SERIAL_NO_DEVICE;
    case QSerialPort::PermissionError:
        return QV4710_SERIAL_PERMISSION_DENIED;
    case QSerialPort::OpenError:
        return QV4710_SERIAL_BUSY;
    default:
        return QV4710_SERIAL_UNKNOWN;
    }
}

// The line under a port: waiting, reading what is there, writing, dropping
// input. Results below 0 mean the line failed or hung up.
#if defined(Q_OS_UNIX)
// On the port's file descriptor, on the calling thread: an exchange needs no
// hand-over to another thread, and the wait hook is called from the waits.
constexpr bool on_calling_thread = true;

struct Line {
    Port &p;

    // > 0 input is there, 0 none within ms, < 0 the line failed or hung up.
    int wait_readable(int ms)
    {
        pollfd f{p.fd, POLLIN, 0};
        const int n = ::poll(&f, 1, ms);
        if (n < 0)
            return errno == EINTR ? 0 : -1;
        if (n == 0)
            return 0;
        // Input that came before a hang-up is read first.
        return (f.revents & POLLIN) ? 1 : -1;
    }
    int wait_writable(int ms)
    {
        pollfd f{p.fd, POLLOUT, 0};
        const int n = ::poll(&f, 1, ms);
        if (n < 0)
            return errno == EINTR ? 0 : -1;
        if (n == 0)
            return 0;
        return (f.revents & POLLOUT) ? 1 : -1;
    }
    // Bytes read, 0 when none are there, < 0 failed or hung up (end of file).
    int read(char *buffer, int size)
    {
        const ssize_t n = ::read(p.fd, buffer, static_cast<size_t>(size));
        if (n > 0)
            return static_cast<int>(n);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            return 0;
        return -1;
    }
    int write(const char *data, int length)
    {
        const ssize_t n = ::write(p.fd, data, static_cast<size_t>(length));
        if (n >= 0)
            return static_cast<int>(n);
        return (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? 0 : -1;
    }
    // True when everything written has reached the system's output queue.
    bool written() const { return true; }
    void idle() { call_wait_hook(); }
};
#else
// On QSerialPort, on the I/O worker (the port's thread); the caller's thread
// calls the wait hook meanwhile.
constexpr bool on_calling_thread = false;

struct Line {
    Port &p;

    int wait_readable(int ms)
    {
        QSerialPort &d = *p.device;
        if (d.bytesAvailable() == 0)
            d.waitForReadyRead(ms);
        if (d.bytesAvailable() > 0)
            return 1;
        const QSerialPort::SerialPortError e = d.error();
        return (e == QSerialPort::NoError || e == QSerialPort::TimeoutError) ? 0 : -1;
    }
    int wait_writable(int ms)
    {
        QSerialPort &d = *p.device;
        if (d.bytesToWrite() == 0 || d.waitForBytesWritten(ms))
            return 1;
        const QSerialPort::SerialPortError e = d.error();
        return (e == QSerialPort::NoError || e == QSerialPort::TimeoutError) ? 0 : -1;
    }
    int read(char *buffer, int size)
    {
        const qint64 n = p.device->read(buffer, size);
        return n < 0 ? -1 : static_cast<int>(n);
    }
    int write(const char *data, int length)
    {
        const qint64 n = p.device->write(data, length);
        return n < 0 ? -1 : static_cast<int>(n);
    }
    bool written() const { return p.device->bytesToWrite() == 0; }
    void idle() {}
};
#endif

// Runs an operation on an open port: on the calling thread where the line
// allows it, else on the worker.
template <typename F>
int with_port(int port, F &&f)
{
    if (!valid(port))
        return QV4710_SERIAL_INVALID_PORT;
    int result = 0;
    const auto job = [&] {
        Port &p = ports[port];
        if (!p.device) {
            result = QV4710_SERIAL_PORT_NOT_OPEN;
            return;
        }
        if (!on_calling_thread)
            p.device->clearError();
        Line line{p};
        result = f(p, line);
    };
    if (on_calling_thread)
        job();
    else
        run_io(job);
    return result;
}

// Waits up to `wait_ms` for input and reads what came into the port's
// buffer: the bytes read (0: none), or QV4710_SERIAL_IO_ERROR.
int read_within(Port &p, Line &line, int wait_ms)
{
    const int ready = line.wait_readable(wait_ms);
    if (ready < 0)
        return QV4710_SERIAL_IO_ERROR;
    if (ready == 0)
        return 0;
    const int n = line.read(p.input, static_cast<int>(sizeof p.input));
    return n < 0 ? QV4710_SERIAL_IO_ERROR : n;
}

// Makes input available in the port's buffer: reads what the line has, and
// waits for it until the deadline; looks at the line at least once, also with
// a time-out of zero. 0, or the code that ends the wait (a line that fails or
// hangs up ends it at once).
int fill(Port &p, Line &line, const QDeadlineTimer &deadline)
{
    if (p.buffered() > 0)
        return 0;
    p.drop_buffered();
    for (;;) {
        const int remaining = static_cast<int>(deadline.remainingTime());
        const int n = read_within(p, line, std::min(remaining, hook_interval_ms));
        if (n < 0)
            return n;
        if (n > 0) {
            p.input_end = n;
            return 0;
        }
        if (deadline.hasExpired())
            return QV4710_SERIAL_TIMEOUT;
        line.idle();
    }
}

} // namespace

bool exchanges_on_calling_thread()
{
    return on_calling_thread;
}

std::string device_for_port(int port)
{
    const QByteArray forced = qgetenv(("OHMSENTRIX_COM" + std::to_string(port)).c_str());
    if (!forced.isEmpty())
        return forced.toStdString();
    {
        std::lock_guard lock(mapping_mutex);
        const auto it = mapping.find(port);
        if (it != mapping.end())
            return it->second;
    }
#ifdef _WIN32
    return "COM" + std::to_string(port);
#else
    return "/dev/ttyS" + std::to_string(port - 1);
#endif
}

void map_port(int port, const std::string &device)
{
    std::lock_guard lock(mapping_mutex);
    if (device.empty())
        mapping.erase(port);
    else
        mapping[port] = device;
}

int open_port(int port, int baud_rate)
{
    if (!valid(port))
        return QV4710_SERIAL_INVALID_PORT;
    const std::string name = device_for_port(port);
    int result = 0;
    run_io([&] {
        Port &p = ports[port];
        if (p.device) {
            result = QV4710_SERIAL_BUSY;
            return;
        }
        auto device = std::make_unique<QSerialPort>();
        device->setPortName(QString::fromStdString(name));
        p.name = name;
        if (!device->open(QIODevice::ReadWrite)) {
            result = open_error_code(device->error());
#if defined(Q_OS_UNIX)
            // The serial port reports a device another program holds (a lock
            // file, exclusive use) as a permission error; with the rights to
            // read and write it, it is busy.
            if (result == QV4710_SERIAL_PERMISSION_DENIED && ::access(name.c_str(), R_OK | W_OK) == 0)
                result = QV4710_SERIAL_BUSY;
#endif
            return;
        }
        if (!device->setBaudRate(baud_rate) || !device->setDataBits(QSerialPort::Data8) ||
            !device->setParity(QSerialPort::NoParity) || !device->setStopBits(QSerialPort::OneStop) ||
            !device->setFlowControl(QSerialPort::NoFlowControl)) {
            // A pseudo-terminal accepts the settings; a real port that refuses them is unusable.
            if (device->error() != QSerialPort::UnsupportedOperationError) {
                result = QV4710_SERIAL_IO_ERROR;
                device->close();
                return;
            }
        }
        device->setReadBufferSize(0);
        device->clear(QSerialPort::AllDirections);
#if defined(Q_OS_UNIX)
        p.fd = static_cast<int>(device->handle());
#endif
        p.device = std::move(device);
        p.timeout_ms = 10000;
        p.drop_buffered();
    });
    return result;
}

bool open_as_mapped(int port)
{
    if (!valid(port))
        return false;
    const std::string name = device_for_port(port);
    bool same = false;
    run_io([&] { same = ports[port].device && ports[port].name == name; });
    return same;
}

int close_port(int port)
{
    if (!valid(port))
        return QV4710_SERIAL_INVALID_PORT;
    int result = 0;
    run_io([&] {
        Port &p = ports[port];
        if (!p.device) {
            result = QV4710_SERIAL_PORT_NOT_OPEN;
            return;
        }
        p.device->close();
        p.device.reset();
        p.name.clear();
#if defined(Q_OS_UNIX)
        p.fd = -1;
#endif
        p.drop_buffered();
    });
    return result;
}

int set_timeout(int port, double seconds)
{
    return with_port(port, [seconds](Port &p, Line &) -> int {
        p.timeout_ms = static_cast<int>(seconds * 1000.0 + 0.5);
        return 0;
    });
}

int timeout_ms(int port)
{
    const int ms = with_port(port, [](Port &p, Line &) -> int { return p.timeout_ms; });
    return ms > 0 ? ms : 0;
}

int input_waiting(int port)
{
    return with_port(port, [](Port &p, Line &line) -> int {
        if (p.buffered() > 0)
            return 1;
        return line.wait_readable(0);
    });
}

bool input_read_ahead(int port)
{
    return with_port(port, [](Port &p, Line &) -> int { return p.buffered() > 0 ? 1 : 0; }) == 1;
}

int drain_until_quiet(int port, int quiet_ms, int limit_ms, long *dropped)
{
    *dropped = 0;
    return with_port(port, [&](Port &p, Line &line) -> int {
        *dropped += p.buffered();
        trace::received(p.input + p.input_begin, p.buffered());
        p.drop_buffered();
        const QDeadlineTimer limit(limit_ms);
        QDeadlineTimer quiet(quiet_ms);
        for (;;) {
            const int wait = static_cast<int>(std::min<qint64>(quiet.remainingTime(), hook_interval_ms));
            const int n = read_within(p, line, wait);
            if (n < 0)
                return n;
            if (n > 0) {
                *dropped += n;
                trace::received(p.input, n);
                quiet.setRemainingTime(quiet_ms);
            } else if (quiet.hasExpired()) {
                return 0;
            }
            if (limit.hasExpired())
                return QV4710_SERIAL_TIMEOUT;
            line.idle();
        }
    });
}

int write(int port, const char *data, int length)
{
    return with_port(port, [&](Port &p, Line &line) -> int {
        // The bytes only have to reach the system's output queue; that never
        // depends on the read time-out (which may be zero). The time the line
        // needs for them at the slowest rate bounds the wait.
        const QDeadlineTimer deadline(std::max<qint64>(p.timeout_ms, 1000 + length * 10));
        int written = 0;
        for (;;) {
            if (written < length) {
                const int n = line.write(data + written, length - written);
                if (n < 0)
                    return QV4710_SERIAL_IO_ERROR;
                trace::sent(data + written, n);
                written += n;
                if (n > 0)
                    continue;
            } else if (line.written()) {
                return written;
            }
            if (deadline.hasExpired())
                return QV4710_SERIAL_TIMEOUT;
            const int remaining = static_cast<int>(deadline.remainingTime());
            if (line.wait_writable(std::min(remaining, hook_interval_ms)) < 0)
                return QV4710_SERIAL_IO_ERROR;
            line.idle();
        }
    });
}

int read_byte(int port)
{
    return with_port(port, [](Port &p, Line &line) -> int {
        const QDeadlineTimer deadline(p.timeout_ms);
        if (const int rc = fill(p, line, deadline))
            return rc;
        trace::received(p.input + p.input_begin, 1);
        return static_cast<int>(static_cast<unsigned char>(p.input[p.input_begin++]));
    });
}

int read_until(int port, char *buffer, int max_count, int terminator, bool *cut)
{
    *cut = false;
    return with_port(port, [&](Port &p, Line &line) -> int {
        const QDeadlineTimer deadline(p.timeout_ms);
        int count = 0;
        for (;;) {
            if (const int rc = fill(p, line, deadline))
                return rc;
            const char *begin = p.input + p.input_begin;
            const int available = p.buffered();
            const void *end = std::memchr(begin, terminator, static_cast<std::size_t>(available));
            const int length = end ? static_cast<int>(static_cast<const char *>(end) - begin) : available;
            const int kept = std::min(length, max_count - count);
            std::memcpy(buffer + count, begin, static_cast<std::size_t>(kept));
            count += kept;
            if (kept < length)
                *cut = true;
            trace::received(begin, end ? length + 1 : length);
            p.input_begin += end ? length + 1 : length;
            if (end)
                return count;
        }
    });
}

} // namespace qv4710::serial
