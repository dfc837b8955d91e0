// The USB-GPIB adapter library against a scripted adapter on a real
// pseudo-terminal: the exact "++" commands and data lines for each call, the
// status words, error numbers and counts that come back.
#include <QElapsedTimer>
#include <QFile>
#include <atomic>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include "ni488.h"
#include "qv4710.h"
#include "support/pty_peer.h"

using namespace omx::test;
using namespace ni488;

namespace {
constexpr char ESC = 0x1B;

const QByteArray version = "Prologix GPIB-USB Controller version 6.107\r\n";
// The adapter is told not to read on its own after a write and to add no terminator, so the script
// has to show every "++read" and every LF of the data itself.
const QByteArray setup = "++mode 1\n++auto 0\n++eos 3\n++eot_enable 0\n";

// The adapter answering "++ver" and taking the set-up of a newly opened line.
PeerScript opened()
{
    return PeerScript().step("++ver\n", version).step(setup, {});
}

// Points the library at the pseudo-terminal before each test body and closes what the test opened
// afterwards. TearDown runs before the members are destroyed, so the descriptors are closed while
// the peer still exists.
class UsbGpib : public ::testing::Test {
protected:
    void SetUp() override { qputenv("OHMSENTRIX_USB_GPIB_DEVICE", QFile::encodeName(peer.device())); }
    void TearDown() override
    {
        // A descriptor left open would keep the library on this test's line, and the next test
        // would not see the "++ver" exchange that opened() expects.
        for (int ud : open)
            ibonl(ud, 0);
    }
    // A device as the instrument driver opens it: address 10, 10 s, EOI on the
    // last byte, reads ending at LF.
    int device(int pad = 10)
    {
        // Time-out code 13 is the 10 s. A failed ibdev gives -1, which is returned but not
        // remembered, so TearDown closes real descriptors only.
        const int ud = ibdev(0, pad, 0, 13, 1, 0);
        if (ud > 0) {
            open.push_back(ud);
            // The low byte 0x0A is the LF, and the 0x400 bit makes it end reads. This is where the
            // 10 in "++read 10" comes from.
            ibeos(ud, 0x40A);
        }
        return ud;
    }
    // Ends the script and reports every problem the peer found in one failure. It must come after
    // the last call whose lines the script lists.
    void expect_script_played()
    {
        const QStringList problems = peer.finish();
        EXPECT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();
    }

    PtyPeer peer;
    // Descriptors TearDown still has to close. A test that calls ibonl itself clears this, so that
    // none is closed twice.
    std::vector<int> open;
};

} // namespace

// In "*IDN?" ESC LF LF the first LF is the caller's data, escaped, and the second ends the
// adapter's line. The address, time-out and EOI settings go out ahead of the first write.
TEST_F(UsbGpib, AQueryIsAnAddressedEscapedDataLineAndAReadToTheLineFeed)
{
    peer.play(opened()
                  .step("++addr 10\n++read_tmo_ms 3000\n++eoi 1\n*IDN?" + QByteArray(1, ESC) + "\n\n", {})
                  .step("++read 10\n", "quorvel,Ohmsentrix 4710,471012345,V1210,1.07\r\n")
                  // settings the adapter has already are not sent again
                  .step("STAT:OPER?" + QByteArray(1, ESC) + "\n\n++read 10\n", "256\r\n"));
    const int ud = device();
    ASSERT_GT(ud, 0);
    EXPECT_EQ(ibwrt(ud, "*IDN?\n", 6), CMPL);
    // The count is of the caller's bytes: 6, although the escape and the line end make it 8 on the
    // wire.
    EXPECT_EQ(ThreadIbcntl(), 6);
    char reply[300] = {};
    EXPECT_EQ(ibrd(ud, reply, sizeof reply), CMPL | END);
    // Cut to the returned count, so the CR and LF are compared too and the rest of the buffer
    // plays no part.
    EXPECT_EQ(QByteArray(reply, static_cast<int>(ThreadIbcntl())), "quorvel,Ohmsentrix 4710,471012345,V1210,1.07\r\n");
    ASSERT_EQ(ibwrt(ud, "STAT:OPER?\n", 11), CMPL);
    EXPECT_EQ(ibrd(ud, reply, sizeof reply), CMPL | END);
    // "256\r\n" is 5 bytes; the longer first answer still lies behind them in the buffer, so the
    // count alone tells where this one ends.
    EXPECT_EQ(ThreadIbcntl(), 5);
    expect_script_played();
}

TEST_F(UsbGpib, DataBytesTheAdapterWouldTakeForItselfAreEscaped)
{
    // Each pair is the caller's data and the line it must become. "+", CR, LF and ESC each get an
    // ESC in front, so "++ver" goes to the instrument instead of being obeyed by the adapter. NUL
    // passes unescaped; its strings carry explicit lengths because a literal would otherwise end
    // at it.
    const struct {
        QByteArray data, line;
    } cases[] = {
        {"AB", "AB\n"},
        {"++ver", QByteArray(1, ESC) + "+" + QByteArray(1, ESC) + "+ver\n"},
        {"a\rb\n", "a" + QByteArray(1, ESC) + "\rb" + QByteArray(1, ESC) + "\n\n"},
        {QByteArray(1, ESC), QByteArray(2, ESC) + "\n"},
        {QByteArray("x\0y", 3), QByteArray("x\0y\n", 4)},
    };
    // The settings are expected once, before the first case; the later writes have the same ones
    // and are bare lines.
    PeerScript script = opened().step("++addr 10\n++read_tmo_ms 3000\n++eoi 1\n", {});
    for (const auto &c : cases)
        script.step(c.line, {});
    // The script must be running before the device is opened, because ibdev waits for the answer
    // to "++ver".
    peer.play(script);
    const int ud = device();
    ASSERT_GT(ud, 0);
    for (const auto &c : cases)
        EXPECT_EQ(ibwrt(ud, c.data.constData(), c.data.size()), CMPL) << printable(c.data).toStdString();
    expect_script_played();
}

// Two devices take turns on one adapter, so address and time-out are sent again at each change.
// The EOI setting goes out with data writes: the clear and the read of address 7 do not send
// "++eoi 0", although the adapter was last set to 1 for address 10.
TEST_F(UsbGpib, DeviceSettingsBecomeAdapterSettingsWhenTheyDiffer)
{
    peer.play(opened()
                  // time-out code 10 is 300 ms; EOI off for this device
                  .step("++addr 7\n++read_tmo_ms 300\n++eoi 0\nX\n", {})
                  // a second device: its own address and the adapter's longest read time-out
                  .step("++addr 10\n++read_tmo_ms 3000\n++eoi 1\nY\n", {})
                  .step("++addr 7\n++read_tmo_ms 300\n++clr\n", {})
                  .step("++addr 10\n++read_tmo_ms 3000\n++loc\n", {})
                  // without an end byte the read asks for EOI
                  .step("++addr 7\n++read_tmo_ms 300\n++read eoi\n", "1;2\r\n"));
    const int a = device(7);
    const int b = device(10);
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    // Changed after ibdev but before any traffic. The script's first time-out for address 7 is
    // already 300, so the settings are sent when a call needs them, not at opening.
    EXPECT_EQ(ibtmo(a, 10), CMPL);
    EXPECT_EQ(ibconfig(a, 0x4, 0), CMPL); // IbcEOT
    EXPECT_EQ(ibwrt(a, "X", 1), CMPL);
    EXPECT_EQ(ibwrt(b, "Y", 1), CMPL);
    EXPECT_EQ(ibclr(a), CMPL);
    EXPECT_EQ(ibloc(b), CMPL);
    // Takes away the end byte that device() set, which turns "++read 10" into "++read eoi".
    EXPECT_EQ(ibeos(a, 0), CMPL);
    char reply[300] = {};
    // the end is the adapter's silence after the data
    EXPECT_EQ(ibrd(a, reply, sizeof reply), CMPL | END);
    EXPECT_EQ(QByteArray(reply, static_cast<int>(ThreadIbcntl())), "1;2\r\n");
    expect_script_played();

    // One past the end of each range: primary addresses go up to 30 and time-out codes up to 17.
    // 999 is a descriptor that was never handed out.
    EXPECT_EQ(ibpad(a, 31), ERR);
    EXPECT_EQ(ThreadIberr(), EARG);
    EXPECT_EQ(ibtmo(a, 18), ERR);
    EXPECT_EQ(ibwrt(999, "X", 1), ERR);
    EXPECT_EQ(ThreadIberr(), EARG);
}

// The answer is held back 400 ms while the read gives up after 100 ms, so it arrives when nobody
// is reading.
TEST_F(UsbGpib, AReadWithoutAnswerTimesOutWithEaboAndItsLateAnswerIsDropped)
{
    peer.play(opened()
                  .step("++addr 10\n++read_tmo_ms 100\n++read 10\n", "late\r\n", 400)
                  .step("++spoll\n", "16\r\n"));
    const int ud = device();
    ASSERT_GT(ud, 0);
    ASSERT_EQ(ibtmo(ud, 9), CMPL); // 100 ms
    char reply[300] = {};
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(ibrd(ud, reply, sizeof reply), ERR | TIMO);
    EXPECT_GE(t.elapsed(), 100);
    EXPECT_EQ(ThreadIberr(), EABO);
    EXPECT_EQ(iberr, EABO) << "the variable as well";
    EXPECT_EQ(ThreadIbcntl(), 0);
    // After the 100 ms time-out this wait goes past the 400 ms mark, so "late" is already on the
    // line when the poll starts. If it were not dropped first, it would be read as the poll's
    // answer in place of 16.
    std::this_thread::sleep_for(std::chrono::milliseconds(500)); // the late answer arrives
    char byte = 0;
    EXPECT_EQ(ibrsp(ud, &byte), CMPL);
    EXPECT_EQ(byte, 16);
    expect_script_played();
}

// A wait looks at the SRQ line and polls the device when that reads 1. The first wait sees 0, then
// 1, and polls 192, which is 128 + 64; bit 64 is the request bit, so the wait ends. The second
// polls 0, goes on looking, and ends at 72, which is 64 + 8.
TEST_F(UsbGpib, WaitingForServiceKeepsTheRequestingStatusByteForTheSerialPoll)
{
    peer.play(opened()
                  .step("++addr 10\n++read_tmo_ms 3000\n++srq\n", "0\r\n")
                  .step("++srq\n", "1\r\n")
                  .step("++spoll\n", "192\r\n")
                  // a request of another device: this one's byte has no request bit
                  .step("++srq\n", "1\r\n")
                  .step("++spoll\n", "0\r\n")
                  .step("++srq\n", "0\r\n")
                  .step("++srq\n", "1\r\n")
                  .step("++spoll\n", "72\r\n"));
    const int ud = device();
    ASSERT_GT(ud, 0);
    EXPECT_EQ(ibwait(ud, TIMO | RQS), RQS | CMPL);
    char byte = 0;
    // The script has no "++spoll" between the first wait and the next "++srq", so the byte must
    // come from the one the wait kept. Reading it uses it up: the second wait polls afresh.
    EXPECT_EQ(ibrsp(ud, &byte), CMPL) << "no second poll on the bus";
    // The byte is compared as unsigned because 192 in a signed char is -64.
    EXPECT_EQ(static_cast<unsigned char>(byte), 192);
    EXPECT_EQ(ibwait(ud, TIMO | RQS), RQS | CMPL);
    EXPECT_EQ(ibrsp(ud, &byte), CMPL);
    EXPECT_EQ(static_cast<unsigned char>(byte), 72);
    expect_script_played();
}

TEST_F(UsbGpib, ClosingTheLastDeviceLetsGoOfTheLineAndTheNextOpensItAgain)
{
    peer.play(opened().step("++addr 10\n++read_tmo_ms 3000\n++eoi 1\nA\n", {}));
    int ud = device();
    ASSERT_GT(ud, 0);
    ASSERT_EQ(ibwrt(ud, "A", 1), CMPL);
    expect_script_played();
    EXPECT_EQ(ibonl(ud, 0), CMPL);
    // This descriptor is closed already and must not be closed again in TearDown.
    open.clear();
    EXPECT_EQ(ibwrt(ud, "A", 1), ERR) << "the device is gone";

    // the adapter is asked again and its settings are sent again
    peer.play(opened().step("++addr 10\n++read_tmo_ms 3000\n++eoi 1\nB\n", {}));
    ud = device();
    ASSERT_GT(ud, 0);
    ASSERT_EQ(ibwrt(ud, "B", 1), CMPL);
    expect_script_played();

    // pulled out: the line fails
    peer.hang_up();
    // Other status bits may be set beside ERR here, so that one bit is tested; the error number
    // tells that the line failed.
    EXPECT_EQ(ibwrt(ud, "C", 1) & ERR, ERR);
    EXPECT_EQ(ThreadIberr(), EDVR);
}

// Two failures are told apart: a path that cannot be opened is EDVR, a line that opens but does
// not answer as an adapter is ENEB.
TEST_F(UsbGpib, WithoutAnAdapterThereIsNoDevice)
{
    // Replaces the path SetUp has set.
    qputenv("OHMSENTRIX_USB_GPIB_DEVICE", "/dev/no-such-adapter");
    EXPECT_EQ(ibdev(0, 10, 0, 13, 1, 0), -1);
    EXPECT_EQ(ThreadIberr(), EDVR);
    EXPECT_EQ(ibsta, ERR);

    // a serial device that does not answer "++ver"
    qputenv("OHMSENTRIX_USB_GPIB_DEVICE", QFile::encodeName(peer.device()));
    peer.play(PeerScript().step("++ver\n", {}));
    EXPECT_EQ(ibdev(0, 10, 0, 13, 1, 0), -1);
    EXPECT_EQ(ThreadIberr(), ENEB);
    expect_script_played();
    // Address 31 gives EARG even though the silent line would give ENEB, so the argument is judged
    // first.
    EXPECT_EQ(ibdev(0, 31, 0, 13, 1, 0), -1);
    EXPECT_EQ(ThreadIberr(), EARG);
}

namespace {

// A device on a pseudo-terminal of its own, driven by a thread: it answers
// each line it gets by a rule, sends back every byte it gets (a loopback),
// or talks without end (for at most three seconds, so that a library that
// waits for it to stop gets its turn again).
class LineDevice {
public:
    // The kind answering needs a rule, since run() calls it for each full line; the other kinds
    // never look at it. The talk matters to streaming alone.
    enum class Kind { answering, echoing, streaming };
    using Rule = std::function<QByteArray(const QByteArray &line)>;

    LineDevice(Kind kind, Rule rule = {}, QByteArray talk = {})
        : kind_(kind), rule_(std::move(rule)), talk_(std::move(talk))
    {
        QString name;
        master_ = omx::test::open_raw_pty(&name, true);
        device_ = name.toStdString();
        // Started in the body, not in the initializer list: stop_, mutex_ and received_ are
        // declared after thread_ and would not exist yet when run() uses them.
        thread_ = std::thread([this] { run(); });
    }
    ~LineDevice()
    {
        // The order matters: the thread uses master_ until it is joined, so the descriptor may be
        // closed only after that. The waits in run() and send() last at most 10 ms, so the flag is
        // soon seen.
        stop_ = true;
        thread_.join();
        ::close(master_);
    }
    std::string device() const { return device_; }
    // How many lines it got that were this one.
    int count(const QByteArray &line) const
    {
        std::lock_guard lock(mutex_);
        return static_cast<int>(received_.count(line));
    }

private:
    // Writes in pieces as the line takes them. When nobody reads and the line is full, it waits in
    // 10 ms steps, so the destructor can still end it.
    void send(const QByteArray &bytes)
    {
        qsizetype at = 0;
        while (at < bytes.size() && !stop_) {
            pollfd p{master_, POLLOUT, 0};
            if (::poll(&p, 1, 10) <= 0)
                continue;
            const ssize_t n = ::write(master_, bytes.constData() + at, static_cast<size_t>(bytes.size() - at));
            if (n > 0)
                at += n;
        }
    }
    void run()
    {
        const auto talk_until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        QByteArray line;
        while (!stop_) {
            if (kind_ == Kind::streaming && std::chrono::steady_clock::now() < talk_until)
                send(talk_);
            pollfd p{master_, POLLIN, 0};
            // A streaming device does not wait for input, which would put pauses into its talk;
            // the others rest up to 10 ms so as not to spin.
            if (::poll(&p, 1, kind_ == Kind::streaming ? 0 : 10) <= 0)
                continue;
            char chunk[256];
            const ssize_t n = ::read(master_, chunk, sizeof chunk);
            // A failed read does not end the thread, so the device is still there when the line is
            // closed and opened again.
            if (n <= 0)
                continue;
            if (kind_ == Kind::echoing)
                send(QByteArray(chunk, static_cast<qsizetype>(n)));
            if (kind_ != Kind::answering)
                continue;
            // A line may arrive split over several reads or several lines in one, so "line"
            // outlives the chunk and is cleared at each LF.
            for (ssize_t i = 0; i < n; ++i) {
                if (chunk[i] != '\n') {
                    line += chunk[i];
                    continue;
                }
                {
                    // Recorded before it is answered: once the caller has the answer, count()
                    // includes the line. The lock ends before the rule and the sending, which may
                    // take long.
                    std::lock_guard lock(mutex_);
                    received_.append(line);
                }
                send(rule_(line));
                line.clear();
            }
        }
    }

    Kind kind_;
    Rule rule_;
    QByteArray talk_;
    int master_ = -1;
    std::string device_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    QByteArrayList received_;
};

} // namespace

TEST(UsbGpibWait, WithoutRequestTheWaitEndsAtTheTimeOutAskingTheLineAtAModestRate)
{
    // an adapter that answers every "++srq" with 0
    LineDevice adapter(LineDevice::Kind::answering, [](const QByteArray &line) {
        // The set-up and settings lines get an empty answer, so nothing is sent back for them.
        return line == "++ver" ? version : line == "++srq" ? QByteArray("0\r\n") : QByteArray();
    });
    qputenv("OHMSENTRIX_USB_GPIB_DEVICE", QByteArray::fromStdString(adapter.device()));
    const int ud = ibdev(0, 10, 0, 10, 1, 0x40A); // 300 ms
    ASSERT_GT(ud, 0);
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(ibwait(ud, TIMO | RQS), TIMO | CMPL) << "a time-out of the wait is no error";
    EXPECT_GE(t.elapsed(), 300);
    const int polls = adapter.count("++srq");
    EXPECT_GE(polls, 2);
    // One look at once and one after each 10 ms of the 300 ms make 1 + 30 = 31.
    EXPECT_LE(polls, 31) << "at most one look every 10 ms";
    // Closed before the adapter goes out of scope and takes the pseudo-terminal with it.
    ibonl(ud, 0);
}

// The instrument driver through the library: its GPIB set-up becomes these
// adapter settings, its exchanges these lines.
TEST_F(UsbGpib, TheDriversConnectionIsTheseAdapterLines)
{
    // Makes the driver use the library under test; it has to be set before qv4710_init_gpib.
    qputenv("OHMSENTRIX_GPIB_LIBRARY", USB_GPIB_LIBRARY_PATH);
    const QByteArray esc_lf = QByteArray(1, ESC) + "\n\n";
    peer.play(opened()
                  .step("++addr 10\n++read_tmo_ms 3000\n++eoi 1\n*IDN?" + esc_lf + "++read 10\n",
                        "quorvel,Ohmsentrix 4710,471012345,V1210,1.07\r\n")
                  .step("STAT:OPER:ENAB 256" + esc_lf + "STAT:QUES:ENAB 528" + esc_lf + "*SRE 136" + esc_lf, {})
                  .step("++loc\n", {}));
    char idn[QV4710_REPLY_SIZE] = "";
    int handle = 0;
    ASSERT_EQ(qv4710_init_gpib(10, 13, 0, idn, &handle), 0);
    // The driver hands out the identification without the CR and LF that the adapter sent.
    EXPECT_STREQ(idn, "quorvel,Ohmsentrix 4710,471012345,V1210,1.07");
    EXPECT_EQ(qv4710_local_gpib(handle), 0);
    expect_script_played();
    EXPECT_EQ(qv4710_close(handle), 0);
}

// A serial device that is no adapter, or an adapter whose answers are not of
// their form, is never believed: opening finds no adapter (ENEB), an answer
// of the wrong form is a system error (EDVR), and nothing it says becomes a
// status byte, a request or data.
TEST_F(UsbGpib, AVersionAnswerNoAdapterGivesIsNoAdapter)
{
    // The bad answers differ in one way each: content, characters, length, a missing end, or extra
    // text. The last one begins with the very version the other tests accept, so a good first line
    // alone is not enough.
    const struct {
        const char *name;
        QByteArray answer;
    } cases[] = {
        {"our command coming back", "++ver\n"},
        {"an empty line", "\r\n"},
        {"control bytes", "Prologix\x01\x02 version 6\r\n"},
        {"a line longer than any adapter's", QByteArray(300, 'A') + "\r\n"},
        {"a line without end", QByteArray(2000, 'A')},
        {"more after the version", version + "AAAA\r\n"},
    };
    for (const auto &c : cases) {
        peer.play(PeerScript().step("++ver\n", c.answer));
        EXPECT_EQ(ibdev(0, 10, 0, 13, 1, 0), -1) << c.name;
        EXPECT_EQ(ThreadIberr(), ENEB) << c.name;
        expect_script_played(); // and no set-up sent
    }
}

TEST_F(UsbGpib, AnswersOfTheWrongFormAreNoStatusByteRequestOrData)
{
    // No "++eoi" here, as none of these calls writes data.
    const QByteArray addressed = "++addr 10\n++read_tmo_ms 3000\n";
    // Each call gives 99 when nothing was taken. For a poll that is the starting value of the
    // byte, left untouched; a lax reading of "12abc" would give 12, and 256 cut to a byte would
    // give 0. The waits return 99 regardless and are judged by the status and error below.
    const struct {
        const char *name;
        QByteArray expect, answer;
        std::function<int(int ud)> call;
    } cases[] = {
        {"poll answered 12abc", "++spoll\n", "12abc\r\n", [](int ud) { char b = 99; ibrsp(ud, &b); return int(b); }},
        {"poll answered 256", "++spoll\n", "256\r\n", [](int ud) { char b = 99; ibrsp(ud, &b); return int(b); }},
        {"poll answered -1", "++spoll\n", "-1\r\n", [](int ud) { char b = 99; ibrsp(ud, &b); return int(b); }},
        {"poll answered 1 2", "++spoll\n", "1 2\r\n", [](int ud) { char b = 99; ibrsp(ud, &b); return int(b); }},
        {"poll answered by itself", "++spoll\n", "++spoll\r\n",
         [](int ud) { char b = 99; ibrsp(ud, &b); return int(b); }},
        {"poll answered without end", "++spoll\n", QByteArray(1000, '7'),
         [](int ud) { char b = 99; ibrsp(ud, &b); return int(b); }},
        {"SRQ line answered 2", "++srq\n", "2\r\n", [](int ud) { ibwait(ud, TIMO | RQS); return 99; }},
        {"SRQ line answered 1x", "++srq\n", "1x\r\n", [](int ud) { ibwait(ud, TIMO | RQS); return 99; }},
        {"SRQ line answered by itself", "++srq\n", "++srq\r\n", [](int ud) { ibwait(ud, TIMO | RQS); return 99; }},
        {"read answered by our command", "++read 10\n", "++read 10\n", [](int ud) {
             char reply[300] = {};
             ibrd(ud, reply, sizeof reply);
             // For a read, a count of zero shows that the echoed command was not passed on as
             // data.
             return ThreadIbcntl() == 0 ? 99 : 0;
         }},
    };
    for (const auto &c : cases) {
        // A whole new opening is expected for each case because the previous one closed its
        // device.
        peer.play(opened().step(addressed + c.expect, c.answer));
        const int ud = device();
        ASSERT_GT(ud, 0) << c.name;
        QElapsedTimer t;
        t.start();
        EXPECT_EQ(c.call(ud), 99) << c.name << ": nothing of the answer is taken";
        // Exactly ERR, with no TIMO: the answer was refused, not waited out.
        EXPECT_EQ(ibsta, ERR) << c.name;
        EXPECT_EQ(ThreadIberr(), EDVR) << c.name;
        // The device's time-out is 10 s, so ending within 2 s shows that the form of the answer
        // ended the call.
        EXPECT_LT(t.elapsed(), 2000) << c.name << ": refused when seen, not at the time-out";
        expect_script_played();
        ibonl(ud, 0);
        open.clear();
    }
}

namespace {

// CPU time of the calling thread alone, so the work of a LineDevice's own thread does not count
// against the library.
std::chrono::nanoseconds thread_cpu_time()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

} // namespace

TEST(UsbGpibLiars, ALoopbackOrATalkingDeviceIsNoAdapter)
{
    const struct {
        const char *name;
        LineDevice::Kind kind;
        QByteArray talk;
    } cases[] = {
        {"loopback", LineDevice::Kind::echoing, {}},
        {"talking in lines", LineDevice::Kind::streaming, "AAAA\n"},
        {"talking without end", LineDevice::Kind::streaming, QByteArray(256, 'A')},
    };
    qputenv("OHMSENTRIX_GPIB_LIBRARY", USB_GPIB_LIBRARY_PATH);
    for (const auto &c : cases) {
        // A new device for each case, so the three seconds of talk start afresh; it outlives both
        // the ibdev call and the driver's attempt.
        LineDevice device(c.kind, {}, c.talk);
        qputenv("OHMSENTRIX_USB_GPIB_DEVICE", QByteArray::fromStdString(device.device()));
        QElapsedTimer t;
        t.start();
        const auto cpu = thread_cpu_time();
        EXPECT_EQ(ibdev(0, 10, 0, 13, 1, 0x40A), -1) << c.name;
        EXPECT_EQ(ThreadIberr(), ENEB) << c.name;
        // The streaming devices talk for three seconds, so a library that waited for silence would
        // miss this limit.
        EXPECT_LT(t.elapsed(), 1000) << c.name << ": known at once";
        // Elapsed time alone would not show a loop that spins on the line; the CPU time does.
        EXPECT_LT(thread_cpu_time() - cpu, std::chrono::milliseconds(300)) << c.name << ": no busy reading";

        // the instrument driver finds no instrument there
        char idn[QV4710_REPLY_SIZE] = "";
        int handle = 0;
        EXPECT_NE(qv4710_init_gpib(10, 11, 0, idn, &handle), 0) << c.name << ": identified as " << idn;
        qv4710_close(handle);
    }
}
