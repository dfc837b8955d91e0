// The RS-232 line protocol of the driver on a real pseudo-terminal: the
// instrument's side answers every unit the driver sends (a command frame
// STX..ETX, a reply request EOT, the closing ACK) with the next piece of the
// input, cut at 0xFF bytes; when the pieces are used up it answers EOT
// ("nothing to send"), so that no exchange waits for its time-out unless a
// piece leaves a frame open. The first byte chooses two driver operations:
// a command, a query, a measured value (with its four-wire condition), the
// error queue, or a logger entry.
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include "fuzz_support.h"
#include "qv4710.h"

namespace {

constexpr char STX = 0x02, ETX = 0x03, EOT = 0x04, ACK = 0x06;

int master = -1;
int handle = 0;
std::thread *peer_thread = nullptr;

// The instrument's side. `mutex` is held while a unit is read and answered.
std::mutex mutex;
std::deque<QByteArray> pieces;
bool in_frame = false;

void answer_unit()
{
    QByteArray piece(1, EOT);
    if (!pieces.empty()) {
        piece = pieces.front();
        pieces.pop_front();
    }
    for (qsizetype done = 0; done < piece.size();) {
        const ssize_t n = ::write(master, piece.constData() + done, static_cast<size_t>(piece.size() - done));
        if (n > 0)
            done += n;
        else if (n < 0 && errno != EAGAIN && errno != EINTR)
            return;
    }
}

void peer()
{
    char buffer[512];
    for (;;) {
        pollfd f{master, POLLIN, 0};
        if (::poll(&f, 1, 5) <= 0 || !(f.revents & POLLIN)) {
            if (f.revents & POLLHUP)
                ::usleep(1000); // no slave open yet
            continue;
        }
        std::lock_guard lock(mutex);
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        for (ssize_t i = 0; i < n; ++i) {
            const char c = buffer[i];
            if (in_frame) {
                if (c == ETX) {
                    in_frame = false;
                    answer_unit();
                }
            } else if (c == STX) {
                in_frame = true;
            } else if (c == EOT || c == ACK) {
                answer_unit();
            }
        }
    }
}

// Waits until the instrument's side has read and answered everything the
// driver sent, then gives it the pieces of the next input.
void next_pieces(const QList<QByteArray> &next)
{
    for (;;) {
        {
            std::lock_guard lock(mutex);
            int waiting = 0;
            if (::ioctl(master, FIONREAD, &waiting) == 0 && waiting == 0) {
                pieces.assign(next.begin(), next.end());
                in_frame = false;
                return;
            }
        }
        ::usleep(100);
    }
}

QByteArray reply_frame(const QByteArray &text)
{
    return QByteArray(1, STX) + text + "\r\n" + QByteArray(1, ETX);
}

void run(int operation)
{
    auto reply = std::make_unique<char[]>(QV4710_REPLY_SIZE);
    reply[0] = '\0';
    switch (operation % 5) {
    case 0:
        qv4710_send_scpi(handle, "*CLS");
        break;
    case 1:
        qv4710_receive_scpi(handle, "*IDN?", reply.get());
        break;
    case 2:
        qv4710_meas_read_string(handle, reply.get());
        break;
    case 3:
        qv4710_system_error(handle);
        break;
    default: {
        auto value = std::make_unique<char[]>(QV4710_VALUE_TEXT_SIZE);
        auto date = std::make_unique<char[]>(QV4710_DATE_SIZE);
        auto time = std::make_unique<char[]>(QV4710_TIME_SIZE);
        value[0] = date[0] = time[0] = '\0';
        qv4710_datalogger_read_block(handle, 0, 1, value.get(), date.get(), time.get());
        omx::fuzz::expect(strnlen(value.get(), QV4710_VALUE_TEXT_SIZE) < QV4710_VALUE_TEXT_SIZE &&
                              strnlen(date.get(), QV4710_DATE_SIZE) < QV4710_DATE_SIZE &&
                              strnlen(time.get(), QV4710_TIME_SIZE) < QV4710_TIME_SIZE,
                          "a logger entry text without end");
        break;
    }
    }
    omx::fuzz::expect(strnlen(reply.get(), QV4710_REPLY_SIZE) < QV4710_REPLY_SIZE, "a reply without end");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        std::fprintf(stderr, "fuzz: no pseudo-terminal\n");
        std::abort();
    }
    const char *slave_name = ptsname(master);
    // The slave starts raw, so that nothing is echoed before the driver has
    // opened and configured it.
    const int slave = ::open(slave_name, O_RDWR | O_NOCTTY);
    termios t{};
    tcgetattr(slave, &t);
    cfmakeraw(&t);
    tcsetattr(slave, TCSANOW, &t);
    ::close(slave);
    qputenv("OHMSENTRIX_COM1", slave_name);
    peer_thread = new std::thread(peer); // runs until the process ends
    peer_thread->detach();

    next_pieces({QByteArray(1, ACK), reply_frame("quorvel,Ohmsentrix 4710,471012345,V1210,1.07"),
                 QByteArray(1, EOT)});
    char identification[QV4710_REPLY_SIZE];
    if (qv4710_init_serial(1, 9600, 0.02, identification, 0, &handle) != QV4710_OK) {
        std::fprintf(stderr, "fuzz: the driver did not connect over the pseudo-terminal\n");
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    next_pieces(omx::fuzz::parts(data + 1, size - 1, '\xff'));
    run(data[0]);
    run(data[0] / 8);
    return 0;
}
