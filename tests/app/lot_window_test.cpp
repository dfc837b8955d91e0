// The "Serienprüfung" window against the virtual instrument with parts coming
// and going in its fixture: automatic detection with scanned IDs, a retest,
// measuring on F6, continuing a lot, and opening it for review.
#include <QAction>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QElapsedTimer>
#include <QSet>
#include <QWindow>
#include <atomic>
#include <thread>
#include <qpa/qwindowsysteminterface.h>

#include "lot_window.h"
#include "main_window.h"
#include "measure_panel_state.h"
#include "network_access.h"
#include "panel_widget.h"
#include "review_window.h"
#include "support/client_beside.h"
#include "support/program_fixture.h"

using namespace omx;
using namespace omx::test;

namespace {

class LotTest : public ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        store_settings(1, 1);
        ASSERT_TRUE(start_program({}));
        main_panel->show();
        main_panel->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(main_panel));
        main_panel->action(MENU_LOT_WINDOW)->trigger();
        ASSERT_NE(lot_window, nullptr);
        w = lot_window;
    }
    void TearDown() override
    {
        close_lot_window();
        ProgramTest::TearDown();
    }
    // A key as the window system delivers it (a foot switch sends F6 so).
    void key(int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWindow *window = main_panel->windowHandle();
        QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::SynchronousDelivery>(window, QEvent::KeyPress, k, modifiers);
        QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::SynchronousDelivery>(window, QEvent::KeyRelease, k, modifiers);
        QCoreApplication::processEvents();
    }
    // Parts 12.3 and 12.5 Ohm in turn, the fixture's cycle starting now.
    void parts_in_fixture()
    {
        sim::ValueSource s;
        s.kind = sim::ValueSource::parts;
        s.part_steps = {{12.3, 1.2, 0.5}, {12.5, 1.2, 0.5}};
        simulator->instrument().set_source(s);
    }
    // The user types into a field (a scanner types the same, ending with Enter).
    static void type(QLineEdit *field, const QString &text, bool enter = false)
    {
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
        if (enter)
            QTest::keyClick(field, Qt::Key_Return);
    }
    bool wait_for_rows(qsizetype rows, int ms = 15000)
    {
        QElapsedTimer t;
        t.start();
        while ((!w->lot() || w->lot()->parts().size() < rows) && t.elapsed() < ms)
            QTest::qWait(20);
        return w->lot() && w->lot()->parts().size() >= rows;
    }
    QString csv() const { return documents.path() + "/L-T1.csv"; }
    void new_lot()
    {
        type(field<QLineEdit>("lot_number"), "L-T1");
        type(field<QLineEdit>("product"), "Wicklung W3");
        type(field<QLineEdit>("lower_limit"), "12,2");
        type(field<QLineEdit>("upper_limit"), "12,4");
        type(field<QLineEdit>("equipment"), "PM-0815");
        type(field<QLineEdit>("calibration_due"), "30.6.2027");
        field<QSpinBox>("settle_count")->setValue(3);
        popups.text(csv());
        QTest::mouseClick(w->findChild<QPushButton *>("new_lot"), Qt::LeftButton);
        ASSERT_NE(w->lot(), nullptr) << popups.texts().join("; ").toStdString();
    }

    // A control of the window, by its object name.
    template <class W>
    W *field(const char *name) const
    {
        return harness::panel_widget<W>(w, name);
    }

    LotWindow *w = nullptr;
};

} // namespace

TEST_F(LotTest, PartsAreFoundByThemselvesWithScannedIdsAndARetest)
{
    EXPECT_FALSE(main_panel->action(MENU_MEASUREMENT_PANEL)->isEnabled()) << "one window in the working area";
    new_lot();
    EXPECT_EQ(w->lot()->settings().lower, 12.2) << "typed with a decimal comma";
    EXPECT_EQ(w->lot()->settings().equipment, "PM-0815");
    EXPECT_EQ(w->lot()->settings().calibration_due, QDate(2027, 6, 30)) << "typed as a German date";
    EXPECT_FALSE(w->lot()->settings().planned_parts) << "no lot size given";
    EXPECT_FALSE(field<QLineEdit>("lower_limit")->isEnabled()) << "a lot's settings stay as it was created";
    parts_in_fixture();
    type(field<QLineEdit>("part_id"), "SN-0001", true); // scanned before the first part arrives
    QTest::mouseClick(field<QPushButton>("start_stop"), Qt::LeftButton);
    ASSERT_TRUE(w->running());
    EXPECT_EQ(measuring, 1);
    for (const char *name : {"new_lot", "continue_lot", "report_button"}) // their dialogs would hold the readings up
        EXPECT_FALSE(w->findChild<QPushButton *>(name)->isEnabled()) << name;
    // while a part settles the window names it, not the last one recorded
    QSet<QString> settling;
    for (QElapsedTimer t; !t.isValid() || (w->lot()->parts().size() < 2 && t.elapsed() < 15000);) {
        if (!t.isValid())
            t.start();
        QTest::qWait(20);
        const QString state = field<QLabel>("state_display")->text().section(QLatin1Char('\n'), -1);
        if (state.contains(QStringLiteral("schwingt ein")))
            settling << QStringLiteral("%1 recorded: %2").arg(w->lot()->parts().size()).arg(state);
    }
    ASSERT_EQ(w->lot()->parts().size(), 2);
    const QStringList said(settling.begin(), settling.end());
    EXPECT_TRUE(settling.contains("0 recorded: Teil SN-0001 eingelegt, der Wert schwingt ein ...")) << said.join(" | ").toStdString();
    EXPECT_TRUE(settling.contains("1 recorded: Teil 2 eingelegt, der Wert schwingt ein ...")) << said.join(" | ").toStdString();
    type(field<QLineEdit>("part_id"), "SN-0001", true); // the first part measured again
    ASSERT_TRUE(wait_for_rows(3));
    QTest::mouseClick(field<QPushButton>("start_stop"), Qt::LeftButton);
    EXPECT_FALSE(w->running());
    EXPECT_EQ(measuring, 0);
    for (const char *name : {"new_lot", "continue_lot", "report_button"})
        EXPECT_TRUE(w->findChild<QPushButton *>(name)->isEnabled()) << name;
    EXPECT_FALSE(simulator->instrument().inspect([](sim::Instrument &in) { return in.measuring; }));

    const QList<MeasuredRow> &rows = w->lot()->parts();
    ASSERT_GE(rows.size(), 3);
    const struct {
        const char *part;
        int attempt;
        const char *cls;
        double ohm;
    } expected[] = {{"SN-0001", 1, "GO", 12.3}, {"2", 1, "HI", 12.5}, {"SN-0001", 2, "GO", 12.3}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(rows[i].part, expected[i].part) << i;
        EXPECT_EQ(rows[i].attempt, expected[i].attempt) << i;
        EXPECT_EQ(rows[i].cls, expected[i].cls) << i;
        EXPECT_NEAR(rows[i].ohm.toDouble(), expected[i].ohm, 0.01) << i;
    }
    EXPECT_EQ(field<QTableWidget>("parts")->rowCount(), rows.size());
    EXPECT_EQ(field<QTableWidget>("parts")->item(0, 1)->text(), rows.back().part) << "the newest part on top";
    EXPECT_TRUE(field<QLabel>("verdict_display")->text().startsWith(rows.back().cls == "GO" ? "GUT" : "ZU HOCH"))
        << field<QLabel>("verdict_display")->text().toStdString();
    EXPECT_TRUE(field<QLabel>("yield_display")->text().contains("Teile 2 · Messungen 3")) << field<QLabel>("yield_display")->text().toStdString();

    // on the disc as it is shown, and its report
    const MeasuredFileResult read = read_measured_file([&] {
        QFile f(csv());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }());
    ASSERT_TRUE(read.file);
    EXPECT_EQ(read.file->rows.size(), rows.size());
    const QString pdf = documents.path() + "/L-T1.pdf";
    EXPECT_TRUE(w->write_report(pdf));
    EXPECT_TRUE(QFile::exists(pdf));
}

TEST_F(LotTest, OnRequestF6TakesTheReadingAndAnOpenFixtureNothing)
{
    new_lot();
    field<QComboBox>("mode")->setCurrentIndex(1);
    sim::ValueSource s;
    s.kind = sim::ValueSource::parts;
    s.part_steps = {{12.25, 3.0, 3.0}};
    simulator->instrument().set_source(s);
    QTest::mouseClick(field<QPushButton>("start_stop"), Qt::LeftButton);
    QTest::qWait(1200); // the part settles in the fixture
    key(Qt::Key_F6);
    ASSERT_EQ(w->lot()->parts().size(), 1);
    EXPECT_NEAR(w->lot()->parts()[0].ohm.toDouble(), 12.25, 0.01);
    EXPECT_EQ(w->lot()->parts()[0].cls, "GO");
    QTest::qWait(2500); // taken out: the input is open
    key(Qt::Key_F6);
    EXPECT_EQ(w->lot()->parts().size(), 1) << "no part, nothing recorded";
    EXPECT_TRUE(field<QLabel>("state_display")->text().contains("Kein")) << field<QLabel>("state_display")->text().toStdString();
    QTest::mouseClick(field<QPushButton>("start_stop"), Qt::LeftButton);
}

TEST_F(LotTest, ALotIsContinuedWithItsSettingsAndOpenedForReview)
{
    new_lot();
    parts_in_fixture();
    QTest::mouseClick(field<QPushButton>("start_stop"), Qt::LeftButton);
    ASSERT_TRUE(wait_for_rows(2));
    QTest::mouseClick(field<QPushButton>("start_stop"), Qt::LeftButton);
    const qsizetype recorded = w->lot()->parts().size();
    close_lot_window();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(main_panel->action(MENU_MEASUREMENT_PANEL)->isEnabled());

    main_panel->action(MENU_LOT_WINDOW)->trigger();
    w = lot_window;
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(field<QLineEdit>("lot_number")->text(), "") << "a new window starts empty";
    popups.text(csv());
    QTest::mouseClick(w->findChild<QPushButton *>("continue_lot"), Qt::LeftButton);
    ASSERT_NE(w->lot(), nullptr);
    EXPECT_EQ(field<QLineEdit>("lot_number")->text(), "L-T1");
    EXPECT_EQ(field<QLineEdit>("upper_limit")->text(), "12.4");
    EXPECT_EQ(field<QLineEdit>("calibration_due")->text(), "30.06.2027");
    EXPECT_EQ(field<QTableWidget>("parts")->rowCount(), recorded);

    dialogs.then([&](QDialog &d) {
        auto *review = dynamic_cast<LotReviewWindow *>(&d);
        ASSERT_NE(review, nullptr) << d.objectName().toStdString();
        EXPECT_TRUE(review->summary->text().contains(QStringLiteral("Messungen %1").arg(recorded)))
            << review->summary->text().toStdString();
        d.accept();
    });
    EXPECT_TRUE(review_measurement_file(csv()));
    EXPECT_EQ(dialogs.pending(), 0);
}

// A calibration due on a day there is not is said, and no lot is made.
TEST_F(LotTest, ACalibrationDueOnNoDayIsRefused)
{
    type(field<QLineEdit>("lot_number"), "L-T1");
    type(field<QLineEdit>("calibration_due"), "31.02.2027");
    popups.text(csv());
    QTest::mouseClick(w->findChild<QPushButton *>("new_lot"), Qt::LeftButton);
    EXPECT_EQ(w->lot(), nullptr);
    EXPECT_TRUE(popups.texts().join(' ').contains("Kalibrierung ist fällig an einem Datum")) << popups.texts().join("; ").toStdString();
    EXPECT_FALSE(QFile::exists(csv()));
}

TEST_F(LotTest, ANetworkClientGetsTheNewestValueOfTheLot)
{
    quint16 port = 0;
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        port = probe.serverPort();
    }
    NetworkAccess access;
    access.on = true;
    access.port = port;
    access.status_port = 0;
    set_network_access(access);
    QString error;
    ASSERT_TRUE(apply_network_access(error)) << error.toStdString();
    new_lot();
    parts_in_fixture();
    QTest::mouseClick(field<QPushButton>("start_stop"), Qt::LeftButton);
    ASSERT_TRUE(wait_for_rows(2));
    // a client on another thread, as a script on another computer
    QByteArray answer, statistics;
    run_client([&] {
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, port);
        if (s.waitForConnected(3000)) {
            const auto ask = [&s](const QByteArray &line) {
                s.write(line + "\n");
                s.waitForBytesWritten(3000);
                while (!s.canReadLine() && s.waitForReadyRead(5000)) {
                }
                return s.readLine().trimmed();
            };
            answer = ask("SYST:PROG:VAL?");
            statistics = ask("SYST:PROG:STAT?");
        }
    });
    QTest::mouseClick(field<QPushButton>("start_stop"), Qt::LeftButton);
    // the statistics of the lot's settled parts, not of another window's values
    int settled = 0;
    for (const MeasuredRow &part : w->lot()->parts())
        settled += part.cls != QLatin1String(unsettled_class);
    const QList<QByteArray> figures = statistics.split(',');
    ASSERT_EQ(figures.size(), 5) << statistics.toStdString();
    EXPECT_LE(figures[0].toInt(), settled) << "parts recorded by the time it was asked";
    EXPECT_GE(figures[0].toInt(), 2);
    EXPECT_GT(figures[1].toDouble(), 12.2);
    EXPECT_LT(figures[1].toDouble(), 12.6);
    EXPECT_GT(settled, 0);
    // value,"time","class" of a reading of the lot's parts, just read
    const QList<QByteArray> fields = answer.split(',');
    ASSERT_EQ(fields.size(), 3) << answer.toStdString();
    const double value = fields[0].toDouble();
    EXPECT_TRUE(value == 9.91e37 || std::abs(value - 12.3) < 0.01 || std::abs(value - 12.5) < 0.01)
        << answer.toStdString();
    const QDateTime read = QDateTime::fromString(QString::fromLatin1(fields[1]).remove('"'), Qt::ISODateWithMs);
    ASSERT_TRUE(read.isValid()) << answer.toStdString();
    EXPECT_LT(std::abs(read.msecsTo(QDateTime::currentDateTime())), 3000) << answer.toStdString();
    set_network_access({});
    ASSERT_TRUE(apply_network_access(error));
}

TEST_F(LotTest, StopWaitsUntilTheInstrumentHasLeftMeasuring)
{
    // The instrument ignores the stop and goes on measuring for 0.8 s: the
    // window waits for it as the measurement window does.
    new_lot();
    const qsizetype asked = popups.asked().size();
    QTest::mouseClick(field<QPushButton>("start_stop"), Qt::LeftButton);
    ASSERT_TRUE(w->running());
    QTest::qWait(300);
    simulator->instrument().set_faults(sim::with_fault({}, sim::Fault::stuck_measuring));
    std::thread release([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        simulator->instrument().set_faults({});
        simulator->instrument().inspect([](sim::Instrument &in) { in.stop_measuring(); });
    });
    QElapsedTimer t;
    t.start();
    QTest::mouseClick(field<QPushButton>("start_stop"), Qt::LeftButton);
    const qint64 waited = t.elapsed();
    release.join();
    EXPECT_FALSE(w->running());
    EXPECT_GE(waited, 600) << "STOP went on while the instrument still measured";
    EXPECT_LT(waited, 8000);
    EXPECT_EQ(popups.asked().size(), asked) << "no message: " << popups.texts().join("; ").toStdString();
}
