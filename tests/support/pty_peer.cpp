/*
 * Plays the far end of a serial line on the master side of a pseudo-terminal. play() starts a
 * thread that compares the driver's bytes with the script and writes the answers; finish() joins
 * that thread before it touches problems_ or reads the master itself. problems_ has no lock and
 * relies on this join, while stop_ and done_ are atomic because both threads use them during a
 * run.
 */
#include "pty_peer.h"

#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace omx::test {

QByteArray PeerScript::frame(const QByteArray &text)
{
    return QByteArray(1, STX) + text + '\n' + QByteArray(1, ETX);
}

PeerScript &PeerScript::command(const QByteArray &text, char answer)
{
    return step(frame(text), QByteArray(1, answer));
}

PeerScript &PeerScript::command_answered(const QByteArray &text, const QByteArray &answer)
{
    return step(frame(text), answer);
}

PeerScript &PeerScript::query(const QByteArray &text, const QByteArray &reply)
{
    step(frame(text), QByteArray(1, ACK));
    // The line end is added here, so callers pass the reply without one.
    step(QByteArray(1, EOT), QByteArray(1, STX) + reply + "\r\n" + QByteArray(1, ETX));
    return step(QByteArray(1, ACK), QByteArray(1, EOT));
}

PeerScript &PeerScript::query_nothing(const QByteArray &text)
{
    step(frame(text), QByteArray(1, ACK));
    return step(QByteArray(1, EOT), QByteArray(1, EOT));
}

PeerScript &PeerScript::step(const QByteArray &expect, const QByteArray &answer, int delay_ms)
{
    steps_.push_back(PeerStep{expect, answer, delay_ms});
    return *this;
}

QString printable(const QByteArray &bytes)
{
    QString s;
    for (unsigned char c : bytes) {
        switch (c) {
        case 0x02: s += "<STX>"; break;
        case 0x03: s += "<ETX>"; break;
        case 0x04: s += "<EOT>"; break;
        case 0x06: s += "<ACK>"; break;
        case 0x0A: s += "<LF>"; break;
        case 0x0D: s += "<CR>"; break;
        case 0x15: s += "<NAK>"; break;
        default:
            if (c < 0x20 || c >= 0x7F)
                s += QString("<%1>").arg(c, 2, 16, QChar('0'));
            else
                s += QChar(c);
        }
    }
    return s;
}

int open_raw_pty(QString *device, bool nonblocking)
{
    const int master = posix_openpt(O_RDWR | O_NOCTTY | (nonblocking ? O_NONBLOCK : 0));
    grantpt(master);
    unlockpt(master);
    *device = QString::fromLocal8Bit(ptsname(master));
    // The slave starts raw, so that nothing is echoed before the driver has
    // opened and configured it.
    const int slave = ::open(ptsname(master), O_RDWR | O_NOCTTY);
    termios t{};
    tcgetattr(slave, &t);
    cfmakeraw(&t);
    tcsetattr(slave, TCSANOW, &t);
    ::close(slave);
    return master;
}

PtyPeer::PtyPeer()
{
    master_ = open_raw_pty(&device_);
}

PtyPeer::~PtyPeer()
{
    // The flag bounds the join: run() looks at it after each poll of 20 ms, so the wait is about
    // that long plus the delay of a step under way.
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
    if (master_ >= 0)
        ::close(master_);
}

void PtyPeer::hang_up()
{
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
    if (master_ >= 0)
        ::close(master_);
    // Keeps the destructor and finish() from using the closed descriptor's number again.
    master_ = -1;
}

void PtyPeer::play(const PeerScript &script)
{
    // A script still running is waited for, not stopped, so the driver must have met its steps
    // before the next play().
    if (thread_.joinable())
        thread_.join();
    stop_ = false;
    done_ = false;
    // The steps are copied into the thread's closure, so the script may be a temporary.
    thread_ = std::thread([this, steps = script.steps()] { run(steps); });
}

void PtyPeer::run(std::vector<PeerStep> steps)
{
    int index = 0;
    for (const PeerStep &s : steps) {
        ++index;
        QByteArray got;
        while (got.size() < s.expect.size() && !stop_) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            char c;
            if (::read(master_, &c, 1) == 1)
                got.append(c);
            // Compared after each byte, so the script ends at the first wrong one. With 02 41
            // expected and 02 42 sent, the report shows both bytes read; what follows stays unread
            // and finish() lists it as left over.
            if (!s.expect.startsWith(got)) {
                problems_ << QString("step %1: expected %2, got %3")
                                 .arg(index)
                                 .arg(printable(s.expect), printable(got));
                done_ = true;
                return;
            }
        }
        if (stop_) {
            if (got.size() < s.expect.size())
                problems_ << QString("step %1: waiting for %2, got only %3")
                                 .arg(index)
                                 .arg(printable(s.expect), printable(got));
            break;
        }
        if (s.delay_ms)
            std::this_thread::sleep_for(std::chrono::milliseconds(s.delay_ms));
        if (!s.answer.isEmpty())
            ::write(master_, s.answer.constData(), static_cast<size_t>(s.answer.size()));
    }
    done_ = true;
}

QStringList PtyPeer::finish(int timeout_ms, int settle_ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!done_ && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    stop_ = true;
    // The join comes first, as problems_ and the master belong to the thread until it has ended.
    if (thread_.joinable())
        thread_.join();
    QStringList found = problems_;
    problems_.clear();
    if (master_ >= 0) {
        QByteArray extra;
        pollfd p{master_, POLLIN, 0};
        // The settle time starts again after each chunk, so reading ends once the line has been
        // quiet for settle_ms.
        while (::poll(&p, 1, settle_ms) > 0 && (p.revents & POLLIN)) {
            char buf[256];
            const ssize_t n = ::read(master_, buf, sizeof buf);
            if (n <= 0)
                break;
            extra.append(buf, static_cast<int>(n));
        }
        if (!extra.isEmpty())
            found << "left over: " + printable(extra);
    }
    return found;
}

} // namespace omx::test
