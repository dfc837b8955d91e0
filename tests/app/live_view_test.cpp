// Live measuring in the measurement window against the virtual instrument:
// the pace of reading, the session kept in chart, statistics and histogram,
// the chart's zoom, pan, follow and axes, the class display, the PC's counts,
// shortcuts, tooltips and the window remembered between starts.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QTabBar>
#include <QTest>
#include <QWheelEvent>

#include "ascii_export.h"
#include "histogram_chart.h"
#include "live_view.h"
#include "measure_cycle.h"
#include "measure_panel.h"
#include "measure_panel_state.h"
#include "quick_settings.h"
#include "strip_chart.h"
#include "support/measuring_fixture.h"
#include "window_memory.h"

using namespace omx;
using namespace omx::test;

namespace {

class Live : public MeasuringTest {
protected:
    void before_panel() override { main_panel->resize(1100, 720); }
    void SetUp() override
    {
        MeasuringTest::SetUp();
        live_view = LiveViewChoices();
        choose_chart_keys(p, ChartKeys::number);
        choose_value_scaling(p, ValueScaling::range);
        simulator->instrument().clear_log();
    }

    void chart_on()
    {
        p->chart_switch->setChecked(true);
        CB_BasicConfig(PANEL_CHART_SWITCH);
    }
    void comparator_on()
    {
        p->comparator_switch->setChecked(true);
        CB_INTERACTIVE(PANEL_COMPARATOR_SWITCH);
    }
    // Reads (tick after tick, as fast as the pauses allow) until the session holds n values.
    void read_values(qint64 n)
    {
        QElapsedTimer t;
        t.start();
        while (live_session.reads() < n && t.elapsed() < 10000)
            CB_TimerInterrupt();
        ASSERT_GE(live_session.reads(), n);
    }
    QStringList received()
    {
        QStringList l;
        for (const sim::LogEntry &e : simulator->instrument().log())
            l << QString::fromLatin1(e.text);
        return l;
    }
    void wheel(QWidget *w, int steps, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        const QPointF at(w->width() / 2.0, w->height() / 2.0);
        QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, 120 * steps), Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(w, &e);
    }
    QString stat(StatisticField f) const { return p->statistics[f]->text(); }
};

class LiveWithoutNoise : public Live {
protected:
    sim::Options options() const override
    {
        sim::Options o;
        o.source.noise = 0.0;
        return o;
    }
};

} // namespace

// The timer of the window reads as the instrument makes values: it asks for
// a value about as often as there is a new one, and a dialog opened while
// measuring holds the ticks until it is closed.
TEST_F(Live, TheTimerReadsAtTheInstrumentsPaceAndDialogsStillWork)
{
    chart_on();
    start();
    ASSERT_TRUE(QTest::qWaitFor([] { return live_session.reads() >= 8; }, 15000));
    const QStringList sent = received();
    const qsizetype values = sent.count("FE?"), polls = sent.count("S:O:C?");
    EXPECT_EQ(live_session.reads(), values) << "every value fetched is in the session";
    EXPECT_LE(polls, values * 13 / 10 + 3) << "polls that find no value stay rare: " << polls << " for " << values;

    // a dialog while measuring: the ticks wait for it, the session goes on after it
    qint64 during = -1;
    dialogs.then([&](QDialog &d) {
        const qint64 before = live_session.reads();
        QTest::qWait(400);
        during = live_session.reads() - before;
        d.reject();
    });
    main_panel->action(MENU_COMPARATOR_CONFIG)->trigger();
    EXPECT_EQ(during, 0) << "no tick runs while the dialog is open";
    const qint64 after_dialog = live_session.reads();
    ASSERT_TRUE(QTest::qWaitFor([&] { return live_session.reads() > after_dialog + 2; }, 15000));
    EXPECT_EQ(p->chart->points(0), live_session.reads()) << "the chart kept its points through the dialog";
    stop();
    EXPECT_EQ(measuring, 0);
}

TEST_F(Live, TheSessionOutlivesDialogsLoadsAndTheWindowAndEndsWithStartOrClearing)
{
    chart_on();
    start();
    read_values(12);
    stop();
    const qint64 n = live_session.reads();
    EXPECT_EQ(p->chart->points(0), n);
    EXPECT_EQ(stat(STAT_READS), QString::number(n));

    UpdateMeasurePanel(); // as every dialog and configuration load does
    EXPECT_EQ(p->chart->points(0), n);
    EXPECT_EQ(live_session.reads(), n);

    CB_INTERACTIVE(PANEL_CLOSE);
    open_panel();
    chart_on();
    EXPECT_EQ(p->chart->points(0), n) << "the reopened window draws the session again";
    EXPECT_EQ(stat(STAT_READS), QString::number(n));

    popups.button(2); // "Nein"
    p->clear_session_button->click();
    EXPECT_EQ(popups.titles().value(0), "Bitte löschen bestätigen");
    EXPECT_EQ(live_session.reads(), n);
    popups.button(1); // "Ja"
    p->clear_session_button->click();
    EXPECT_EQ(live_session.reads(), 0);
    EXPECT_EQ(p->chart->points(0), 0);
    EXPECT_EQ(stat(STAT_N), "0");
    EXPECT_EQ(stat(STAT_MEAN), "–");

    start();
    read_values(3);
    stop();
    const qint64 first = live_session.reads();
    start();
    EXPECT_EQ(live_session.reads(), 0) << "a new START begins a new session";
    EXPECT_EQ(p->chart->points(0), 0);
    read_values(1);
    stop();
    EXPECT_LT(live_session.reads(), first + 1);
}

TEST_F(Live, ThePcsCountsStandBesideTheInstrumentsWithTheDifferenceExplained)
{
    comparator_on(); // limits 10 and 15: the values near 12.35 are GO
    start();
    read_values(6);
    stop();
    const qint64 n = live_session.reads();
    EXPECT_EQ(p->pc_class_counters[2]->text(), QStringLiteral("%1 (100.0 %)").arg(n));
    EXPECT_EQ(p->pc_class_counters[1]->text(), "0 (0.0 %)");
    EXPECT_EQ(p->pc_total->text(), QString::number(n));
    EXPECT_GE(compare.class_count[2], n) << "the instrument also counts the values measured between reads";
    EXPECT_EQ(p->class_counters[2]->text(), QString::number(compare.class_count[2]));
    EXPECT_EQ(p->instrument_total->text(), QString::number(compare.class_count[1] + compare.class_count[2] +
                                                           compare.class_count[3]));
    for (QWidget *w : std::initializer_list<QWidget *>{p->pc_class_counters[2], p->pc_total, p->instrument_total})
        EXPECT_TRUE(w->toolTip().contains("zwischen zwei Abfragen")) << w->objectName().toStdString();
    EXPECT_FALSE(p->pc_class_counters[0]->isVisibleTo(p)) << "two limits: no outer classes";

    EXPECT_TRUE(p->class_display->isVisibleTo(p));
    EXPECT_EQ(p->class_display->text(), "GO");
    EXPECT_EQ(p->class_display->palette().color(QPalette::Window), class_colour(2, 2));
    EXPECT_NE(stat(STAT_CP), "–") << "with the comparator on, Cp against its limits";

    p->comparator_switch->setChecked(false);
    CB_INTERACTIVE(PANEL_COMPARATOR_SWITCH);
    EXPECT_FALSE(p->class_display->isVisibleTo(p));
    EXPECT_EQ(stat(STAT_CP), "–");
}

TEST_F(LiveWithoutNoise, StatisticsOfTheSession)
{
    start();
    read_values(5);
    stop();
    const QString n = QString::number(live_session.reads());
    EXPECT_EQ(stat(STAT_READS), n);
    EXPECT_EQ(stat(STAT_N), n);
    EXPECT_EQ(stat(STAT_MEAN), "12.34560 Ohm");
    EXPECT_EQ(stat(STAT_MIN), "12.34560 Ohm");
    EXPECT_EQ(stat(STAT_MAX), "12.34560 Ohm");
    EXPECT_EQ(stat(STAT_DEVIATION), "0 Ohm");
    EXPECT_EQ(stat(STAT_SPAN), "0 Ohm");
    EXPECT_EQ(stat(STAT_CP), "–") << "no comparator";
    for (int f = 0; f < STAT_FIELDS; ++f)
        EXPECT_FALSE(p->statistics[f]->toolTip().isEmpty());
}

TEST_F(Live, TheHistogramCountsTheSessionWithItsLimits)
{
    chart_on();
    comparator_on();
    start();
    read_values(10);
    stop();
    p->chart_tabs->setCurrentWidget(p->histogram);
    ASSERT_GT(p->histogram->bins(), 0);
    std::int64_t sum = 0;
    for (int b = 0; b < p->histogram->bins(); ++b)
        sum += p->histogram->count(b);
    EXPECT_EQ(sum, live_session.statistics().count());
    EXPECT_EQ(p->histogram->markers(), 3) << "'<', '>' and the mean";
    EXPECT_LT(p->histogram->x_upper() - p->histogram->x_lower(), 1.0) << "the bars, not the limits, fill the view";
    choose_value_scaling(p, ValueScaling::data_and_limits);
    EXPECT_LE(p->histogram->x_lower(), 10.0);
    EXPECT_GE(p->histogram->x_upper(), 15.0);
}

TEST_F(Live, ChartZoomPanFollowAndAxes)
{
    chart_on();
    comparator_on();
    UpdateMeasurePanel();
    start();
    read_values(30);
    p->chart->replot_now();
    QApplication::processEvents();
    EXPECT_TRUE(p->follow_button->isChecked());
    EXPECT_EQ(p->chart->bands(), 3) << "LO, GO and HI in their colours";
    EXPECT_EQ(p->chart->band(1).colour.rgb(), class_colour(2, 2).rgb());

    // the wheel zooms the x axis and ends following
    const double width = p->chart->x_upper() - p->chart->x_lower();
    wheel(p->chart->canvas(), 2);
    EXPECT_FALSE(p->follow_button->isChecked());
    EXPECT_FALSE(p->chart->following());
    EXPECT_LT(p->chart->x_upper() - p->chart->x_lower(), width);
    const double upper = p->chart->x_upper();
    read_values(live_session.reads() + 3);
    EXPECT_EQ(p->chart->x_upper(), upper) << "new values do not move a view the user chose";
    p->follow_button->click();
    EXPECT_GE(p->chart->x_upper(), newest_chart_key());
    EXPECT_LE(p->chart->x_lower(), newest_chart_key());

    // dragging pans, and also ends following
    QWidget *c = p->chart->canvas();
    const QPointF from(c->width() / 2.0, c->height() / 2.0), to = from + QPointF(80, 0);
    QMouseEvent press(QEvent::MouseButtonPress, from, c->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent move(QEvent::MouseMove, to, c->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, to, c->mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    const double lower = p->chart->x_lower();
    QApplication::sendEvent(c, &press);
    QApplication::sendEvent(c, &move);
    QApplication::sendEvent(c, &release);
    EXPECT_LT(p->chart->x_lower(), lower) << "dragging right shows earlier values";
    EXPECT_FALSE(p->follow_button->isChecked());

    p->show_all_button->click();
    EXPECT_LE(p->chart->x_lower(), 0.0);
    EXPECT_GE(p->chart->x_upper(), newest_chart_key());

    // the value axis: the range's scale, or fitted to the values, or to values and limits
    EXPECT_EQ(p->chart->y_min(), 0.0);
    EXPECT_EQ(p->chart->y_max(), 20.0);
    p->value_scaling->setCurrentIndex(p->value_scaling->findData(static_cast<int>(ValueScaling::data)));
    emit p->value_scaling->activated(p->value_scaling->currentIndex());
    EXPECT_GT(p->chart->y_min(), 12.0);
    EXPECT_LT(p->chart->y_max(), 12.7);
    EXPECT_LT(p->chart->y_min(), live_session.statistics().minimum());
    EXPECT_GT(p->chart->y_max(), live_session.statistics().maximum());
    choose_value_scaling(p, ValueScaling::data_and_limits);
    EXPECT_LT(p->chart->y_min(), 10.0);
    EXPECT_GT(p->chart->y_max(), 15.0);
    // Ctrl and the wheel zoom the value axis: a scale of the user's own
    wheel(p->chart->canvas(), 1, Qt::ControlModifier);
    EXPECT_EQ(live_view.scaling, ValueScaling::range);
    EXPECT_EQ(p->value_scaling->currentData().toInt(), static_cast<int>(ValueScaling::range));
    EXPECT_NEAR(p->axis_max->value(), p->chart->y_max(), 1e-4);

    // the x axis in seconds since the start, or in clock time
    stop();
    choose_chart_keys(p, ChartKeys::seconds);
    EXPECT_EQ(p->chart->x_axis(), ui::XAxisKind::seconds);
    const auto [first, last] = p->chart->key_extent();
    EXPECT_GE(first, 0.0);
    EXPECT_LT(last, 60.0);
    EXPECT_GT(last, first);
    EXPECT_EQ(p->chart->points(0), live_session.reads());
    EXPECT_EQ(p->chart->points(1), live_session.reads()) << "the limit traces as well";
    choose_chart_keys(p, ChartKeys::clock);
    const double now = QDateTime::currentMSecsSinceEpoch() / 1000.0;
    EXPECT_NEAR(p->chart->key_extent().second, now, 60.0);
}

TEST_F(Live, LimitModeShowsTheClassLargeAndTheValueGrowsWithTheWindow)
{
    chart_on();
    main_panel->resize(900, 600);
    QApplication::processEvents();
    const int small_letters = p->value_display->fitted_pixel_size();
    main_panel->resize(1500, 1000);
    QApplication::processEvents();
    EXPECT_GT(p->value_display->fitted_pixel_size(), small_letters);

    p->display_mode->setCurrentIndex(p->display_mode->findData(2));
    CB_BasicConfig(PANEL_DISPLAY_MODE);
    QApplication::processEvents();
    EXPECT_FALSE(p->chart_area->isVisibleTo(p));
    EXPECT_TRUE(p->class_display->isVisibleTo(p));
    EXPECT_GT(p->class_display->height(), p->height() / 3) << "the class takes the room of the chart";
    start();
    QElapsedTimer t;
    t.start();
    while (p->class_display->text() != "GO" && t.elapsed() < 5000)
        CB_TimerInterrupt();
    stop();
    EXPECT_EQ(p->class_display->text(), "GO");
    EXPECT_EQ(p->class_display->palette().color(QPalette::Window), class_colour(2, 2));
    EXPECT_EQ(p->value_display->text().trimmed(), "GO") << "the value display keeps its text";
    EXPECT_GE(live_session.statistics().class_count(2), 1);
    EXPECT_EQ(stat(STAT_N), "0") << "the LIMIT display has classes, no values";
}

TEST_F(Live, ShortcutsOpenStartStopExportAndQuit)
{
    main_panel->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main_panel));
    CB_INTERACTIVE(PANEL_CLOSE);
    QTest::keyClick(main_panel, Qt::Key_M, Qt::ControlModifier);
    ASSERT_NE(measure_panel, nullptr) << "Ctrl+M opens the measurement window";
    p = measure_panel;

    QTest::keyClick(main_panel, Qt::Key_F5);
    EXPECT_EQ(measuring, 1);
    EXPECT_TRUE(p->start_stop->isChecked());
    QTest::keyClick(main_panel, Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(dialogs.opened().size(), 0) << "no export switching while measuring";
    QTest::keyClick(main_panel, Qt::Key_F5);
    EXPECT_EQ(measuring, 0);

    dialogs.cancel();
    QTest::keyClick(main_panel, Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(dialogs.opened().size(), 1) << "Ctrl+E switches value export on: its dialog asks";
    EXPECT_EQ(measure_store_mode, 0) << "cancelled";

    QTest::keyClick(main_panel, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(popups.texts().value(0), "Wollen Sie das Programm beenden");
    EXPECT_FALSE(quit_requested()) << "answered no";
}

// Every control of the measurement window says what it does.
TEST_F(Live, EveryControlHasATooltip)
{
    chart_on();
    comparator_on();
    QStringList missing;
    for (QWidget *w : p->findChildren<QWidget *>()) {
        QWidget *parent = w->parentWidget();
        if (qobject_cast<QAbstractSpinBox *>(parent) || qobject_cast<QComboBox *>(parent) ||
            qobject_cast<QTabBar *>(parent) || qobject_cast<QTabBar *>(w))
            continue; // parts of a control
        const bool control = qobject_cast<QAbstractButton *>(w) || qobject_cast<QComboBox *>(w) ||
                             qobject_cast<QAbstractSpinBox *>(w) || qobject_cast<QLineEdit *>(w) ||
                             dynamic_cast<ui::StripChart *>(w) || dynamic_cast<ui::HistogramChart *>(w) ||
                             dynamic_cast<ui::FitLabel *>(w) ||
                             (qobject_cast<QLabel *>(w) && !w->objectName().isEmpty());
        if (control && w->toolTip().isEmpty())
            missing << (w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName());
    }
    EXPECT_TRUE(missing.isEmpty()) << missing.join(", ").toStdString();
}

TEST_F(Live, TheWindowAndTheChartChoicesAreRememberedBetweenStarts)
{
    main_panel->setGeometry(70, 80, 1000, 650);
    choose_chart_keys(p, ChartKeys::seconds);
    choose_value_scaling(p, ValueScaling::data);
    const QRect where = main_panel->geometry();
    CB_INTERACTIVE(PANEL_CLOSE);
    shutdown_program();
    EXPECT_TRUE(QFile::exists(documents.program_folder() + "/Fenster.ini")) << "in the program folder";
    EXPECT_EQ(window_settings_path(), documents.program_folder() + "/Fenster.ini");

    live_view = LiveViewChoices();
    ASSERT_TRUE(start_program({}));
    EXPECT_EQ(main_panel->geometry().size(), where.size());
    EXPECT_EQ(live_view.keys, ChartKeys::seconds);
    EXPECT_EQ(live_view.scaling, ValueScaling::data);
    open_panel();
    EXPECT_EQ(p->x_axis_choice->currentData().toInt(), static_cast<int>(ChartKeys::seconds));
    EXPECT_EQ(p->value_scaling->currentData().toInt(), static_cast<int>(ValueScaling::data));
}
