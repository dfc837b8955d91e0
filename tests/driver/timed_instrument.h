// An instrument on a real pseudo-terminal that answers by the clock, as a
// slow or busy one does: every answer leaves at its own time, whatever the
// driver sends meanwhile. A command frame is answered by ACK after the
// acknowledge delay; a reply request (EOT) by the reply to the last frame,
// "R:" and the frame's text, after the reply delay (one chosen frame's reply
// much later), or by EOT when there is none; the ACK after a reply by EOT.
// A new frame discards a reply not asked for yet.
#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include "support/pty_peer.h"

namespace omx::test {

struct AnswerTiming {
    int ack_delay_ms = 0;   // command frame -> ACK
    int reply_delay_ms = 0; // reply request -> reply
    int late_frame = 0;     // the frame (1 = the first) whose reply comes late; 0 none
    int late_reply_ms = 0;  // its reply delay
};

class TimedInstrument {
public:
    explicit TimedInstrument(const AnswerTiming &timing) : timing_(timing)
    {
        master_ = open_raw_pty(&device_, true);
        thread_ = std::thread([this] { run(); });
    }

    ~TimedInstrument()
    {
        stop_ = true;
        thread_.join();
        ::close(master_);
    }

    QString device() const { return device_; }
    // Frames received so far.
    int frames() const { return frames_; }

private:
    using Clock = std::chrono::steady_clock;
    static constexpr char STX = 0x02, ETX = 0x03, EOT = 0x04, ACK = 0x06;

    void answer_after(int ms, const QByteArray &bytes)
    {
        due_.emplace(Clock::now() + std::chrono::milliseconds(ms), bytes); // equal times keep their order
    }

    void take(char c)
    {
        if (in_frame_) {
            if (c != ETX) {
                frame_.append(c);
                return;
            }
            in_frame_ = false;
            const int index = ++frames_;
            output_ = "R:" + (frame_.endsWith('\n') ? frame_.chopped(1) : frame_);
            output_frame_ = index;
            answer_after(timing_.ack_delay_ms, QByteArray(1, ACK));
            return;
        }
        if (c == STX) {
            in_frame_ = true;
            frame_.clear();
            awaiting_ack_ = false;
        } else if (c == EOT) {
            awaiting_ack_ = false;
            if (output_.isEmpty()) {
                answer_after(0, QByteArray(1, EOT));
                return;
            }
            const int delay = output_frame_ == timing_.late_frame ? timing_.late_reply_ms : timing_.reply_delay_ms;
            answer_after(delay, QByteArray(1, STX) + output_ + "\r\n" + QByteArray(1, ETX));
            output_.clear();
            awaiting_ack_ = true;
        } else if (c == ACK && awaiting_ack_) {
            awaiting_ack_ = false;
            answer_after(0, QByteArray(1, EOT));
        }
    }

    void run()
    {
        while (!stop_) {
            int wait_ms = 5;
            while (!due_.empty()) {
                const auto left = due_.begin()->first - Clock::now();
                if (left > std::chrono::milliseconds(0)) {
                    wait_ms = std::min<int>(wait_ms, static_cast<int>(
                                                         std::chrono::ceil<std::chrono::milliseconds>(left).count()));
                    break;
                }
                const QByteArray &bytes = due_.begin()->second;
                (void)::write(master_, bytes.constData(), static_cast<size_t>(bytes.size()));
                due_.erase(due_.begin());
            }
            pollfd f{master_, POLLIN, 0};
            if (::poll(&f, 1, wait_ms) > 0 && (f.revents & POLLIN)) {
                char buffer[256];
                const ssize_t n = ::read(master_, buffer, sizeof buffer);
                for (ssize_t i = 0; i < n; ++i)
                    take(buffer[i]);
            } else if (f.revents & POLLHUP) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1)); // no driver on the line yet
            }
        }
    }

    AnswerTiming timing_;
    int master_ = -1;
    QString device_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int> frames_{0};
    std::multimap<Clock::time_point, QByteArray> due_;
    bool in_frame_ = false, awaiting_ack_ = false;
    QByteArray frame_, output_;
    int output_frame_ = 0;
};

} // namespace omx::test
