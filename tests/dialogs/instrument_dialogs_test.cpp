// The configuration dialogs of the instrument, worked with their real
// widgets against the virtual instrument.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTest>

#include "comp_conf_dialog.h"
#include "log_conf_dialog.h"
#include "meas_conf_dialog.h"
#include "measure_panel.h"
#include "memory_dialog.h"
#include "number_field.h"
#include "readout_dialog.h"
#include "state_changes.h"
#include "printer_dialogs.h"
#include "support/program_fixture.h"
#include "temp_conf_dialog.h"

using namespace omx;
using namespace omx::test;

namespace {

// These tests open the real configuration dialogs and check what reaches the virtual instrument.
// Each script for a dialog is queued with dialogs.then() before the function that opens it is
// called, and answers to message boxes are queued in popups and used up in order. Results are read
// from three places: the log of received commands, the simulator's state, and the program's global
// records, which many tests preset. Start-up traffic is cleared from the log in SetUp(). The last
// test needs no program and checks the limit order on the record alone.
class Dialogs : public ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        store_settings(1, 1);
        ASSERT_TRUE(start_program({}));
        // Start-up reads the instrument's state, so without this every check on received() would
        // also see those commands.
        simulator->instrument().clear_log();
    }
    template <typename T>
    static T *child(QDialog &d, const char *name)
    {
        T *w = d.findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    static void choose(QComboBox *box, int value)
    {
        // Entries are found by the value stored with them, not by caption or position.
        box->setCurrentIndex(box->findData(value));
        // Qt emits activated() only when a user picks an entry, not on setCurrentIndex(). It is
        // emitted by hand so that handlers connected to it run, even when the entry was already
        // the current one.
        emit box->activated(box->currentIndex());
    }
    // T has to be named by the caller, since it cannot be deduced from a lambda through
    // std::function.
    template <typename T>
    T inspect(const std::function<T(sim::Instrument &)> &f)
    {
        return simulator->instrument().inspect(f);
    }
};

} // namespace

TEST_F(Dialogs, MeasurementRulesAreTestedInOrderBeforeAnythingIsSent)
{
    // automatic range with a complex load: rule 1 even with the limitation on
    measurement_configuration.load_type = 1;
    // With the automatic range still set, load type 1 and the limitation break the first three
    // rules at once. The message therefore shows which rule is tested first.
    measurement_configuration.voltage_limit = 1;
    EXPECT_EQ(transmit_meas_config(), -1);
    EXPECT_EQ(popups.texts().last(), "Automatischer Bereichswahl und Induktive Messung ist nicht erlaubt");
    // Without the complex load only the automatic range together with the limitation is left,
    // which is rule 2.
    measurement_configuration.load_type = 0;
    EXPECT_EQ(transmit_meas_config(), -1);
    EXPECT_EQ(popups.texts().last(), "Automatischer Bereichswahl und 20mV Begrenzung ist nicht erlaubt");
    // A fixed range takes rules 1 and 2 out of play, so load and limitation now meet in rule 3.
    measurement_configuration.range = 2;
    measurement_configuration.load_type = 1;
    EXPECT_EQ(transmit_meas_config(), -1);
    EXPECT_EQ(popups.texts().last(), "Induktive Messung und 20mV Begrenzung ist nicht erlaubt");
    measurement_configuration.range = 0;
    measurement_configuration.load_type = 0;
    measurement_configuration.voltage_limit = 0;
    // Everything else is back to allowed values, so only the reference sequence can clash with the
    // automatic range.
    measurement_configuration.fres_mode = 0;
    EXPECT_EQ(transmit_meas_config(), -1);
    EXPECT_EQ(popups.texts().last(), "Automatischer Bereichswahl und 'Mess-Sequenze = Referenz' is not allowed");
    // Four refusals and not one command: the rules are tested before the first is sent.
    EXPECT_TRUE(received().isEmpty());
}

TEST_F(Dialogs, LimitationSetsTheRangeAndItsReleaseRunsIntoTheReferenceRule)
{
    dialogs.then([&](QDialog &d) {
        auto &m = static_cast<MeasConfDialog &>(d);
        // Switching the limitation on moves the range from automatic to 1, hides the range box and
        // locks the load. This is why the OK below is accepted although the limitation is on.
        choose(m.voltage_limit, 1);
        EXPECT_EQ(m.range->currentData().toInt(), 1);
        EXPECT_FALSE(m.range->isVisibleTo(&d));
        EXPECT_FALSE(m.load->isEnabled());
        EXPECT_TRUE(m.limitation_note->isVisibleTo(&d));
        click(d, "ok");
        EXPECT_FALSE(d.isVisible()) << "range 1 passes rule 2";
    });
    EXPECT_EQ(measurement_config(), 0);
    EXPECT_EQ(inspect<int>([](sim::Instrument &in) { return in.settings.range; }), 1);
    EXPECT_FALSE(received().contains(":SENSE:FRES:RANG:LOW 200MOHM")) << "a fixed range sends no bounds";
    EXPECT_TRUE(received().contains("sens:fres:ref  0.000000")) << "the reference goes with the display settings";

    dialogs.then([&](QDialog &d) {
        auto &m = static_cast<MeasConfDialog &>(d);
        choose(m.voltage_limit, 0);
        // Releasing the limitation puts the range back to automatic. Sequence mode 0 chosen next
        // is then refused by the reference rule.
        EXPECT_EQ(m.range->currentData().toInt(), 0);
        choose(m.fres_mode, 0);
        EXPECT_EQ(m.fres_mode_copy->text(), m.fres_mode->currentText());
        click(d, "ok");
        // A refused OK leaves the dialog open. The script has to cancel it, and the -1 below is
        // the result of that cancel.
        EXPECT_TRUE(d.isVisible());
        click(d, "cancel");
    });
    EXPECT_EQ(measurement_config(), -1);
    EXPECT_EQ(popups.texts().last(), "Automatischer Bereichswahl und 'Mess-Sequenze = Referenz' is not allowed");
}

TEST_F(Dialogs, MeasurementBoundsEqualAreResetAndInOrderAccepted)
{
    dialogs.then([&](QDialog &d) {
        auto &m = static_cast<MeasConfDialog &>(d);
        // The lower bound is set without activated(), so the check runs once, when the upper bound
        // is chosen and both are in place. With 3 and 3 it reports the error and resets the pair
        // to the full span, 1 to 7.
        m.auto_low->setCurrentIndex(m.auto_low->findData(3));
        choose(m.auto_high, 3);
        EXPECT_EQ(m.auto_low->currentData().toInt(), 1);
        EXPECT_EQ(m.auto_high->currentData().toInt(), 7);
        // 2 below 3 is in order. These values go out as 2OHM and 20OHM, and no second message
        // appears.
        m.auto_low->setCurrentIndex(m.auto_low->findData(2));
        choose(m.auto_high, 3);
        click(d, "ok");
    });
    EXPECT_EQ(measurement_config(), 0);
    EXPECT_EQ(popups.texts(), QStringList{"Auto-Range Min >= Max ist nicht erlaubt"});
    EXPECT_TRUE(received().contains(":SENSE:FRES:RANG:LOW 2OHM"));
    EXPECT_TRUE(received().contains(":SENSE:FRES:RANG:UPP 20OHM"));
}

TEST_F(Dialogs, ComparatorCountChangeShowsTheInstrumentsLimitsAndCancelRestoresTheRecord)
{
    // The limits are counted from 1 in gw, here 1 to 4 Ohm, while the dialog lists them the other
    // way round. Field 0 shows limit 4 as 4000 mOhm and field 3 shows limit 1 as 1000 mOhm.
    simulator->instrument().inspect([](sim::Instrument &in) {
        in.settings.gw = {0, 1.0, 2.0, 3.0, 4.0};
        return 0;
    });
    measurement_configuration.range = 1; // the dialog works in mOhm
    dialogs.then([&](QDialog &d) {
        auto &c = static_cast<CompConfDialog &>(d);
        EXPECT_EQ(c.unit_caption->text(), "Messwert in mOhm");
        // The record holds Ohm: 15 Ohm is shown as 15000 in this range.
        EXPECT_EQ(c.limits[1]->value(), 15000.0);
        EXPECT_FALSE(c.limits[0]->isVisibleTo(&d));
        choose(c.limit_count, 4);
        EXPECT_TRUE(c.limits[0]->isVisibleTo(&d));
        EXPECT_EQ(c.limits[0]->value(), 4000.0) << "the instrument's limit 4";
        EXPECT_EQ(c.limits[3]->value(), 1000.0) << "the instrument's limit 1";
        EXPECT_EQ(compare.limit_count, 2) << "the record changes only on OK";
        // The fields now read 4000, 2000, 2000, 1000. Equal neighbours do not fall strictly, so OK
        // is refused and the dialog stays open.
        c.limits[1]->setValue(c.limits[2]->value()); // equal neighbours
        click(d, "ok");
        EXPECT_TRUE(d.isVisible());
        click(d, "cancel");
    });
    compare_config();
    EXPECT_TRUE(popups.texts().last().endsWith("usw."));
    const QStringList sent = received();
    EXPECT_EQ(sent.first(), "CALC:LIM:COUN 4");
    // Cancel sends the record (the rejected values from OK) with fault setting none
    EXPECT_TRUE(sent.contains("calc:lim:faul none"));
    EXPECT_TRUE(sent.contains("CALC:LIM:GW3 2.000000")) << "the rejected '>' of 2000 mOhm";
    EXPECT_EQ(compare.limit_count, 4);
}

TEST_F(Dialogs, ComparatorOkSendsModeAndLimitsAndClearAsksFirst)
{
    dialogs.then([&](QDialog &d) {
        auto &c = static_cast<CompConfDialog &>(d);
        EXPECT_EQ(c.unit_caption->text(), "Messwert in Ohm");
        const char *const classes[5] = {"HIHI", "HI", "GO", "LO", "LOLO"};
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(c.class_names[i]->text(), classes[i]) << "each counter carries its class";
        EXPECT_TRUE(c.class_names[1]->isVisibleTo(&d) && !c.class_names[0]->isVisibleTo(&d)) << "two limits: three classes";
        c.on_off->setChecked(true);
        c.limits[1]->setValue(13.5);
        c.limits[2]->setValue(11.25);
        click(d, "clear");
        click(d, "ok");
    });
    // Has to be queued before the dialog opens, because the clear button asks while the script is
    // running.
    popups.button(2); // "Nein" to clearing
    compare_config();
    EXPECT_EQ(popups.asked()[0].title, "Bitte löschen bestätigen");
    EXPECT_EQ(popups.asked()[0].text, "Daten des Komparator löschen?");
    EXPECT_FALSE(received().contains("CALC:LIM:CLE"));
    EXPECT_EQ(compare.limit[1], 13.5);
    // The class text is built anew from the edited limit, with the unit of the range.
    EXPECT_EQ(text_of(compare.limit_text[2]), "R<11.25 Ohm");
    EXPECT_EQ(inspect<double>([](sim::Instrument &in) { return in.settings.upper; }), 13.5);
    EXPECT_EQ(inspect<int>([](sim::Instrument &in) { return in.settings.comparator_state; }), 1);

    // Clearing takes effect as soon as it is confirmed. Cancelling the dialog afterwards does not
    // hold it back.
    dialogs.then([&](QDialog &d) {
        click(d, "clear");
        click(d, "cancel");
    });
    popups.button(1);
    compare_config();
    EXPECT_TRUE(received().contains("CALC:LIM:CLE"));
}

TEST_F(Dialogs, ComparatorOkWithoutEditsKeepsEveryLimitExactly)
{
    struct Case {
        int range;
        double upper, lower;
        const char *sent_upper, *sent_lower;
    };
    const Case cases[] = {
        {0, 0.01234, 0.01231, "CALC:LIM:UPP 0.012340", "CALC:LIM:LOW 0.012310"},
        {5, 1234.5678, 1000.000001, "CALC:LIM:UPP 1234.567800", "CALC:LIM:LOW 1000.000001"},
        {1, 0.0123456, 0.012, "CALC:LIM:UPP 0.0123456", "CALC:LIM:LOW 0.012000"}, // the tenth of a µOhm kept
        {7, 199999.999999, 0.000001, "CALC:LIM:UPP 199999.999999", "CALC:LIM:LOW 0.000001"},
    };
    for (const Case &c : cases) {
        measurement_configuration.range = c.range;
        compare.limit_count = 2;
        compare.limit[1] = c.upper;
        compare.limit[2] = c.lower;
        simulator->instrument().clear_log();
        dialogs.then([](QDialog &d) { click(d, "ok"); });
        compare_config();
        EXPECT_TRUE(popups.asked().isEmpty()) << "range " << c.range;
        EXPECT_EQ(compare.limit[1], c.upper) << "range " << c.range;
        EXPECT_EQ(compare.limit[2], c.lower) << "range " << c.range;
        EXPECT_TRUE(received().contains(c.sent_upper)) << received().join('|').toStdString();
        EXPECT_TRUE(received().contains(c.sent_lower)) << received().join('|').toStdString();
    }
    // An edited field takes the value as shown.
    measurement_configuration.range = 5;
    dialogs.then([](QDialog &d) {
        static_cast<CompConfDialog &>(d).limits[1]->setValue(1.5);
        click(d, "ok");
    });
    compare_config();
    EXPECT_EQ(compare.limit[1], 1500.0);
}

// What a user types into the limit fields, as the keyboard gives it, reaches
// the instrument with its full resolution in Ohm, in every range; a decimal
// comma is a decimal separator, never a factor of 1000.
TEST_F(Dialogs, TypedLimitsReachTheInstrumentWithTheirFullResolution)
{
    struct Case {
        int range;
        const char *upper, *lower; // typed in the range's unit
        const char *sent_upper, *sent_lower;
    };
    // The typed number is converted from the range's unit to Ohm: 150.125 in range 1 is mOhm and
    // gives 0.150125, 1.5 in range 5 is kOhm and gives 1500. Points and commas are mixed in the
    // list, and the smallest and largest entries show that no digit is lost.
    const Case cases[] = {
        {0, "13.5", "12,342", "CALC:LIM:UPP 13.500000", "CALC:LIM:LOW 12.342000"},
        {1, "150.125", "12,5", "CALC:LIM:UPP 0.150125", "CALC:LIM:LOW 0.012500"},
        {2, "1.999999", "0,000001", "CALC:LIM:UPP 1.999999", "CALC:LIM:LOW 0.000001"},
        {3, "19.5", "12,342", "CALC:LIM:UPP 19.500000", "CALC:LIM:LOW 12.342000"},
        {4, "150.25", "0,125", "CALC:LIM:UPP 150.250000", "CALC:LIM:LOW 0.125000"},
        {5, "1.5", "0,0125", "CALC:LIM:UPP 1500.000000", "CALC:LIM:LOW 12.500000"},
        {6, "12.345678", "0.0125", "CALC:LIM:UPP 12345.678000", "CALC:LIM:LOW 12.500000"},
        {7, "199.999999999", "0,000001", "CALC:LIM:UPP 199999.999999", "CALC:LIM:LOW 0.001000"},
    };
    for (const Case &c : cases) {
        measurement_configuration.range = c.range;
        // With two limits only fields 1 and 2 are in use, upper first.
        compare.limit_count = 2;
        simulator->instrument().clear_log();
        dialogs.then([&](QDialog &d) {
            auto &dialog = static_cast<CompConfDialog &>(d);
            // Real key strokes are used because setValue() would bypass the validation and the
            // handling of the comma. interpretText() makes the field take over the typed text at
            // once, without losing the focus.
            const auto type = [](QDoubleSpinBox *field, const char *text) {
                field->selectAll();
                QTest::keyClick(field, Qt::Key_Delete);
                QTest::keyClicks(field, QString::fromLatin1(text));
                field->interpretText();
            };
            type(dialog.limits[1], c.upper);
            type(dialog.limits[2], c.lower);
            EXPECT_FALSE(dialog.limits[2]->text().contains(',')) << "the comma shows as the point it is taken for";
            click(d, "ok");
        });
        compare_config();
        EXPECT_TRUE(popups.asked().isEmpty()) << "range " << c.range << ": " << popups.texts().join('|').toStdString();
        EXPECT_TRUE(received().contains(c.sent_upper)) << "range " << c.range << ": " << received().join('|').toStdString();
        EXPECT_TRUE(received().contains(c.sent_lower)) << "range " << c.range << ": " << received().join('|').toStdString();
    }
}

// Every number field of the dialogs and the measurement window takes a
// decimal comma as the decimal separator (see NumberField in the toolkit).
TEST_F(Dialogs, EveryNumberFieldTakesADecimalComma)
{
    // Gathers the names of offending fields from every window, so that one failure at the end
    // lists them all.
    QStringList plain;
    const auto check = [&](QWidget &w) {
        // The cast tells the comma-aware field from a plain Qt one. A plain field added to a
        // dialog later is caught here without a change to the test.
        for (QDoubleSpinBox *f : w.findChildren<QDoubleSpinBox *>())
            if (!dynamic_cast<ui::NumberField *>(f))
                plain << w.objectName() + "/" + f->objectName();
    };
    const std::pair<const char *, std::function<int()>> dialogs_of_the_menu[] = {
        {"measurement", measurement_config}, {"comparator", compare_config},
        {"temperature", temp_config},        {"logger", log_config},
    };
    for (const auto &[name, open] : dialogs_of_the_menu) {
        // Counted so that a dialog whose fields are not found cannot pass unnoticed with nothing
        // checked.
        int fields = 0;
        dialogs.then([&](QDialog &d) {
            fields = static_cast<int>(d.findChildren<QDoubleSpinBox *>().size());
            check(d);
            d.reject();
        });
        open();
        EXPECT_GT(fields, 0) << name;
    }
    // The read-out dialog is checked without a count, so it may also have no decimal field at all.
    dialogs.then([&](QDialog &d) {
        check(d);
        d.reject();
    });
    datalogger_readout_command();
    main_panel->action(MENU_MEASUREMENT_PANEL)->trigger();
    // The window is dereferenced next, so the test must stop here if it did not open.
    ASSERT_NE(measure_panel, nullptr);
    check(*measure_panel);
    EXPECT_TRUE(plain.isEmpty()) << plain.join(", ").toStdString();
}

TEST_F(Dialogs, EscapeAndTheCloseButtonRunTheCancelPath)
{
    // Comparator: a count change is taken back on the instrument.
    for (const bool escape : {true, false}) {
        compare.limit_count = 2;
        simulator->instrument().clear_log();
        dialogs.then([&](QDialog &d) {
            choose(static_cast<CompConfDialog &>(d).limit_count, 4);
            if (escape)
                QTest::keyClick(&d, Qt::Key_Escape);
            else
                d.close();
        });
        compare_config();
        const QStringList sent = received();
        ASSERT_FALSE(sent.isEmpty());
        EXPECT_EQ(sent.first(), "CALC:LIM:COUN 4");
        EXPECT_TRUE(sent.contains("calc:lim:faul none")) << (escape ? "Escape" : "close button");
        EXPECT_EQ(sent.filter("CALC:LIM:COUN").last(), "CALC:LIM:COUN 2") << (escape ? "Escape" : "close button");
        EXPECT_EQ(compare.limit_count, 2);
    }
    // Data logger: Escape closes as the close button does.
    std::vector<StateChange> announced;
    const StateWatch watch([&](StateChange c) { announced.push_back(c); });
    dialogs.then([](QDialog &d) { QTest::keyClick(&d, Qt::Key_Escape); });
    log_config();
    EXPECT_EQ(announced, std::vector<StateChange>({StateChange::with_logger_layout}));
}

TEST_F(Dialogs, ADamagedActiveBlockIsTakenAsBlockZero)
{
    // None of these is a usable block number, and the active block picks entries in the per-block
    // arrays. They must be replaced before anything is read or written with them.
    for (const int32_t block : {100, 50000000, -3}) {
        datalog.active_block = block;
        simulator->instrument().clear_log();
        dialogs.then([&](QDialog &d) {
            auto &l = static_cast<LogConfDialog &>(d);
            // From the second round on, the record already holds kind 1. choose() still emits
            // activated(), so the command is expected anew in each round.
            choose(l.filter_kind, 1);
            click(d, "close");
        });
        log_config();
        EXPECT_EQ(datalog.filter_type[0], 1) << block;
        EXPECT_TRUE(received().contains("DAT:FILT 0,NOFAIL")) << received().join('|').toStdString();
    }
}

TEST_F(Dialogs, LoggerFilterFieldsSendOnlyAChangedValue)
{
    datalog.filter_type[0] = 3;
    datalog.filter_xval[0] = 10;
    dialogs.then([&](QDialog &d) {
        auto &l = static_cast<LogConfDialog &>(d);
        // Cleared inside the script, so that what opening the dialog sends is not counted.
        simulator->instrument().clear_log();
        // A spin box emits editingFinished() when it merely loses the focus, so the signal alone
        // does not mean that a value has changed.
        for (QAbstractSpinBox *field : std::initializer_list<QAbstractSpinBox *>{l.every_n, l.hours, l.delta})
            emit field->editingFinished(); // focus passes through without an edit
        EXPECT_TRUE(received().filter("DAT:FILT").isEmpty()) << received().join('|').toStdString();
        l.every_n->setValue(12);
        emit l.every_n->editingFinished();
        // The second signal finds 12 already in the record and must send nothing. The single
        // change accounts for both commands.
        emit l.every_n->editingFinished();
        EXPECT_EQ(received().filter("DAT:FILT").size(), 2) << received().join('|').toStdString(); // kind, then n
        click(d, "close");
    });
    log_config();
    EXPECT_EQ(datalog.filter_xval[0], 12);
}

TEST_F(Dialogs, CoefficientPromptRules)
{
    // When given is false, out_of_range tells a number that is too large from blank or unreadable
    // text. The value counts only when given is true.
    struct Case {
        const char *typed;
        bool given, out_of_range;
        int value;
    };
    // Decimals are cut off towards zero: 12.7 gives 12, -12.7 gives -12 and -0,9 gives 0. The
    // limit is tested before the cut, so 99999.5 is refused although cutting it would give 99999.
    const Case cases[] = {
        {"99999", true, false, 99999}, {"-99999", true, false, -99999}, {"99999.5", false, true, 0},
        {" 12.7 ", true, false, 12},   {"-12.7", true, false, -12},     {"   ", false, false, 0},
        {"abc", false, false, 0},      {"12x", false, false, 0},        {"12,5", true, false, 12},
        {"-0,9", true, false, 0},      {"99999,5", false, true, 0},
    };
    for (const Case &c : cases) {
        const CoefficientAnswer a = read_coefficient_answer(c.typed);
        EXPECT_EQ(a.given, c.given) << c.typed;
        EXPECT_EQ(a.out_of_range, c.out_of_range) << c.typed;
        if (c.given) {
            EXPECT_EQ(a.value, c.value) << c.typed;
        }
    }
    // The text loses its outer blanks but keeps the decimals, so the list can show 12.7 while the
    // stored value is 12.
    EXPECT_EQ(read_coefficient_answer(" 12.7 ").text, "12.7");
}

TEST_F(Dialogs, TemperatureOkWithAnotherSourceKeepsTheManualTemperature)
{
    // The dialog opens with a source other than the manual one, so OK must leave the record's
    // manual temperature as it is.
    tempconf.temp_source = 1;
    tempconf.manual_temperature = 23.5;
    dialogs.then([](QDialog &d) { click(d, "ok"); });
    temp_config();
    EXPECT_EQ(tempconf.manual_temperature, 23.5);
}

TEST_F(Dialogs, TemperatureOkSendsEveryCoefficientAndTheScalingOfItsSource)
{
    // One answer for each change_coef() call below, used in this order: the first is accepted, the
    // second is out of range.
    popups.text("12.7").text("100000");
    dialogs.then([&](QDialog &d) {
        auto &t = static_cast<TempConfDialog &>(d);
        // Rows count from 0 and coefficients from 1, so row 2 is coefficient 3 in the record and
        // in the commands.
        t.coefficients->setCurrentRow(2);
        t.change_coef();
        EXPECT_EQ(t.coefficients->item(2)->text(), "12.7");
        t.change_coef();
        EXPECT_EQ(t.coefficients->item(2)->text(), "12.7") << "out of range: unchanged";
        choose(t.source, 2);
        EXPECT_EQ(t.input_labels[0]->text(), "U1");
        EXPECT_EQ(t.inputs[1]->value(), 10.0) << "the record's voltage scaling";
        // Never reaches the instrument: changing the source reloads the fields from the record,
        // which has 10.0 here.
        t.inputs[1]->setValue(5.0);
        choose(t.source, 3);
        EXPECT_EQ(t.unit_labels[0]->text(), "mA");
        choose(t.source, 2);
        EXPECT_EQ(t.inputs[1]->value(), 10.0) << "what was typed is dropped";
        // Typed after the last change of source, so this one does survive. It is the first number
        // of the SCAL:VOLT command expected below.
        t.inputs[0]->setValue(1.0);
        t.on_off->setChecked(true);
        click(d, "ok");
    });
    temp_config();
    EXPECT_EQ(popups.texts().last(), "Der Wert muss zwischen -99,999 und 99,999 sein.\n\nEs sind keine Änderungen getätigt.");
    // The list shows 12.7, but the record and the command carry the whole number 12.
    EXPECT_EQ(tempconf.coefficient[3], 12);
    EXPECT_EQ(tempconf.active_coefficient, 3);
    const QStringList sent = received();
    // All ten are sent although only one was edited; the comma in the pattern keeps the TCO:SEL
    // command out of the count.
    EXPECT_EQ(sent.filter(QRegularExpression("^SENS:TCOM:TCO \\d+,")).size(), 10);
    EXPECT_TRUE(sent.contains("SENS:TCOM:TCO 3,12"));
    EXPECT_TRUE(sent.contains("SENS:TCOM:TCO:SEL 3"));
    EXPECT_TRUE(sent.contains("SCAL:VOLT 1.000000,10.000000,-50.000000,150.000000"));
    // every coefficient followed by its short pause
    const auto log = simulator->instrument().log();
    // Index of the first coefficient command in the log. The comma in the search text keeps
    // coefficient 10 from matching as 1.
    int first = -1;
    for (std::size_t i = 0; i < log.size(); ++i)
        if (log[i].text.startsWith("SENS:TCOM:TCO 1,")) {
            first = static_cast<int>(i);
            break;
        }
    // Must stop here if nothing was found: -1 plus k cast to an unsigned index would point outside
    // the log or at the wrong entry.
    ASSERT_GE(first, 0);
    // The ten commands stand next to each other in the log, which gives nine gaps of at least 8 ms
    // each.
    for (int k = 1; k < 10; ++k)
        EXPECT_GE(log[static_cast<std::size_t>(first + k)].ms - log[static_cast<std::size_t>(first + k - 1)].ms, 8);
}

TEST_F(Dialogs, TemperatureCancelKeepsOnlyTheSourceChange)
{
    tempconf.temp_source = 0;
    dialogs.then([&](QDialog &d) {
        // The source goes into the record as soon as it is chosen, so Cancel does not take it
        // back, and nothing is sent for it.
        choose(static_cast<TempConfDialog &>(d).source, 1);
        click(d, "cancel");
    });
    temp_config();
    EXPECT_EQ(tempconf.temp_source, 1);
    EXPECT_TRUE(received().isEmpty());
}

TEST_F(Dialogs, LoggerBlockSizesStayWithinThePool)
{
    simulator->instrument().fill_logger(); // block 0 holds 500 values
    datalog.active_block = 0;
    datalog.free_memory = 100;
    std::vector<StateChange> announced;
    const StateWatch watch([&](StateChange c) { announced.push_back(c); });
    dialogs.then([&](QDialog &d) {
        auto &l = static_cast<LogConfDialog &>(d);
        EXPECT_EQ(l.fill_state->text(), "1000(500)");
        set_block_size(&l, l.fill_state); // 499: too small
        set_block_size(&l, l.fill_state); // 500: accepted
        EXPECT_EQ(datalog.free_memory, 600);
        set_block_size(&l, l.fill_state); // 1101: one too many
        set_block_size(&l, l.fill_state); // 1100: all that is free
        EXPECT_EQ(datalog.free_memory, 0);
        EXPECT_EQ(l.fill_state->text(), "1100(500)");
        click(d, "close");
    });
    popups.text("499").text("500").text("1101").text(" 1100 ");
    log_config();
    EXPECT_EQ(popups.texts().filter("Wert zu klein").size(), 1);
    EXPECT_EQ(popups.texts().filter("Kein Speicher mehr frei").size(), 1);
    EXPECT_EQ(inspect<int>([](sim::Instrument &in) { return in.blocks[0].size; }), 1100);
    EXPECT_EQ(announced, std::vector<StateChange>({StateChange::with_logger_layout}));
}

TEST_F(Dialogs, LoggerFilterRenameAndClear)
{
    dialogs.then([&](QDialog &d) {
        auto &l = static_cast<LogConfDialog &>(d);
        simulator->instrument().clear_log();
        // Picking the block that is already active must not cause any traffic, even though
        // activated() is emitted.
        choose(l.block_list, 0); // the active block again: nothing happens
        EXPECT_TRUE(received().isEmpty());
        choose(l.block_list, 3);
        EXPECT_EQ(datalog.active_block, 3);
        // Each filter kind has its own input field. Kind 4 shows the hours and hides the field for
        // every n-th value.
        choose(l.filter_kind, 4);
        EXPECT_TRUE(l.hours->isVisibleTo(&d));
        EXPECT_FALSE(l.every_n->isVisibleTo(&d));
        // Takes the queued text: outer blanks are cut and the inner one becomes an underscore, so
        // the name contains no blank when it is sent.
        change_block_label(&l, l.block_list);
        EXPECT_EQ(l.block_list->currentText(), "3,Serie_A");
        click(d, "clear_block");
        click(d, "close");
    });
    // The text answers the rename and button 2 answers the question before clearing.
    popups.text("  Serie A ").button(2);
    log_config();
    const QStringList sent = received();
    EXPECT_TRUE(sent.contains("DAT:SEL:BLOCK 3"));
    EXPECT_TRUE(sent.contains("DAT:FILT 3,YTIME"));
    EXPECT_TRUE(sent.contains("DAT:FILT:YTIM 3,00,00,01"));
    EXPECT_TRUE(sent.contains("DAT:STATE:DEF Serie_A,3"));
    EXPECT_EQ(text_of(datalog.block_name[3]), "Serie_A");
    EXPECT_FALSE(sent.contains("DAT:CLEAR 3")) << "answered Nein";
    EXPECT_EQ(sent.filter("DAT:MIN? 3").size(), 2) << "statistics at the change, and after the clear question";
}

TEST_F(Dialogs, StoredSlotsActivateStoreAndRename)
{
    dialogs.then([&](QDialog &d) {
        auto &m = static_cast<MemoryDialog &>(d);
        EXPECT_EQ(m.slots_list->item(32)->text(), "Default,DEFAULT");
        EXPECT_EQ(m.slots_list->item(5)->text(), "5,SETUP_5");
        // The row is also the slot number that is sent, as *RCL 32 shows; row 32 is the default
        // slot.
        m.slots_list->setCurrentRow(32);
        click(d, "activate");
    });
    activate_memory();
    EXPECT_EQ(received().first(), "*RCL 32");
    EXPECT_FALSE(received().contains("DAT:SIZE? 0")) << "the short read";
    EXPECT_EQ(popups.texts().last(), "Die Einstellungen vom Block 'Default,DEFAULT' sind aktiviert");

    dialogs.then([&](QDialog &d) {
        auto &m = static_cast<MemoryDialog &>(d);
        m.slots_list->setCurrentRow(32);
        // Storing to the default slot is refused with a message. Only the store to slot 5 below
        // sends *SAV, which is why just one is expected.
        click(d, "store");
        m.slots_list->setCurrentRow(5);
        click(d, "store");
        m.slots_list->setCurrentRow(32);
        // Unlike storing, renaming is allowed for the default slot.
        change_mem_label(&d, m.slots_list);
        EXPECT_EQ(m.slots_list->item(32)->text(), "Default,WERK");
        m.slots_list->setCurrentRow(4);
        change_mem_label(&d, m.slots_list); // only blanks: nothing
        EXPECT_EQ(m.slots_list->item(4)->text(), "4,SETUP_4");
        click(d, "cancel");
    });
    // One text for each rename. The second holds only blanks and is dropped, so a single
    // mem:stat:def is expected.
    popups.text("WERK").text("   ");
    simulator->instrument().clear_log();
    save_memory();
    const QStringList texts = popups.texts();
    EXPECT_TRUE(texts.contains("Der Default Block kann nicht verändert werden"));
    EXPECT_TRUE(texts.contains("Die aktuellen Einstellungen sind im Block '5,SETUP_5' gespeichert"));
    EXPECT_EQ(received().filter("*SAV").size(), 1);
    EXPECT_TRUE(received().contains("mem:stat:def WERK,32"));
    EXPECT_EQ(received().filter("mem:stat:def").size(), 1);
}

TEST_F(Dialogs, PrinterDialog)
{
    // Interface 0 is GPIB and 1 is the serial line. The printer warning belongs to the serial
    // case.
    com.interface = 0;
    dialogs.then([&](QDialog &d) {
        auto &p = static_cast<PrinterDialog &>(d);
        // click() and not setChecked(), so that handlers of a user's click run and a warning would
        // show up.
        p.printing->click(); // no warning over GPIB
        click(d, "reset_counter");
        click(d, "cancel");
    });
    popups.button(1);
    EXPECT_EQ(print_config(), -1);
    // The complete list of messages: the question about the counter and no warning.
    EXPECT_EQ(popups.texts(), QStringList{"Reset Drucker Zähler?"});
    EXPECT_TRUE(received().contains("HCOP:NUM:RES")) << "the reset stays after Cancel";
    // The printing button was clicked, but Cancel keeps that out of the record.
    EXPECT_EQ(print.printing, 0);

    com.interface = 1;
    dialogs.then([&](QDialog &d) {
        auto &p = static_cast<PrinterDialog &>(d);
        p.printing->click();
        p.label_text->setText("Los 7");
        p.seconds->setValue(30);
        click(d, "ok");
    });
    EXPECT_EQ(print_config(), 0);
    // The warning does not forbid anything: printing is still switched on in the record and on the
    // instrument.
    EXPECT_EQ(popups.texts().last(), "Sie können den seriellen Drucker während der Kommunikation mit dem PC nicht verwenden");
    // The blank in the label text goes out as an underscore.
    EXPECT_TRUE(received().contains("HCOP:ITEM:LAB:TEXT Los_7"));
    EXPECT_TRUE(received().contains("HCOP"));
    EXPECT_EQ(print.printing, 1);
}

TEST_F(Dialogs, AccessDialogWarnsAboutCalibrationAndSendsAllNineteen)
{
    dialogs.then([&](QDialog &d) {
        auto &a = static_cast<AccessDialog &>(d);
        // Switched off first, whatever the record holds, so that the click below is sure to turn
        // it on. The warning must appear for exactly that step.
        a.switches[17]->setChecked(false);
        a.switches[17]->click(); // calibration on
        a.switches[0]->setChecked(false);
        click(d, "ok");
    });
    access_config();
    EXPECT_EQ(popups.titles(), QStringList{"Frage :"});
    EXPECT_EQ(popups.texts(), QStringList{"Achtung:\n\nSie geben Zugriff auf das Kalibriermenu."});
    // All nineteen rights are sent, not just the two that were touched.
    EXPECT_EQ(received().filter(QRegularExpression("^acc:")).size(), 19);
    EXPECT_TRUE(received().contains("acc:meas 0"));
    EXPECT_EQ(omx::access.allow_measurement, 0);
    EXPECT_EQ(omx::access.allow_calibration, 1);
}

// The comparator dialog takes only strictly falling limits.
TEST(LimitOrder, StrictlyFallingLimits)
{
    // The members l0 to l3 go into the record's limits 0 to 3, and result is what check_limits()
    // must return: 1 for good, -1 for refused.
    struct Case {
        int count;
        double l0, l1, l2, l3;
        int result;
    };
    // With two limits only l1 and l2 are compared, so the 99 and 999 in the third case are
    // ignored. With four, each must be greater than the next: 20, 15, 15, 5 fails in the middle,
    // 15, 15, 10, 5 at the start and 20, 15, 10, 10 at the end.
    const Case cases[] = {
        {2, 0, 15, 10, 0, 1},   {2, 0, 10, 10, 0, -1}, {2, 99, 15, 10, 999, 1}, {4, 20, 15, 10, 5, 1},
        {4, 20, 15, 15, 5, -1}, {4, 15, 15, 10, 5, -1}, {4, 20, 15, 10, 10, -1},
    };
    for (const Case &c : cases) {
        // Created anew for each case, so that the number of messages below belongs to this case
        // alone.
        test::PopupScript popups;
        compare.limit_count = c.count;
        compare.limit[0] = c.l0;
        compare.limit[1] = c.l1;
        compare.limit[2] = c.l2;
        compare.limit[3] = c.l3;
        EXPECT_EQ(check_limits(), c.result);
        EXPECT_EQ(popups.asked().size(), c.result == 1 ? 0 : 1);
        if (c.result == -1) {
            EXPECT_EQ(popups.titles()[0], "Fehler-Meldung :");
            EXPECT_TRUE(popups.texts()[0].startsWith("Grenzen sind inconsistent.\n\nBitte Grenze Eingabe ändern\n\n"));
            // The message ends in "usw." only for four limits.
            EXPECT_EQ(popups.texts()[0].endsWith("usw."), c.count == 4);
        }
    }
}

// The comparator dialog says when a limit is finer than the range in force
// shows its values (the PC then cannot always tell a value's class), as the
// user types it; nothing in automatic ranging or with limits on the steps.
TEST_F(Dialogs, TheComparatorSaysWhenALimitIsFinerThanTheRangeShows)
{
    struct Case {
        int range;
        double upper; // Ohm
        bool note;
    };
    for (const Case c : {Case{5, 12.3, false}, Case{5, 12.34567, true}, Case{3, 12.34567, true}, Case{3, 12.3456, false},
                         Case{0, 12.34567, false}}) {
        measurement_configuration.range = c.range;
        measurement_configuration.resolution = 1;
        compare.state = 1;
        compare.limit_count = 2;
        compare.limit[1] = 15.0;
        compare.limit[2] = 12.2;
        bool shown = false;
        QString text;
        dialogs.then([&](QDialog &d) {
            auto &cd = static_cast<CompConfDialog &>(d);
            QApplication::setActiveWindow(&d); // the keyboard's focus, as a window manager gives it
            cd.limits[1]->setFocus();
            cd.limits[1]->selectAll();
            const double factor = limit_unit(c.range).factor;
            QTest::keyClicks(cd.limits[1], QString::number(c.upper * factor, 'f', 9));
            QTest::keyClick(cd.limits[1], Qt::Key_Tab); // the field left: its edit is finished
            shown = !cd.resolution_note->isHidden();
            if (shown) {
                EXPECT_GE(cd.limits[1]->height(), cd.limits[1]->sizeHint().height()) << "the note squeezes no field";
            }
            text = cd.resolution_note->text();
            d.reject();
        });
        compare_config();
        EXPECT_EQ(shown, c.note) << c.range << " " << c.upper << " " << text.toStdString();
        if (c.note) {
            EXPECT_TRUE(text.contains(QString::fromLatin1(qv4710::range_of(c.range).caption))) << text.toStdString();
        }
    }
}
