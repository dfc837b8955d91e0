// The virtual instrument behind a USB-GPIB adapter: the adapter's answers to
// "++" commands and data lines, and the instrument driver reaching the
// instrument through the adapter library over the adapter's pseudo-terminal.
#include <QFile>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>

#include "instrument.h"
#include "qv4710.h"
#include "simulator.h"
#include "usb_gpib_adapter.h"

using namespace omx::sim;

namespace {

constexpr char ESC = 0x1B;

// The adapter in front of an instrument at address 10, fed by the test.
struct Adapter {
    Instrument instrument;
    bool present = true;
    QByteArray sent;
    UsbGpibAdapter adapter{instrument, [this](const QByteArray &b) { sent += b; }, [this] { return present; }};

    // What the adapter answers to these bytes.
    QByteArray answer(const QByteArray &bytes)
    {
        sent.clear();
        adapter.feed(bytes);
        return sent;
    }
};

} // namespace

TEST(UsbGpibAdapter, AnswersItsCommandsAsARealAdapterInControllerMode)
{
    Adapter a;
    const struct {
        QByteArray in, out;
    } cases[] = {
        {"++ver\n", UsbGpibAdapter::version_line() + "\r\n"},
        {"++addr\n", "0\r\n"},
        {"++addr 10\r\n++addr\n", "10\r\n"},
        {"++addr 31\n++addr\n", "10\r\n"}, // out of range: kept
        {"++mode\n", "1\r\n"},
        {"++eos 3\n++eos\n", "3\r\n"},
        {"++read_tmo_ms 250\n++read_tmo_ms\n", "250\r\n"},
        {"++srq\n", "0\r\n"},
        {"++spoll\n", "0\r\n"},
        {"++spoll 9\n", ""}, // nobody at 9
        {"++clr\n++loc\n++ifc\n++whatever 1\n", ""},
        {"++addr", ""}, // not yet a line
        {"\n", "10\r\n"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(a.answer(c.in), c.out) << c.in.toStdString();
}

TEST(UsbGpibAdapter, DataLinesReachTheInstrumentAtTheAddressAndReadsBringTheReply)
{
    Adapter a;
    a.answer("++addr 10\n++eos 3\n");
    EXPECT_EQ(a.answer("*IDN?" + QByteArray(1, ESC) + "\n\n++read eoi\n"), "quorvel,Ohmsentrix 4710,471012345,V1210,1.07\r\n");
    // escaped '+' at the start is data, not a command; the terminator of ++eos 2 is added
    a.answer("++eos 2\n");
    a.answer(QByteArray(1, ESC) + "+" + QByteArray(1, ESC) + "+ver\n");
    EXPECT_EQ(a.instrument.log().back().text, "++ver");
    a.answer("++eos 3\n");
    // ++read 10 stops at the line feed; with ++eot_enable the end of EOI is marked
    EXPECT_EQ(a.answer("++eot_enable 1\n++eot_char 4\n*OPC?" + QByteArray(1, ESC) + "\n\n++read 10\n"),
              "1\r\n\x04");
    a.answer("++eot_enable 0\n");
    // device clear drops the reply
    a.answer("*IDN?" + QByteArray(1, ESC) + "\n\n++clr\n");
    EXPECT_EQ(a.answer("++read_tmo_ms 1\n++read eoi\n"), "");
    QThread::msleep(5);
    a.adapter.tick(); // the read gives up
    // lines for another address go nowhere
    a.answer("++addr 3\n*IDN?" + QByteArray(1, ESC) + "\n\n++addr 10\n");
    EXPECT_EQ(a.instrument.log().back().text, "*IDN?") << "the one before ++clr";
    EXPECT_EQ(a.answer("++read eoi\n"), "");
    QThread::msleep(5);
    a.adapter.tick();
    // commands after a read that gave up are taken again
    EXPECT_EQ(a.answer("++addr\n"), "10\r\n");
}

TEST(UsbGpibAdapter, AReadWaitsForTheReplyAndHoldsBackTheCommandsAfterIt)
{
    Adapter a;
    a.answer("++addr 10\n++read_tmo_ms 3000\n");
    EXPECT_EQ(a.answer("++read eoi\n++srq\n"), "") << "no reply yet";
    a.instrument.receive("*OPC?");
    a.adapter.tick();
    EXPECT_EQ(a.sent, "1\r\n0\r\n");
}

TEST(UsbGpibAdapter, ServiceRequestAndSerialPollFollowTheStatusModel)
{
    Adapter a;
    a.answer("++addr 10\n++eos 3\n");
    const QByteArray lf = QByteArray(1, ESC) + "\n\n";
    a.answer("STAT:OPER:ENAB 256" + lf + "*SRE 136" + lf + "IN" + lf);
    QByteArray srq;
    for (int i = 0; i < 400 && srq != "1\r\n"; ++i) {
        QThread::msleep(5);
        srq = a.answer("++srq\n");
    }
    ASSERT_EQ(srq, "1\r\n");
    EXPECT_EQ(a.answer("++spoll\n"), "192\r\n");
    EXPECT_EQ(a.answer("++srq\n"), "0\r\n") << "the poll took the request";
    a.present = false; // switched off
    EXPECT_EQ(a.answer("++spoll\n++srq\n"), "0\r\n");
}

namespace {

class SimUsbGpib : public ::testing::Test {
protected:
    void SetUp() override
    {
        simulator = std::make_unique<BackgroundSimulator>(Options(), QString(), true);
        qputenv("OHMSENTRIX_GPIB_LIBRARY", USB_GPIB_LIBRARY_PATH);
        qputenv("OHMSENTRIX_USB_GPIB_DEVICE", QFile::encodeName(simulator->usb_gpib_device()));
    }
    void TearDown() override
    {
        if (handle)
            qv4710_close(handle);
        simulator.reset();
    }
    std::unique_ptr<BackgroundSimulator> simulator;
    int handle = 0;
};

} // namespace

TEST_F(SimUsbGpib, TheDriverConnectsMeasuresByServiceRequestAndStops)
{
    char idn[QV4710_REPLY_SIZE] = "";
    ASSERT_EQ(qv4710_init_gpib(10, 13, 0, idn, &handle), 0);
    EXPECT_STREQ(idn, "quorvel,Ohmsentrix 4710,471012345,V1210,1.07");

    ASSERT_EQ(qv4710_meas_start(handle), 0);
    for (int i = 0; i < 3; ++i) {
        char value[QV4710_REPLY_SIZE] = "";
        ASSERT_EQ(qv4710_meas_read_string(handle, value), 0);
        EXPECT_TRUE(QByteArray(value).endsWith("OHM")) << value;
    }
    // (writes through the adapter are not answered: read after a query)
    const auto sre = simulator->instrument().inspect([](Instrument &in) { return in.sre; });
    EXPECT_EQ(sre, 136);
    ASSERT_EQ(qv4710_meas_stop(handle), 0);
    EXPECT_EQ(qv4710_local_gpib(handle), 0);
}

TEST_F(SimUsbGpib, AnotherAddressFindsNoInstrumentAndAFourWireConditionComesThrough)
{
    char idn[QV4710_REPLY_SIZE] = "";
    int other = 0;
    EXPECT_EQ(qv4710_init_gpib(11, 11, 0, idn, &other), QV4710_READ_FAILED)
        << "nobody answers at 11 (1 s); the adapter cannot tell that nobody listened";

    ASSERT_EQ(qv4710_init_gpib(10, 13, 0, idn, &handle), 0);
    Faults f;
    f.questionable = 0x02;
    simulator->instrument().set_faults(f);
    ASSERT_EQ(qv4710_meas_start(handle), 0);
    char value[QV4710_REPLY_SIZE] = "";
    EXPECT_EQ(qv4710_meas_read_string(handle, value), 316);
}
