// Query exchanges per second over a pseudo-terminal against an instrument
// that answers at once (exchange_peer, a process of its own that reads in
// chunks): through the driver, and as a bare loop writing and reading the
// same bytes without it, the way a good hand-written loop does (reads in
// chunks into a buffer of its own, waits only when it is empty). Each round
// also runs the same exchange as a Python script with pyserial (when Python
// has it), the way a user would script it without us. Beside the rates, the
// processor time of the PC side per exchange: this process (all its threads)
// for the driver and the bare loop, the script's own for pyserial; the
// instrument's side is not counted. The ratios driver / bare and driver /
// pyserial, by rate and by processor time, over a few rounds give their
// spread.
//
//   bench_driver_exchange [queries per round (2000)] [rounds (5)]
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "exchange_peer_process.h"
#include "qv4710.h"
#include "spread.h"

namespace {

constexpr char EOT = 0x04, ACK = 0x06, STX = 0x02, ETX = 0x03;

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

// The pyserial script on the device: its exchanges per second and its own
// processor time per exchange in microseconds; false when it cannot run (no
// Python, no pyserial).
bool run_pyserial(const std::string &device, int count, double *rate, double *cpu_us)
{
    const char *python = std::getenv("OMX_PYTHON");
    std::string interpreter = python ? python : (::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3");
    const std::string command = interpreter + " " PYSERIAL_SCRIPT " " + device + " " + std::to_string(count) + " 2>/dev/null";
    FILE *out = ::popen(command.c_str(), "r");
    if (!out)
        return false;
    const bool read = std::fscanf(out, "%lf %lf", rate, cpu_us) == 2;
    return ::pclose(out) == 0 && read && *rate > 0;
}

double seconds_since(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// Processor time of this process (all threads; the instrument's side runs in
// its own), in seconds: less dependent on the machine's load than the rates.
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
    Peer peer(INSTRUMENT_PEER);
    if (peer.device.empty()) {
        std::fprintf(stderr, "the instrument's side did not start (%s)\n", INSTRUMENT_PEER);
        return 1;
    }
    // Held open for the whole run, so that the instrument's side never sees
    // the line hang up between the measurements.
    const int fd = ::open(peer.device.c_str(), O_RDWR | O_NOCTTY);
    termios t{};
    tcgetattr(fd, &t);
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
    auto fail = [&](const char *what) {
        std::fprintf(stderr, "%s failed (%d)\n", what, driver_error);
        return 1;
    };

    setenv("OHMSENTRIX_COM1", peer.device.c_str(), 1);
    const char frame[] = "\x02" "DAT:STAT?\n" "\x03";
    // Within a round the two loops take turns in blocks, so that both meet
    // the same load of the machine.
    constexpr int block = 10;
    std::vector<double> driver_rates, bare_rates, python_rates, driver_cpu, bare_cpu, python_cpu;
    std::vector<double> rate_bare, rate_python, cpu_bare, cpu_python; // the ratios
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
        driver_cpu.push_back(driver_cpu_time / count * 1e6);
        bare_cpu.push_back(bare_cpu_time / count * 1e6);
        rate_bare.push_back(driver_rates.back() / bare_rates.back());
        cpu_bare.push_back(driver_cpu.back() / bare_cpu.back());
        double python = 0, python_us = 0;
        if (run_pyserial(peer.device, count, &python, &python_us)) {
            python_rates.push_back(python);
            python_cpu.push_back(python_us);
            rate_python.push_back(driver_rates.back() / python);
            cpu_python.push_back(driver_cpu.back() / python_us);
        }
    }
    ::close(fd);

    std::printf("query exchanges over a pseudo-terminal, the instrument's side in a process of its own (%d queries, "
                "%d rounds)\n",
                count, rounds);
    std::printf("                               min     median        max\n");
    const auto row = [](const char *name, const std::vector<double> &v, const char *format) {
        print_spread_row(name, v, format, 23);
    };
    std::printf("exchanges per second\n");
    row("through the driver", driver_rates, " %10.0f");
    row("bare loop", bare_rates, " %10.0f");
    row("pyserial script", python_rates, " %10.0f");
    std::printf("processor time of the PC side per exchange, microseconds\n");
    row("through the driver", driver_cpu, " %10.1f");
    row("bare loop", bare_cpu, " %10.1f");
    row("pyserial script", python_cpu, " %10.1f");
    std::printf("ratios (rate: above 1 the driver is faster; processor time: above 1 it uses more)\n");
    row("rate driver / bare", rate_bare, " %10.2f");
    row("rate driver / pyserial", rate_python, " %10.2f");
    row("time driver / bare", cpu_bare, " %10.2f");
    row("time driver / pyserial", cpu_python, " %10.2f");
    if (python_rates.empty())
        std::printf("  (no pyserial: install python3-serial for the script's figures)\n");
    return 0;
}
