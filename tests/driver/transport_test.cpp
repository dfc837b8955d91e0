#include <QByteArray>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "serial_fixture.h"

using namespace omx::test;

namespace {

class Transport : public SerialDriverTest {};

} // namespace

TEST_F(Transport, CommandFrameIsAnsweredByOneByte)
{
    struct Case {
        const char *name;
        QByteArray answer;
        int status;
    };
    const Case cases[] = {
        {"ACK", QByteArray(1, ACK), 0},
        {"NAK", QByteArray(1, NAK), 300},
        {"EOT", QByteArray(1, EOT), 301},
        {"any other byte counts as accepted", "x", 0},
        {"silence", "", 231},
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
    std::vector<Case> cases;
    cases.push_back({"NAK to the frame", PeerScript().command("X?", NAK), 300});
    cases.push_back({"nothing to send", PeerScript().query_nothing("X?"), 301});
    cases.push_back({"silence after the reply request",
                     PeerScript().command("X?").step(QByteArray(1, EOT), ""), 231});
    cases.push_back({"reply without ETX",
                     PeerScript().command("X?").step(QByteArray(1, EOT), QByteArray(1, STX) + "12"), 231});
    for (const Case &c : cases) {
        char reply[QV4710_REPLY_SIZE] = "unchanged";
        EXPECT_EQ(exchange(c.script, [&] { return qv4710_receive_scpi(handle, "X?", reply); }), c.status)
            << c.name;
        EXPECT_STREQ(reply, "unchanged") << c.name;
    }
}

TEST_F(Transport, GarbageBeforeTheReplyIsTakenAsItsStartByte)
{
    PeerScript s;
    s.command("X?").step(QByteArray(1, EOT), "#47.11\r\n\x03").step(QByteArray(1, ACK), QByteArray(1, EOT));
    char reply[QV4710_REPLY_SIZE] = "";
    EXPECT_EQ(exchange(s, [&] { return qv4710_receive_scpi(handle, "X?", reply); }), 0);
    EXPECT_STREQ(reply, "47.11");
}

TEST_F(Transport, OverLongReplyIsCutAt299BytesAndNeverOverruns)
{
    const QByteArray long_reply(400, 'A');
    PeerScript s;
    // The driver reads 299 bytes, then closes the handshake; the rest of the
    // reply is dropped by the next exchange's flush.
    s.command("X?").step(QByteArray(1, EOT), QByteArray(1, STX) + long_reply + "\r\n\x03");
    s.step(QByteArray(1, ACK), "");
    std::vector<char> reply(QV4710_REPLY_SIZE + 16, '#');
    peer.play(s);
    EXPECT_EQ(qv4710_receive_scpi(handle, "X?", reply.data()), 0);
    peer.finish(3000, 300);
    EXPECT_EQ(std::strlen(reply.data()), 297u);
    EXPECT_EQ(reply[QV4710_REPLY_SIZE], '#');

    PeerScript next;
    next.query("Y?", "ok");
    char r2[QV4710_REPLY_SIZE] = "";
    EXPECT_EQ(exchange(next, [&] { return qv4710_receive_scpi(handle, "Y?", r2); }), 0);
    EXPECT_STREQ(r2, "ok");
}

TEST_F(Transport, CommandLongerThan300CharactersIsRefusedUnsent)
{
    const std::string text(301, 'A');
    EXPECT_EQ(exchange(PeerScript(), [&] { return qv4710_send_scpi(handle, text.c_str()); }), 230);
    const std::string just(300, 'B');
    PeerScript s;
    s.command(QByteArray::fromStdString(just));
    EXPECT_EQ(exchange(s, [&] { return qv4710_send_scpi(handle, just.c_str()); }), 0);
}

TEST_F(Transport, ClosingTwiceReports221)
{
    EXPECT_EQ(qv4710_close(handle), 0);
    EXPECT_EQ(qv4710_close(handle), 221);
    EXPECT_EQ(qv4710_close(0), -1);
    EXPECT_EQ(qv4710_close(11), -1);
}

TEST_F(Transport, SecondInitOfTheSamePortReusesItsHandle)
{
    PeerScript s;
    s.query("*IDN?", "again");
    char idn[QV4710_REPLY_SIZE] = "";
    int second = 0;
    EXPECT_EQ(exchange(s, [&] { return qv4710_init_serial(1, 9600, 0.3, idn, 0, &second); }), 0);
    EXPECT_EQ(second, handle);
    EXPECT_STREQ(idn, "again");
}

TEST_F(Transport, ResetFlagSendsRstBeforeTheIdentification)
{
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
    EXPECT_EQ(exchange(PeerScript().command("*IDN?", ACK).step(QByteArray(1, EOT), ""),
                       [&] { return qv4710_init_serial(1, 9600, 0.2, idn, 0, &h); }),
              231);
    EXPECT_EQ(h, 0) << "no handle after a failed init";
    EXPECT_STREQ(idn, "kept");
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
    const Case cases[] = {
        {0, 9600, 1, 0, -1},     {17, 9600, 1, 0, -1},     {2, 1199, 1, 0, -2}, {2, 38401, 1, 0, -2},
        {2, 9600, -0.1, 0, -3},  {2, 9600, 72000.1, 0, -3}, {2, 9600, NAN, 0, -3}, {2, 9600, 1, 2, -7},
        {2, 9600, 1, -1, -7},
    };
    for (const Case &c : cases) {
        char idn[QV4710_REPLY_SIZE] = "kept";
        int h = 77;
        peer.play(PeerScript());
        EXPECT_EQ(qv4710_init_serial(c.port, c.baud, c.timeout, idn, c.reset, &h), c.status);
        EXPECT_EQ(driver_error, c.status);
        EXPECT_EQ(interface_is_serial, 1);
        EXPECT_EQ(h, 77);
        EXPECT_STREQ(idn, "kept");
        EXPECT_EQ(peer.finish(100), QStringList());
    }
    qunsetenv("OHMSENTRIX_COM2");
}

TEST(TransportArguments, RangeChecksStoreTheirCode)
{
    driver_error = 0;
    EXPECT_EQ(qv4710_invalid_integer_range(5, 1, 10, -3), 0);
    EXPECT_EQ(driver_error, 0);
    EXPECT_EQ(qv4710_invalid_integer_range(11, 1, 10, -3), -1);
    EXPECT_EQ(driver_error, -3);
    EXPECT_EQ(qv4710_invalid_real_range(NAN, 0, 1, -9), -1);
    EXPECT_EQ(driver_error, -9);
    EXPECT_EQ(qv4710_invalid_real_range(1.0, 0, 1, -9), 0);
}

TEST(TransportPorts, EleventhPortFindsNoFreeSlot)
{
    std::vector<std::unique_ptr<PtyPeer>> peers;
    std::vector<int> handles;
    for (int port = 1; port <= 11; ++port) {
        peers.push_back(std::make_unique<PtyPeer>());
        qputenv(("OHMSENTRIX_COM" + std::to_string(port)).c_str(), peers.back()->device().toLocal8Bit());
        PeerScript s;
        if (port <= 10)
            s.query("*IDN?", "id" + QByteArray::number(port));
        peers.back()->play(s);
        char idn[QV4710_REPLY_SIZE] = "";
        int h = 0;
        const int rc = qv4710_init_serial(port, 9600, 0.3, idn, 0, &h);
        EXPECT_EQ(peers.back()->finish(), QStringList()) << port;
        if (port <= 10) {
            EXPECT_EQ(rc, 0) << port;
            EXPECT_EQ(h, port);
            handles.push_back(h);
        } else {
            EXPECT_EQ(rc, 220);
        }
    }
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
    EXPECT_EQ(qv4710_init_serial(3, 9600, 0.3, idn, 0, &h), QV4710_SERIAL_NO_DEVICE);
    qunsetenv("OHMSENTRIX_COM3");
}

TEST(TransportPorts, PortNamesComeFromTheEnvironmentThenTheMappingThenThePlatform)
{
    char device[QV4710_REPLY_SIZE] = "";
    qunsetenv("OHMSENTRIX_COM4");
    ASSERT_EQ(qv4710_port_device(4, device), 0);
    EXPECT_STREQ(device, "/dev/ttyS3");
    ASSERT_EQ(qv4710_set_port_device(4, "/dev/ttyUSB0"), 0);
    qv4710_port_device(4, device);
    EXPECT_STREQ(device, "/dev/ttyUSB0");
    qputenv("OHMSENTRIX_COM4", "/dev/pts/99");
    qv4710_port_device(4, device);
    EXPECT_STREQ(device, "/dev/pts/99");
    qunsetenv("OHMSENTRIX_COM4");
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
    peer.finish();
    peer.hang_up();
    char reply[QV4710_REPLY_SIZE] = "";
    const int rc = qv4710_receive_scpi(h, "X?", reply);
    EXPECT_TRUE(rc == 230 || rc == 231) << rc;
    qv4710_close(h);
    qunsetenv("OHMSENTRIX_COM5");
}
