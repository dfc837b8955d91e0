// The SCPI server on its own, with an owner that answers as the instrument
// would: answers come back in the order asked even when the instrument's
// answer takes a while and the server's own comes meanwhile, and a client
// that says nothing is closed while one that talks stays.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonObject>
#include <QRegularExpression>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpSocket>
#include <QTimer>

#include "ascii_export.h"
#include "scpi_server.h"
#include "status_page.h"
#include "support/headless_browser.h"

using namespace omx;

namespace {

// Runs the event loop until `done` or `ms`.
bool run_until(const std::function<bool()> &done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

struct Owner {
    ServerBackend backend()
    {
        ServerBackend b;
        b.exchange = [](const QByteArray &text, bool query, QByteArray &reply) {
            // the instrument takes its time; the event loop runs meanwhile (as in the driver's waits)
            QEventLoop wait;
            QTimer::singleShot(150, &wait, &QEventLoop::quit);
            wait.exec();
            if (query) // the instrument's error queue is empty
                reply = text == "SYST:ERR?" ? QByteArray("0,\"No error\"") : "answer to " + text;
            return 0;
        };
        b.reading = [] {
            ServedReading r;
            r.link = "CONNECTED";
            return r;
        };
        return b;
    }
};

} // namespace

TEST(ScpiServer, AnswersInTheOrderAskedAndIdleClientsAreClosed)
{
    ServerOptions o;
    o.port = 0;
    o.idle_seconds = 1;
    Owner owner;
    ScpiServer server(o, owner.backend());
    server.waiting = [&server] { QTimer::singleShot(0, &server, [&server] { server.serve_pending(); }); };
    QString error;
    ASSERT_TRUE(server.listen(error)) << error.toStdString();

    QTcpSocket talker, silent;
    talker.connectToHost(QHostAddress::LocalHost, server.port());
    silent.connectToHost(QHostAddress::LocalHost, server.port());
    ASSERT_TRUE(run_until([&] { return talker.state() == QAbstractSocket::ConnectedState &&
                                       silent.state() == QAbstractSocket::ConnectedState; }, 3000));
    talker.write("*IDN?\nSYST:PROG:LINK?\nMEAS?\nSYST:ERR?\n"); // one packet: the instrument's, own, the instrument's twice
    QByteArray got;
    ASSERT_TRUE(run_until([&] { got += talker.readAll(); return got.count('\n') == 4; }, 5000)) << got.toStdString();
    EXPECT_EQ(got, "answer to *IDN?\nCONNECTED\nanswer to MEAS?\n0,\"No error\"\n");

    // the talker asks every 300 ms; the silent one is closed after its second of silence
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 2600) {
        talker.write("SYST:PROG:LINK?\n");
        run_until([] { return false; }, 300);
        talker.readAll();
    }
    EXPECT_EQ(silent.state(), QAbstractSocket::UnconnectedState) << "a client silent longer than allowed is closed";
    EXPECT_EQ(talker.state(), QAbstractSocket::ConnectedState);
    EXPECT_EQ(server.clients(), 1);
}

// Without the link the status page says so as large as the value, and shows
// the last value greyed with its age; with the link, the value alone. In a
// real browser (headless Chromium).
TEST(StatusPage, ALostLinkIsPlainAndTheLastValueGreyedWithItsAge)
{
    if (!test::browser_installed())
        GTEST_SKIP() << "chromium is not installed (./dev installs it)";
    ServedReading r;
    r.value = 12.3456;
    r.cls = "GO";
    r.n = 1;
    r.time = iso_time(QDateTime::currentDateTime().addSecs(-40));
    for (const char *link : {"LOST", "SILENT", "CONNECTED"}) {
        SCOPED_TRACE(link);
        r.link = link;
        // with the instrument's own digits where the reading has them (else the number's 7)
        r.display = QByteArray(link) == "CONNECTED" ? QStringLiteral("12.3456 Ohm") : QString();
        StatusPage page(QHostAddress::LocalHost, 0, [&r] { return status_json(r); });
        QString error;
        ASSERT_TRUE(page.listen(error)) << error.toStdString();
        const QJsonObject json = status_json(r);
        EXPECT_NEAR(json["age_s"].toDouble(), 40, 2);
        const QString dom = test::browser_dom(QStringLiteral("http://127.0.0.1:%1/").arg(page.port()));
        const QRegularExpressionMatch notice = QRegularExpression("<div id=\"notice\"([^>]*)>([^<]*)</div>").match(dom);
        const QRegularExpressionMatch value = QRegularExpression("<div id=\"value\" class=\"([^\"]*)\">([^<]*)</div>").match(dom);
        const QRegularExpressionMatch time = QRegularExpression("<span id=\"time\">([^<]*)</span>").match(dom);
        ASSERT_TRUE(notice.hasMatch() && value.hasMatch() && time.hasMatch()) << dom.left(3000).toStdString();
        EXPECT_EQ(value.captured(2), r.display.isEmpty() ? QStringLiteral("12.34560 Ohm") : r.display);
        if (QByteArray(link) == "CONNECTED") {
            EXPECT_TRUE(notice.captured(1).contains("hidden"));
            EXPECT_EQ(value.captured(1), "GO");
            EXPECT_FALSE(time.captured(1).contains("vor"));
        } else {
            EXPECT_FALSE(notice.captured(1).contains("hidden"));
            EXPECT_EQ(notice.captured(2), QByteArray(link) == "LOST" ? "Verbindung unterbrochen" : "Gerät antwortet nicht");
            EXPECT_EQ(value.captured(1), "GO stale");
            EXPECT_TRUE(time.captured(1).contains("(letzter Wert, vor 4")) << time.captured(1).toStdString();
        }
    }
}

// HEAD is answered as HTTP asks: GET's head with its length, no body; a
// method neither GET nor HEAD gets 405 with the methods allowed.
TEST(StatusPage, HeadIsAnsweredAndOtherMethodsAreToldWhatIsAllowed)
{
    const auto status = [] { return QJsonObject{{"link", "CONNECTED"}}; };
    const auto answer = [&](const QByteArray &request, const QByteArray &token = {}) {
        return status_page_answer(request, token, status).value_or("(none)");
    };
    const auto body_of = [](const QByteArray &a) { return a.mid(a.indexOf("\r\n\r\n") + 4); };
    const auto length_of = [](const QByteArray &a) {
        const qsizetype at = a.indexOf("Content-Length: ") + 16;
        return a.mid(at, a.indexOf("\r\n", at) - at).toInt();
    };
    for (const char *path : {"/", "/status.json", "/else"}) {
        const QByteArray get = answer(QByteArray("GET ") + path + " HTTP/1.1\r\n\r\n");
        const QByteArray head = answer(QByteArray("HEAD ") + path + " HTTP/1.1\r\n\r\n");
        EXPECT_EQ(head.left(head.indexOf("\r\n")), get.left(get.indexOf("\r\n"))) << path;
        EXPECT_EQ(length_of(head), body_of(get).size()) << path << ": the length GET's body has";
        EXPECT_TRUE(body_of(head).isEmpty()) << path;
    }
    const QByteArray post = answer("POST / HTTP/1.1\r\n\r\n");
    EXPECT_TRUE(post.startsWith("HTTP/1.1 405")) << post.toStdString();
    EXPECT_TRUE(post.contains("\r\nAllow: GET, HEAD\r\n")) << post.toStdString();
    const QByteArray refused = answer("HEAD / HTTP/1.1\r\n\r\n", "s3cr3t");
    EXPECT_TRUE(refused.startsWith("HTTP/1.1 401"));
    EXPECT_TRUE(body_of(refused).isEmpty());
}
