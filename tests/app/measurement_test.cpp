// The measurement panel, its cycle and its quick settings against the
// virtual instrument.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QAbstractItemView>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QRegularExpression>
#include <QWheelEvent>

#include "ascii_export.h"
#include "comp_conf_dialog.h"
#include "dialog_parts.h"
#include "file_paths.h"
#include "fit_label.h"
#include "measure_cycle.h"
#include "pause.h"
#include "measure_display.h"
#include "reading.h"
#include "measure_panel.h"
#include "measure_panel_state.h"
#include "quick_settings.h"
#include "strip_chart.h"
#include "support/measuring_fixture.h"

using namespace omx;
using namespace omx::test;

namespace {

// Fixture for the panel tests. Tests set a widget and then call its callback by hand, and
// received() shows which commands reached the simulated instrument.
class Measuring : public MeasuringTest {
protected:
    void SetUp() override
    {
        // The base class goes first, since starting the program already sends commands. Clearing
        // the log afterwards means that received() holds only what the test itself caused.
        MeasuringTest::SetUp();
        simulator->instrument().clear_log();
    }
    QString shown() const { return widget<ui::FitLabel>("value_display")->text(); }
    ui::StripChart *chart() const { return widget<ui::StripChart>("chart"); }
    // Chooses an entry of a panel selector as a user would.
    void choose(const char *selector, int value, PanelControl control)
    {
        // The entry is found by the value stored with it, not by its position or text. The
        // callback is called separately because the test, not a mouse click, makes the choice.
        auto *box = widget<QComboBox>(selector);
        box->setCurrentIndex(box->findData(value));
        CB_BasicConfig(control);
    }
    void faults(const sim::Faults &f) { simulator->instrument().set_faults(f); }
};

} // namespace

TEST_F(Measuring, PanelOpensOnceShowsTheModelAndClosesAgain)
{
    // The menu entry is disabled while the panel is open, so it cannot be opened a second time.
    // Closing must enable it again.
    EXPECT_FALSE(main_panel->action(MENU_MEASUREMENT_PANEL)->isEnabled());
    EXPECT_EQ(meas_panel_loaded, 1);
    EXPECT_EQ(widget<QComboBox>("block_list")->count(), 32);
    EXPECT_EQ(widget<QComboBox>("block_list")->itemText(5), "5,BLOCK_5");
    // The first number is the block size and the one in brackets the count of stored values: a
    // block of 1000 with none stored. A full block of size 2 reads 2(2).
    EXPECT_EQ(widget<QLabel>("logger_count")->text(), "1000(0)");
    EXPECT_EQ(widget<QLabel>("limit_1")->text(), "R>15.00 Ohm");
    // isVisibleTo(p) asks whether the widget would show if the panel did, so the check does not
    // depend on the panel being on screen.
    EXPECT_FALSE(widget<QLabel>("limit_0")->isVisibleTo(p)) << "two limits: the outer texts are hidden";
    EXPECT_FALSE(widget<QCheckBox>("demo_cycling")->isVisibleTo(p));
    EXPECT_FALSE(chart()->isVisibleTo(p));
    EXPECT_EQ(graphic_ctrl_loaded, 0);
    CB_INTERACTIVE(PANEL_CLOSE);
    EXPECT_EQ(measure_panel, nullptr);
    EXPECT_EQ(meas_panel_loaded, 0);
    EXPECT_TRUE(main_panel->action(MENU_MEASUREMENT_PANEL)->isEnabled());
}

TEST_F(Measuring, ContinuousMeasurementShowsValuesAndStopsOnTheSwitch)
{
    start();
    EXPECT_TRUE(p->working_light_lit());
    EXPECT_EQ(widget<QLabel>("working_label")->text(), "Messung");
    EXPECT_FALSE(main_panel->settings_menu()->menuAction()->isEnabled());
    EXPECT_FALSE(main_panel->info_menu()->menuAction()->isEnabled());
    // During a measurement the selector is turned into a mere display, and the stop must undo this
    // together with the disabled menus.
    EXPECT_TRUE(ui::is_display_only(widget<QComboBox>("range")));
    // The first ticks may bring no value yet, so the test waits for the unit at the end of the
    // text instead of checking after a fixed number of ticks.
    ASSERT_TRUE(tick_until([&] { return shown().endsWith(" Ohm"); })) << shown().toStdString();
    EXPECT_TRUE(shown().startsWith("12.3")) << shown().toStdString();
    stop();
    EXPECT_FALSE(p->working_light_lit());
    EXPECT_EQ(widget<QLabel>("working_label")->text(), "");
    EXPECT_TRUE(main_panel->settings_menu()->menuAction()->isEnabled());
    EXPECT_FALSE(ui::is_display_only(widget<QComboBox>("range")));
    EXPECT_EQ(measuring, 0);
    // Asks the simulated instrument itself, since the program's own flag could be 0 while the
    // instrument still runs.
    EXPECT_FALSE(simulator->instrument().inspect([](sim::Instrument &in) { return in.measuring; }));
    const QStringList sent = received();
    // Only IN has a fixed place, as the first command after the log was cleared. FE? and AB may
    // come anywhere in the list.
    EXPECT_EQ(sent.first(), "IN");
    EXPECT_TRUE(sent.contains("FE?"));
    EXPECT_TRUE(sent.contains("AB"));
}

TEST_F(Measuring, SingleMeasurementEndsAfterItsFirstValue)
{
    // Value 0 selects single measurement, which must reach both the configuration and the
    // instrument.
    choose("single_continuous", 0, PANEL_SINGLE_CONTINUOUS);
    EXPECT_EQ(measurement_configuration.continuous, 0);
    EXPECT_TRUE(received().contains("init:cont off"));
    start();
    // The test does not call stop(): the cycle itself must end the measurement after the first
    // value and release the button.
    ASSERT_TRUE(tick_until([&] { return measuring == 0; }));
    EXPECT_FALSE(widget<QPushButton>("start_stop")->isChecked());
    EXPECT_TRUE(shown().endsWith(" Ohm"));
}

TEST_F(Measuring, StatusTextsOnlyEndAMeasurementWithAComplexLoad)
{
    sim::Faults f;
    // The same kind of fault is tried with both loads. With a real load the text is shown and the
    // cycle goes on, so this half needs stop().
    f.questionable = 0x80;
    faults(f);
    start();
    ASSERT_TRUE(tick_until([&] { return shown() == "T-Komp.Error"; })) << shown().toStdString();
    EXPECT_EQ(measuring, 1) << "a real load measures on";
    stop();

    // The load type is written straight into the configuration. With this load the status text
    // must also end the measurement, so no stop() follows.
    measurement_configuration.load_type = 1;
    f.questionable = 0x01;
    faults(f);
    start();
    ASSERT_TRUE(tick_until([&] { return shown() == "Mess U-Over"; }));
    EXPECT_EQ(measuring, 0) << "a complex load ends the measurement";
    EXPECT_FALSE(widget<QPushButton>("start_stop")->isChecked());
}

TEST_F(Measuring, ReferenceMeasurementAndNoNewValue)
{
    measurement_configuration.range = 3;
    measurement_configuration.fres_mode = 0;
    // Writing to the configuration sends nothing, so the same range is set on the instrument with
    // the driver calls. Both return 0 on success, and the two sides must agree before the start.
    ASSERT_EQ(qv4710_set_config_meas(ohmsentrix, 0, 0, 0, 1, 0, 0, 3), 0);
    ASSERT_EQ(qv4710_set_config_range(ohmsentrix, 3), 0);
    start();
    // A marker text that the program never writes. If the early tick cleared or rewrote the
    // display, the marker would be gone.
    widget<ui::FitLabel>("value_display")->setText("unverändert");
    CB_TimerInterrupt(); // too early for a value: nothing changes
    EXPECT_EQ(shown(), "unverändert");
    ASSERT_TRUE(tick_until([&] { return shown() == "Ref.Mess."; }));
    stop();
}

TEST_F(Measuring, ChartTracesFollowTheComparator)
{
    widget<QCheckBox>("chart_switch")->setChecked(true);
    CB_BasicConfig(PANEL_CHART_SWITCH);
    EXPECT_EQ(graphic_ctrl_loaded, 1);
    EXPECT_EQ(chart()->traces(), 1);
    EXPECT_FALSE(widget<QDoubleSpinBox>("axis_min")->isVisibleTo(p)) << "automatic range: the tick sets the axis";

    // The switch adds a trace for each limit: one for the value plus two for the limits makes
    // three. The panel is refreshed before the traces are counted.
    widget<QCheckBox>("comparator_switch")->setChecked(true);
    CB_INTERACTIVE(PANEL_COMPARATOR_SWITCH);
    EXPECT_TRUE(received().contains("CALC:LIM:STAT 1"));
    UpdateMeasurePanel();
    EXPECT_EQ(chart()->traces(), 3);
    start();
    ASSERT_TRUE(tick_until([&] { return chart()->points(0) >= 2; }));
    stop();
    // The limit traces get a point with each value, so all traces keep the same length.
    EXPECT_EQ(chart()->points(1), chart()->points(0));
    EXPECT_DOUBLE_EQ(chart()->last_value(1), 10.0) << "the '<' limit";
    EXPECT_DOUBLE_EQ(chart()->last_value(2), 15.0) << "the '>' limit";
    EXPECT_EQ(chart()->y_min(), 0.0);
    // With automatic ranging the axis follows the range in use. A value of about 12.3 Ohm falls
    // into the 20 Ohm range, so the axis runs from 0 to 20.
    EXPECT_EQ(chart()->y_max(), 20.0) << "the 20 Ohm range chosen automatically";
    EXPECT_EQ(widget<QDoubleSpinBox>("axis_max")->value(), 20.0);

    // Changes only the program's own limit count and refreshes the panel. Four limits give 1 + 4 =
    // 5 traces and bring the outer limit texts into view.
    compare.limit_count = 4;
    UpdateMeasurePanel();
    EXPECT_EQ(chart()->traces(), 5);
    EXPECT_TRUE(widget<QLabel>("limit_0")->isVisibleTo(p));
    // A fixed range sets the axis at once, without a tick: range 1 shows in mOhm and ends at 200.
    choose("range", 1, PANEL_RANGE);
    EXPECT_EQ(chart()->y_name(), "mOhm");
    EXPECT_EQ(widget<QDoubleSpinBox>("axis_max")->value(), 200.0);
}

TEST_F(Measuring, LimitDisplayNeedsTheComparator)
{
    // The chart is switched on first so that the test can see the LIMIT display remove it and lock
    // its switch. This display delivers no numbers to draw.
    widget<QCheckBox>("chart_switch")->setChecked(true);
    CB_BasicConfig(PANEL_CHART_SWITCH);
    choose("display_mode", 2, PANEL_DISPLAY_MODE);
    EXPECT_EQ(compare.state, 1);
    EXPECT_TRUE(widget<QCheckBox>("comparator_switch")->isChecked());
    EXPECT_EQ(graphic_ctrl_loaded, 0);
    EXPECT_FALSE(widget<QCheckBox>("chart_switch")->isEnabled());
    EXPECT_TRUE(received().contains("CALC:LIM:STAT 1"));
    EXPECT_TRUE(received().contains("calc:math:expr LIM"));

    start();
    // The display text is padded with blanks in this mode, so it is trimmed before the comparison.
    ASSERT_TRUE(tick_until([&] { return shown().trimmed() == "GO"; })) << shown().toStdString();
    popups.asked();
    // While a measurement runs, the comparator cannot be switched off. The program shows a message
    // and must also set the box back, or the box and compare.state would differ.
    widget<QCheckBox>("comparator_switch")->setChecked(false);
    CB_INTERACTIVE(PANEL_COMPARATOR_SWITCH);
    EXPECT_EQ(popups.titles().value(0), "Messung läuft");
    EXPECT_EQ(compare.state, 1);
    EXPECT_TRUE(widget<QCheckBox>("comparator_switch")->isChecked());
    stop();

    // After the stop the same action is accepted. The LIMIT display cannot exist without the
    // comparator, so the mode falls back to 0.
    widget<QCheckBox>("comparator_switch")->setChecked(false);
    CB_INTERACTIVE(PANEL_COMPARATOR_SWITCH);
    EXPECT_EQ(compare.state, 0);
    EXPECT_EQ(measurement_configuration.display_mode, 0) << "without the comparator the display goes back to OHM";
}

TEST_F(Measuring, AutomaticRangeBoundsInTheWrongOrderAreReset)
{
    auto *auto_low = widget<QComboBox>("auto_low");
    choose("auto_low", 5, PANEL_AUTO_LOW); // 5..7 is right, and sent
    simulator->instrument().clear_log();
    choose("auto_high", 3, PANEL_AUTO_HIGH);
    EXPECT_EQ(popups.texts(), QStringList{"Auto-Range Min >= Max ist nicht erlaubt"});
    EXPECT_EQ(measurement_configuration.auto_range_low, 1);
    EXPECT_EQ(measurement_configuration.auto_range_high, 7);
    EXPECT_EQ(auto_low->currentData().toInt(), 1);
    EXPECT_TRUE(received().isEmpty());
}

TEST_F(Measuring, RefusedRangeFallsBackToRangeOne)
{
    measurement_configuration.load_type = 1; // automatic range with a complex load is refused
    choose("range", 0, PANEL_RANGE);
    EXPECT_EQ(popups.texts(), QStringList{"Automatischer Bereichswahl und Induktive Messung ist nicht erlaubt"});
    // Configuration and selector must fall back together, so that the panel never shows a range
    // that is not in force.
    EXPECT_EQ(measurement_configuration.range, 1);
    EXPECT_EQ(widget<QComboBox>("range")->currentData().toInt(), 1);
}

TEST_F(Measuring, EnvelopeSwitchedOffDuringAMeasurementStillReportsAtTheStop)
{
    auto *largest = widget<QLineEdit>("envelope_2"); // report_text_2
    widget<QCheckBox>("envelope_switch")->setChecked(true);
    CB_INTERACTIVE(PANEL_ENVELOPE_SWITCH);
    start();
    // The result fields are locked while measuring, as the results are only fetched at the stop.
    EXPECT_FALSE(largest->isEnabled());
    ASSERT_TRUE(tick_until([&] { return shown().endsWith(" Ohm"); }));
    // The condition is never true, so this runs until its time is up. The result is ignored on
    // purpose.
    tick_until([] { return false; }); // a few more values
    widget<QCheckBox>("envelope_switch")->setChecked(false);
    CB_INTERACTIVE(PANEL_ENVELOPE_SWITCH);
    // The flag outlives the switch: it records that results are still due. The stop fetches them,
    // fills the fields and only then resets it.
    EXPECT_EQ(envelopeflag, 1);
    stop();
    EXPECT_EQ(envelopeflag, 0);
    EXPECT_TRUE(largest->isEnabled());
    EXPECT_TRUE(largest->text().endsWith(" Ohm")) << largest->text().toStdString();
    EXPECT_EQ(largest->text(), QString::fromLatin1(env.report_text_2));

    // Clearing must reach both the field and the stored text, which is kept in Latin-1, hence the
    // conversion in the second comparison.
    CB_BasicConfig(PANEL_ENVELOPE_CLEAR);
    EXPECT_EQ(widget<QLineEdit>("envelope_1")->text(), "Gelöscht");
    EXPECT_EQ(text_of(env.report_text_1), QStringLiteral("Gelöscht").toLatin1());
}

TEST_F(Measuring, LoggerThatFinishesSwitchesOffAndItsCountsComeAtTheStop)
{
    // The block size is set on the instrument and in the program's copy, since neither call
    // updates the other in this test. Two values are enough to fill the block.
    ASSERT_EQ(qv4710_set_datalogger_block_size(ohmsentrix, 0, 2), 0);
    datalog.block_size[0] = 2;
    widget<QCheckBox>("logger_switch")->setChecked(true);
    CB_INTERACTIVE(PANEL_LOGGER_SWITCH);
    start();
    // The program has to notice by itself that the block is full and switch the logger off.
    // datalogflag stays 1 until the stop, which then brings the counts.
    ASSERT_TRUE(tick_until([&] { return !widget<QCheckBox>("logger_switch")->isChecked(); }));
    EXPECT_EQ(datalog.logger_state, 0);
    EXPECT_EQ(datalogflag, 1);
    stop();
    EXPECT_EQ(datalogflag, 0);
    EXPECT_EQ(widget<QLabel>("logger_count")->text(), "2(2)");
}

TEST_F(Measuring, ValueExportWritesTheHeaderAndEveryValue)
{
    // This fixture does not load the paths beforehand, and the export dialog takes its start
    // folder from them.
    LoadFilePathsFromFile(st_file_paths);
    // The name has no ending. The export adds the one of the chosen type, so the file is opened as
    // werte.csv below.
    const QString file = documents.path() + "/werte";
    dialogs.then([](QDialog &d) {
        auto *types = d.findChild<QListWidget *>("types");
        ASSERT_TRUE(types);
        ASSERT_GE(types->count(), 4);
        types->setCurrentRow(0); // semicolon, decimal comma
        click(d, "ok");
    });
    popups.text(file).text("Los 4711");
    widget<QCheckBox>("export_switch")->setChecked(true);
    CB_BasicConfig(PANEL_EXPORT_SWITCH);
    ASSERT_EQ(measure_store_mode, 1);
    EXPECT_EQ(popups.asked()[0].title, "Daten exportieren");
    EXPECT_EQ(popups.asked()[0].pattern, "*.csv");
    EXPECT_EQ(popups.asked()[0].start_folder, documents.program_folder() + "/Measurement Values");
    start();
    int values = 0;
    // Adds 1 for each tick that shows a value, so the same value may count more than once. The
    // check on the number of lines is therefore lower than three values would suggest.
    ASSERT_TRUE(tick_until([&] { return (values += shown().endsWith(" Ohm")) >= 3; }));
    stop();
    widget<QCheckBox>("export_switch")->setChecked(false);
    CB_BasicConfig(PANEL_EXPORT_SWITCH);
    EXPECT_EQ(export_fhdl, nullptr);

    QFile f(file + ".csv");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    // Four head lines, at least two values and the empty piece after the last line end make 4 + 2
    // + 1 = 7. Splitting at the line feed leaves the carriage return on each line.
    ASSERT_GE(lines.size(), 7);
    EXPECT_TRUE(lines[0].startsWith("quorvel Ohmsentrix Typ 4710 : ; "));
    EXPECT_EQ(lines[1], "Kommentar : ; Los 4711 ;\r");
    EXPECT_EQ(lines[2], "\r");
    EXPECT_EQ(lines[3], "Uhrzeit ; Wert ; Einheit ; Komparator Status ;\r");
    EXPECT_TRUE(lines[4].contains(" ; 12,3")) << lines[4].constData();
    // The comparator is off, so its column stays empty but keeps its separators.
    EXPECT_TRUE(lines[4].endsWith(" ; Ohm ;  ;\r")) << lines[4].constData();
}

TEST_F(Measuring, AutomaticRangeBoundsShowWithTheirCaptionOnlyForAutomaticRanging)
{
    // The order fixed, automatic, fixed tests both showing the bounds and hiding them again.
    for (const int range : {3, 0, 7}) {
        choose("range", range, PANEL_RANGE);
        for (const char *bound : {"auto_range_caption", "auto_low", "auto_high"})
            EXPECT_EQ(widget<QWidget>(bound)->isVisibleTo(p), range == 0) << "range " << range;
    }
}

TEST_F(Measuring, TheWheelOverASelectorScrollsAndChangesNothing)
{
    main_panel->resize(900, 300); // the settings column scrolls
    QApplication::processEvents();
    for (QComboBox *box : {widget<QComboBox>("range"), widget<QComboBox>("block_list")}) {
        const int before = box->currentIndex();
        const QPointF at(box->width() / 2.0, box->height() / 2.0);
        // One notch towards the user, which would move an ordinary combo box to its next entry.
        // Neither the index may change nor a command go out.
        QWheelEvent wheel(at, box->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(box, &wheel);
        EXPECT_EQ(box->currentIndex(), before) << box->objectName().toStdString();
    }
    EXPECT_TRUE(received().isEmpty()) << received().join('|').toStdString();
}

TEST_F(Measuring, EscapeInTheExportDialogLeavesValueExportOff)
{
    dialogs.then([](QDialog &d) { QTest::keyClick(&d, Qt::Key_Escape); });
    widget<QCheckBox>("export_switch")->setChecked(true);
    CB_BasicConfig(PANEL_EXPORT_SWITCH);
    // A cancelled dialog must leave nothing behind: no store mode, no ticked box and no file
    // object.
    EXPECT_EQ(measure_store_mode, 0);
    EXPECT_FALSE(widget<QCheckBox>("export_switch")->isChecked());
    EXPECT_EQ(export_fhdl, nullptr);
}

TEST_F(Measuring, FailedExportWriteSwitchesExportOffAndMeasuringGoesOn)
{
    // Sets up a running export by hand, without the dialog, so that the very first value meets the
    // failing write. Measuring must go on regardless.
    measure_store_mode = 1;
    widget<QCheckBox>("export_switch")->setChecked(true);
    export_fhdl = new QFile(documents.path() + "/nicht-offen.txt"); // never opened: every write fails
    start();
    ASSERT_TRUE(tick_until([&] { return measure_store_mode == 0; }));
    EXPECT_FALSE(widget<QCheckBox>("export_switch")->isChecked());
    EXPECT_EQ(measuring, 1);
    stop();
    close_export_file();
}

TEST_F(Measuring, PrinterOnASerialLinkIsWarnedAboutButStaysOn)
{
    widget<QCheckBox>("printer_switch")->setChecked(true);
    CB_INTERACTIVE(PANEL_PRINTER_SWITCH);
    EXPECT_EQ(popups.texts(),
              QStringList{"Sie können den seriellen Drucker während der Kommunikation mit dem PC nicht verwenden"});
    // The message is only a warning: the switch stays on and the print command is still sent.
    EXPECT_EQ(print.printing, 1);
    EXPECT_TRUE(received().contains("HCOP"));
}

TEST_F(Measuring, ClosingThePanelDuringAMeasurementStopsTheInstrument)
{
    measure_store_mode = 1;
    // The file is opened by hand so that closing the panel has something to close.
    export_fhdl = new QFile(documents.path() + "/offen.txt");
    ASSERT_TRUE(export_fhdl->open(QIODevice::WriteOnly));
    start();
    tick_until([&] { return shown().endsWith(" Ohm"); });
    // No stop() comes before this. Closing must stop the instrument, end the export and reset the
    // states by itself.
    CB_INTERACTIVE(PANEL_CLOSE);
    EXPECT_EQ(measure_panel, nullptr);
    EXPECT_EQ(measuring, 0);
    EXPECT_EQ(measure_store_mode, 0);
    EXPECT_EQ(export_fhdl, nullptr);
    EXPECT_FALSE(simulator->instrument().inspect([](sim::Instrument &in) { return in.measuring; }));
}

TEST_F(Measuring, TemperatureCompensationSwitchShowsItsGroup)
{
    EXPECT_FALSE(widget<QComboBox>("temp_source")->isVisibleTo(p));
    // The group is hidden until the switch is worked. The value is entered afterwards and must
    // arrive both in tempconf and, with six decimals, at the instrument.
    widget<QCheckBox>("tempcomp_switch")->setChecked(true);
    CB_BasicConfig(PANEL_TEMPCOMP_SWITCH);
    EXPECT_TRUE(widget<QComboBox>("temp_source")->isVisibleTo(p));
    EXPECT_EQ(widget<QLabel>("temperature_label")->text(), "Man.Temp.");
    EXPECT_TRUE(received().contains("SENS:TCOM:STAT 1"));
    widget<QDoubleSpinBox>("temperature_value")->setValue(25.5);
    CB_BasicConfig(PANEL_TEMPERATURE_VALUE);
    EXPECT_EQ(tempconf.manual_temperature, 25.5);
    EXPECT_TRUE(received().contains("SENS:TCOM:TEMP 25.500000"));
}

namespace {
// Starts the program with the argument MESSE, which makes the demonstration box visible. Without
// it the box stays hidden, as the first panel test checks.
class Demonstration : public Measuring {
protected:
    QStringList arguments() const override { return {"MESSE"}; }
};
} // namespace

TEST_F(Demonstration, EachValueIsFollowedByTheNextRegisterOutputAndANewStart)
{
    EXPECT_TRUE(widget<QCheckBox>("demo_cycling")->isVisibleTo(p));
    widget<QCheckBox>("demo_cycling")->setChecked(true);
    choose("single_continuous", 0, PANEL_SINGLE_CONTINUOUS);
    // Choosing the mode has already sent commands, so the log is cleared again just before the
    // start.
    simulator->instrument().clear_log();
    start();
    int values = 0;
    ASSERT_TRUE(tick_until([&] {
        if (shown().endsWith(" Ohm")) {
            ++values;
            // Clears the display after counting, so that a value still showing at the next tick is
            // not counted twice. Three counts then mean three new values.
            widget<ui::FitLabel>("value_display")->clear();
        }
        return values >= 3;
    }));
    EXPECT_EQ(measuring, 1) << "a single measurement keeps running with demonstration cycling";
    stop();
    // Other commands lie between the outputs, so they are filtered out first. The register must
    // start at 1 and rise by one with each value.
    EXPECT_EQ(received().filter("REG:OUTP").mid(0, 3), QStringList({"REG:OUTP 1", "REG:OUTP 2", "REG:OUTP 3"}));
}

// A click 20 ms into every tick (during its pauses) waits until the tick
// ends: each output set is followed by its start, the outputs in turn.
TEST_F(Demonstration, ACommandDuringTheReTriggerRunsAfterTheOutputsStart)
{
    widget<QCheckBox>("demo_cycling")->setChecked(true);
    main_panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main_panel));
    simulator->instrument().clear_log();
    start();
    int outputs = 0;
    for (int tick = 0; tick < 200 && outputs < 6; ++tick) {
        QTimer::singleShot(20, p, [this] { QTest::mouseClick(widget<QCheckBox>("chart_switch"), Qt::LeftButton); });
        CB_TimerInterrupt();
        QCoreApplication::processEvents(); // the click's command, after the tick
        outputs = static_cast<int>(received().filter(QRegularExpression("^REG:OUTP ")).size());
    }
    stop();
    const QStringList sequence = received().filter(QRegularExpression("^(REG:OUTP \\d|IN)$"));
    ASSERT_GE(outputs, 6) << sequence.join(' ').toStdString();
    int expected = 1;
    for (qsizetype i = 0; i < sequence.size(); ++i) {
        if (!sequence[i].startsWith("REG:OUTP"))
            continue;
        EXPECT_EQ(sequence[i], QStringLiteral("REG:OUTP %1").arg(expected)) << sequence.join(' ').toStdString();
        expected = expected % 5 + 1;
        if (i + 1 < sequence.size())
            EXPECT_EQ(sequence[i + 1], "IN") << "output " << sequence[i].toStdString() << " without its start: "
                                             << sequence.join(' ').toStdString();
    }
}

// F5 during a tick with automatic range and the chart: the tick's range
// query, its last exchange, still comes before the STOP.
TEST_F(Measuring, StopDuringATickLetsTheTickEndWithItsRangeQuery)
{
    widget<QCheckBox>("chart_switch")->setChecked(true);
    CB_BasicConfig(PANEL_CHART_SWITCH);
    ASSERT_EQ(measurement_configuration.range, 0);
    main_panel->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main_panel));
    for (int round = 0; round < 8; ++round) {
        start();
        ASSERT_TRUE(tick_until([&] { return shown().endsWith("Ohm"); }));
        simulator->instrument().clear_log();
        // F5 once, at a moment of the tick that moves from round to round
        QTimer::singleShot(10 + 15 * round, p, [] { QTest::keyClick(main_panel, Qt::Key_F5); });
        for (int tick = 0; tick < 40 && measuring == 1; ++tick) {
            CB_TimerInterrupt();
            QCoreApplication::processEvents();
        }
        ASSERT_EQ(measuring, 0) << "round " << round;
        const QStringList sent = received();
        const qsizetype stop_at = sent.indexOf("AB");
        ASSERT_GE(stop_at, 0) << sent.join(' ').toStdString();
        const qsizetype read_at = sent.mid(0, stop_at).lastIndexOf("FE?");
        if (read_at >= 0)
            EXPECT_TRUE(sent.mid(read_at, stop_at - read_at).contains("SENSE:FRES:RANG?"))
                << "round " << round << ": " << sent.join(' ').toStdString();
        ui::pause(0.3); // the pace before the next START
    }
}

TEST(MeasureDisplay, TextsByDisplayMode)
{
    struct Case {
        const char *reply;
        int mode;
        const char *text;
        float value;
    };
    const Case cases[] = {
        {"12.3456MOHM", 0, "12.3456 mOhm", 0.0123456f}, {">>>", 0, ">>> Over Range", 0.0f},
        {"000", 0, "Ref.Mess.", 0.0f},                  {"000", 1, "Ref.Mess.", 0.0f},
        {"000", 2, "Ref.Mess.", 0.0f},                  {"+0.0120MOHM", 1, "+0.0120mOhm", 0.0f},
        {"HIHI-extra", 2, "          HIHI-", 0.0f},     {"1.5KOHM", 7, "1.5KOhm", 0.0f},
    };
    for (const Case &c : cases) {
        const Reading r = reading_of(0, c.reply, ReadingSettings{c.mode, {}, 0, std::nullopt});
        EXPECT_EQ(r.display, c.text) << c.reply << " " << c.mode;
        if (r.measured && c.mode == 0) { // the value in Ohm the chart draws
            EXPECT_FLOAT_EQ(r.plotted, c.value) << c.reply;
        }
    }
    EXPECT_EQ(status_text(301), "");
    EXPECT_EQ(status_text(314), "Übersteuert");
    EXPECT_EQ(status_text(231), "Gerät antwortet nicht") << "no answer is said in words";
    EXPECT_EQ(status_text(303), "Gerät antwortet nicht");
    EXPECT_EQ(status_text(236), "Error 236");
    EXPECT_EQ(status_text(318), "Error 318");
    EXPECT_FLOAT_EQ(to_range_unit(0.15f, 1), 150.0f);
    EXPECT_FLOAT_EQ(to_range_unit(1500.0f, 6), 1.5f);
    EXPECT_EQ(chart_traces(0, 4), 1);
    EXPECT_EQ(chart_traces(1, 2), 3);
    EXPECT_EQ(chart_traces(1, 4), 5);
    EXPECT_FALSE(axis_for_range(0).has_value());
    EXPECT_EQ(axis_for_range(5)->unit, "kOhm");
    EXPECT_EQ(auto_range_maximum(7), 200000.0);
    EXPECT_FALSE(auto_range_maximum(0).has_value());
}

// While measuring, the settings that cannot change look locked: dimmed, the
// reason in their tooltip and, on a real click, in the status bar; the click
// opens no list and changes nothing. At STOP they are as before.
TEST_F(Measuring, LockedControlsLookLockedAndSayWhy)
{
    const QString why = QStringLiteral("Während der Messung gesperrt – STOP zum Ändern");
    main_panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main_panel));
    auto *range = widget<QComboBox>("range");
    auto *tempcomp = widget<QCheckBox>("tempcomp_switch");
    const QString range_tip = range->toolTip();
    const QColor text_before = range->palette().color(QPalette::Active, QPalette::ButtonText);
    start();
    for (QWidget *w : std::initializer_list<QWidget *>{range, tempcomp}) {
        EXPECT_TRUE(w->toolTip().startsWith(why)) << w->objectName().toStdString();
        EXPECT_EQ(w->palette().color(QPalette::Active, QPalette::ButtonText), w->palette().color(QPalette::Disabled, QPalette::ButtonText))
            << "dimmed: " << w->objectName().toStdString();
    }
    const int index = range->currentIndex();
    main_panel->statusBar()->clearMessage();
    QTest::mouseClick(range, Qt::LeftButton);
    EXPECT_FALSE(range->view()->isVisible()) << "no list opens";
    EXPECT_EQ(main_panel->statusBar()->currentMessage(), why);
    QTest::keyClick(range, Qt::Key_Down);
    EXPECT_EQ(range->currentIndex(), index);
    const bool compensated = tempcomp->isChecked();
    QTest::mouseClick(tempcomp, Qt::LeftButton);
    EXPECT_EQ(tempcomp->isChecked(), compensated);
    stop();
    EXPECT_EQ(range->toolTip(), range_tip);
    EXPECT_EQ(range->palette().color(QPalette::Active, QPalette::ButtonText), text_before);
    QTest::mouseClick(range, Qt::LeftButton);
    EXPECT_TRUE(range->view()->isVisible()) << "unlocked at STOP: the list opens";
    range->hidePopup();
}

// A value read before the settings changed stays in the value display,
// greyed, and its class (sorted by the limits of before) is gone; the next
// reading is shown as before.
TEST_F(Measuring, AValueOfTheSettingsBeforeIsGreyedAndLosesItsClass)
{
    widget<QCheckBox>("comparator_switch")->setChecked(true);
    CB_INTERACTIVE(PANEL_COMPARATOR_SWITCH);
    start();
    ASSERT_TRUE(tick_until([&] { return shown().endsWith(" Ohm"); }));
    stop();
    auto *value = widget<ui::FitLabel>("value_display");
    auto *cls = widget<ui::FitLabel>("class_display");
    const QString read = shown();
    const QColor normal = value->palette().color(QPalette::WindowText);
    EXPECT_EQ(cls->text(), "GO");
    dialogs.then([](QDialog &d) {
        static_cast<CompConfDialog &>(d).limits[1]->setValue(12.0); // 12.3 Ohm is HI now
        click(d, "ok");
    });
    main_panel->action(MENU_COMPARATOR_CONFIG)->trigger();
    EXPECT_EQ(shown(), read) << "the value stays";
    EXPECT_NE(value->palette().color(QPalette::WindowText), normal) << "greyed";
    EXPECT_EQ(cls->text(), "–") << "its class of the limits before is gone";
    start();
    ASSERT_TRUE(tick_until([&] { return cls->text() == "HI"; }));
    EXPECT_EQ(value->palette().color(QPalette::WindowText), normal);
    stop();
}

// Each switch of the quick settings, clicked as a user clicks it: the
// instrument takes it, the model holds it, and the switch shows what the
// instrument holds; a second click takes it back.
TEST_F(Measuring, EachQuickSwitchReachesTheInstrumentAndShowsItsState)
{
    main_panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main_panel));
    struct Switch {
        const char *name;
        std::function<int(sim::Instrument &)> instrument;
        const int32_t *model;
    };
    const Switch switches[] = {
        {"comparator_switch", [](sim::Instrument &in) { return in.settings.comparator_state; }, &compare.state},
        {"envelope_switch", [](sim::Instrument &in) { return in.settings.envelope_state; }, &env.envelope_state},
        {"logger_switch", [](sim::Instrument &in) { return in.settings.logger_state; }, &datalog.logger_state},
        {"tempcomp_switch", [](sim::Instrument &in) { return in.settings.tcomp_state; }, &tempconf.state},
        {"printer_switch", [](sim::Instrument &in) { return in.printing ? 1 : 0; }, &print.printing},
    };
    for (const Switch &s : switches) {
        auto *box = widget<QCheckBox>(s.name);
        for (int click = 0; click < 2; ++click) {
            const bool was = box->isChecked();
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
            const int held = simulator->instrument().inspect(s.instrument);
            EXPECT_NE(box->isChecked(), was) << s.name;
            EXPECT_EQ(held, box->isChecked() ? 1 : 0) << s.name << ": the instrument holds what the switch shows";
            EXPECT_EQ(*s.model, held) << s.name << ": the model holds it too";
        }
    }
}
