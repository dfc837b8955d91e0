// The USB-GPIB adapter library against a scripted adapter on a real
// pseudo-terminal: the exact "++" commands and data lines for each call, the
// status words, error numbers and counts that come back.
#include <QElapsedTimer>
#include <QFile>
#include <atomic>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include "qv4710.h"
#include "support/pty_peer.h"

extern "C" {
int ibdev(int board, int pad, int sad, int tmo, int eot, int eos);
int ibonl(int ud, int v);
int ibpad(int ud, int v);
int ibtmo(int ud, int v);
int ibeos(int ud, int v);
int ibconfig(int ud, int option, int value);
int ibclr(int ud);
int ibloc(int ud);
int ibwrt(int ud, const void *buf, long cnt);
int ibrd(int ud, void *buf, long cnt);
int ibrsp(int ud, char *spr);
int ibwait(int ud, int mask);
int ThreadIberr();
long ThreadIbcntl();
extern int ibsta;
extern int iberr;
}

using namespace omx::test;

namespace {

constexpr int ERR = 0x8000, TIMO = 0x4000, END = 0x2000, RQS = 0x0800, CMPL = 0x0100;
constexpr int EDVR = 0, EARG = 4, EABO = 6, ENEB = 7;
constexpr char ESC = 0x1B;

const QByteArray version = "Prologix GPIB-USB Controller version 6.107\r\n";
const QByteArray setup = "++mode 1\n++auto 0\n++eos 3\n++eot_enable 0\n";

// The adapter answering "++ver" and taking the set-up of a newly opened line.
PeerScript opened()
{
    return PeerScript().step("++ver\n", version).step(setup, {});
}

class UsbGpib : public ::testing::Test {
protected:
    void SetUp() override { qputenv("OHMSENTRIX_USB_GPIB_DEVICE", QFile::encodeName(peer.device())); }
    void TearDown() override
    {
        for (int ud : open)
            ibonl(ud, 0);
    }
    // A device as the instrument driver opens it: address 10, 10 s, EOI on the
    // last byte, reads ending at LF.
    int device(int pad = 10)
    {
        const int ud = ibdev(0, pad, 0, 13, 1, 0);
        if (ud > 0) {
            open.push_back(ud);
            ibeos(ud, 0x40A);
        }
        return ud;
    }
    void expect_script_played()
    {
        const QStringList problems = peer.finish();
        EXPECT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();
    }

    PtyPeer peer;
    std::vector<int> open;
};

} // namespace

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
    EXPECT_EQ(ThreadIbcntl(), 6);
    char reply[300] = {};
    EXPECT_EQ(ibrd(ud, reply, sizeof reply), CMPL | END);
    EXPECT_EQ(QByteArray(reply, static_cast<int>(ThreadIbcntl())), "quorvel,Ohmsentrix 4710,471012345,V1210,1.07\r\n");
    ASSERT_EQ(ibwrt(ud, "STAT:OPER?\n", 11), CMPL);
    EXPECT_EQ(ibrd(ud, reply, sizeof reply), CMPL | END);
    EXPECT_EQ(ThreadIbcntl(), 5);
    expect_script_played();
}

TEST_F(UsbGpib, DataBytesTheAdapterWouldTakeForItselfAreEscaped)
{
    const struct {
        QByteArray data, line;
    } cases[] = {
        {"AB", "AB\n"},
        {"++ver", QByteArray(1, ESC) + "+" + QByteArray(1, ESC) + "+ver\n"},
        {"a\rb\n", "a" + QByteArray(1, ESC) + "\rb" + QByteArray(1, ESC) + "\n\n"},
        {QByteArray(1, ESC), QByteArray(2, ESC) + "\n"},
        {QByteArray("x\0y", 3), QByteArray("x\0y\n", 4)},
    };
    PeerScript script = opened().step("++addr 10\n++read_tmo_ms 3000\n++eoi 1\n", {});
    for (const auto &c : cases)
        script.step(c.line, {});
    peer.play(script);
    const int ud = device();
    ASSERT_GT(ud, 0);
    for (const auto &c : cases)
        EXPECT_EQ(ibwrt(ud, c.data.constData(), c.data.size()), CMPL) << printable(c.data).toStdString();
    expect_script_played();
}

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
    EXPECT_EQ(ibtmo(a, 10), CMPL);
    EXPECT_EQ(ibconfig(a, 0x4, 0), CMPL); // IbcEOT
    EXPECT_EQ(ibwrt(a, "X", 1), CMPL);
    EXPECT_EQ(ibwrt(b, "Y", 1), CMPL);
    EXPECT_EQ(ibclr(a), CMPL);
    EXPECT_EQ(ibloc(b), CMPL);
    EXPECT_EQ(ibeos(a, 0), CMPL);
    char reply[300] = {};
    // the end is the adapter's silence after the data
    EXPECT_EQ(ibrd(a, reply, sizeof reply), CMPL | END);
    EXPECT_EQ(QByteArray(reply, static_cast<int>(ThreadIbcntl())), "1;2\r\n");
    expect_script_played();

    EXPECT_EQ(ibpad(a, 31), ERR);
    EXPECT_EQ(ThreadIberr(), EARG);
    EXPECT_EQ(ibtmo(a, 18), ERR);
    EXPECT_EQ(ibwrt(999, "X", 1), ERR);
    EXPECT_EQ(ThreadIberr(), EARG);
}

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
    std::this_thread::sleep_for(std::chrono::milliseconds(500)); // the late answer arrives
    char byte = 0;
    EXPECT_EQ(ibrsp(ud, &byte), CMPL);
    EXPECT_EQ(byte, 16);
    expect_script_played();
}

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
    EXPECT_EQ(ibrsp(ud, &byte), CMPL) << "no second poll on the bus";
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
    EXPECT_EQ(ibwrt(ud, "C", 1) & ERR, ERR);
    EXPECT_EQ(ThreadIberr(), EDVR);
}

TEST_F(UsbGpib, WithoutAnAdapterThereIsNoDevice)
{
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
    EXPECT_EQ(ibdev(0, 31, 0, 13, 1, 0), -1);
    EXPECT_EQ(ThreadIberr(), EARG);
}

namespace {

// An adapter that answers every "++srq" with 0 and counts them.
class SilentSrqAdapter {
public:
    SilentSrqAdapter()
    {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        grantpt(master_);
        unlockpt(master_);
        device_ = ptsname(master_);
        const int slave = ::open(device_.c_str(), O_RDWR | O_NOCTTY);
        termios t{};
        tcgetattr(slave, &t);
        cfmakeraw(&t);
        tcsetattr(slave, TCSANOW, &t);
        ::close(slave);
        thread_ = std::thread([this] { run(); });
    }
    ~SilentSrqAdapter()
    {
        stop_ = true;
        thread_.join();
        ::close(master_);
    }
    std::string device() const { return device_; }
    int srq_polls() const { return polls_; }

private:
    void run()
    {
        QByteArray line;
        while (!stop_) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 10) <= 0)
                continue;
            char c;
            if (::read(master_, &c, 1) != 1)
                continue;
            if (c != '\n') {
                line += c;
                continue;
            }
            const QByteArray answer = line == "++ver" ? version : line == "++srq" ? QByteArray("0\r\n") : QByteArray();
            if (line == "++srq")
                ++polls_;
            if (!answer.isEmpty())
                (void)::write(master_, answer.constData(), static_cast<size_t>(answer.size()));
            line.clear();
        }
    }
    int master_ = -1;
    std::string device_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int> polls_{0};
};

} // namespace

TEST(UsbGpibWait, WithoutRequestTheWaitEndsAtTheTimeOutAskingTheLineAtAModestRate)
{
    SilentSrqAdapter adapter;
    qputenv("OHMSENTRIX_USB_GPIB_DEVICE", QByteArray::fromStdString(adapter.device()));
    const int ud = ibdev(0, 10, 0, 10, 1, 0x40A); // 300 ms
    ASSERT_GT(ud, 0);
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(ibwait(ud, TIMO | RQS), TIMO | CMPL) << "a time-out of the wait is no error";
    EXPECT_GE(t.elapsed(), 300);
    EXPECT_GE(adapter.srq_polls(), 2);
    EXPECT_LE(adapter.srq_polls(), 31) << "at most one look every 10 ms";
    ibonl(ud, 0);
}

// The instrument driver through the library: its GPIB set-up becomes these
// adapter settings, its exchanges these lines.
TEST_F(UsbGpib, TheDriversConnectionIsTheseAdapterLines)
{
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
    EXPECT_STREQ(idn, "quorvel,Ohmsentrix 4710,471012345,V1210,1.07");
    EXPECT_EQ(qv4710_local_gpib(handle), 0);
    expect_script_played();
    EXPECT_EQ(qv4710_close(handle), 0);
}
