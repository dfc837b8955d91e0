// The link trace: each exchange as one message of the category omx.link,
// exactly as it went over the line, and nothing while the category is off.
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QStringList>
#include <gtest/gtest.h>

#include "serial_fixture.h"

namespace {

QStringList traced;

void keep(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    // The category is turned into a QByteArray so that == compares text; two plain char pointers
    // would be compared by address. A message of another category is dropped here, because this
    // handler replaces the one that would print it.
    if (context.category && QByteArray(context.category) == "omx.link")
        traced << message;
}

// The time and the duration of a line, which differ from run to run.
QString without_times(QString line)
{
    static const QRegularExpression time(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3} "));
    static const QRegularExpression duration(QStringLiteral(" \\d+\\.\\d{3} ms$"));
    // Both patterns must match before they are removed: remove() leaves a line without a match as
    // it is, and a missing time would pass unnoticed.
    EXPECT_TRUE(time.match(line).hasMatch()) << line.toStdString();
    EXPECT_TRUE(duration.match(line).hasMatch()) << line.toStdString();
    return line.remove(time).remove(duration);
}

class LinkTrace : public omx::test::SerialDriverTest {
protected:
    void SetUp() override
    {
        // The base class runs its identification exchange before the handler is installed, so that
        // exchange does not end up in the list.
        SerialDriverTest::SetUp();
        traced.clear();
        earlier = qInstallMessageHandler(keep);
    }
    void TearDown() override
    {
        // Filter rules and message handler belong to the whole process; left in place they would
        // change the tests that run afterwards.
        QLoggingCategory::setFilterRules(QString());
        qInstallMessageHandler(earlier);
        SerialDriverTest::TearDown();
    }
    QtMessageHandler earlier = nullptr;
};

} // namespace

TEST_F(LinkTrace, EachExchangeIsOneLineWithTheBytesBothWaysItsStatusAndDuration)
{
    QLoggingCategory::setFilterRules(QStringLiteral("omx.link.debug=true"));
    omx::test::PeerScript s;
    s.query("*IDN?", omx::test::identification);
    s.command("*CLS");
    s.command("BAD", 0x15); // NAK
    char reply[QV4710_REPLY_SIZE] = "";
    // Only the status of the last call comes back from exchange(); the trace lines stand for all
    // three.
    exchange(s, [&] {
        qv4710_receive_scpi(handle, "*IDN?", reply);
        qv4710_send_scpi(handle, "*CLS");
        return qv4710_send_scpi(handle, "BAD");
    });
    ASSERT_EQ(traced.size(), 3) << traced.join('\n').toStdString();
    EXPECT_EQ(without_times(traced[0]),
              "COM1 > <STX>*IDN?<LF><ETX><EOT><ACK> < <ACK><STX>quorvel,Ohmsentrix 4710,A123456,0497,1.07<CR><LF><ETX><EOT>"
              " 0 QV4710_OK");
    EXPECT_EQ(without_times(traced[1]), "COM1 > <STX>*CLS<LF><ETX> < <ACK> 0 QV4710_OK");
    EXPECT_EQ(without_times(traced[2]), "COM1 > <STX>BAD<LF><ETX> < <NAK> 300 QV4710_REFUSED");
}

TEST_F(LinkTrace, OffItSaysNothing)
{
    omx::test::PeerScript s;
    s.query("*IDN?", omx::test::identification);
    char reply[QV4710_REPLY_SIZE] = "";
    EXPECT_EQ(exchange(s, [&] { return qv4710_receive_scpi(handle, "*IDN?", reply); }), 0);
    // SetUp has installed the handler, so an empty list means that no message was produced, not
    // that nobody listened.
    EXPECT_TRUE(traced.isEmpty()) << traced.join('\n').toStdString();
}
