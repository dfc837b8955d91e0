#include "serial_line.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QSerialPort>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>

#include "io_worker.h"
#include "qv4710.h"

namespace qv4710::serial {
namespace {

struct Port {
    std::unique_ptr<QSerialPort> device;
    int timeout_ms = 10000;
};

// Touched only on the I/O worker; never destroyed, so that no port is torn
// down at exit from a thread that does not own it.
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

// Runs an operation on an open port on the worker.
template <typename F>
int with_port(int port, F &&f)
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
        p.device->clearError();
        result = f(p);
    });
    return result;
}

// Waits until at least one byte is buffered or the deadline passes; looks at
// the line at least once, also with a time-out of zero. A line that fails or
// hangs up (the other end closed) ends the wait at once.
int wait_for_byte(QSerialPort &device, const QDeadlineTimer &deadline)
{
    for (;;) {
        if (device.bytesAvailable() > 0)
            return 0;
        device.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
        if (device.bytesAvailable() > 0)
            return 0;
        const QSerialPort::SerialPortError e = device.error();
        if (e != QSerialPort::NoError && e != QSerialPort::TimeoutError)
            return QV4710_SERIAL_IO_ERROR;
        if (deadline.hasExpired())
            return QV4710_SERIAL_TIMEOUT;
    }
}

} // namespace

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
        if (!device->open(QIODevice::ReadWrite)) {
            result = open_error_code(device->error());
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
        p.device = std::move(device);
        p.timeout_ms = 10000;
    });
    return result;
}

int close_port(int port)
{
    return with_port(port, [](Port &p) -> int {
        p.device->close();
        p.device.reset();
        return 0;
    });
}

int set_timeout(int port, double seconds)
{
    return with_port(port, [seconds](Port &p) -> int {
        p.timeout_ms = static_cast<int>(seconds * 1000.0 + 0.5);
        return 0;
    });
}

int flush_input(int port)
{
    return with_port(port, [](Port &p) -> int {
        // Bytes already on their way into the buffer are dropped as well.
        p.device->waitForReadyRead(0);
        p.device->clear(QSerialPort::Input);
        p.device->readAll();
        return 0;
    });
}

int write(int port, const char *data, int length)
{
    return with_port(port, [&](Port &p) -> int {
        // The bytes only have to reach the system's output queue; that never
        // depends on the read time-out (which may be zero). The time the line
        // needs for them at the slowest rate bounds the wait.
        const QDeadlineTimer deadline(std::max<qint64>(p.timeout_ms, 1000 + length * 10));
        qint64 written = 0;
        while (written < length) {
            const qint64 n = p.device->write(data + written, length - written);
            if (n < 0)
                return QV4710_SERIAL_IO_ERROR;
            written += n;
        }
        while (p.device->bytesToWrite() > 0) {
            if (!p.device->waitForBytesWritten(static_cast<int>(deadline.remainingTime())) &&
                (deadline.hasExpired() || p.device->error() != QSerialPort::NoError))
                return p.device->bytesToWrite() > 0 ? QV4710_SERIAL_TIMEOUT : static_cast<int>(written);
        }
        return static_cast<int>(written);
    });
}

int read_byte(int port)
{
    return with_port(port, [](Port &p) -> int {
        const QDeadlineTimer deadline(p.timeout_ms);
        if (const int rc = wait_for_byte(*p.device, deadline))
            return rc;
        char c = 0;
        p.device->getChar(&c);
        return static_cast<int>(static_cast<unsigned char>(c));
    });
}

int read_until(int port, char *buffer, int max_count, int terminator, bool *cut)
{
    *cut = false;
    return with_port(port, [&](Port &p) -> int {
        const QDeadlineTimer deadline(p.timeout_ms);
        int count = 0;
        for (;;) {
            if (const int rc = wait_for_byte(*p.device, deadline))
                return rc;
            char c = 0;
            p.device->getChar(&c);
            if (static_cast<unsigned char>(c) == terminator)
                return count;
            if (count < max_count)
                buffer[count++] = c;
            else
                *cut = true;
        }
    });
}

} // namespace qv4710::serial
