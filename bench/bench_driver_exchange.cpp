// Query exchanges per second over a pseudo-terminal against an instrument
// that answers at once: through the driver, and as a bare loop writing and
// reading the same bytes without it. The ratio is the driver's overhead.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include "qv4710.h"

namespace {

constexpr char STX = 0x02, ETX = 0x03, EOT = 0x04, ACK = 0x06;

// The instrument's side: ACK to every frame, a reply to every EOT, EOT to
// the closing ACK.
void instant_instrument(int master, volatile bool *stop)
{
    char c;
    bool in_frame = false;
    const char reply[] = "\x02" "1\r\n" "\x03";
    while (!*stop) {
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0)
            continue;
        if (::read(master, &c, 1) != 1)
            break;
        if (c == STX) {
            in_frame = true;
        } else if (in_frame && c == ETX) {
            in_frame = false;
            ::write(master, &ACK, 1);
        } else if (!in_frame && c == EOT) {
            ::write(master, reply, sizeof reply - 1);
        } else if (!in_frame && c == ACK) {
            ::write(master, &EOT, 1);
        }
    }
}

int open_pty(std::string &slave_name)
{
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    grantpt(master);
    unlockpt(master);
    slave_name = ptsname(master);
    return master;
}

bool read_byte(int fd, char &c)
{
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 10000) > 0 && ::read(fd, &c, 1) == 1;
}

// The same bytes as the driver's query, written and read directly.
bool bare_query(int fd, const char *frame, int frame_length)
{
    char c;
    tcflush(fd, TCIFLUSH);
    if (::write(fd, frame, frame_length) != frame_length || !read_byte(fd, c))
        return false;
    tcflush(fd, TCIFLUSH);
    if (::write(fd, &EOT, 1) != 1 || !read_byte(fd, c))
        return false;
    do {
        if (!read_byte(fd, c))
            return false;
    } while (c != ETX);
    ::write(fd, &ACK, 1);
    return read_byte(fd, c);
}

double seconds_since(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

} // namespace

int main(int argc, char **argv)
{
    const int count = argc > 1 ? std::atoi(argv[1]) : 2000;
    std::string slave;
    const int master = open_pty(slave);
    volatile bool stop = false;
    std::thread peer(instant_instrument, master, &stop);
    // Held open for the whole run, so that the instrument's side never sees
    // the line hang up between the two measurements.
    const int fd = ::open(slave.c_str(), O_RDWR | O_NOCTTY);
    termios t{};
    tcgetattr(fd, &t);
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
    auto fail = [&](const char *what) {
        std::fprintf(stderr, "%s failed (%d)\n", what, driver_error);
        stop = true;
        peer.join();
        return 1;
    };

    setenv("OHMSENTRIX_COM1", slave.c_str(), 1);
    char idn[QV4710_REPLY_SIZE];
    int handle = 0;
    if (qv4710_init_serial(1, 38400, 10.0, idn, 0, &handle) != 0)
        return fail("init");
    char reply[QV4710_REPLY_SIZE];
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i)
        if (qv4710_receive_scpi(handle, "DAT:STAT?", reply) != 0)
            return fail("query");
    const double driver_rate = count / seconds_since(start);
    qv4710_close(handle);

    tcsetattr(fd, TCSANOW, &t);
    const char frame[] = "\x02" "DAT:STAT?\n" "\x03";
    start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i)
        if (!bare_query(fd, frame, sizeof frame - 1))
            return fail("bare query");
    const double bare_rate = count / seconds_since(start);
    ::close(fd);
    stop = true;
    peer.join();

    std::printf("query exchanges per second over a pseudo-terminal (%d queries each)\n", count);
    std::printf("  through the driver: %9.0f /s\n", driver_rate);
    std::printf("  bare loop:          %9.0f /s\n", bare_rate);
    std::printf("  driver / bare:      %9.2f\n", driver_rate / bare_rate);
    return 0;
}
