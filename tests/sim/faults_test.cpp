// Faults of the virtual instrument, seen through the driver.
#include <QHash>
#include <mutex>

#include "sim_fixture.h"
#include "wire.h"

using namespace omx::test;

namespace {
class SimFaults : public SimTest {
protected:
    double timeout() const override { return 0.3; }
};
} // namespace

TEST_F(SimFaults, EachLinkFaultGivesItsStatus)
{
    struct Case {
        const char *name;
        omx::sim::Faults faults;
        int command, query;
    };
    omx::sim::Faults none, no_reply, nak, eot, garbage, slow, too_slow;
    no_reply.no_reply = true;
    nak.nak = true;
    eot.eot = true;
    garbage.garbage = true;
    slow.delay_ms = 100;
    too_slow.delay_ms = 500;
    const Case cases[] = {
        {"none", none, 0, 0},       {"no reply", no_reply, 231, 231}, {"NAK", nak, 300, 300},
        {"EOT", eot, 0, 301},       {"garbage", garbage, QV4710_PROTOCOL_ERROR, QV4710_PROTOCOL_ERROR},
        {"delay within the time-out", slow, 0, 0},
        {"delay beyond the time-out", too_slow, 231, 231},
    };
    for (const Case &c : cases) {
        set_faults(c.faults);
        EXPECT_EQ(qv4710_send_scpi(handle, "*CLS"), c.command) << c.name;
        QThread::msleep(c.faults.delay_ms + 50); // late answers drain away
        char reply[QV4710_REPLY_SIZE] = "";
        EXPECT_EQ(qv4710_receive_scpi(handle, "*IDN?", reply), c.query) << c.name;
        QThread::msleep(c.faults.delay_ms + 50);
        set_faults(none);
    }
}

TEST_F(SimFaults, OverLongReplyIsAnErrorAndTheNextExchangeIsClean)
{
    omx::sim::Faults f;
    f.over_long = true;
    set_faults(f);
    char reply[QV4710_REPLY_SIZE] = "";
    ASSERT_EQ(qv4710_receive_scpi(handle, "*IDN?", reply), QV4710_REPLY_TOO_LONG);
    EXPECT_STREQ(reply, "") << "the reply buffer is left as it was";
    set_faults({});
    QThread::msleep(50);
    EXPECT_EQ(ask("DAT:STAT?"), "0") << "the next exchange is clean again";
}

TEST_F(SimFaults, QuestionableConditionsReplaceTheValue)
{
    omx::sim::Faults f;
    f.questionable = 0x40;
    set_faults(f);
    ASSERT_EQ(qv4710_meas_start(handle), 0);
    const QList<QByteArray> v = read_values(1);
    ASSERT_EQ(qv4710_meas_stop(handle), 0);
    EXPECT_EQ(v.value(0), "status 311") << "U-KabelError";
}

TEST_F(SimFaults, StuckInstrumentKeepsMeasuringAfterStop)
{
    omx::sim::Faults f;
    f.stuck_measuring = true;
    set_faults(f);
    ASSERT_EQ(qv4710_meas_start(handle), 0);
    ASSERT_EQ(qv4710_meas_stop(handle), 0);
    EXPECT_EQ(ask("STAT:OPER?").toInt() & 0x10, 0x10);
    set_faults({});
    ASSERT_EQ(qv4710_meas_stop(handle), 0);
    EXPECT_EQ(ask("STAT:OPER?").toInt() & 0x10, 0);
}

TEST_F(SimFaults, ClosedLinkFailsEveryExchange)
{
    omx::sim::Faults f;
    f.closed = true;
    set_faults(f);
    QThread::msleep(50);
    char reply[QV4710_REPLY_SIZE];
    const int rc = qv4710_receive_scpi(handle, "*IDN?", reply);
    EXPECT_TRUE(rc == 230 || rc == 231) << rc;
}

TEST_F(SimFaults, EveryCommandIsLogged)
{
    instrument().clear_log();
    send("*CLS");
    ask("DAT:STAT?");
    const auto log = instrument().log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].text, "*CLS");
    EXPECT_EQ(log[1].text, "DAT:STAT?");
    EXPECT_LE(log[0].ms, log[1].ms);
}

namespace {
// Values that each read differently (a sequence of distinct ones), numbered
// by the instrument as it makes them.
class SimNumberedValues : public SimTest {
protected:
    double timeout() const override { return 0.05; }
    omx::sim::Options options() const override
    {
        omx::sim::Options o;
        o.wire_baud = 38400; // answers leave at their exact time (a precise delay)
        o.source.kind = omx::sim::ValueSource::script;
        for (int i = 0; i < 5000; ++i)
            o.source.sequence.push_back(10.0 + 0.001 * i);
        return o;
    }
    void SetUp() override
    {
        SimTest::SetUp();
        instrument().set_log_sink([this](const omx::sim::LogEntry &e) {
            if (e.value == 0)
                return;
            std::lock_guard lock(mutex);
            made[e.text] = e.value;
        });
    }
    void TearDown() override
    {
        instrument().set_log_sink({});
        SimTest::TearDown();
    }
    // The number the instrument gave the value, 0 when it made no such value.
    std::int64_t number_of(const QByteArray &text)
    {
        std::lock_guard lock(mutex);
        return made.value(text, 0);
    }

    std::mutex mutex;
    QHash<QByteArray, std::int64_t> made;
};
} // namespace

TEST_F(SimNumberedValues, LateAnswersNeverGiveAValueTwiceOrAnOlderOne)
{
    // Every answer of the instrument comes later than the time-out (by less
    // than the driver lets the line settle) for a while, then in time again;
    // values are read all along, with pauses between the reads that sweep
    // across the moments the late answers meet.
    send("FRES:NPLC MIN"); // a value every 40 ms
    ASSERT_EQ(qv4710_meas_start(handle), 0);
    std::int64_t last = 0;
    int read = 0, wrong = 0;
    // Reads for a while; the count of values read.
    const auto read_for = [&](int ms, const char *when) {
        int got = 0;
        QElapsedTimer t;
        t.start();
        for (int attempt = 0; t.elapsed() < ms; ++attempt) {
            char value[QV4710_REPLY_SIZE] = "";
            if (qv4710_meas_read_string(handle, value) == 0) {
                ++read;
                ++got;
                const std::int64_t n = number_of(value);
                if (n <= last) {
                    ++wrong;
                    ADD_FAILURE() << when << ": " << value << " (value #" << n << ") after value #" << last;
                }
                last = std::max(last, n);
            }
            QThread::usleep(static_cast<unsigned long>(attempt % 25) * 500);
        }
        return got;
    };
    for (const int lateness_ms : {5, 10, 15, 20, 25, 30, 35, 40, 45}) {
        omx::sim::Faults f;
        f.delay_ms = static_cast<int>(timeout() * 1000) + lateness_ms;
        set_faults(f);
        const std::string when = "late by " + std::to_string(lateness_ms) + " ms";
        read_for(800, when.c_str());
        set_faults({});
        read_for(150, (when + ", then in time").c_str());
    }
    EXPECT_GT(read_for(1000, "in time at the end"), 0) << "values come again";
    EXPECT_EQ(wrong, 0) << "of " << read << " values read";
}

namespace {
class SimWireTiming : public SimTest {
protected:
    omx::sim::Options options() const override
    {
        omx::sim::Options o;
        o.wire_baud = 1200;
        return o;
    }
};
} // namespace

TEST_F(SimWireTiming, BytesTakeTheTimeOfTheBaudRateBothWays)
{
    // The PC sends the frame (8 bytes), EOT and ACK; *IDN? is answered by ACK,
    // 48 reply bytes and EOT: 60 bytes of 10 bits at 1200 baud.
    QElapsedTimer t;
    t.start();
    ask("*IDN?");
    EXPECT_GE(t.nsecsElapsed(), 60LL * 10 * 1'000'000'000 / 1200);
}

TEST(WireTime, BytesQueueBehindThoseStillOnTheWire)
{
    omx::sim::WireTime wire(9600); // 1041666 ns a byte
    const qint64 byte = wire.byte_ns();
    EXPECT_EQ(byte, 1'041'666);
    EXPECT_EQ(wire.arrival(0, 3), 3'125'000) << "not rounded to milliseconds";
    EXPECT_EQ(wire.arrival(1'000'000, 1), 3'125'000 + byte) << "behind the bytes on the wire";
    EXPECT_EQ(wire.arrival(10'000'000, 1), 10'000'000 + byte) << "an idle wire starts at once";
    EXPECT_EQ(wire.arrival(20'000'000, 2, 25'000'000), 25'000'000 + 2'083'333) << "a delayed answer starts later";
}
