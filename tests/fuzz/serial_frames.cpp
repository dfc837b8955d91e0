// The RS-232 line protocol of the driver on a real pseudo-terminal: the
// instrument's side answers every unit the driver sends (a command frame
// STX..ETX, a reply request EOT, the closing ACK) with the next piece of the
// input, cut at 0xFF bytes; when the pieces are used up it answers EOT
// ("nothing to send"), so that no exchange waits for its time-out unless a
// piece leaves a frame open. The first byte chooses two driver operations:
// a command, a query, a measured value (with its four-wire condition), the
// error queue, or a logger entry.
//
// Replies name their query: a 0xFE byte in a piece is sent as the mark of the
// last command frame the instrument's side has read when it answers (a random
// token; the input cannot make one, its '{' is sent as '('). A 0xFD byte makes its piece come late: a
// little after the driver's time-out, while the instrument's side goes on
// answering what comes next, as a slow instrument does. A value an operation
// returns with status 0 must carry no mark but those of its own query's
// frames, sent in that operation: never a reply of another exchange.
#include <QHash>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <poll.h>
#include <random>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include "fuzz_support.h"
#include "qv4710.h"

namespace {

constexpr char STX = 0x02, ETX = 0x03, EOT = 0x04, ACK = 0x06;
constexpr char MARK = '\xfe', LATE = '\xfd';
constexpr double timeout_s = 0.02;
constexpr int late_ms = 10; // past the time-out: less than the driver lets the line settle after one
using Clock = std::chrono::steady_clock;

int master = -1;
int handle = 0;
std::thread *peer_thread = nullptr;

// The instrument's side. `mutex` is held while a unit is read and answered.
std::mutex mutex;
std::deque<QByteArray> pieces;
bool in_frame = false;
QByteArray frame_text;

// The command frames read, by their mark: their text and their place in the
// order of frames (the oldest are forgotten).
struct Frame {
    QByteArray text;
    long index;
};
QHash<QByteArray, Frame> frames;
std::deque<QByteArray> marks;
long frames_read = 0;
constexpr std::size_t frames_kept = 1024;
// Late pieces and when they are due.
std::deque<std::pair<Clock::time_point, QByteArray>> late_pieces;

QByteArray new_mark()
{
    static std::mt19937_64 random{std::random_device{}()};
    return "{" + QByteArray::number(static_cast<qulonglong>(random()), 16).rightJustified(16, '0') + "}";
}

void frame_read()
{
    const QByteArray mark = new_mark();
    frames.insert(mark, Frame{frame_text.endsWith('\n') ? frame_text.chopped(1) : frame_text, frames_read++});
    marks.push_back(mark);
    if (marks.size() > frames_kept) {
        frames.remove(marks.front());
        marks.pop_front();
    }
}

void write_all(const QByteArray &bytes)
{
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(master, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n > 0)
            done += n;
        else if (n < 0 && errno != EAGAIN && errno != EINTR)
            return;
    }
}

void answer_unit()
{
    QByteArray piece(1, EOT);
    if (!pieces.empty()) {
        piece = pieces.front();
        pieces.pop_front();
    }
    QByteArray bytes;
    bool late = false;
    for (const char c : piece) {
        if (c == MARK)
            bytes += marks.empty() ? QByteArray("{none}") : marks.back();
        else if (c == LATE)
            late = true;
        else if (c == '{')
            bytes += '('; // only marks begin with '{': the input cannot copy one
        else
            bytes += c;
    }
    if (late)
        late_pieces.emplace_back(Clock::now() + std::chrono::milliseconds(static_cast<int>(timeout_s * 1000) + late_ms),
                                 bytes);
    else
        write_all(bytes);
}

// Writes the late pieces that are due; the wait until the next one (or
// `longest`) in ms.
int write_late_pieces(int longest)
{
    while (!late_pieces.empty() && late_pieces.front().first <= Clock::now()) {
        write_all(late_pieces.front().second);
        late_pieces.pop_front();
    }
    if (late_pieces.empty())
        return longest;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(late_pieces.front().first - Clock::now());
    return std::clamp(static_cast<int>(left.count()), 0, longest);
}

void peer()
{
    char buffer[512];
    for (;;) {
        int wait_ms = 5;
        {
            std::lock_guard lock(mutex);
            wait_ms = write_late_pieces(wait_ms);
        }
        pollfd f{master, POLLIN, 0};
        if (::poll(&f, 1, wait_ms) <= 0 || !(f.revents & POLLIN)) {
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
                    frame_read();
                    answer_unit();
                } else {
                    frame_text += c;
                }
            } else if (c == STX) {
                in_frame = true;
                frame_text.clear();
            } else if (c == EOT || c == ACK) {
                answer_unit();
            }
        }
    }
}

// Waits until the instrument's side has read and answered everything the
// driver sent (and, with `all_late`, written its late pieces), then runs
// `then` with it held.
template <typename F>
void when_all_read(bool all_late, F &&then)
{
    for (;;) {
        {
            std::lock_guard lock(mutex);
            int waiting = 0;
            if (::ioctl(master, FIONREAD, &waiting) == 0 && waiting == 0 && (!all_late || late_pieces.empty())) {
                then();
                return;
            }
        }
        ::usleep(100);
    }
}

// Gives the instrument's side the pieces of the next input.
void next_pieces(const QList<QByteArray> &next)
{
    when_all_read(true, [&] {
        pieces.assign(next.begin(), next.end());
        in_frame = false;
    });
}

// The place of the next frame: the frames of an operation that starts now.
long next_frame()
{
    long next = 0;
    when_all_read(false, [&] { next = frames_read; });
    return next;
}

// Every mark in a text an operation returned with status 0 must be one of a
// frame of its own query (its text beginning with `query`) that it sent.
void expect_own_reply(const char *text, long first_frame, const char *query)
{
    const QByteArray t(text);
    std::lock_guard lock(mutex);
    for (qsizetype at = t.indexOf('{'); at >= 0; at = t.indexOf('{', at + 1)) {
        const auto it = frames.constFind(t.mid(at, 18));
        if (it == frames.constEnd())
            continue; // no mark, or one forgotten long ago
        omx::fuzz::expect(it->index >= first_frame && it->text.startsWith(query),
                          "a reply returned for another exchange");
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
    const long first_frame = next_frame();
    switch (operation % 5) {
    case 0:
        qv4710_send_scpi(handle, "*CLS");
        break;
    case 1:
        if (qv4710_receive_scpi(handle, "*IDN?", reply.get()) == QV4710_OK)
            expect_own_reply(reply.get(), first_frame, "*IDN?");
        break;
    case 2:
        if (qv4710_meas_read_string(handle, reply.get()) == QV4710_OK)
            expect_own_reply(reply.get(), first_frame, "FE?");
        break;
    case 3:
        qv4710_system_error(handle);
        break;
    default: {
        auto value = std::make_unique<char[]>(QV4710_VALUE_TEXT_SIZE);
        auto date = std::make_unique<char[]>(QV4710_DATE_SIZE);
        auto time = std::make_unique<char[]>(QV4710_TIME_SIZE);
        value[0] = date[0] = time[0] = '\0';
        if (qv4710_datalogger_read_block(handle, 0, 1, value.get(), date.get(), time.get()) == QV4710_OK) {
            expect_own_reply(value.get(), first_frame, "dat:data:all?");
            expect_own_reply(date.get(), first_frame, "dat:data:all?");
            expect_own_reply(time.get(), first_frame, "dat:data:all?");
        }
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
    if (qv4710_init_serial(1, 9600, timeout_s, identification, 0, &handle) != QV4710_OK) {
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
