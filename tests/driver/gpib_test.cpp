// GPIB through a scripted NI-488.2-compatible library loaded at run time.
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include "ni488.h"
#include "qv4710.h"
#include "support/fake_gpib.h"

namespace {

// Reads the fake library's log as one entry per call, in order. It doesn't clear the log, so a
// test that wants only its later calls has to run fake_gpib_reset() first.
QStringList calls()
{
    static char buffer[1 << 16];
    fake_gpib_log(buffer, sizeof buffer);
    QStringList l = QString::fromLatin1(buffer).split('\n', Qt::SkipEmptyParts);
    return l;
}

// Queues one device answer with CR LF appended, because the driver cuts two characters from what
// it reads. Answers are used up in the order queued, so a test has to queue them in the order the
// driver will ask.
void reply(const char *text)
{
    const QByteArray r = QByteArray(text) + "\r\n";
    fake_gpib_queue_read(r.constData(), static_cast<int>(r.size()));
}

// The calls of one query.
QStringList q(const char *text)
{
    return {QString("ibwrt %1<LF>").arg(text), "ibrd 300"};
}

// What opening address 9 with time-out code 13 logs before any text is sent. ibdev opens at
// address 1 and ibpad then moves the device to the requested one. Tests that init with other
// arguments can't compare against this list.
const QStringList init_calls = {"ibdev 0 1 0 13 1 0", "ibpad 9", "ibtmo 13", "ibeos 0x40a", "ibconfig 6 1"};

class Gpib : public ::testing::Test {
protected:
    // Has to run before the first init, since the driver takes the library path from this variable
    // when it loads the library.
    static void SetUpTestSuite() { qputenv("OHMSENTRIX_GPIB_LIBRARY", FAKE_GPIB_PATH); }

    // Gives each test an open link and checks the plain init on the way: identification first,
    // then the three enable commands. The third argument 0 leaves out the clear and reset that
    // ResetSendsClearRstAndCls expects.
    void SetUp() override
    {
        fake_gpib_reset();
        reply("quorvel,Ohmsentrix 4710,A1,0497,x");
        char idn[QV4710_REPLY_SIZE] = "";
        ASSERT_EQ(qv4710_init_gpib(9, 13, 0, idn, &handle), 0);
        EXPECT_STREQ(idn, "quorvel,Ohmsentrix 4710,A1,0497,x");
        EXPECT_EQ(calls(), (init_calls + q("*IDN?") +
                               QStringList{"ibwrt STAT:OPER:ENAB 256<LF>", "ibwrt STAT:QUES:ENAB 528<LF>",
                                           "ibwrt *SRE 136<LF>"}));
        // Drops the init calls from the log, so that tests compare only what they cause
        // themselves.
        fake_gpib_reset();
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even after a failed ASSERT in SetUp. Handle 0 means nothing is
        // open, so a test that closes the device for good sets it to 0.
        if (handle)
            qv4710_close(handle);
    }
    int handle = 0;
};

} // namespace

TEST_F(Gpib, QueryCutsTheTwoLineEndCharacters)
{
    reply("1");
    char r[QV4710_REPLY_SIZE] = "";
    EXPECT_EQ(qv4710_receive_scpi(handle, "DAT:STAT?", r), 0);
    EXPECT_STREQ(r, "1");
    EXPECT_EQ(calls(), (q("DAT:STAT?")));
}

TEST_F(Gpib, WriteAndReadFailures)
{
    char r[QV4710_REPLY_SIZE] = "kept";
    // The failed write must end the query with 230 before any ibrd. After the reset the write
    // succeeds, but no answer is queued, so the same query fails in the read with 231. Neither
    // failure touches the caller's buffer.
    fake_gpib_fail("ibwrt");
    EXPECT_EQ(qv4710_receive_scpi(handle, "X?", r), 230);
    EXPECT_EQ(calls(), (QStringList{"ibwrt X?<LF>"})) << "no read after a failed write";
    fake_gpib_reset();
    EXPECT_EQ(qv4710_receive_scpi(handle, "X?", r), 231) << "nothing to read: time-out";
    EXPECT_STREQ(r, "kept");
    fake_gpib_fail("ibwrt");
    EXPECT_EQ(qv4710_send_scpi(handle, "*CLS"), 230);
}

TEST_F(Gpib, ReplyLongerThanTheReadIsAnErrorAndItsRestIsReadAway)
{
    // The bus hands over at most 300 bytes a read; without END the reply goes
    // on. It is never returned cut: the rest is read and dropped (a reply
    // that does not end is cleared in the device), so that the next query
    // gets its own reply.
    struct Case {
        const char *name;
        int length; // with the line end
        int status;
        QStringList rest; // the calls after the query's read
    };
    const QStringList rest_read = {"ibrd 512"};
    QStringList never_ending;
    // The driver gives up after 256 further reads of 512 bytes, 131072 bytes in all, and then
    // clears the device.
    for (int i = 0; i < 256; ++i)
        never_ending << "ibrd 512";
    never_ending << "ibclr";
    // The first read takes 300 bytes. Of 1200 bytes 900 remain, read as 512 and 388. The last case
    // is one byte longer than 300 + 131072, so the reply still hasn't ended after the 256th read
    // and ibclr follows.
    const Case cases[] = {
        {"300 bytes: the longest that fits", 300, 0, {}},
        {"301 bytes", 301, QV4710_REPLY_TOO_LONG, rest_read},
        {"1200 bytes: the rest takes two reads", 1200, QV4710_REPLY_TOO_LONG, rest_read + rest_read},
        {"a reply that does not end", 300 + 256 * 512 + 1, QV4710_REPLY_TOO_LONG, never_ending},
    };
    for (const Case &c : cases) {
        fake_gpib_reset();
        const QByteArray text = QByteArray(c.length - 2, 'A') + "\r\n";
        fake_gpib_queue_read(text.constData(), static_cast<int>(text.size()));
        // Queued behind the long reply: if any of that were left unread, the next query would get
        // it instead of this "1".
        reply("1");
        char r[QV4710_REPLY_SIZE] = "unchanged";
        EXPECT_EQ(qv4710_receive_scpi(handle, "X?", r), c.status) << c.name;
        EXPECT_EQ(driver_error, c.status) << c.name;
        const QByteArray expected = c.status == 0 ? text.left(c.length - 2) : QByteArray("unchanged");
        EXPECT_EQ(QByteArray(r), expected) << c.name;
        EXPECT_EQ(calls(), q("X?") + c.rest) << c.name;
        // Leaves out the endless case, which finishes with a device clear rather than at the end
        // of the reply.
        if (c.length <= 300 + 256 * 512) {
            EXPECT_EQ(qv4710_receive_scpi(handle, "Y?", r), 0) << c.name;
            EXPECT_STREQ(r, "1") << c.name << ": the next query's own reply";
        }
    }
}

TEST_F(Gpib, CloseTwiceAndGoToLocal)
{
    EXPECT_EQ(qv4710_local_gpib(handle), 0);
    // A failed ibloc gives 234 but keeps the slot open, so the first close still returns 0. After
    // that both close and local report 232.
    fake_gpib_fail("ibloc");
    EXPECT_EQ(qv4710_local_gpib(handle), 234);
    EXPECT_EQ(qv4710_close(handle), 0);
    EXPECT_EQ(qv4710_close(handle), 232);
    EXPECT_EQ(qv4710_local_gpib(handle), 232);
    handle = 0;
}

TEST_F(Gpib, ServiceRequestWaitUntilTheValueIsAvailable)
{
    // measuring, no value yet; then the value
    fake_gpib_queue_wait(ni488::RQS);
    // 0xC0 is 128 + 64. The driver then asks S:O:C?: the answer 16 lacks the 256 enabled at init,
    // so it waits again, and only the answer 256 leads to FE?.
    fake_gpib_queue_status_byte(0xC0);
    reply("16");
    fake_gpib_queue_wait(ni488::RQS);
    fake_gpib_queue_status_byte(0xC0);
    reply("256");
    reply("1.2345KOHM");
    char r[QV4710_REPLY_SIZE] = "";
    EXPECT_EQ(qv4710_meas_read_string(handle, r), 0);
    EXPECT_STREQ(r, "1.2345KOHM");
    EXPECT_EQ(calls(), (QStringList{"ibwait 0x4800", "ibrsp"} + q("S:O:C?") + QStringList{"ibwait 0x4800", "ibrsp"} +
                           q("S:O:C?") + q("FE?")));
}

TEST_F(Gpib, OtherStatusBytesAreWaitedOver)
{
    fake_gpib_queue_wait(ni488::RQS);
    // 0x58 is 64 + 16 + 8. No register is queried for it; the driver goes straight back to ibwait.
    // 0x48, without the 16, is acted on in QuestionableSummaryWithoutConditionDeliversNoValue.
    fake_gpib_queue_status_byte(0x58);
    fake_gpib_queue_wait(ni488::RQS);
    fake_gpib_queue_status_byte(0xC0);
    reply("256");
    reply(">>>");
    char r[QV4710_REPLY_SIZE] = "";
    EXPECT_EQ(qv4710_meas_read_string(handle, r), 0);
    EXPECT_STREQ(r, ">>>") << "over range is delivered as text on GPIB";
    EXPECT_EQ(calls(), (QStringList{"ibwait 0x4800", "ibrsp", "ibwait 0x4800", "ibrsp"} + q("S:O:C?") + q("FE?")));
}

TEST_F(Gpib, StatusByteZeroWhileNotMeasuring)
{
    fake_gpib_queue_wait(ni488::RQS);
    // A zero status byte ends the wait with 302 instead of starting another one.
    fake_gpib_queue_status_byte(0);
    char r[QV4710_REPLY_SIZE] = "";
    EXPECT_EQ(qv4710_meas_read_string(handle, r), 302);
    EXPECT_EQ(driver_error, 302);
}

TEST_F(Gpib, WaitAndPollFailures)
{
    char r[QV4710_REPLY_SIZE] = "";
    // Nothing is queued, so the wait times out. A wait that returns ERR gives the same 303, while
    // a failed poll after a good wait gives 304.
    EXPECT_EQ(qv4710_meas_read_string(handle, r), 303) << "time-out of the service request wait";
    fake_gpib_queue_wait(ni488::ERR);
    EXPECT_EQ(qv4710_meas_read_string(handle, r), 303);
    fake_gpib_queue_wait(ni488::RQS);
    EXPECT_EQ(qv4710_meas_read_string(handle, r), 304) << "poll without status byte fails";
    char sb = 0;
    EXPECT_EQ(qv4710_spoll(handle, &sb), 304);
    fake_gpib_queue_status_byte(0x40);
    EXPECT_EQ(qv4710_spoll(handle, &sb), 0);
    // The status byte comes back in a plain char, which may be signed; the cast keeps such
    // comparisons right for values from 0x80 up.
    EXPECT_EQ(static_cast<unsigned char>(sb), 0x40);
    EXPECT_EQ(qv4710_spoll(11, &sb), 304);
}

TEST_F(Gpib, QuestionableSummaryReportsTheFourWireCondition)
{
    fake_gpib_queue_wait(ni488::RQS);
    // 0xC8 adds 8 to the 0xC0 of a finished measurement. Although S:O:C? answers 256, the
    // questionable registers are read next and FE? is never sent. The result is 312, and the
    // caller's 9 is overwritten with 0.
    fake_gpib_queue_status_byte(0xC8);
    reply("256");
    reply("512");
    reply("20");
    double value = 9;
    char unit[QV4710_UNIT_SIZE] = "";
    EXPECT_EQ(qv4710_meas_read(handle, &value, unit), 312);
    EXPECT_EQ(value, 0.0);
    EXPECT_EQ(calls(), (QStringList{"ibwait 0x4800", "ibrsp"} + q("S:O:C?") + q(":STAT:QUES?") + q(":STAT:QUES:FRES?")));
}

TEST_F(Gpib, QuestionableSummaryWithoutConditionDeliversNoValue)
{
    fake_gpib_queue_wait(ni488::RQS);
    fake_gpib_queue_status_byte(0x48);
    reply("0");
    reply("0");
    reply("0");
    char r[QV4710_REPLY_SIZE] = "unwritten";
    EXPECT_EQ(qv4710_meas_read_string(handle, r), 301);
    EXPECT_STREQ(r, "unwritten");
}

TEST_F(Gpib, StopReadsBothRegistersAndPolls)
{
    reply("0");
    reply("0");
    // The poll comes last in a stop and needs its own status byte; without one the stop fails, as
    // the next test shows.
    fake_gpib_queue_status_byte(0);
    EXPECT_EQ(qv4710_meas_stop(handle), 0);
    EXPECT_EQ(calls(), (QStringList{"ibwrt AB<LF>"} + q("S:O:C?") + q(":STAT:QUES?") + QStringList{"ibrsp"}));
}

TEST_F(Gpib, FailedPollAfterStopReportsTheLibrarysErrorNumber)
{
    reply("0");
    reply("0");
    // Unlike qv4710_spoll, which turns a failed poll into 304, the stop passes on the library's
    // own number.
    EXPECT_EQ(qv4710_meas_stop(handle), 6) << "the fake library's error number of a failed poll";
}

TEST_F(Gpib, InitFailures)
{
    qv4710_close(handle);
    handle = 0;
    char idn[QV4710_REPLY_SIZE] = "";
    int h = 0;
    // Bad arguments are refused before the library is called: address 31 gives -1 and reset flag 2
    // gives -2.
    EXPECT_EQ(qv4710_init_gpib(31, 13, 0, idn, &h), -1);
    EXPECT_EQ(qv4710_init_gpib(5, 13, 2, idn, &h), -2);
    EXPECT_EQ(calls(), (QStringList{"ibonl 0"})) << "only the close of the fixture's device";
    fake_gpib_reset();

    fake_gpib_no_device(1);
    EXPECT_EQ(qv4710_init_gpib(5, 13, 0, idn, &h), 220);
    fake_gpib_reset();

    fake_gpib_fail("ibpad");
    EXPECT_EQ(qv4710_init_gpib(5, 13, 0, idn, &h), 233);
    fake_gpib_reset();

    fake_gpib_fail("ibeos");
    EXPECT_EQ(qv4710_init_gpib(5, 13, 0, idn, &h), 237);
    // h stays 0 after a failed init, so the slot is addressed by its number. It is 1 because the
    // fixture's device was closed above.
    EXPECT_EQ(qv4710_close(1), 0) << "an end-of-string failure leaves the slot open";
    fake_gpib_reset();

    fake_gpib_fail("ibclr");
    // The reset flag has to be 1 here, as ibclr is only sent for a reset.
    EXPECT_EQ(qv4710_init_gpib(5, 13, 1, idn, &h), 224);
    EXPECT_EQ(qv4710_close(1), 232) << "a failed clear closes the slot";
    fake_gpib_reset();

    EXPECT_EQ(qv4710_init_gpib(5, 13, 0, idn, &h), 231) << "no answer to *IDN?";
    EXPECT_EQ(h, 0);
    EXPECT_EQ(qv4710_close(1), 232);
}

TEST_F(Gpib, ResetSendsClearRstAndCls)
{
    qv4710_close(handle);
    fake_gpib_reset();
    reply("id");
    char idn[QV4710_REPLY_SIZE] = "";
    ASSERT_EQ(qv4710_init_gpib(9, 13, 1, idn, &handle), 0);
    EXPECT_EQ(calls(), (init_calls + QStringList{"ibclr", "ibwrt *RST<LF>", "ibwrt *CLS<LF>"} + q("*IDN?") +
                           QStringList{"ibwrt STAT:OPER:ENAB 256<LF>", "ibwrt STAT:QUES:ENAB 528<LF>",
                                       "ibwrt *SRE 136<LF>"}));
}

TEST_F(Gpib, IdentificationReachesTheCallerEvenWhenAnEnableCommandFails)
{
    qv4710_close(handle);
    handle = 0;
    fake_gpib_reset();
    reply("quorvel,Ohmsentrix 4710,A7,0497,y");
    // The count starts at the reset above. The identification is already copied out when the third
    // write fails, and *SRE is then never sent.
    fake_gpib_fail_nth("ibwrt", 3); // *IDN?, STAT:OPER:ENAB, then STAT:QUES:ENAB fails
    char idn[QV4710_REPLY_SIZE] = "";
    int h = 0;
    EXPECT_EQ(qv4710_init_gpib(9, 13, 0, idn, &h), QV4710_WRITE_FAILED);
    EXPECT_STREQ(idn, "quorvel,Ohmsentrix 4710,A7,0497,y");
    EXPECT_EQ(h, 0) << "no handle after a failed init";
    EXPECT_EQ(qv4710_close(1), QV4710_GPIB_NO_DEVICE) << "the slot was closed";
    EXPECT_FALSE(calls().contains("ibwrt *SRE 136<LF>"));
}

TEST_F(Gpib, InstrumentThatKeepsAskingForServiceIsWaitedForNoLongerThanTheLinksTimeOut)
{
    // A link with a time-out of 300 ms (code 10), so that the bound shows soon.
    qv4710_close(handle);
    fake_gpib_reset();
    reply("id");
    char idn[QV4710_REPLY_SIZE] = "";
    ASSERT_EQ(qv4710_init_gpib(9, 10, 0, idn, &handle), 0);
    fake_gpib_reset();
    // Every wait succeeds and every poll gives 0x58, so no single ibwait times out. The driver has
    // to limit the total time over all rounds itself, or this test would never end.
    fake_gpib_keep_requesting_service(0x58); // a summary bit the wait does not act on
    char r[QV4710_REPLY_SIZE] = "unchanged";
    EXPECT_EQ(qv4710_meas_read_string(handle, r), QV4710_SRQ_WAIT_FAILED);
    EXPECT_EQ(driver_error, QV4710_SRQ_WAIT_FAILED);
    EXPECT_STREQ(r, "unchanged");
    const QStringList log = calls();
    EXPECT_GT(log.count("ibwait 0x4800"), 1) << "the wait went on over several requests";
    EXPECT_FALSE(log.contains("ibwrt FE?<LF>"));
}

// Uses no fixture, because Gpib would point the variable at the fake library and open a device.
// The code 220 is the same as for a device that can't be opened.
TEST(GpibMissing, NoLibraryFailsWith220AndSendsNothing)
{
    // Loaded in its own process by the test runner, so no library was loaded yet.
    qputenv("OHMSENTRIX_GPIB_LIBRARY", "/nonexistent/libgpib.so");
    char idn[QV4710_REPLY_SIZE] = "";
    int h = 0;
    EXPECT_EQ(qv4710_init_gpib(9, 13, 0, idn, &h), 220);
    EXPECT_EQ(interface_is_serial, 0);
}
