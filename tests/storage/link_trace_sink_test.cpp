// Where the link trace goes: the window's last lines, a listener, a file;
// other messages go on to the handler before.
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "link_trace_sink.h"

namespace {

// The category starts at info level, so debug lines are off until the sink turns them on; the
// checks of isDebugEnabled rest on that.
Q_LOGGING_CATEGORY(link, "omx.link", QtInfoMsg)
Q_LOGGING_CATEGORY(other, "omx.other")

QStringList passed_on;

// Stands in for a handler the program had before. It has to be installed before the first call to
// the sink, which hands on to it what is not link trace.
void earlier(QtMsgType, const QMessageLogContext &, const QString &message)
{
    passed_on << message;
}

} // namespace

TEST(LinkTraceSink, TheWindowsLinesTheListenerAndTheFile)
{
    qInstallMessageHandler(earlier);
    EXPECT_FALSE(link().isDebugEnabled()) << "off until something takes it";

    QStringList heard;
    omx::set_link_trace_listener([&](const QString &line) { heard << line; });
    omx::keep_link_trace(true);
    ASSERT_TRUE(link().isDebugEnabled());
    // Five lines more than are kept: exchange 1 to 5 drop out at the front and exchange 6 becomes
    // the oldest. The listener is not bound by that number and hears every line.
    for (int i = 1; i <= omx::link_trace_kept_lines + 5; ++i)
        qCDebug(link, "exchange %d", i);
    qCWarning(other, "not of the link");
    const QStringList kept = omx::kept_link_trace();
    ASSERT_EQ(kept.size(), omx::link_trace_kept_lines);
    EXPECT_EQ(kept.first(), "exchange 6");
    EXPECT_EQ(kept.last(), QStringLiteral("exchange %1").arg(omx::link_trace_kept_lines + 5));
    EXPECT_EQ(heard.size(), omx::link_trace_kept_lines + 5);
    // The link's lines end at the sink; the warning of the other category is the one message
    // passed on.
    EXPECT_EQ(passed_on, QStringList{"not of the link"});

    omx::clear_kept_link_trace(); // the window's "Leeren"
    EXPECT_TRUE(omx::kept_link_trace().isEmpty());
    EXPECT_TRUE(link().isDebugEnabled()) << "clearing keeps the trace on";
    qCDebug(link, "after clearing");
    EXPECT_EQ(omx::kept_link_trace(), QStringList{"after clearing"});

    omx::keep_link_trace(false);
    EXPECT_TRUE(omx::kept_link_trace().isEmpty());
    EXPECT_FALSE(link().isDebugEnabled()) << "off again with the window closed";
    // The listener captures a local list by reference, so it is taken out before that list goes
    // out of scope.
    omx::set_link_trace_listener({});

    QTemporaryDir dir;
    QString problem;
    EXPECT_FALSE(omx::trace_link_to_file(dir.filePath("no/such/folder/trace.txt"), problem));
    EXPECT_TRUE(problem.contains("trace.txt")) << problem.toStdString();
    ASSERT_TRUE(omx::trace_link_to_file(dir.filePath("trace.txt"), problem)) << problem.toStdString();
    // The window's trace is already off here, so the file alone has to switch the category on.
    EXPECT_TRUE(link().isDebugEnabled());
    qCDebug(link, "to the file");
    omx::keep_link_trace(false);
    EXPECT_TRUE(link().isDebugEnabled()) << "the file still takes it";
    qCDebug(link, "and this");
    QFile f(dir.filePath("trace.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "to the file\nand this\n") << "each line on the disc as it comes";
    // The lines of the loop plus "after clearing" make the 6 beyond the kept number; the two lines
    // for the file came after the listener was removed.
    EXPECT_EQ(heard.size(), omx::link_trace_kept_lines + 6) << "no listener any more";
}
