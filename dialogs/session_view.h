// How a measuring session is shown: the chart with its limit traces and
// class bands, the statistics strip and the histogram, for whatever session
// and settings the caller gives. The measurement window shows the live
// session with it; SessionView shows a session that is read from elsewhere
// (a file, a data logger read-out) with the same chart, statistics and
// histogram, and the same zoom, pan and axis choices.
#pragma once

#include <QColor>
#include <QWidget>
#include <vector>

#include "measurement_session.h"
#include "strip_chart.h"

class QComboBox;
class QGridLayout;
class QLabel;
class QPushButton;
class QTabWidget;

namespace omx {

namespace ui {
class HistogramChart;
}

// The value axis: the range's scale (or the bounds typed in), or fitted to
// the values in view, or to the values and the comparator limits.
enum class ValueScaling { range, data, data_and_limits };

// The fields of the statistics strip.
enum StatisticField {
    STAT_READS,
    STAT_N,
    STAT_MEAN,
    STAT_DEVIATION,
    STAT_MIN,
    STAT_MAX,
    STAT_SPAN,
    STAT_CP,
    STAT_CPK,
    STAT_FIELDS
};

// What a session is shown with: the range whose unit and scale the chart
// uses (0 automatic: Ohm), the comparator whose limits and classes are
// drawn, and the display mode the values were read in.
struct SessionLook {
    int range = 0;
    ComparatorSettings comparator;
    int display_mode = 0;
};

// The colour of a comparator class: GO green, the outer classes red, the
// classes between two limits amber (with four limits; red with two).
QColor class_colour(int cls, int limit_count);

// The chart's traces: the value, then the limits drawn ('<', '>', '<<', '>>').
std::vector<ui::TraceStyle> session_traces(const SessionLook &look);
// The limits (Ohm) the chart draws, in the order of its traces.
std::vector<double> limit_levels(const SessionLook &look);
std::vector<ui::Band> class_bands(const SessionLook &look);
// The x axis as the keys count it.
void set_chart_keys(ui::StripChart *chart, ChartKeys keys);
// The whole session into the chart's traces (and its bands).
void draw_session(ui::StripChart *chart, const MeasurementSession &session, const SessionLook &look, ChartKeys keys);
// Fits the value axis to the values in view (and the limits), unless it shows the range's scale.
void fit_session_values(ui::StripChart *chart, const MeasurementSession &session, const SessionLook &look,
                        ChartKeys keys, ValueScaling scaling);
void show_session_statistics(QLabel *const *fields, const MeasurementSession &session, const SessionLook &look);
void draw_session_histogram(ui::HistogramChart *histogram, const MeasurementSession &session, const SessionLook &look,
                            ValueScaling scaling);

// The statistics strip's captions and fields (named by statistic_field_name).
QGridLayout *statistics_strip(QWidget *owner, QLabel **fields);
// The object name of a field of the strip: stat_reads, stat_n, stat_mean, ...
const char *statistic_field_name(StatisticField field);
// The choices of the x axis and of the value axis.
QComboBox *chart_keys_choice(QWidget *owner);
QComboBox *value_scaling_choice(QWidget *owner);

// A session shown with chart (zoom, pan, the whole session at a click),
// statistics and histogram, without anything measuring.
class SessionView : public QWidget {
public:
    explicit SessionView(QWidget *parent = nullptr);

    // Shows the session (which the caller keeps while the view shows it).
    void show_session(const MeasurementSession *session, const SessionLook &look);
    void choose_keys(ChartKeys keys);
    void choose_scaling(ValueScaling scaling);

    QLabel *statistics[STAT_FIELDS];
    QTabWidget *tabs;
    ui::StripChart *chart;
    ui::HistogramChart *histogram;
    QPushButton *show_all_button;
    QComboBox *x_axis_choice, *value_scaling;

private:
    void redraw();

    const MeasurementSession *session_ = nullptr;
    SessionLook look_;
    ChartKeys keys_ = ChartKeys::number;
    ValueScaling scaling_ = ValueScaling::data;
};

} // namespace omx
