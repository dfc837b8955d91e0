/*
 * Drives a terminal device through a non-blocking descriptor, so that waiting happens in poll,
 * where it can be bounded. open stores the descriptor only after trying to set raw mode. The other
 * methods take a negative fd_ as a closed line.
 */
#include "serial_device.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace omx::usbgpib {

bool SerialDevice::open(const std::string &name, int *os_error)
{
    close();
    const int fd = ::open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (os_error)
            *os_error = errno;
        return false;
    }
    // A device without terminal settings is still opened, and used as it is.
    termios t{};
    if (tcgetattr(fd, &t) == 0) {
        cfmakeraw(&t);
        t.c_cflag |= CLOCAL | CREAD;
        t.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS | CSTOPB);
        cfsetispeed(&t, B115200);
        cfsetospeed(&t, B115200);
        t.c_cc[VMIN] = 0;
        t.c_cc[VTIME] = 0;
        tcsetattr(fd, TCSANOW, &t);
    }
    fd_ = fd;
    name_ = name;
    return true;
}

void SerialDevice::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    name_.clear();
}

bool SerialDevice::write_all(const char *data, std::size_t length)
{
    while (length > 0 && fd_ >= 0) {
        const ssize_t n = ::write(fd_, data, length);
        if (n > 0) {
            data += n;
            length -= static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN) {
            pollfd p{fd_, POLLOUT, 0};
            // Waits at most a second for room each time the output is full; bytes already written
            // stay sent when this fails.
            if (::poll(&p, 1, 1000) > 0 && !(p.revents & (POLLERR | POLLHUP | POLLNVAL)))
                continue;
        }
        return false;
    }
    return fd_ >= 0;
}

bool SerialDevice::drop_input(std::size_t limit)
{
    if (fd_ < 0)
        return true;
    tcflush(fd_, TCIFLUSH);
    char scratch[256];
    std::size_t dropped = 0;
    ssize_t n = 0;
    // With a limit of 4096, sixteen full chunks of 256 pass and one more byte fails.
    while ((n = ::read(fd_, scratch, sizeof scratch)) > 0) {
        dropped += static_cast<std::size_t>(n);
        if (dropped > limit)
            return false;
    }
    return true;
}

long SerialDevice::read_some(char *buffer, std::size_t max, Clock::time_point deadline)
{
    if (fd_ < 0)
        return -1;
    for (;;) {
        // Rounded up: 0.4 ms left waits 1 ms, where rounding down would report the deadline early.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd p{fd_, POLLIN, 0};
        const int r = ::poll(&p, 1, left > 0 ? static_cast<int>(std::min<long long>(left, 60000)) : 0);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (r == 0) {
            // Only the 60 s cap has passed: a deadline 90 s away takes a second wait of 30 s.
            if (left > 60000)
                continue;
            return 0; // the deadline
        }
        // POLLHUP is let through, so that bytes from before the hang-up are still read.
        if (p.revents & (POLLERR | POLLNVAL))
            return -1;
        // A terminal in raw mode reads 0 when it has nothing; after poll has
        // reported input or a hang-up, 0 is the end of the line.
        const ssize_t n = ::read(fd_, buffer, max);
        if (n > 0)
            return static_cast<long>(n);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        return -1;
    }
}

} // namespace omx::usbgpib
