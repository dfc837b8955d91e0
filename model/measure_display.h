// What the measurement tick shows besides the reading (reading.h): the status
// text of a failed read, and the chart's axis and units by range. Pure
// functions, free of widgets.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace omx {

// The status text for a failed read: empty for 301 (no new value yet), the
// four-wire condition texts for 310..317, "Error %d" otherwise.
QString status_text(int rc);

struct ChartAxis {
    double min;
    double max;
    QString unit;
};

// The y axis of a fixed range 1..7 in the range's display unit; none for
// range 0 (automatic: the tick sets it).
std::optional<ChartAxis> axis_for_range(int range);

// The maximum of the automatic-range axis (Ohm) for the instrument's range
// 1..7; none for any other number.
std::optional<double> auto_range_maximum(int instrument_range);

// A value in Ohm in the display unit of a fixed range (mOhm for 1, kOhm for
// 5..7, Ohm otherwise).
float to_range_unit(float ohm, int range);

// The unit the statistics of a session are shown in: the unit of a fixed
// range, or by the size of a typical value (Ohm) with automatic ranging.
struct ShownUnit {
    QString name;
    double per_ohm;
};
ShownUnit statistics_unit(int range, double typical_ohm);

// A number in fixed-point notation with about `significant` digits
// ("12.34560", "0.00250"); "0" for zero.
QString number_text(double value, int significant);

// How many chart traces: the value alone with the comparator off, value and
// two limits with two limits, value and four limits otherwise.
int chart_traces(int comparator_state, int limit_count);

} // namespace omx
