// The window "Verbindungsprotokoll" while the program measures: the
// exchanges as they happen, saved as a text file; closed, the trace is off.
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLoggingCategory>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "live_view.h"
#include "support/measuring_fixture.h"

using namespace omx;
using namespace omx::test;

namespace {

// Follows one trace from menu to disc: the action opens the window, a running measurement fills
// it, and the saved file is held against the text on screen before the window is closed. A logging
// category of the driver's name shows at each stage whether tracing is on. The window is looked
// for among the visible top-level widgets first, then below main_panel.
QDialog *trace_window()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == "link_trace" && w->isVisible())
            return qobject_cast<QDialog *>(w);
    return main_panel ? main_panel->findChild<QDialog *>("link_trace") : nullptr;
}

} // namespace

using LinkTraceWindow = MeasuringTest;

TEST_F(LinkTraceWindow, ShowsTheExchangesAsTheyHappenAndSavesThem)
{
    // Qt applies its filter rules by category name, so this second object switches together with
    // the driver's; QtInfoMsg leaves debug off until a rule enables it.
    const QLoggingCategory link("omx.link", QtInfoMsg); // as the driver declares it
    EXPECT_FALSE(link.isDebugEnabled());
    main_panel->action(MENU_LINK_TRACE)->trigger();
    QDialog *w = trace_window();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), "Verbindungsprotokoll");
    EXPECT_TRUE(link.isDebugEnabled());
    auto *lines = w->findChild<QPlainTextEdit *>("link_trace_lines");
    ASSERT_NE(lines, nullptr);

    start();
    ASSERT_TRUE(tick_until([&] { return lines->document()->blockCount() > 10; }));
    // The measurement is still running when the file is saved, so the file may hold more lines
    // than this copy; only its leading lines are compared.
    const QStringList shown = lines->toPlainText().split('\n');
    for (const QString &line : shown)
        EXPECT_TRUE(line.contains(QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT[\\d:.]+ COM1 > .* < .* -?\\d+ QV4710_\\w+.* \\d+\\.\\d{3} ms$")))
            << line.toStdString();
    EXPECT_TRUE(lines->toPlainText().contains("<ACK>")) << "the line's own bytes are shown";
    EXPECT_GT(live_session.reads(), 0);

    QTemporaryDir dir;
    const QString file = dir.filePath("protokoll.txt");
    // The responder refers to the local file name, so it is taken out again right after the click.
    ui::set_popup_responder([&](const ui::PopupRequest &) { return ui::PopupAnswer{0, file, false}; });
    w->findChild<QPushButton *>("link_trace_save")->click();
    ui::set_popup_responder({});
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QStringList saved_lines = QString::fromUtf8(saved.readAll()).split('\n', Qt::SkipEmptyParts);
    EXPECT_GE(saved_lines.size(), shown.size());
    EXPECT_EQ(saved_lines.mid(0, shown.size()), shown);

    w->close();
    QCoreApplication::processEvents();
    EXPECT_FALSE(link.isDebugEnabled()) << "closed, the trace costs nothing";
}
