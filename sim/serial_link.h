// The instrument's side of the RS-232 line protocol: a command frame
// (STX, text, LF, ETX) is answered by ACK, or NAK when it cannot be accepted;
// a reply request (EOT) by STX, reply, CR LF, ETX, or by EOT when there is
// nothing to send; the PC's ACK after a reply by EOT.
#pragma once

#include <QByteArray>
#include <functional>

namespace omx::sim {

class Instrument;

class SerialLink {
public:
    using Send = std::function<void(const QByteArray &)>;

    SerialLink(Instrument &instrument, Send send);

    // Bytes from the PC.
    void feed(const QByteArray &bytes);

    static constexpr int max_frame = 400;

private:
    void frame_complete();
    void reply_requested();

    enum class State { idle, frame, await_ack };
    Instrument &instrument_;
    Send send_;
    State state_ = State::idle;
    QByteArray frame_;
    bool overflow_ = false;
};

} // namespace omx::sim
