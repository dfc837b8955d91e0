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
#include <QScreen>
#include <QTest>
#include <QWheelEvent>

#include "ascii_export.h"
#include "fit_label.h"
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

// Drives the measurement window from START to STOP and compares what the chart, statistics,
// histogram and class fields show with the shared live_session and with the instrument's log. Most
// tests call the tick handler themselves through read_values(), which makes the number of readings
// controllable; the first one leaves the ticks to the window's timer. Switches are set on the
// widget and then reported to the panel's callback, and the window is reached through p, which has
// to follow when the panel is reopened. Answers to dialogs and popups are queued before the action
// that raises them.
class Live : public MeasuringTest {
protected:
    void before_panel() override { main_panel->resize(1100, 720); }
    void SetUp() override
    {
        MeasuringTest::SetUp();
        // live_view is global and would carry one test's choices into the next. It is reset after
        // the base class has set up, then the two choices are applied to the panel p; the log is
        // cleared last, so received() begins with the test's own traffic.
        live_view = LiveViewChoices();
        choose_chart_keys(p, ChartKeys::number);
        choose_value_scaling(p, ValueScaling::range);
        simulator->instrument().clear_log();
    }

    void chart_on()
    {
        // setChecked() emits no clicked() signal, so the callback is called by hand with the
        // control's id, as a click would lead to it.
        widget<QCheckBox>("chart_switch")->setChecked(true);
        CB_BasicConfig(PANEL_CHART_SWITCH);
    }
    void comparator_on()
    {
        widget<QCheckBox>("comparator_switch")->setChecked(true);
        CB_INTERACTIVE(PANEL_COMPARATOR_SWITCH);
    }
    // Reads (tick after tick, as fast as the pauses allow) until the session holds n values.
    void read_values(qint64 n)
    {
        // n is the total in the session, not a number of further readings: with 30 values present,
        // three more need read_values(33). The loop calls the tick directly, and gives up after 10
        // s so that a silent instrument fails the test instead of hanging it.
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
        // Qt counts wheel angles in eighths of a degree, and 120 is one notch of a usual mouse;
        // steps = 2 therefore sends 240. sendEvent() delivers before it returns, so the caller can
        // check the axes at once.
        QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, 120 * steps), Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(w, &e);
    }
    QString stat(StatisticField f) const { return widget<QLabel>(statistic_field_name(f))->text(); }
    ui::StripChart *chart() const { return widget<ui::StripChart>("chart"); }
    ui::HistogramChart *histogram() const { return widget<ui::HistogramChart>("histogram"); }
    QPushButton *follow_button() const { return widget<QPushButton>("follow"); }
    ui::FitLabel *class_display() const { return widget<ui::FitLabel>("class_display"); }
};

class LiveWithoutNoise : public Live {
protected:
    // Without noise each reading is the same number, which lets the statistics be compared as
    // exact text.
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
    // qWaitFor() runs the event loop, so here the window's own timer does the reading;
    // read_values() would bypass the pace under test.
    ASSERT_TRUE(QTest::qWaitFor([] { return live_session.reads() >= 8; }, 15000));
    const QStringList sent = received();
    const qsizetype values = sent.count("FE?"), polls = sent.count("S:O:C?");
    EXPECT_EQ(live_session.reads(), values) << "every value fetched is in the session";
    // Integer arithmetic: 8 values allow 8 * 13 / 10 + 3 = 13 polls. The constant 3 covers the
    // start, where few values have arrived and a single extra poll weighs heavily.
    EXPECT_LE(polls, values * 13 / 10 + 3) << "polls that find no value stay rare: " << polls << " for " << values;

    // a dialog while measuring: the ticks wait for it, the session goes on after it
    qint64 during = -1;
    // The handler runs while the dialog is open, inside the trigger() call below, so it must be
    // queued first. If no dialog opened, during would stay -1 and the comparison with 0 would
    // fail.
    dialogs.then([&](QDialog &d) {
        const qint64 before = live_session.reads();
        QTest::qWait(400);
        during = live_session.reads() - before;
        d.reject();
    });
    main_panel->action(MENU_COMPARATOR_CONFIG)->trigger();
    EXPECT_EQ(during, 0) << "no tick runs while the dialog is open";
    const qint64 after_dialog = live_session.reads();
    // Three further readings are asked for, so a single tick left over from before the dialog is
    // not enough.
    ASSERT_TRUE(QTest::qWaitFor([&] { return live_session.reads() > after_dialog + 2; }, 15000));
    EXPECT_EQ(chart()->points(0), live_session.reads()) << "the chart kept its points through the dialog";
    stop();
    EXPECT_EQ(measuring, 0);
}

TEST_F(Live, TheSessionOutlivesDialogsLoadsAndTheWindowAndEndsWithStartOrClearing)
{
    chart_on();
    start();
    read_values(12);
    stop();
    // The session may hold more than the 12 values asked for, so later checks use the number
    // actually reached.
    const qint64 n = live_session.reads();
    EXPECT_EQ(chart()->points(0), n);
    EXPECT_EQ(stat(STAT_READS), QString::number(n));

    UpdateMeasurePanel(); // as every dialog and configuration load does
    EXPECT_EQ(chart()->points(0), n);
    EXPECT_EQ(live_session.reads(), n);

    CB_INTERACTIVE(PANEL_CLOSE);
    // The panel is closed and built again while live_session stays; the chart is switched on again
    // before its points are counted.
    open_panel();
    chart_on();
    EXPECT_EQ(chart()->points(0), n) << "the reopened window draws the session again";
    EXPECT_EQ(stat(STAT_READS), QString::number(n));

    // The click asks for confirmation before it returns, so the answer has to be waiting. value(0)
    // gives an empty string when no popup came, which fails the comparison without an index error.
    popups.button(2); // "Nein"
    widget<QPushButton>("clear_session")->click();
    EXPECT_EQ(popups.titles().value(0), "Bitte löschen bestätigen");
    EXPECT_EQ(live_session.reads(), n);
    popups.button(1); // "Ja"
    widget<QPushButton>("clear_session")->click();
    EXPECT_EQ(live_session.reads(), 0);
    EXPECT_EQ(chart()->points(0), 0);
    EXPECT_EQ(stat(STAT_N), "0");
    EXPECT_EQ(stat(STAT_MEAN), "–");

    start();
    read_values(3);
    stop();
    const qint64 first = live_session.reads();
    start();
    // Checked before any tick is driven, so the zero comes from START itself.
    EXPECT_EQ(live_session.reads(), 0) << "a new START begins a new session";
    EXPECT_EQ(chart()->points(0), 0);
    read_values(1);
    stop();
    // With first = 3, one reading in a fresh session gives 1, while a session that had simply gone
    // on would hold at least 4.
    EXPECT_LT(live_session.reads(), first + 1);
}

TEST_F(Live, ThePcsCountsStandBesideTheInstrumentsWithTheDifferenceExplained)
{
    comparator_on(); // limits 10 and 15: the values near 12.35 are GO
    start();
    read_values(6);
    stop();
    const qint64 n = live_session.reads();
    // With six readings, all in class 2, the field reads "6 (100.0 %)" and its neighbour "0 (0.0
    // %)".
    EXPECT_EQ(widget<QLineEdit>("pc_class_2")->text(), QStringLiteral("%1 (100.0 %)").arg(n));
    EXPECT_EQ(widget<QLineEdit>("pc_class_1")->text(), "0 (0.0 %)");
    EXPECT_EQ(widget<QLineEdit>("pc_total")->text(), QString::number(n));
    // At least, not equal: a value the instrument sorts between two reads raises its own count,
    // but never reaches the PC.
    EXPECT_GE(compare.class_count[2], n) << "the instrument also counts the values measured between reads";
    EXPECT_EQ(widget<QLineEdit>("class_2")->text(), QString::number(compare.class_count[2]));
    EXPECT_EQ(widget<QLineEdit>("instrument_total")->text(),
              QString::number(compare.class_count[1] + compare.class_count[2] + compare.class_count[3]));
    for (const char *field : {"pc_class_2", "pc_total", "instrument_total"})
        EXPECT_TRUE(widget<QLineEdit>(field)->toolTip().contains("zwischen zwei Abfragen")) << field;
    // isVisibleTo() asks whether the field would show if p did, so the answer does not depend on
    // the main window being on screen.
    EXPECT_FALSE(widget<QLineEdit>("pc_class_0")->isVisibleTo(p)) << "two limits: no outer classes";

    EXPECT_TRUE(class_display()->isVisibleTo(p));
    EXPECT_EQ(class_display()->text(), "GO");
    EXPECT_EQ(class_display()->palette().color(QPalette::Window), class_colour(2, 2));
    EXPECT_NE(stat(STAT_CP), "–") << "with the comparator on, Cp against its limits";

    widget<QCheckBox>("comparator_switch")->setChecked(false);
    CB_INTERACTIVE(PANEL_COMPARATOR_SWITCH);
    EXPECT_FALSE(class_display()->isVisibleTo(p));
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
    // Five decimals are part of the expected text, while a spread of exactly zero is written as a
    // bare "0 Ohm".
    EXPECT_EQ(stat(STAT_MEAN), "12.34560 Ohm");
    EXPECT_EQ(stat(STAT_MIN), "12.34560 Ohm");
    EXPECT_EQ(stat(STAT_MAX), "12.34560 Ohm");
    EXPECT_EQ(stat(STAT_DEVIATION), "0 Ohm");
    EXPECT_EQ(stat(STAT_SPAN), "0 Ohm");
    EXPECT_EQ(stat(STAT_CP), "–") << "no comparator";
    // STAT_FIELDS ends the enumeration and serves as the loop's bound, so a newly added statistic
    // is checked for a tooltip as well.
    for (int f = 0; f < STAT_FIELDS; ++f)
        EXPECT_FALSE(widget<QLabel>(statistic_field_name(StatisticField(f)))->toolTip().isEmpty());
}

TEST_F(Live, TheHistogramCountsTheSessionWithItsLimits)
{
    chart_on();
    comparator_on();
    start();
    read_values(10);
    stop();
    widget<QTabWidget>("chart_tabs")->setCurrentWidget(histogram());
    ASSERT_GT(histogram()->bins(), 0);
    // The bars must add up to the number of values in the statistics; a value dropped at the edge
    // of the bins would show here.
    std::int64_t sum = 0;
    for (int b = 0; b < histogram()->bins(); ++b)
        sum += histogram()->count(b);
    EXPECT_EQ(sum, live_session.statistics().count());
    EXPECT_EQ(histogram()->markers(), 3) << "'<', '>' and the mean";
    // The limits 10 and 15 lie 5 apart, so a view narrower than 1.0 cannot contain both. After the
    // change of scaling below it has to.
    EXPECT_LT(histogram()->x_upper() - histogram()->x_lower(), 1.0) << "the bars, not the limits, fill the view";
    choose_value_scaling(p, ValueScaling::data_and_limits);
    EXPECT_LE(histogram()->x_lower(), 10.0);
    EXPECT_GE(histogram()->x_upper(), 15.0);
}

TEST_F(Live, ChartZoomPanFollowAndAxes)
{
    chart_on();
    comparator_on();
    UpdateMeasurePanel();
    start();
    read_values(30);
    // Draws now instead of at some later redraw, so that the axis limits read next belong to the
    // 30 values.
    chart()->replot_now();
    QApplication::processEvents();
    EXPECT_TRUE(follow_button()->isChecked());
    EXPECT_EQ(chart()->bands(), 3) << "LO, GO and HI in their colours";
    EXPECT_EQ(chart()->band(1).colour.rgb(), class_colour(2, 2).rgb());

    // the wheel zooms the x axis and ends following
    const double width = chart()->x_upper() - chart()->x_lower();
    wheel(chart()->canvas(), 2);
    EXPECT_FALSE(follow_button()->isChecked());
    EXPECT_FALSE(chart()->following());
    EXPECT_LT(chart()->x_upper() - chart()->x_lower(), width);
    const double upper = chart()->x_upper();
    // The target is a total, hence the current count plus three. The exact comparison of doubles
    // below is intended: the view must not be recomputed at all.
    read_values(live_session.reads() + 3);
    EXPECT_EQ(chart()->x_upper(), upper) << "new values do not move a view the user chose";
    follow_button()->click();
    // Following means that the newest key lies inside the view again, whatever width the view has.
    EXPECT_GE(chart()->x_upper(), newest_chart_key());
    EXPECT_LE(chart()->x_lower(), newest_chart_key());

    // dragging pans, and also ends following
    QWidget *c = chart()->canvas();
    // A drag of 80 pixels to the right from the middle of the canvas. As in a real drag, the move
    // names no button of its own but reports the left one as held, and the release reports none
    // held any more.
    const QPointF from(c->width() / 2.0, c->height() / 2.0), to = from + QPointF(80, 0);
    QMouseEvent press(QEvent::MouseButtonPress, from, c->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent move(QEvent::MouseMove, to, c->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, to, c->mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    const double lower = chart()->x_lower();
    QApplication::sendEvent(c, &press);
    QApplication::sendEvent(c, &move);
    QApplication::sendEvent(c, &release);
    EXPECT_LT(chart()->x_lower(), lower) << "dragging right shows earlier values";
    EXPECT_FALSE(follow_button()->isChecked());

    widget<QPushButton>("show_all")->click();
    // The whole session is in view when the lower edge reaches back to key 0 and the upper edge
    // covers the newest key.
    EXPECT_LE(chart()->x_lower(), 0.0);
    EXPECT_GE(chart()->x_upper(), newest_chart_key());

    // the value axis: the range's scale, or fitted to the values, or to values and limits
    EXPECT_EQ(chart()->y_min(), 0.0);
    EXPECT_EQ(chart()->y_max(), 20.0);
    auto *scaling = widget<QComboBox>("value_scaling");
    // The entry is found by its stored enumeration value, so the order of the list does not
    // matter. setCurrentIndex() does not emit activated(), which Qt keeps for choices by the user,
    // so the signal is emitted here.
    scaling->setCurrentIndex(scaling->findData(static_cast<int>(ValueScaling::data)));
    emit scaling->activated(scaling->currentIndex());
    EXPECT_GT(chart()->y_min(), 12.0);
    EXPECT_LT(chart()->y_max(), 12.7);
    // Strictly below the minimum and above the maximum: the fitted scale leaves a margin, so no
    // value lies on the frame.
    EXPECT_LT(chart()->y_min(), live_session.statistics().minimum());
    EXPECT_GT(chart()->y_max(), live_session.statistics().maximum());
    choose_value_scaling(p, ValueScaling::data_and_limits);
    EXPECT_LT(chart()->y_min(), 10.0);
    EXPECT_GT(chart()->y_max(), 15.0);
    // Ctrl and the wheel zoom the value axis: a scale of the user's own
    wheel(chart()->canvas(), 1, Qt::ControlModifier);
    // Before the wheel the scaling was data_and_limits. A zoom by hand drops that automatic fit
    // for the range mode, whose ends stand in the axis fields; were the old mode kept, the next
    // fit could undo the zoom.
    EXPECT_EQ(live_view.scaling, ValueScaling::range);
    EXPECT_EQ(scaling->currentData().toInt(), static_cast<int>(ValueScaling::range));
    // The spin box rounds to its decimals, so its value is compared with a tolerance.
    EXPECT_NEAR(widget<QDoubleSpinBox>("axis_max")->value(), chart()->y_max(), 1e-4);

    // the x axis in seconds since the start, or in clock time
    stop();
    // The readings are already in and measuring has stopped, so the chart has to give existing
    // points new keys; their number must stay the same.
    choose_chart_keys(p, ChartKeys::seconds);
    EXPECT_EQ(chart()->x_axis(), ui::XAxisKind::seconds);
    const auto [first, last] = chart()->key_extent();
    EXPECT_GE(first, 0.0);
    // The bound of 60 s assumes that this test measures for less than a minute. The clock check
    // below uses the same tolerance, in seconds since the epoch.
    EXPECT_LT(last, 60.0);
    EXPECT_GT(last, first);
    EXPECT_EQ(chart()->points(0), live_session.reads());
    EXPECT_EQ(chart()->points(1), live_session.reads()) << "the limit traces as well";
    choose_chart_keys(p, ChartKeys::clock);
    const double now = QDateTime::currentMSecsSinceEpoch() / 1000.0;
    EXPECT_NEAR(chart()->key_extent().second, now, 60.0);
}

TEST_F(Live, LimitModeShowsTheClassLargeAndTheValueGrowsWithTheWindow)
{
    chart_on();
    main_panel->resize(900, 600);
    QApplication::processEvents();
    const int small_letters = widget<ui::FitLabel>("value_display")->fitted_pixel_size();
    main_panel->resize(1500, 1000);
    QApplication::processEvents();
    EXPECT_GT(widget<ui::FitLabel>("value_display")->fitted_pixel_size(), small_letters);
    // the value clear of its box's edge, by a share of its height
    auto *value = widget<ui::FitLabel>("value_display");
    value->setText(QStringLiteral("12.3503 Ohm"));
    QFont letters = value->font();
    letters.setPixelSize(value->fitted_pixel_size());
    EXPECT_GE(value->side(), value->contentsRect().height() / 6);
    EXPECT_LE(QFontMetrics(letters).horizontalAdvance(value->text()) + 2 * value->side(), value->contentsRect().width());

    auto *display_mode = widget<QComboBox>("display_mode");
    display_mode->setCurrentIndex(display_mode->findData(2));
    CB_BasicConfig(PANEL_DISPLAY_MODE);
    QApplication::processEvents();
    EXPECT_FALSE(widget<QWidget>("chart_area")->isVisibleTo(p));
    EXPECT_TRUE(class_display()->isVisibleTo(p));
    EXPECT_GT(class_display()->height(), p->height() / 3) << "the class takes the room of the chart";
    start();
    QElapsedTimer t;
    t.start();
    while (class_display()->text() != "GO" && t.elapsed() < 5000)
        CB_TimerInterrupt();
    stop();
    EXPECT_EQ(class_display()->text(), "GO");
    EXPECT_EQ(class_display()->palette().color(QPalette::Window), class_colour(2, 2));
    EXPECT_EQ(widget<ui::FitLabel>("value_display")->text().trimmed(), "GO") << "the value display keeps its text";
    EXPECT_GE(live_session.statistics().class_count(2), 1);
    EXPECT_EQ(stat(STAT_N), "0") << "the LIMIT display has classes, no values";
}

TEST_F(Live, ShortcutsOpenStartStopExportAndQuit)
{
    // Qt triggers window shortcuts only in the active window, so the keys would go nowhere without
    // this wait.
    main_panel->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main_panel));
    CB_INTERACTIVE(PANEL_CLOSE);
    QTest::keyClick(main_panel, Qt::Key_M, Qt::ControlModifier);
    ASSERT_NE(measure_panel, nullptr) << "Ctrl+M opens the measurement window";
    // The panel p pointed to was closed above; the lookups below must use the one just opened.
    p = measure_panel;

    QTest::keyClick(main_panel, Qt::Key_F5);
    EXPECT_EQ(measuring, 1);
    EXPECT_TRUE(widget<QPushButton>("start_stop")->isChecked());
    QTest::keyClick(main_panel, Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(dialogs.opened().size(), 0) << "no export switching while measuring";
    QTest::keyClick(main_panel, Qt::Key_F5);
    EXPECT_EQ(measuring, 0);

    // The dialog would block inside keyClick(), so its answer is queued before the key is pressed.
    dialogs.cancel();
    QTest::keyClick(main_panel, Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(dialogs.opened().size(), 1) << "Ctrl+E switches value export on: its dialog asks";
    EXPECT_EQ(measure_store_mode, 0) << "cancelled";

    QTest::keyClick(main_panel, Qt::Key_Q, Qt::ControlModifier);
    // No answer was queued for this question, and the test counts on that ending as a no.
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
        // Spin boxes, combo boxes and tab bars contain child widgets of their own, such as a line
        // edit. The tooltip belongs to the outer control, so these children are passed over.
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
    // the first time (nothing remembered): as large as the screen allows
    const struct {
        QSize room, size;
    } first[] = {{{1600, 1000}, {1440, 900}}, {{1920, 1050}, {1500, 945}}, {{1280, 700}, {1152, 700}}, {{1024, 600}, {1024, 600}}};
    for (const auto &f : first)
        EXPECT_EQ(first_window_size(f.room, QSize(1100, 720)), f.size) << f.room.width() << "x" << f.room.height();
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
    EXPECT_EQ(widget<QComboBox>("x_axis_choice")->currentData().toInt(), static_cast<int>(ChartKeys::seconds));
    EXPECT_EQ(widget<QComboBox>("value_scaling")->currentData().toInt(), static_cast<int>(ValueScaling::data));
}

// Values keep their own unit: measured in one range and drawn after the
// range was changed, each is converted into the unit of the range now in
// force, never relabelled.
TEST_F(LiveWithoutNoise, ValuesMeasuredInOneRangeAreDrawnInTheUnitOfTheNext)
{
    struct Step {
        int measured_in, shown_in;
        double drawn; // the newest value, in the unit of `shown_in`
        const char *unit;
    };
    // the instrument's 12.3456 Ohm in 20 Ohm; in 2 kOhm it says 0.0123 kOhm
    chart_on();
    for (const Step s : {Step{3, 5, 0.0123456, "kOhm"}, Step{5, 3, 12.3, "Ohm"}, Step{3, 1, 12345.6, "mOhm"}}) {
        SCOPED_TRACE(s.measured_in);
        auto *range = widget<QComboBox>("range");
        range->setCurrentIndex(range->findData(s.measured_in));
        CB_BasicConfig(PANEL_RANGE);
        start();
        read_values(3);
        stop();
        range->setCurrentIndex(range->findData(s.shown_in));
        CB_BasicConfig(PANEL_RANGE);
        EXPECT_EQ(chart()->y_name(), QString(s.unit));
        ASSERT_GE(chart()->points(0), 3);
        EXPECT_NEAR(chart()->last_value(0), s.drawn, std::abs(s.drawn) * 1e-6);
    }
}
