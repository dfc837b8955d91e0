// Query exchanges per second over a pseudo-terminal against an instrument
// that answers at once: through the driver, and as a bare loop writing and
// reading the same bytes without it, the way a good hand-written loop does
// (reads in chunks into a buffer of its own, waits only when it is empty).
// The ratio driver / bare is the driver's overhead; a few rounds give its
// spread. Each round also runs the same exchange as a Python script with
// pyserial (when Python has it), the way a user would script it without us.
//
//   bench_driver_exchange [queries per round (2000)] [rounds (5)]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "qv4710.h"
#include "spread.h"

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

// The bare loop's input: what one read() brought and is not used yet.
struct Input {
    int fd;
    char data[512];
    int begin = 0, end = 0;

    bool fill()
    {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 10000) <= 0)
            return false;
        const ssize_t n = ::read(fd, data, sizeof data);
        if (n <= 0)
            return false;
        begin = 0;
        end = static_cast<int>(n);
        return true;
    }
    bool byte(char &c)
    {
        if (begin == end && !fill())
            return false;
        c = data[begin++];
        return true;
    }
    // Skips up to and including the terminator.
    bool past(char terminator)
    {
        for (;;) {
            if (begin == end && !fill())
                return false;
            const void *t = std::memchr(data + begin, terminator, static_cast<std::size_t>(end - begin));
            if (t) {
                begin = static_cast<int>(static_cast<const char *>(t) - data) + 1;
                return true;
            }
            begin = end;
        }
    }
    void discard()
    {
        tcflush(fd, TCIFLUSH);
        begin = end = 0;
    }
};

// The same bytes as the driver's query, written and read directly.
bool bare_query(Input &in, const char *frame, int frame_length)
{
    char c;
    in.discard();
    if (::write(in.fd, frame, frame_length) != frame_length || !in.byte(c) || c != ACK)
        return false;
    in.discard();
    if (::write(in.fd, &EOT, 1) != 1 || !in.byte(c) || c != STX || !in.past(ETX))
        return false;
    ::write(in.fd, &ACK, 1);
    return in.byte(c);
}

// Exchanges per second of the pyserial script on the device; 0 when it
// cannot run (no Python, no pyserial).
double pyserial_rate(const std::string &device, int count)
{
    const char *python = std::getenv("OMX_PYTHON");
    std::string interpreter = python ? python : (::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3");
    const std::string command = interpreter + " " PYSERIAL_SCRIPT " " + device + " " + std::to_string(count) + " 2>/dev/null";
    FILE *out = ::popen(command.c_str(), "r");
    if (!out)
        return 0;
    double rate = 0;
    if (std::fscanf(out, "%lf", &rate) != 1)
        rate = 0;
    return ::pclose(out) == 0 ? rate : 0;
}

double seconds_since(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// Processor time of the whole process (all threads, the instrument's too),
// in seconds: less dependent on the machine's load than the rates.
double cpu_seconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

} // namespace

int main(int argc, char **argv)
{
    const int count = argc > 1 ? std::atoi(argv[1]) : 2000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    std::string slave;
    const int master = open_pty(slave);
    volatile bool stop = false;
    std::thread peer(instant_instrument, master, &stop);
    // Held open for the whole run, so that the instrument's side never sees
    // the line hang up between the measurements.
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
    const char frame[] = "\x02" "DAT:STAT?\n" "\x03";
    // Within a round the two loops take turns in blocks, so that both meet
    // the same load of the machine.
    constexpr int block = 10;
    std::vector<double> driver_rates, bare_rates, ratios, driver_cpu, bare_cpu, python_rates, python_ratios;
    for (int round = 0; round < rounds; ++round) {
        char idn[QV4710_REPLY_SIZE];
        int handle = 0;
        if (qv4710_init_serial(1, 38400, 10.0, idn, 0, &handle) != 0)
            return fail("init");
        Input in{fd, {}};
        char reply[QV4710_REPLY_SIZE];
        double driver_time = 0, bare_time = 0, driver_cpu_time = 0, bare_cpu_time = 0;
        for (int done = 0; done < count; done += block) {
            const int n = std::min(block, count - done);
            auto start = std::chrono::steady_clock::now();
            double cpu_start = cpu_seconds();
            for (int i = 0; i < n; ++i)
                if (qv4710_receive_scpi(handle, "DAT:STAT?", reply) != 0)
                    return fail("query");
            driver_time += seconds_since(start);
            driver_cpu_time += cpu_seconds() - cpu_start;
            start = std::chrono::steady_clock::now();
            cpu_start = cpu_seconds();
            for (int i = 0; i < n; ++i)
                if (!bare_query(in, frame, sizeof frame - 1))
                    return fail("bare query");
            bare_time += seconds_since(start);
            bare_cpu_time += cpu_seconds() - cpu_start;
        }
        qv4710_close(handle);
        tcsetattr(fd, TCSANOW, &t);
        driver_rates.push_back(count / driver_time);
        bare_rates.push_back(count / bare_time);
        ratios.push_back(bare_time / driver_time);
        driver_cpu.push_back(driver_cpu_time / count * 1e6);
        bare_cpu.push_back(bare_cpu_time / count * 1e6);
        if (const double python = pyserial_rate(slave, count); python > 0) {
            python_rates.push_back(python);
            python_ratios.push_back(count / driver_time / python);
        }
    }
    ::close(fd);
    stop = true;
    peer.join();

    std::printf("query exchanges per second over a pseudo-terminal (%d queries, %d rounds)\n", count,
                rounds);
    std::printf("                          min     median        max\n");
    const auto row = [](const char *name, const Spread &s, const char *format) {
        std::printf("  %-18s", name);
        std::printf(format, s.min);
        std::printf(format, s.median);
        std::printf(format, s.max);
        std::printf("\n");
    };
    row("through the driver", spread(driver_rates), " %10.0f");
    row("bare loop", spread(bare_rates), " %10.0f");
    if (!python_rates.empty())
        row("pyserial script", spread(python_rates), " %10.0f");
    row("driver / bare", spread(ratios), " %10.2f");
    if (!python_rates.empty())
        row("driver / pyserial", spread(python_ratios), " %10.2f");
    else
        std::printf("  (no pyserial: install python3-serial for the script's figure)\n");
    std::printf("processor time per exchange, microseconds (all threads)\n");
    row("through the driver", spread(driver_cpu), " %10.1f");
    row("bare loop", spread(bare_cpu), " %10.1f");
    return 0;
}
