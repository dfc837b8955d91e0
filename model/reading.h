// One reading of the instrument, made once from its reply, that every
// consumer takes as it is: the value display, the session and its chart, the
// value export, a lot, the network's newest value, the tool's rows. This is
// the one place where a value reply becomes a number.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <cstdint>
#include <optional>

#include <vector>

namespace omx {

// A number text digit by digit: its sign, its digits and where the point
// stands (digits before it), so that it is shifted and compared exactly.
struct Decimal {
    bool negative = false;
    QByteArray digits;
    qsizetype point = 0;
};
// Sign, digits and at most one point, nothing else; none otherwise.
std::optional<Decimal> decimal_of(QByteArrayView text);
// The number times 10^shift as a plain decimal text ("0.0123456").
QString decimal_text(Decimal d, int shift);
// The power of ten from a unit word to Ohm: -3 milli, 3 kilo, 0 Ohm (any
// case); none for other words.
std::optional<int> unit_shift(QByteArrayView unit);
// The unit as the program shows it ("mOhm", "Ohm", "kOhm"), or empty.
QString shown_unit(QByteArrayView unit);

// The comparator settings a reading is sorted by.
struct ComparatorSettings {
    bool on = false;
    int limit_count = 2;
    int relative_mode = 0; // the limits apply to value - reference
    int fault_mode = 0;    // over-range readings count in the top class
    double limits[4] = {}; // '>>', '>', '<', '<<' (as compare.limit)
    double reference = 0.0;
};

// The limits (Ohm) drawn beside each value, in the chart's order of traces:
// '<', '>', then '<<', '>>' with four limits; none with the comparator off.
std::vector<double> comparator_levels(const ComparatorSettings &comparator);

// What is added to a session value before it is compared with the limits
// (relative limits, DELTA values).
double comparison_offset(int display_mode, const ComparatorSettings &comparator);

// The settings a reading is shown and sorted with: those in force when it
// was read.
struct ReadingSettings {
    int display_mode = 0; // 0 OHM, 1 DELTA, 2 LIMIT
    ComparatorSettings comparator;
    int range = -1;       // the range setting (0 automatic; -1 not known)
    std::optional<double> temperature; // °C, with temperature compensation on
};

struct Reading {
    std::int64_t number = 0; // running number of its stream, from 1
    qint64 epoch_ms = 0;     // wall-clock time it was read
    qint64 elapsed_ms = 0;   // on its stream's steady clock
    int status = 0;          // the driver's: 0 a value, over range, a four-wire state
    QByteArray reply;        // the instrument's text (">>>" for over range, empty for a four-wire state)
    ReadingSettings settings;

    QByteArray display;      // what the value display shows ("12.3456 Ohm", ">>> Over Range", "Ref.Mess.")
    QString shown_number;    // the displayed number ("12.3456"), empty without one
    QString unit;            // "mOhm", "Ohm", "kOhm", empty without a number
    QString ohm_text;          // the measured value in Ohm as a plain decimal text, exactly as shown
                               // ("0.0123456"; DELTA: the reference added); empty for over range, the
                               // reference measurement, the LIMIT display, a four-wire state
    std::optional<double> ohm; // the same as a number
    float plotted = 0.0f;    // what the chart draws, Ohm (DELTA: the difference); NaN a gap
    bool measured = false;   // counted by the statistics

    int cls = -1;            // the class: the instrument's own in the LIMIT display, else the PC's; -1 none
    bool undecided = false;  // the PC's class from the shown digits, which cannot tell it: the value
                             // lies within one display step of a limit the digits do not resolve
    // The class as written and shown: "GO", "GO?" when undecided, "" for none.
    QString class_text() const;
};

// The reading of a reply (status 0), of over range or of a four-wire state.
Reading reading_of(int status, QByteArrayView reply, const ReadingSettings &settings);

// The step of the last digit a value shows in a fixed range (the resolution
// setting 0 shows one decimal fewer), in Ohm; none in automatic ranging,
// where it depends on the range the instrument chooses.
std::optional<double> display_step_ohm(int range, int resolution);
// Whether the values shown in steps of `step_ohm` decide every class at this
// limit: the limit lies on those steps.
bool limit_on_steps(double limit_ohm, double step_ohm);

// The class a text written by class_text() names, and whether it is undecided.
struct ClassText {
    int cls = -1;
    bool undecided = false;
};
ClassText class_of_text(QByteArrayView text);

} // namespace omx
