// Faults of the virtual instrument, seen through the driver.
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
