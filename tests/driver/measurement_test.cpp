// Measurement and status operations over RS-232.
#include <cstring>

#include "serial_fixture.h"

using namespace omx::test;

namespace {
// Adds nothing to the base fixture but a suite name; each test starts with an open handle whose
// identification exchange is already over.
class Measurement : public SerialDriverTest {};
} // namespace

TEST_F(Measurement, NoValueYetSendsNothingMore)
{
    PeerScript s;
    // The script holds no FE? step, so a driver that fetched a value all the same would send bytes
    // the script does not expect. The buffer keeps "old" because nothing was read into it.
    s.query("S:O:C?", "16");
    char reply[QV4710_REPLY_SIZE] = "old";
    EXPECT_EQ(exchange(s, [&] { return qv4710_meas_read_string(handle, reply); }), 301);
    EXPECT_STREQ(reply, "old");
}

TEST_F(Measurement, AvailableValueIsFetched)
{
    PeerScript s;
    // 272 is 256 + 16: the value counts as available although the 16 of the test above is set too.
    // The second script below answers with 256 alone.
    s.query("S:O:C?", "272").query("FE?", "12.3456MOHM");
    char reply[QV4710_REPLY_SIZE] = "";
    EXPECT_EQ(exchange(s, [&] { return qv4710_meas_read_string(handle, reply); }), 0);
    EXPECT_STREQ(reply, "12.3456MOHM");

    PeerScript again;
    again.query("S:O:C?", "256").query("FE?", "12.3456MOHM");
    double value = 0;
    char unit[QV4710_UNIT_SIZE] = "";
    EXPECT_EQ(exchange(again, [&] { return qv4710_meas_read(handle, &value, unit); }), 0);
    EXPECT_DOUBLE_EQ(value, 12.3456);
    EXPECT_STREQ(unit, "MOHM");
}

TEST_F(Measurement, OverRangeAsksTheFourWireRegister)
{
    struct Case {
        const char *fres;
        int status;
    };
    // The register is read as hexadecimal and its highest known bit decides. C3 is 80 + 40 + 2 + 1
    // and gives 310 like 80 alone; 3 is 2 + 1 and gives 316, not the 317 of bit 1. With no bit
    // set, the general over-range code 318 remains.
    const Case cases[] = {{"0", 318}, {"8", 314}, {"80", 310}, {"C3", 310}, {"3", 316}, {"1", 317}};
    for (const Case &c : cases) {
        PeerScript s;
        s.query("S:O:C?", "256").query("FE?", ">>>").query(":STAT:QUES:FRES?", c.fres);
        double value = 5;
        char unit[QV4710_UNIT_SIZE] = "";
        EXPECT_EQ(exchange(s, [&] { return qv4710_meas_read(handle, &value, unit); }), c.status) << c.fres;
        // The numeric reader overwrites the 5 with 0.0 on over-range, whereas the text reader
        // further down leaves its buffer alone.
        EXPECT_EQ(value, 0.0);
        EXPECT_EQ(driver_error, c.status);
    }
    PeerScript s;
    s.query("S:O:C?", "256").query("FE?", ">>>").query(":STAT:QUES:FRES?", "0");
    char reply[QV4710_REPLY_SIZE] = "before";
    EXPECT_EQ(exchange(s, [&] { return qv4710_meas_read_string(handle, reply); }), 318);
    EXPECT_STREQ(reply, "before");
}

TEST_F(Measurement, FetchWhoseReplyRequestIsAnsweredWithEot)
{
    PeerScript s;
    s.query("S:O:C?", "256").query_nothing("FE?");
    char reply[QV4710_REPLY_SIZE] = "";
    EXPECT_EQ(exchange(s, [&] { return qv4710_meas_read_string(handle, reply); }), 301);
}

TEST_F(Measurement, StartAndStopOverRs232)
{
    EXPECT_EQ(exchange(PeerScript().command("IN"), [&] { return qv4710_meas_start(handle); }), 0);
    EXPECT_EQ(exchange(PeerScript().command("AB"), [&] { return qv4710_meas_stop(handle); }), 0);
    EXPECT_EQ(exchange(PeerScript().command("AB", NAK), [&] { return qv4710_meas_stop(handle); }), 300);
}

TEST_F(Measurement, FourWireRegisterIsHexadecimalAndTheHighestBitWins)
{
    struct Case {
        const char *reply;
        int status, value;
    };
    // The value 0x100 lies above the bits that have a status, so it reads as 0 although it is
    // larger than 0x80. Lower-case digits are accepted as well.
    const Case cases[] = {{"80", 310, 0x80}, {"3", 316, 3}, {"0", 0, 0}, {"ff", 310, 0xff}, {"100", 0, 0x100}};
    for (const Case &c : cases) {
        int value = -1;
        EXPECT_EQ(exchange(PeerScript().query(":STAT:QUES:FRES?", c.reply),
                           [&] { return qv4710_read_quest_fres_reg(handle, &value); }),
                  c.status)
            << c.reply;
        // The register value is stored even when the status reports an error, so a caller gets
        // both.
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(driver_error, c.status);
    }
}

TEST_F(Measurement, RegisterReaders)
{
    int v = 0;
    EXPECT_EQ(exchange(PeerScript().query("*ESR?", "32"), [&] { return qv4710_read_std_event_reg(handle, &v); }), 0);
    EXPECT_EQ(v, 32);
    EXPECT_EQ(exchange(PeerScript().query(":STAT:QUES?", "512"), [&] { return qv4710_read_quest_reg(handle, &v); }), 0);
    EXPECT_EQ(v, 512);
    EXPECT_EQ(exchange(PeerScript().query("S:O:C?", "16"), [&] { return qv4710_read_oper_event_reg(handle, &v); }), 0);
    EXPECT_EQ(v, 16);
    // Handle 0 is refused as the first argument, hence -1.
    EXPECT_EQ(qv4710_read_oper_event_reg(0, &v), -1);
}

TEST_F(Measurement, ErrorQueueIsDrainedAndTheFirstErrorReturned)
{
    PeerScript s;
    // The driver keeps asking until an entry reads 0 and remembers the first number it got. Here
    // it asks three times and returns -113, not the later -222.
    s.query(":SYSTEM:ERROR?", "-113,\"Undefined header\"")
        .query(":SYSTEM:ERROR?", "-222,\"Data out of range\"")
        .query(":SYSTEM:ERROR?", "0,\"No error\"");
    EXPECT_EQ(exchange(s, [&] { return qv4710_system_error(handle); }), -113);
    EXPECT_EQ(exchange(PeerScript().query(":SYSTEM:ERROR?", "0"), [&] { return qv4710_system_error(handle); }), 0);
}

TEST_F(Measurement, ErrorQueueEndsAtAReplyWithoutNumber)
{
    PeerScript s;
    // A reply without a leading number ends the loop just as 0 does, and the error found before it
    // is still returned.
    s.query(":SYSTEM:ERROR?", "-113").query(":SYSTEM:ERROR?", "garbage");
    EXPECT_EQ(exchange(s, [&] { return qv4710_system_error(handle); }), -113);
}

TEST_F(Measurement, ErrorQueueThatNeverEmptiesEndsAfterABoundedNumberOfEntries)
{
    PeerScript s;
    // The script must be used up, so the driver has to ask a hundred times before it gives up on a
    // queue that does not empty.
    for (int i = 0; i < 100; ++i)
        s.query(":SYSTEM:ERROR?", "-350,\"Queue overflow\"");
    EXPECT_EQ(exchange(s, [&] { return qv4710_system_error(handle); }), -350);
}

TEST_F(Measurement, ExecutionErrorIsTakenFromTheQueueOnlyWhenFlagged)
{
    EXPECT_EQ(exchange(PeerScript().query("*ESR?", "0"), [&] { return qv4710_get_exe_error(handle); }), 0);
    PeerScript s;
    // 16 is the execution error bit of the standard event register. Only when it is set is the
    // queue read, and then down to its 0 entry; with "*ESR?" answering 0 above, no queue question
    // is sent.
    s.query("*ESR?", "16").query(":SYSTEM:ERROR?", "-222").query(":SYSTEM:ERROR?", "0");
    EXPECT_EQ(exchange(s, [&] { return qv4710_get_exe_error(handle); }), -222);
}
