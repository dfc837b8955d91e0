// The instrument's side of a real pseudo-terminal, scripted by a test: each
// step waits for exactly the bytes the driver must send and answers with the
// given bytes. Anything unexpected or left over is reported.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>
#include <thread>
#include <vector>

namespace omx::test {

inline constexpr char STX = 0x02, ETX = 0x03, EOT = 0x04, ACK = 0x06, NAK = 0x15;

// A new pseudo-terminal whose other side starts raw (nothing echoed before a
// program opens and configures it): its master's file descriptor, and the
// device name in `device`.
int open_raw_pty(QString *device, bool nonblocking = false);

struct PeerStep {
    QByteArray expect;     // bytes the driver must send next
    QByteArray answer;     // bytes answered at once (empty: silence)
    int delay_ms = 0;      // pause before answering
};

// A script of the exchanges the driver must make, built step by step.
class PeerScript {
public:
    // A command frame answered by one byte (ACK when not given).
    PeerScript &command(const QByteArray &text, char answer = ACK);
    // A command frame answered by arbitrary bytes, or by nothing.
    PeerScript &command_answered(const QByteArray &text, const QByteArray &answer);
    // A query: frame → ACK; EOT → STX reply CR LF ETX; ACK → EOT.
    PeerScript &query(const QByteArray &text, const QByteArray &reply);
    // A query whose reply request is answered by EOT (nothing to send).
    PeerScript &query_nothing(const QByteArray &text);
    PeerScript &step(const QByteArray &expect, const QByteArray &answer, int delay_ms = 0);

    const std::vector<PeerStep> &steps() const { return steps_; }

    static QByteArray frame(const QByteArray &text);

private:
    std::vector<PeerStep> steps_;
};

class PtyPeer {
public:
    PtyPeer();
    ~PtyPeer();

    // The slave device, for OHMSENTRIX_COM<n>.
    QString device() const { return device_; }

    // Plays the script on a thread of its own until done or stopped.
    void play(const PeerScript &script);
    // Waits for the script to end (at most timeout_ms), then checks that
    // nothing more arrives within settle_ms. Returns the problems found.
    QStringList finish(int timeout_ms = 3000, int settle_ms = 50);

    // Closes the instrument's side, as when a cable is pulled.
    void hang_up();

private:
    void run(std::vector<PeerStep> steps);

    int master_ = -1;
    QString device_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> done_{true};
    QStringList problems_;
};

// Printable form of bytes for messages: control characters by name.
QString printable(const QByteArray &bytes);

} // namespace omx::test
