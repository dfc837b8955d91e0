#include <QByteArray>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "serial_fixture.h"
#include "timed_instrument.h"

using namespace omx::test;

namespace {

// Keeps the base time-out of 0.3 s, so each scripted silence costs a test at least that long.
class Transport : public SerialDriverTest {};

// A connection whose reads wait one second.
class TransportOneSecond : public SerialDriverTest {
protected:
    // SetUp asks for this when it opens the port. The value also sets how long the line must be
    // quiet after a failure.
    double timeout() const override { return 1.0; }
};

// A wait hook that calls the driver, and what those calls returned.
struct HookProbe {
    // The handle the hook sends on; it must be set before the hook is installed.
    int handle = 0;
    // Calls turned away with QV4710_BUSY. Any other result, success included, goes to the second
    // counter, which should stay at zero.
    std::atomic<int> refused{0};
    std::atomic<int> other{0};
};
// The hook is a plain function without arguments, so it can reach its probe only through this
// pointer.
HookProbe *probe = nullptr;

void probing_hook()
{
    const int rc = qv4710_send_scpi(probe->handle, "*CLS");
    // The conditional picks the counter itself, not a copy of its value, so the increment lands in
    // the probe.
    ++(rc == QV4710_BUSY ? probe->refused : probe->other);
}

// Installs the probe as the wait hook for one test.
struct ProbeInstalled {
    explicit ProbeInstalled(HookProbe &p)
    {
        // The pointer is set before the hook, and the destructor takes them back in reverse, so
        // the hook does not run with a null probe.
        probe = &p;
        qv4710_set_wait_hook(&probing_hook);
    }
    ~ProbeInstalled()
    {
        qv4710_set_wait_hook(nullptr);
        probe = nullptr;
    }
};

} // namespace

TEST_F(Transport, CommandFrameIsAnsweredByOneByte)
{
    struct Case {
        const char *name;
        QByteArray answer;
        int status;
    };
    // ACK, NAK and EOT each have a status of their own, and an empty answer lets the read time-out
    // run out. All cases use one connection, so a case after a time-out or a protocol error also
    // goes through the wait for a quiet line.
    const Case cases[] = {
        {"ACK", QByteArray(1, ACK), 0},
        {"NAK", QByteArray(1, NAK), 300},
        {"EOT", QByteArray(1, EOT), 301},
        {"silence", "", 231},
        // Anything else belongs to another exchange (input left from a late
        // answer): an error, never an acceptance.
        {"a letter", "x", QV4710_PROTOCOL_ERROR},
        {"the start of a reply", QByteArray(1, STX), QV4710_PROTOCOL_ERROR},
    };
    for (const Case &c : cases) {
        PeerScript s;
        s.command_answered("*CLS", c.answer);
        EXPECT_EQ(exchange(s, [&] { return qv4710_send_scpi(handle, "*CLS"); }), c.status) << c.name;
        EXPECT_EQ(driver_error, c.status) << c.name;
    }
}

TEST_F(Transport, QueryRunsTheWholeHandshakeAndDropsTheLineEnd)
{
    PeerScript s;
    // The scripted reply travels with CR and LF before its ETX; the caller gets "1" without them.
    s.query("DAT:STAT?", "1");
    char reply[QV4710_REPLY_SIZE] = "old";
    EXPECT_EQ(exchange(s, [&] { return qv4710_receive_scpi(handle, "DAT:STAT?", reply); }), 0);
    EXPECT_STREQ(reply, "1");
}

TEST_F(Transport, QueryFailuresLeaveTheReplyBufferUnchanged)
{
    struct Case {
        const char *name;
        PeerScript script;
        int status;
    };
    // Each script breaks the handshake one step further on, from the answer to the frame up to the
    // reply itself. Steps that the driver must not take after the break are simply absent from the
    // script.
    std::vector<Case> cases;
    cases.push_back({"NAK to the frame", PeerScript().command("X?", NAK), 300});
    cases.push_back({"nothing to send", PeerScript().query_nothing("X?"), 301});
    cases.push_back({"silence after the reply request",
                     PeerScript().command("X?").step(QByteArray(1, EOT), ""), 231});
    cases.push_back({"reply without ETX",
                     PeerScript().command("X?").step(QByteArray(1, EOT), QByteArray(1, STX) + "12"), 231});
    cases.push_back({"reply that does not start with STX",
                     PeerScript().command("X?").step(QByteArray(1, EOT), "#47.11\r\n\x03"),
                     QV4710_PROTOCOL_ERROR});
    // The literal is split after \x02 because a hexadecimal escape takes every hex digit that
    // follows; "\x0247" would be read as one character.
    cases.push_back({"reply request answered by ACK",
                     PeerScript().command("X?").step(QByteArray(1, EOT), "\x06\x02" "47.11\r\n\x03"),
                     QV4710_PROTOCOL_ERROR});
    // The frame does end with ETX, so the driver closes the handshake with ACK and EOT. The second
    // STX inside it shows that two replies ran together, and the text is rejected.
    cases.push_back({"reply that runs into another frame",
                     PeerScript()
                         .command("X?")
                         .step(QByteArray(1, EOT), "\x02" "12\x02" "47.11\r\n\x03")
                         .step(QByteArray(1, ACK), QByteArray(1, EOT)),
                     QV4710_PROTOCOL_ERROR});
    for (const Case &c : cases) {
        char reply[QV4710_REPLY_SIZE] = "unchanged";
        EXPECT_EQ(exchange(c.script, [&] { return qv4710_receive_scpi(handle, "X?", reply); }), c.status)
            << c.name;
        EXPECT_STREQ(reply, "unchanged") << c.name;
    }
}

TEST_F(Transport, OverLongReplyIsAnErrorThatDoesNotReachTheNextExchange)
{
    // 350 bytes: more than the 299 a reply may have. The whole frame is read
    // and the handshake closed; the buffer is neither overrun nor written.
    PeerScript s;
    s.query("X?", QByteArray(348, 'A'));
    // Sixteen bytes more than the driver may use, filled with '#'. The first of them is checked
    // afterwards, so a write past the end of the buffer shows.
    std::vector<char> reply(QV4710_REPLY_SIZE + 16, '#');
    std::strcpy(reply.data(), "unchanged");
    EXPECT_EQ(exchange(s, [&] { return qv4710_receive_scpi(handle, "X?", reply.data()); }),
              QV4710_REPLY_TOO_LONG);
    EXPECT_EQ(driver_error, QV4710_REPLY_TOO_LONG);
    EXPECT_STREQ(reply.data(), "unchanged");
    EXPECT_EQ(reply[QV4710_REPLY_SIZE], '#');

    PeerScript next;
    // Asked on the same connection: a byte left over from the long reply would spoil this answer.
    next.query("*IDN?", identification);
    char r2[QV4710_REPLY_SIZE] = "";
    EXPECT_EQ(exchange(next, [&] { return qv4710_receive_scpi(handle, "*IDN?", r2); }), 0);
    EXPECT_STREQ(r2, identification);
}

TEST_F(Transport, ReplyOf299BytesIsTheLongestThatFits)
{
    // CR and LF count towards the limit although they are dropped: 297 + 2 = 299 just fits, and
    // one more letter would be too long.
    const QByteArray text(297, 'B'); // with its line end: 299
    char reply[QV4710_REPLY_SIZE] = "";
    EXPECT_EQ(exchange(PeerScript().query("X?", text), [&] { return qv4710_receive_scpi(handle, "X?", reply); }), 0);
    EXPECT_EQ(QByteArray(reply), text);
}

TEST_F(Transport, CommandLongerThan300CharactersIsRefusedUnsent)
{
    const std::string text(301, 'A');
    // The script is empty, so a single byte sent would be reported. The limit counts the text
    // alone: the 300 characters accepted below travel as a frame of 303 bytes with STX, LF and
    // ETX.
    EXPECT_EQ(exchange(PeerScript(), [&] { return qv4710_send_scpi(handle, text.c_str()); }), 230);
    const std::string just(300, 'B');
    PeerScript s;
    s.command(QByteArray::fromStdString(just));
    EXPECT_EQ(exchange(s, [&] { return qv4710_send_scpi(handle, just.c_str()); }), 0);
}

TEST_F(Transport, ClosingTwiceReports221)
{
    EXPECT_EQ(qv4710_close(handle), 0);
    // A valid handle with nothing open gives 221, while 0 and 11 lie outside the ten slots and are
    // argument errors. The close in TearDown meets the free slot once more and its status is
    // ignored.
    EXPECT_EQ(qv4710_close(handle), 221);
    EXPECT_EQ(qv4710_close(0), -1);
    EXPECT_EQ(qv4710_close(11), -1);
}

TEST_F(Transport, SecondInitOfTheSamePortReusesItsHandle)
{
    PeerScript s;
    // Another identification than in SetUp shows that the second init really asks the instrument
    // and does not return a remembered text.
    s.query("*IDN?", "again");
    char idn[QV4710_REPLY_SIZE] = "";
    int second = 0;
    EXPECT_EQ(exchange(s, [&] { return qv4710_init_serial(1, 9600, 0.3, idn, 0, &second); }), 0);
    EXPECT_EQ(second, handle);
    EXPECT_STREQ(idn, "again");
}

TEST_F(Transport, ResetFlagSendsRstBeforeTheIdentification)
{
    // Closed first, so that the init opens the port afresh with the new baud rate. It writes the
    // new handle into the fixture, and TearDown closes that one.
    qv4710_close(handle);
    PeerScript s;
    s.command("*RST").query("*IDN?", identification);
    char idn[QV4710_REPLY_SIZE] = "";
    EXPECT_EQ(exchange(s, [&] { return qv4710_init_serial(1, 19200, 0.3, idn, 1, &handle); }), 0);
}

TEST_F(Transport, SilentInstrumentFailsTheInitAndClosesThePort)
{
    qv4710_close(handle);
    char idn[QV4710_REPLY_SIZE] = "kept";
    int h = 0;
    // The instrument acknowledges the frame but stays silent after the reply request, so the init
    // fails only in the second half of the query.
    EXPECT_EQ(exchange(PeerScript().command("*IDN?", ACK).step(QByteArray(1, EOT), ""),
                       [&] { return qv4710_init_serial(1, 9600, 0.2, idn, 0, &h); }),
              231);
    EXPECT_EQ(h, 0) << "no handle after a failed init";
    EXPECT_STREQ(idn, "kept");
    // The fixture had slot 1. Had the failed init kept the port open, this close would succeed
    // instead of reporting 221.
    EXPECT_EQ(qv4710_close(1), 221) << "the slot was freed";
}

TEST(TransportArguments, InitSerialChecksEveryArgumentBeforeOpeningAnything)
{
    PtyPeer peer;
    qputenv("OHMSENTRIX_COM2", peer.device().toLocal8Bit());
    struct Case {
        int port, baud;
        double timeout;
        int reset, status;
    };
    // The limits are tried one step outside: ports 0 and 17, baud rates 1199 and 38401. NAN needs
    // a check of its own kind, since it compares false with both limits. A bad reset flag is
    // reported as -7, which is not its place in this call.
    const Case cases[] = {
        {0, 9600, 1, 0, -1},     {17, 9600, 1, 0, -1},     {2, 1199, 1, 0, -2}, {2, 38401, 1, 0, -2},
        {2, 9600, -0.1, 0, -3},  {2, 9600, 72000.1, 0, -3}, {2, 9600, NAN, 0, -3}, {2, 9600, 1, 2, -7},
        {2, 9600, 1, -1, -7},
    };
    for (const Case &c : cases) {
        char idn[QV4710_REPLY_SIZE] = "kept";
        // A value that init would not hand out, so that it shows whether a refused call wrote the
        // handle.
        int h = 77;
        peer.play(PeerScript());
        EXPECT_EQ(qv4710_init_serial(c.port, c.baud, c.timeout, idn, c.reset, &h), c.status);
        EXPECT_EQ(driver_error, c.status);
        // Set even though the call was refused for its arguments.
        EXPECT_EQ(interface_is_serial, 1);
        EXPECT_EQ(h, 77);
        EXPECT_STREQ(idn, "kept");
        EXPECT_EQ(peer.finish(100), QStringList());
    }
    qunsetenv("OHMSENTRIX_COM2");
}

TEST(TransportArguments, RangeChecksStoreTheirCode)
{
    // A passed check leaves driver_error alone, so it needs a known value first; only a failed
    // check stores the given code.
    driver_error = 0;
    EXPECT_EQ(qv4710_invalid_integer_range(5, 1, 10, -3), 0);
    EXPECT_EQ(driver_error, 0);
    EXPECT_EQ(qv4710_invalid_integer_range(11, 1, 10, -3), -1);
    EXPECT_EQ(driver_error, -3);
    EXPECT_EQ(qv4710_invalid_real_range(NAN, 0, 1, -9), -1);
    EXPECT_EQ(driver_error, -9);
    // The limits belong to the range: 1.0 is accepted as the upper end.
    EXPECT_EQ(qv4710_invalid_real_range(1.0, 0, 1, -9), 0);
}

TEST(TransportPorts, EleventhPortFindsNoFreeSlot)
{
    // The lines have to outlive the loop, because the ports opened on them stay open until all
    // eleven have been tried.
    std::vector<std::unique_ptr<PtyPeer>> peers;
    std::vector<int> handles;
    for (int port = 1; port <= 11; ++port) {
        peers.push_back(std::make_unique<PtyPeer>());
        qputenv(("OHMSENTRIX_COM" + std::to_string(port)).c_str(), peers.back()->device().toLocal8Bit());
        PeerScript s;
        // The eleventh instrument gets an empty script: the init must fail before it sends
        // anything.
        if (port <= 10)
            s.query("*IDN?", "id" + QByteArray::number(port));
        peers.back()->play(s);
        char idn[QV4710_REPLY_SIZE] = "";
        int h = 0;
        const int rc = qv4710_init_serial(port, 9600, 0.3, idn, 0, &h);
        EXPECT_EQ(peers.back()->finish(), QStringList()) << port;
        if (port <= 10) {
            EXPECT_EQ(rc, 0) << port;
            // Slots are given out from the lowest free one, so handle and port agree here only if
            // no earlier test left a port open.
            EXPECT_EQ(h, port);
            handles.push_back(h);
        } else {
            EXPECT_EQ(rc, 220);
        }
    }
    // Each slot must be given back, or later tests would find none free.
    for (int h : handles)
        EXPECT_EQ(qv4710_close(h), 0);
    for (int port = 1; port <= 11; ++port)
        qunsetenv(("OHMSENTRIX_COM" + std::to_string(port)).c_str());
}

TEST(TransportPorts, MissingDeviceHasItsOwnCode)
{
    qputenv("OHMSENTRIX_COM3", "/dev/no-such-serial-device");
    char idn[QV4710_REPLY_SIZE] = "";
    int h = 0;
    // The value of this code equals that of argument code 6, so a negative status from an init
    // does not always mean a bad argument.
    EXPECT_EQ(qv4710_init_serial(3, 9600, 0.3, idn, 0, &h), QV4710_SERIAL_NO_DEVICE);
    qunsetenv("OHMSENTRIX_COM3");
}

TEST(TransportPorts, PortNamesComeFromTheEnvironmentThenTheMappingThenThePlatform)
{
    char device[QV4710_REPLY_SIZE] = "";
    qunsetenv("OHMSENTRIX_COM4");
    ASSERT_EQ(qv4710_port_device(4, device), 0);
    // COM ports count from 1 and ttyS devices from 0, so COM4 is ttyS3.
    EXPECT_STREQ(device, "/dev/ttyS3");
    ASSERT_EQ(qv4710_set_port_device(4, "/dev/ttyUSB0"), 0);
    qv4710_port_device(4, device);
    EXPECT_STREQ(device, "/dev/ttyUSB0");
    // The mapping set above is still there, but the environment goes first.
    qputenv("OHMSENTRIX_COM4", "/dev/pts/99");
    qv4710_port_device(4, device);
    EXPECT_STREQ(device, "/dev/pts/99");
    qunsetenv("OHMSENTRIX_COM4");
    // With the variable gone, an empty name removes the mapping as well, and the platform's name
    // returns.
    qv4710_set_port_device(4, "");
    qv4710_port_device(4, device);
    EXPECT_STREQ(device, "/dev/ttyS3");
    EXPECT_EQ(qv4710_set_port_device(17, "x"), -1);
}

TEST(TransportPorts, InstrumentThatHangsUpFailsTheExchangeWithoutHanging)
{
    PtyPeer peer;
    qputenv("OHMSENTRIX_COM5", peer.device().toLocal8Bit());
    PeerScript s;
    s.query("*IDN?", "id");
    peer.play(s);
    char idn[QV4710_REPLY_SIZE] = "";
    int h = 0;
    ASSERT_EQ(qv4710_init_serial(5, 9600, 2.0, idn, 0, &h), 0);
    // Waits until the identification is over; a hang-up before that would hit the wrong exchange.
    peer.finish();
    peer.hang_up();
    char reply[QV4710_REPLY_SIZE] = "";
    const int rc = qv4710_receive_scpi(h, "X?", reply);
    // Which one it is depends on where the closed line is noticed: in writing the frame (230) or
    // in reading its answer (231).
    EXPECT_TRUE(rc == 230 || rc == 231) << rc;
    qv4710_close(h);
    qunsetenv("OHMSENTRIX_COM5");
}

TEST(TransportPorts, ZeroTimeOutStillSendsTheFrame)
{
    // A read time-out of 0 looks at the line once; the write of the frame
    // does not depend on it.
    PtyPeer peer;
    qputenv("OHMSENTRIX_COM6", peer.device().toLocal8Bit());
    // The instrument takes the frame and says nothing. No reply request is scripted, because the
    // driver gives up after the first look at the line.
    peer.play(PeerScript().command_answered("*IDN?", ""));
    char idn[QV4710_REPLY_SIZE] = "kept";
    int h = 0;
    EXPECT_EQ(qv4710_init_serial(6, 9600, 0.0, idn, 0, &h), QV4710_READ_FAILED);
    EXPECT_EQ(peer.finish(), QStringList()) << "the frame reached the instrument";
    EXPECT_STREQ(idn, "kept");
    qunsetenv("OHMSENTRIX_COM6");
}

TEST(TransportPorts, HangUpWhileWaitingEndsTheWaitAtOnce)
{
    struct Case {
        const char *name;
        PeerScript script; // what the instrument takes before its end of the line closes
    };
    std::vector<Case> cases;
    cases.push_back({"waiting for the answer to the frame", PeerScript().command_answered("X?", "")});
    cases.push_back({"waiting for the reply", PeerScript().command("X?").step(QByteArray(1, EOT), "")});
    cases.push_back({"in the middle of the reply", PeerScript().command("X?").step(QByteArray(1, EOT), "\x02" "12")});
    // Long enough that a wait running to its end cannot be mistaken for one ended by the hang-up:
    // the limit below is 10 s.
    constexpr double timeout_s = 20.0;
    for (const Case &c : cases) {
        PtyPeer peer; // a line of its own: a closed end stays closed
        qputenv("OHMSENTRIX_COM7", peer.device().toLocal8Bit());
        peer.play(PeerScript().query("*IDN?", "id"));
        char idn[QV4710_REPLY_SIZE] = "";
        int h = 0;
        ASSERT_EQ(qv4710_init_serial(7, 9600, timeout_s, idn, 0, &h), 0) << c.name;
        ASSERT_EQ(peer.finish(), QStringList()) << c.name;

        peer.play(c.script);
        // The query blocks this thread, so another one waits until the script has been played and
        // then closes the line. That puts the hang-up inside the driver's wait.
        std::thread cut([&peer] {
            peer.finish(10000);
            peer.hang_up();
        });
        char reply[QV4710_REPLY_SIZE] = "unchanged";
        const auto start = std::chrono::steady_clock::now();
        const int rc = qv4710_receive_scpi(h, "X?", reply);
        const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Joined before the case ends, because the thread holds a reference to the peer.
        cut.join();
        EXPECT_EQ(rc, QV4710_READ_FAILED) << c.name;
        EXPECT_STREQ(reply, "unchanged") << c.name;
        // The closed line is seen at once; only the time-out would take this long.
        EXPECT_LT(waited, timeout_s / 2) << c.name;
        qv4710_close(h);
    }
    qunsetenv("OHMSENTRIX_COM7");
}

TEST(TransportPorts, LateAnswerToAFailedIdentificationIsDroppedWhenConnectedAgain)
{
    // Connected with a time-out the instrument cannot meet, the
    // identification fails and the port is closed; its ACK comes 300 ms
    // later, when the port is open again for the next try. That try lets the
    // line settle first and then gets its own answers.
    PtyPeer peer;
    qputenv("OHMSENTRIX_COM9", peer.device().toLocal8Bit());
    PeerScript s;
    // The ACK leaves 400 ms after the frame, but the first init gives up after 100 ms. The frame
    // of the second init is answered by the next step only if that ACK was thrown away first.
    s.step(PeerScript::frame("*IDN?"), QByteArray(1, ACK), 400).query("*IDN?", "id");
    peer.play(s);
    char idn[QV4710_REPLY_SIZE] = "kept";
    int h = 0;
    EXPECT_EQ(qv4710_init_serial(9, 9600, 0.1, idn, 0, &h), QV4710_READ_FAILED);
    EXPECT_STREQ(idn, "kept");
    // A time-out of 2 s leaves the settling enough time to meet the late ACK.
    EXPECT_EQ(qv4710_init_serial(9, 9600, 2.0, idn, 0, &h), 0);
    EXPECT_STREQ(idn, "id");
    EXPECT_EQ(peer.finish(), QStringList());
    qv4710_close(h);
    qunsetenv("OHMSENTRIX_COM9");
}

TEST_F(TransportOneSecond, LateAnswerToAnEarlierRequestIsDroppedBeforeTheNextFrame)
{
    // The reply to X? comes 300 ms after the driver gave up on it. The next
    // query waits until the line has been quiet (as long as the time-out),
    // dropping the late reply, and gets its own.
    PeerScript s;
    // 1300 ms is the time-out of one second plus the 300 ms of lateness. No ACK step follows,
    // since the driver drops this reply without acknowledging it.
    s.command("X?")
        .step(QByteArray(1, EOT), QByteArray(1, STX) + "47.11OHM\r\n" + QByteArray(1, ETX), 1300)
        .query("Y?", "1.5OHM");
    peer.play(s);
    char reply[QV4710_REPLY_SIZE] = "unchanged";
    EXPECT_EQ(qv4710_receive_scpi(handle, "X?", reply), QV4710_READ_FAILED);
    EXPECT_STREQ(reply, "unchanged");
    EXPECT_EQ(qv4710_receive_scpi(handle, "Y?", reply), 0);
    EXPECT_STREQ(reply, "1.5OHM");
    EXPECT_EQ(peer.finish(), QStringList());
}

TEST_F(Transport, ByteWhereTheProtocolAllowsNoneFailsTheExchange)
{
    // Each answer is right on its own; one byte more at a step where the
    // instrument must be silent means that answers of two exchanges meet.
    struct Case {
        const char *name;
        PeerScript script;
    };
    // A complete and correct reply frame; the cases differ only in where it turns up.
    const QByteArray reply = QByteArray(1, STX) + "12\r\n" + QByteArray(1, ETX);
    // In the first two cases a whole reply is there, yet the script has no ACK step: the driver
    // must notice the extra bytes before it acknowledges. In the last two the reply was already
    // acknowledged and is still not handed out.
    std::vector<Case> cases;
    cases.push_back({"a reply frame after the ACK", PeerScript().command_answered("X?", QByteArray(1, ACK) + reply)});
    cases.push_back({"two reply frames", PeerScript().command("X?").step(QByteArray(1, EOT), reply + reply)});
    cases.push_back({"a reply frame where the closing EOT belongs",
                     PeerScript().command("X?").step(QByteArray(1, EOT), reply).step(QByteArray(1, ACK), reply)});
    cases.push_back({"an ACK where the closing EOT belongs",
                     PeerScript().command("X?").step(QByteArray(1, EOT), reply).step(QByteArray(1, ACK),
                                                                                     QByteArray(1, ACK))});
    for (const Case &c : cases) {
        char r[QV4710_REPLY_SIZE] = "unchanged";
        EXPECT_EQ(exchange(c.script, [&] { return qv4710_receive_scpi(handle, "X?", r); }), QV4710_PROTOCOL_ERROR)
            << c.name;
        EXPECT_STREQ(r, "unchanged") << c.name;
        // The next exchange lets the line settle first, and then counts.
        PeerScript next;
        // Asked over the same connection, so it also shows that nothing of the broken exchange is
        // left on the line.
        next.query("Y?", "7");
        EXPECT_EQ(exchange(next, [&] { return qv4710_receive_scpi(handle, "Y?", r); }), 0) << c.name;
        EXPECT_STREQ(r, "7") << c.name;
    }
}

TEST_F(TransportOneSecond, AReplyWithoutItsClosingEotCountsAndTheLineSettlesBeforeTheNext)
{
    // The reply frame came whole; the EOT after the ACK does not come, or
    // comes late: the reply is the exchange's, and the next exchange drops
    // the late EOT before its frame instead of taking it for its answer.
    const QByteArray reply = QByteArray(1, STX) + "12\r\n" + QByteArray(1, ETX);
    struct Case {
        const char *name;
        PeerScript script;
    };
    std::vector<Case> cases;
    cases.push_back({"no closing EOT", PeerScript().command("X?").step(QByteArray(1, EOT), reply).step(QByteArray(1, ACK), "")});
    cases.push_back({"the closing EOT late",
                     PeerScript().command("X?").step(QByteArray(1, EOT), reply).step(QByteArray(1, ACK), QByteArray(1, EOT), 1300)});
    for (const Case &c : cases) {
        char r[QV4710_REPLY_SIZE] = "unchanged";
        EXPECT_EQ(exchange(c.script, [&] { return qv4710_receive_scpi(handle, "X?", r); }), 0) << c.name;
        EXPECT_STREQ(r, "12") << c.name;
        PeerScript next;
        next.command("Y");
        EXPECT_EQ(exchange(next, [&] { return qv4710_send_scpi(handle, "Y"); }), 0) << c.name << ": the late EOT is no answer to Y";
    }
}

TEST_F(Transport, InputAfterTheExchangeThatFollowsAFailureFailsItToo)
{
    // After a time-out the next exchange counts only when the line stays quiet
    // after it: here the answer of the timed-out frame comes just after.
    PeerScript first;
    // The frame is taken without an answer, which leaves the driver in doubt about the line after
    // its time-out.
    first.command_answered("X?", "");
    EXPECT_EQ(exchange(first, [&] { return qv4710_send_scpi(handle, "X?"); }), QV4710_READ_FAILED);
    PeerScript second;
    // The frame gets its proper ACK, and a second ACK follows 5 ms later without being asked for.
    // The driver cannot tell which of the two belongs to Y?, so the call fails although its own
    // answer was right.
    second.command("Y?").step("", QByteArray(1, ACK), 5);
    EXPECT_EQ(exchange(second, [&] { return qv4710_send_scpi(handle, "Y?"); }), QV4710_PROTOCOL_ERROR);
    PeerScript third;
    // The doubt does not last: once the line has been quiet, a plain exchange succeeds again.
    third.command("Z?");
    EXPECT_EQ(exchange(third, [&] { return qv4710_send_scpi(handle, "Z?"); }), 0);
}

TEST_F(Transport, CallFromTheWaitHookIsRefusedAndSendsNothing)
{
    HookProbe p;
    p.handle = handle;
    // The object needs a name: a temporary would be destroyed at the end of the statement and take
    // the hook away before the exchange.
    const ProbeInstalled installed(p);
    PeerScript s;
    // The ACK is held back for 200 ms, inside the time-out of 300 ms, so the driver waits long
    // enough to call the hook.
    s.step(PeerScript::frame("X?"), QByteArray(1, ACK), 200).step(QByteArray(1, EOT), "\x02" "1\r\n\x03");
    s.step(QByteArray(1, ACK), QByteArray(1, EOT));
    char reply[QV4710_REPLY_SIZE] = "";
    EXPECT_EQ(exchange(s, [&] { return qv4710_receive_scpi(handle, "X?", reply); }), 0)
        << "no *CLS frame came between";
    EXPECT_STREQ(reply, "1");
    EXPECT_EQ(driver_error, 0) << "the refused calls leave driver_error to the running one";
    // At least one refusal is needed, or the test would also pass if the hook had not run.
    EXPECT_GT(p.refused.load(), 0);
    EXPECT_EQ(p.other.load(), 0);
}

TEST_F(Transport, CallFromAnotherThreadWhileOneRunsIsRefused)
{
    // The running call stays in its wait hook until the other thread has made
    // its calls, so that they surely meet a call in progress.
    static std::mutex mutex;
    // Static, because the hook is a plain function pointer: its lambda may not capture anything
    // and can use only static variables.
    static std::condition_variable changed;
    static bool waiting, others_done;
    // Set anew on each run, since static variables keep their values when a test is repeated in
    // one process.
    waiting = others_done = false;
    qv4710_set_wait_hook([] {
        std::unique_lock lock(mutex);
        // Only the first call of the hook holds the driver up; later ones return at once.
        if (waiting)
            return;
        waiting = true;
        changed.notify_all();
        // The wait gives up the mutex, so the main thread can take it to set others_done. The
        // condition guards against waking without cause.
        changed.wait(lock, [] { return others_done; });
    });
    PeerScript s;
    s.step(PeerScript::frame("X?"), QByteArray(1, ACK));
    // The reply is held back for 100 ms, which gives the driver a wait to call its hook in.
    s.step(QByteArray(1, EOT), "\x02" "1\r\n\x03", 100).step(QByteArray(1, ACK), QByteArray(1, EOT));
    peer.play(s);
    char reply[QV4710_REPLY_SIZE] = "";
    int first_rc = -1;
    std::thread running([&] { first_rc = qv4710_receive_scpi(handle, "X?", reply); });
    {
        std::unique_lock lock(mutex);
        // From here on the other call is known to be stopped inside the driver, so the calls below
        // cannot come too early or too late.
        changed.wait(lock, [] { return waiting; });
    }
    char other_reply[QV4710_REPLY_SIZE] = "unchanged";
    // A query, a measurement command and even the close are turned away, and none of them may put
    // a byte on the line.
    EXPECT_EQ(qv4710_receive_scpi(handle, "Y?", other_reply), QV4710_BUSY);
    EXPECT_EQ(qv4710_meas_start(handle), QV4710_BUSY);
    EXPECT_EQ(qv4710_close(handle), QV4710_BUSY);
    {
        // Changed under the mutex, so that the change cannot slip in between the waiter's look at
        // the flag and its falling asleep, where the notification would be lost.
        std::lock_guard lock(mutex);
        others_done = true;
    }
    changed.notify_all();
    // The status and the reply are written by the other thread and may be read only after it has
    // ended.
    running.join();
    qv4710_set_wait_hook(nullptr);
    EXPECT_EQ(first_rc, 0);
    EXPECT_STREQ(reply, "1");
    EXPECT_STREQ(other_reply, "unchanged");
    EXPECT_EQ(peer.finish(), QStringList());
}

TEST_F(Transport, APortGivenAnotherDeviceIsOpenedAgainNotReused)
{
    // The port now stands for another device (a USB adapter back under a new
    // name): a new init reaches it, not the line the slot still holds.
    PtyPeer other;
    // The slot still holds the first line while the variable already names the second. TearDown
    // can close the new line by the old handle because the slot stays the same.
    qputenv("OHMSENTRIX_COM1", other.device().toLocal8Bit());
    PeerScript s;
    s.query("*IDN?", identification);
    other.play(s);
    char idn[QV4710_REPLY_SIZE] = "";
    int again = 0;
    EXPECT_EQ(qv4710_init_serial(1, 9600, 0.3, idn, 0, &again), 0);
    EXPECT_EQ(other.finish(), QStringList());
    EXPECT_EQ(again, handle) << "the same port keeps its slot";
    EXPECT_EQ(peer.finish(), QStringList()) << "nothing went to the old line";
}


TEST(TransportLateReply, NoQueryEverTakesAnotherQuerysReply)
{
    // An instrument that answers the second query well after the driver gave
    // up on it, while the driver goes on with the next queries. Whatever the
    // moment the late reply meets, a query that succeeds has its own reply,
    // and once the line is quiet again every query does.
    struct Case {
        // The lateness counts from the moment the driver gives up, not from the request; the pause
        // follows each query.
        int ack_delay_ms, reply_delay_ms, lateness_ms, pause_ms;
    };
    // In {0, 10, 50, 0} the late reply leaves 100 + 50 = 150 ms after its request, and the next
    // query begins without a pause.
    const Case cases[] = {
        {0, 10, 5, 0},  {0, 10, 50, 0},  {0, 10, 80, 10}, {0, 5, 5, 0},   {0, 5, 80, 10},  {3, 10, 5, 0},
        {3, 10, 50, 0}, {3, 5, 25, 0},   {3, 5, 50, 0},   {10, 10, 25, 0}, {10, 10, 80, 0}, {10, 5, 50, 10},
        {10, 0, 80, 0}, {3, 0, 25, 0},   {0, 0, 80, 50},  {10, 5, 5, 50},
    };
    // Used for the driver's time-out and for the instrument's late reply, so the two stay in step
    // when it is changed.
    constexpr int timeout_ms = 100;
    constexpr int queries = 10;
    int wrong = 0;
    for (const Case &c : cases) {
        const QString name = QString("ack %1 ms, reply %2 ms, late %3 ms, pause %4 ms")
                                 .arg(c.ack_delay_ms)
                                 .arg(c.reply_delay_ms)
                                 .arg(c.lateness_ms)
                                 .arg(c.pause_ms);
        // Frame 1 is the identification, frame 3 the second query.
        TimedInstrument instrument({c.ack_delay_ms, c.reply_delay_ms, 3, timeout_ms + c.lateness_ms});
        qputenv("OHMSENTRIX_COM8", instrument.device().toLocal8Bit());
        char idn[QV4710_REPLY_SIZE] = "";
        int h = 0;
        ASSERT_EQ(qv4710_init_serial(8, 9600, timeout_ms / 1000.0, idn, 0, &h), 0) << qPrintable(name);
        // The instrument answers with "R:" and the text of the frame, so each reply tells which
        // query it belongs to.
        EXPECT_STREQ(idn, "R:*IDN?");
        QStringList results;
        std::vector<int> status;
        for (int i = 1; i <= queries; ++i) {
            const QByteArray query = "Q" + QByteArray::number(i) + "?";
            char reply[QV4710_REPLY_SIZE] = "";
            const int rc = qv4710_receive_scpi(h, query.constData(), reply);
            status.push_back(rc);
            results << QString("%1 -> %2 %3").arg(QString(query)).arg(rc).arg(rc == 0 ? reply : "");
            // Only a success with another query's text is wrong. Queries around the late reply may
            // fail, and their status is kept for the message.
            if (rc == 0 && QByteArray(reply) != "R:" + query) {
                ++wrong;
                ADD_FAILURE() << qPrintable(name) << ": " << query.constData() << " returned " << reply;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(c.pause_ms));
        }
        EXPECT_EQ(status[0], 0) << qPrintable(name) << ": the query before the late one";
        // Covers Q8 to Q10, at the indices 7 to 9. Q2 was the late one, so five queries lie
        // between for the line to recover.
        for (int i = queries - 3; i < queries; ++i)
            EXPECT_EQ(status[static_cast<std::size_t>(i)], 0)
                << qPrintable(name) << ": the line is quiet again\n" << qPrintable(results.join('\n'));
        // Closed before the instrument goes out of scope and takes its end of the line with it.
        qv4710_close(h);
    }
    EXPECT_EQ(wrong, 0) << "queries that returned another query's reply as their own";
    qunsetenv("OHMSENTRIX_COM8");
}
