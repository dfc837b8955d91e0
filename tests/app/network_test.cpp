// The instrument on the network while the program measures: a client's
// query goes to the instrument between two ticks (never inside one), the
// server's own queries and the status page give the window's newest value,
// and the measurement goes on meanwhile.
#include <QDateTime>
#include <QHostAddress>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <cmath>
#include <thread>
#include <sys/stat.h>
#include <QFileInfo>

#include "live_view.h"
#include "network_access.h"
#include "reading_stream.h"
#include "window_memory.h"
#include "support/headless_browser.h"
#include "support/measuring_fixture.h"

using namespace omx;
using namespace omx::test;

namespace {

quint16 free_port()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

class Network : public MeasuringTest {
protected:
    void before_start() override
    {
        NetworkAccess a;
        a.on = true;
        a.port = scpi_port = free_port();
        a.status_port = http_port = free_port();
        set_network_access(a);
    }
    quint16 scpi_port = 0, http_port = 0;
};

// A client in a thread of its own, as a script on another computer: a line out, a line back.
QByteArray ask(QTcpSocket &s, const QByteArray &line)
{
    s.write(line + "\n");
    s.waitForBytesWritten(3000);
    while (!s.canReadLine() && s.waitForReadyRead(5000)) {
    }
    return s.canReadLine() ? s.readLine().trimmed() : QByteArray("(none)");
}

QByteArray http_get(quint16 port, const QByteArray &path)
{
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, port);
    if (!s.waitForConnected(3000))
        return {};
    s.write("GET " + path + " HTTP/1.1\r\nHost: x\r\n\r\n");
    QByteArray all;
    while (s.waitForReadyRead(3000))
        all += s.readAll();
    all += s.readAll();
    return all.mid(all.indexOf("\r\n\r\n") + 4);
}

} // namespace

TEST_F(Network, AClientIsServedBetweenTicksWhileTheWindowMeasures)
{
    ASSERT_NE(network_server(), nullptr);
    start();
    ASSERT_TRUE(tick_until([] { return live_session.reads() > 2; }));
    // from here the program's own timer measures, with the event loop running
    std::atomic<bool> done = false;
    QByteArray idn, value, link, json;
    std::thread client([&] {
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, scpi_port);
        if (s.waitForConnected(3000)) {
            idn = ask(s, "*IDN?");
            value = ask(s, "SYST:PROG:VAL?");
            link = ask(s, "SYST:PROG:LINK?");
        }
        json = http_get(http_port, "/status.json");
        done = true;
    });
    const std::int64_t reads_before = live_session.reads();
    QElapsedTimer t;
    t.start();
    while (!done && t.elapsed() < 15000)
        QTest::qWait(10);
    QTest::qWait(500);
    client.join();
    EXPECT_EQ(idn, "quorvel,Ohmsentrix 4710,471012345,V1210,1.07");
    EXPECT_EQ(link, "CONNECTED");
    EXPECT_TRUE(value.startsWith("12.3")) << value.toStdString();
    EXPECT_LE(value.split(',').value(0).size(), 8) << "the instrument's digits, not a float's: " << value.toStdString();
    const QJsonObject status = QJsonDocument::fromJson(json).object();
    EXPECT_NEAR(status["value"].toDouble(), 12.3456, 0.01) << json.toStdString();
    EXPECT_GT(status["statistics"].toObject()["n"].toInt(), 2);
    for (const char *figure : {"mean", "min", "max"}) { // the instrument's digits, no float noise after them
        const double x = status["statistics"].toObject()[figure].toDouble();
        EXPECT_EQ(x, QString::number(x, 'g', 7).toDouble()) << figure << " " << json.toStdString();
    }
    EXPECT_GT(live_session.reads(), reads_before + 2) << "the measurement went on meanwhile";
    EXPECT_EQ(measuring, 1);
    stop();
}

// The status page in a real browser (headless Chromium, as Debian has it):
// what it shows is what /status.json gives, and the measurement window's
// value of at most a second before.
TEST_F(Network, TheStatusPageInABrowserShowsTheWindowsValue)
{
    if (!browser_installed())
        GTEST_SKIP() << "chromium is not installed (./dev installs it)";
    start();
    ASSERT_TRUE(tick_until([] { return live_session.reads() > 2; }));
    const QString dom = browser_dom(QStringLiteral("http://127.0.0.1:%1/").arg(http_port));
    const qint64 shown_by = QDateTime::currentMSecsSinceEpoch();
    const QString window_value = widget<QLabel>("value_display")->text();
    stop();
    const QRegularExpressionMatch shown = QRegularExpression("data-shown=\"([^\"]*)\"").match(dom);
    ASSERT_TRUE(shown.hasMatch()) << dom.left(2000).toStdString();
    const QJsonObject status =
        QJsonDocument::fromJson(QString(shown.captured(1)).replace("&quot;", "\"").replace("&amp;", "&").toUtf8()).object();
    const QRegularExpressionMatch big = QRegularExpression("<div id=\"value\"[^>]*>([^<]*)</div>").match(dom);
    ASSERT_TRUE(big.hasMatch());
    EXPECT_NEAR(big.captured(1).split(' ').value(0).toDouble(), status["value"].toDouble(), 1e-6)
        << "the large value is the one /status.json gave";
    EXPECT_TRUE(big.captured(1).endsWith(" Ohm"));
    const qint64 at = QDateTime::fromString(status["time"].toString(), Qt::ISODateWithMs).toMSecsSinceEpoch();
    EXPECT_LE(shown_by - at, 1000) << "the page is at most a second behind: " << status["time"].toString().toStdString();
    // the value was the window's then: a point of the live session at that time
    const MeasurementSeries &series = live_session.series();
    bool found = false;
    for (qsizetype i = 0; i < series.size() && !found; ++i)
        found = series.start_epoch_ms() + series.milliseconds(i) == at &&
                std::fabs(series.plotted(i) - status["value"].toDouble()) < 1e-4;
    EXPECT_TRUE(found) << "a value the window showed";
    EXPECT_TRUE(window_value.endsWith(" Ohm")) << window_value.toStdString();
    EXPECT_EQ(status["link"].toString(), "CONNECTED");
}

// While the window measures, no client ends or changes its measurement or
// takes its values: AB and a range are refused (-221), FE? and the operation
// status are answered from the newest reading.
TEST_F(Network, NoClientEndsOrChangesTheWindowsMeasurement)
{
    start();
    ASSERT_TRUE(tick_until([] { return live_session.reads() > 2; }));
    std::atomic<bool> done = false;
    QByteArray stop_error, range_error, fe, status;
    std::thread client([&] {
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, scpi_port);
        if (s.waitForConnected(3000)) {
            s.write("AB\n");
            stop_error = ask(s, "SYST:ERR?");
            s.write("SENS:FRES:RANG:MAN 2KOHM\n");
            range_error = ask(s, "SYST:ERR?");
            fe = ask(s, "FE?");
            status = ask(s, "STAT:OPER?");
        }
        done = true;
    });
    QElapsedTimer t;
    t.start();
    while (!done && t.elapsed() < 15000)
        QTest::qWait(10);
    client.join();
    EXPECT_EQ(stop_error, "-221,\"Settings conflict\"");
    EXPECT_EQ(range_error, "-221,\"Settings conflict\"");
    EXPECT_EQ(fe, instrument_readings().newest()->reply.trimmed()) << "the newest reading's reply";
    EXPECT_TRUE(status == "16" || status == "272") << status.toStdString();
    const std::int64_t reads = live_session.reads();
    EXPECT_TRUE(tick_until([reads] { return live_session.reads() > reads + 2; })) << "the measurement goes on";
    EXPECT_TRUE(simulator->instrument().inspect([](sim::Instrument &in) { return in.measuring; }));
    stop();
}

// Fenster.ini, which holds the token: read only as a regular file of a sane
// size (a pipe of that name hangs nothing), ports out of range not taken as
// others, and once written only its owner may read it.
TEST_F(Network, TheSettingsFileIsReadSafelyAndKeptFromOthers)
{
    const QString path = window_settings_path();
    EXPECT_EQ(QFileInfo(path).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0)
        << "the token's file is the owner's alone";
    QFile settings(path);
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly | QIODevice::Truncate));
    settings.write("[Netzwerk]\nan=true\nPort=70000\nStatusseite=-1\n");
    settings.close();
    NetworkAccess a = network_access();
    EXPECT_TRUE(a.on);
    EXPECT_EQ(a.port, 5025);
    EXPECT_EQ(a.status_port, 8025);
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    a = network_access(); // hangs on the pipe if it were opened
    EXPECT_FALSE(a.on) << "the defaults";
    QFile::remove(path);
}
