// The instrument's side of the exchange benchmark, in a process of its own so
// that its processor time is not counted as the PC side's: a new
// pseudo-terminal (its device name is the first line on standard output) that
// answers at once, ACK to every command frame, the reply "1" to every reply
// request (EOT), EOT to the closing ACK. It reads in chunks and answers all
// of a chunk with one write, so that it is never what limits the rate. Runs
// until it is terminated.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <termios.h>
#include <unistd.h>

int main()
{
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        std::fprintf(stderr, "exchange_peer: no pseudo-terminal\n");
        return 1;
    }
    // Raw from the start, so that nothing is echoed before the PC side has
    // configured its end.
    const int slave = ::open(ptsname(master), O_RDWR | O_NOCTTY);
    termios t{};
    tcgetattr(slave, &t);
    cfmakeraw(&t);
    tcsetattr(slave, TCSANOW, &t);
    ::close(slave);
    std::printf("%s\n", ptsname(master));
    std::fflush(stdout);

    constexpr char STX = 0x02, ETX = 0x03, EOT = 0x04, ACK = 0x06;
    const std::string reply = "\x02" "1\r\n" "\x03";
    bool in_frame = false;
    char input[4096];
    std::string output;
    for (;;) {
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0)
            continue;
        const ssize_t n = ::read(master, input, sizeof input);
        if (n <= 0) {
            if (n < 0 && errno == EIO)
                ::usleep(1000); // no PC side on the line at the moment
            continue;
        }
        output.clear();
        for (ssize_t i = 0; i < n; ++i) {
            const char c = input[i];
            if (in_frame) {
                if (c == ETX) {
                    in_frame = false;
                    output += ACK;
                }
            } else if (c == STX) {
                in_frame = true;
            } else if (c == EOT) {
                output += reply;
            } else if (c == ACK) {
                output += EOT;
            }
        }
        for (std::size_t done = 0; done < output.size();) {
            const ssize_t w = ::write(master, output.data() + done, output.size() - done);
            if (w > 0)
                done += static_cast<std::size_t>(w);
            else if (w < 0 && errno != EAGAIN && errno != EINTR)
                break;
        }
    }
}
