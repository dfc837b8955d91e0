// The program listens while it measures: at every integration time and chart
// setting, in demonstration mode too, input that the window system delivers
// (queued as a real keyboard's or mouse's, not sent to a widget directly)
// is served at once: the menu opens, F5 stops the measurement within the
// tick under way, and the temperature tick keeps its interval.
#include <algorithm>
#include <limits>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <qpa/qwindowsysteminterface.h>

#include "link_supervisor.h"
#include "live_view.h"
#include "meas_conf_dialog.h"
#include "measure_cycle.h"
#include "support/measuring_fixture.h"

using namespace omx;
using namespace omx::test;

namespace {

enum class Chart { off, automatic_range, fixed_range };

struct Row {
    int nplc; // 0 short, 3 standard, 2 long
    Chart chart;
    bool demonstration;
};

std::string row_name(const ::testing::TestParamInfo<Row> &info)
{
    const char *times[] = {"Kurz", "", "Lang", "Standard"};
    const char *charts[] = {"ChartOff", "ChartAutoRange", "ChartFixedRange"};
    return std::string(times[info.param.nplc]) + charts[static_cast<int>(info.param.chart)] +
           (info.param.demonstration ? "Demo" : "");
}

// Input as the window system delivers it: queued, and taken by whichever
// event loop runs next and accepts user input.
void post_key(QWindow *w, int key)
{
    QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(w, QEvent::KeyPress, key,
                                                                                          Qt::NoModifier);
    QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(w, QEvent::KeyRelease, key,
                                                                                          Qt::NoModifier);
}

void post_click(QWindow *w, QPoint at)
{
    QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
        w, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress);
    QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
        w, at, w->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease);
}

// Runs the event loop as the program does until `done` holds (checked every
// millisecond, also inside the program's pauses) or `limit_ms` passed; returns
// the milliseconds it took, or -1.
qint64 run_until(const std::function<bool()> &done, int limit_ms)
{
    QElapsedTimer clock;
    clock.start();
    qint64 seen = -1;
    QEventLoop loop;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (seen < 0 && done())
            seen = clock.elapsed();
        if (seen >= 0 || clock.elapsed() > limit_ms)
            loop.quit();
    });
    probe.start(1);
    loop.exec();
    return seen;
}

void run_for(int ms)
{
    run_until([] { return false; }, ms);
}

class Listening : public MeasuringTest {
protected:
    void before_panel() override
    {
        main_panel->resize(1100, 720);
        main_panel->show();
        main_panel->activateWindow();
        main_panel->windowHandle()->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(main_panel));
    }

    void set_up_row(const Row &row)
    {
        measurement_configuration.nplc = row.nplc;
        measurement_configuration.range = row.chart == Chart::fixed_range ? 3 : 0;
        transmit_meas_config();
        UpdateMeasurePanel();
        widget<QCheckBox>("chart_switch")->setChecked(row.chart != Chart::off);
        CB_BasicConfig(PANEL_CHART_SWITCH);
        if (row.demonstration)
            widget<QCheckBox>("demo_cycling")->setChecked(true);
    }

    QWindow *window() { return main_panel->windowHandle(); }

    // Clicks START as a user does and measures for a while.
    void start_by_hand(int ms)
    {
        post_key(window(), Qt::Key_F5);
        ASSERT_GE(run_until([] { return measuring == 1; }, 2000), 0) << "F5 did not start the measurement";
        run_for(ms);
        ASSERT_EQ(measuring, 1);
    }

    QMenu *file_menu()
    {
        for (QAction *a : main_panel->menuBar()->actions())
            if (a->menu() && a->text() == QStringLiteral("&Datei"))
                return a->menu();
        return nullptr;
    }
};

class ListeningTable : public Listening, public ::testing::WithParamInterface<Row> {
protected:
    QStringList arguments() const override
    {
        return GetParam().demonstration ? QStringList{QStringLiteral("messedemo")} : QStringList{};
    }
};

TEST_P(ListeningTable, TheMenuOpensAndF5StopsWithin150Milliseconds)
{
    set_up_row(GetParam());
    start_by_hand(3000);
    const std::int64_t read = live_session.reads();
    EXPECT_GE(read, 3) << "the measurement reads values";

    // The "Datei" menu opens while measuring, and closes again with Escape.
    QMenuBar *bar = main_panel->menuBar();
    QMenu *menu = file_menu();
    ASSERT_NE(menu, nullptr);
    const QPoint title = bar->mapTo(main_panel, bar->actionGeometry(menu->menuAction()).center());
    post_click(window(), title);
    const qint64 opened = run_until([&] { return QApplication::activePopupWidget() == menu; }, 2000);
    EXPECT_GE(opened, 0) << "the menu did not open while measuring";
    EXPECT_LE(opened, 150) << "the menu opened late";
    if (menu->isVisible()) {
        post_key(menu->windowHandle(), Qt::Key_Escape);
        EXPECT_GE(run_until([&] { return !menu->isVisible(); }, 2000), 0);
    }
    EXPECT_EQ(measuring, 1) << "opening a menu does not stop the measurement";

    // F5 stops the measurement within the tick under way.
    run_for(137); // some moment within a tick
    post_key(window(), Qt::Key_F5);
    const qint64 stop_ms = run_until([] { return measuring == 0; }, 5000);
    ASSERT_GE(stop_ms, 0) << "F5 did not stop the measurement";
    EXPECT_LE(stop_ms, 150) << "F5 was acted on late";
    EXPECT_FALSE(widget<QPushButton>("start_stop")->isChecked());
    std::printf("menu opened after %lld ms, measurement stopped %lld ms after F5\n", static_cast<long long>(opened),
                static_cast<long long>(stop_ms));
}

const Row rows[] = {
    {0, Chart::off, false},          {0, Chart::automatic_range, false}, {0, Chart::fixed_range, false},
    {3, Chart::off, false},          {3, Chart::automatic_range, false}, {3, Chart::fixed_range, false},
    {2, Chart::off, false},          {2, Chart::automatic_range, false}, {2, Chart::fixed_range, false},
    {0, Chart::off, true},           {0, Chart::automatic_range, true},  {3, Chart::automatic_range, true},
    {2, Chart::fixed_range, true},
};
INSTANTIATE_TEST_SUITE_P(EveryIntegrationTimeAndChart, ListeningTable, ::testing::ValuesIn(rows), row_name);

// The temperature from the PT100 sensor is asked for every second while
// measuring, also when the ticks follow each other without a gap.
class ListeningWithSensor : public Listening {
protected:
    void before_start() override
    {
        simulator->instrument().inspect([](sim::Instrument &in) {
            in.settings.tcomp_state = 1;
            in.settings.tcomp_source = 1; // PT100
        });
    }
};

TEST_F(ListeningWithSensor, TheTemperatureTickKeepsItsInterval)
{
    set_up_row({0, Chart::automatic_range, false});
    simulator->instrument().clear_log();
    start_by_hand(3500);
    const QStringList log = received();
    EXPECT_GE(log.count(QStringLiteral("SENS:TCOM:TEMP?")), 3) << "one temperature query a second";
    EXPECT_GT(log.count(QStringLiteral("FE?")), 20) << "and the values are read as before";
    post_key(window(), Qt::Key_F5);
    EXPECT_GE(run_until([] { return measuring == 0; }, 5000), 0);
}

// An instrument that does not answer at all: the attempts to connect again
// every few seconds keep the window serving input, and the status bar counts
// them; once it answers, the program is connected again by itself.
class ListeningWhileReconnecting : public Listening {
protected:
    void before_start() override
    {
        reply_timeout = 0.5;
        set_auto_reconnect(true);
    }
    void TearDown() override
    {
        Listening::TearDown();
        reply_timeout = 10.0;
    }
};

TEST_F(ListeningWhileReconnecting, AClickIsServedDuringTheAttemptsWhichTheStatusBarCounts)
{
    sim::Faults frozen;
    frozen.no_reply = true;
    simulator->instrument().set_faults(frozen);
    for (int i = 0; i < failures_until_lost; ++i)
        qv4710_send_scpi(ohmsentrix, "*CLS");
    ASSERT_GE(run_until([] { return link_state() == LinkState::lost; }, 2000), 0);

    QMenu *menu = file_menu();
    ASSERT_NE(menu, nullptr);
    QMenuBar *bar = main_panel->menuBar();
    const QPoint title = bar->mapTo(main_panel, bar->actionGeometry(menu->menuAction()).center());
    // A wait that held the click would show as the probe's whole time-out
    // (1.5 s) in each attempt; a busy machine adds some tens of milliseconds
    // to one click now and then, so the quicker of the two must be within
    // 150 ms and neither may come near the wait.
    qint64 quickest = std::numeric_limits<qint64>::max();
    for (int attempt = 1; attempt <= 2; ++attempt) {
        // As soon as the attempt runs (checked every millisecond, also inside
        // its waits), the user clicks the menu.
        QElapsedTimer clock;
        clock.start();
        qint64 posted = -1, opened = -1;
        QString status;
        LinkState during = LinkState::none;
        QEventLoop loop;
        QTimer probe;
        probe.setTimerType(Qt::PreciseTimer);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            if (posted < 0 && link_state() == LinkState::reconnecting) {
                status = main_panel->connection_text();
                post_click(window(), title);
                posted = clock.elapsed();
            } else if (posted >= 0 && opened < 0 && QApplication::activePopupWidget() == menu) {
                opened = clock.elapsed() - posted;
                during = link_state();
            }
            if (opened >= 0 || clock.elapsed() > 20000) // the next attempt, however loaded the machine
                loop.quit();
        });
        probe.start(1);
        loop.exec();
        ASSERT_GE(posted, 0) << "no attempt " << attempt;
        EXPECT_TRUE(status.startsWith(QStringLiteral("Verbinde wieder mit dem Gerät … (Versuch %1)").arg(attempt)))
            << status.toStdString();
        EXPECT_GE(opened, 0) << "the menu did not open during the attempt";
        EXPECT_LE(opened, 500) << "the menu waited for the attempt";
        if (opened >= 0)
            quickest = std::min(quickest, opened);
        EXPECT_EQ(during, LinkState::reconnecting) << "served while the attempt waits for its answer";
        std::printf("attempt %d: menu opened after %lld ms\n", attempt, static_cast<long long>(opened));
        post_key(menu->windowHandle(), Qt::Key_Escape);
        run_until([&] { return !menu->isVisible(); }, 2000);
        ASSERT_GE(run_until([] { return link_state() == LinkState::lost; }, 20000), 0);
    }
    EXPECT_LE(quickest, 150) << "the menu opened late in both attempts";
    simulator->instrument().set_faults({});
    EXPECT_GE(run_until([] { return link_state() == LinkState::connected; }, 30000), 0);
    EXPECT_TRUE(main_panel->link_notice_text().startsWith("Die Verbindung ist wiederhergestellt"));
}

} // namespace
