/*
 * Runs the serial line as a state machine, one byte at a time, and hands complete commands to the
 * Instrument. feed() collects a frame up to ETX or asks for a reply on EOT, and the answers leave
 * through the send_ callback. The faults are read anew for each frame and each request, so a
 * change takes effect from the next one.
 */
#include "serial_link.h"

#include "instrument.h"

namespace omx::sim {

namespace {
constexpr char STX = 0x02, ETX = 0x03, EOT = 0x04, ACK = 0x06, LF = 0x0A, NAK = 0x15;
}

SerialLink::SerialLink(Instrument &instrument, Send send) : instrument_(instrument), send_(std::move(send)) {}

void SerialLink::feed(const QByteArray &bytes)
{
    for (char c : bytes) {
        switch (state_) {
        case State::frame:
            if (c == ETX) {
                state_ = State::idle;
                frame_complete();
            } else if (frame_.size() < max_frame) {
                frame_.append(c);
            } else {
                // Excess bytes are dropped, but the frame still runs to its ETX, so an overlong
                // command gets a single NAK and its tail is not read as new input.
                overflow_ = true;
            }
            break;
        case State::await_ack:
            if (c == ACK) {
                state_ = State::idle;
                send_(QByteArray(1, EOT));
                break;
            }
            // A byte other than ACK ends the wait and is then handled as in idle, so an STX
            // arriving here still opens a frame.
            state_ = State::idle;
            [[fallthrough]];
        case State::idle:
            if (c == STX) {
                state_ = State::frame;
                frame_.clear();
                overflow_ = false;
            } else if (c == EOT) {
                reply_requested();
            }
            // anything else between frames is line noise
            break;
        }
    }
}

void SerialLink::frame_complete()
{
    const Faults f = instrument_.faults();
    if (f.no_reply)
        return;
    if (f.garbage) {
        send_("?");
        return;
    }
    if (f.nak || overflow_ || !frame_.endsWith(LF)) {
        send_(QByteArray(1, NAK));
        return;
    }
    instrument_.receive(frame_.chopped(1));
    send_(QByteArray(1, ACK));
}

void SerialLink::reply_requested()
{
    const Faults f = instrument_.faults();
    if (f.no_reply)
        return;
    if (f.garbage) {
        send_("\x7f#garbage");
        return;
    }
    // With the eot fault take_output() is not called, so a pending reply is not consumed.
    const std::optional<QByteArray> reply = f.eot ? std::nullopt : instrument_.take_output();
    if (!reply) {
        send_(QByteArray(1, EOT));
        return;
    }
    send_(QByteArray(1, STX) + *reply + "\r\n" + QByteArray(1, ETX));
    state_ = State::await_ack;
}

} // namespace omx::sim
