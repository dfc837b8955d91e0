// The measurement panel: the measured value, the strip chart, the comparator,
// envelope, data logger and temperature displays, and the quick settings.
#pragma once

#include <QWidget>
#include <functional>
#include <utility>
#include <vector>

#include "measure_panel_state.h"
#include "measurement_series.h" // ChartKeys
#include "session_view.h"       // SessionLook, ValueScaling

class QAction;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QVBoxLayout;

namespace omx {

namespace ui {
class ClickableLabel;
class FitLabel;
class HistogramChart;
class StripChart;
class Timer;
} // namespace ui

// The controls that report to the panel's callbacks.
enum PanelControl {
    PANEL_START_STOP,
    PANEL_CHART_SWITCH,
    PANEL_EXPORT_SWITCH,
    PANEL_SINGLE_CONTINUOUS,
    PANEL_RANGE,
    PANEL_AUTO_LOW,
    PANEL_AUTO_HIGH,
    PANEL_DISPLAY_MODE,
    PANEL_REFERENCE_VALUE,
    PANEL_COMPARATOR_SWITCH,
    PANEL_ENVELOPE_SWITCH,
    PANEL_ENVELOPE_CLEAR,
    PANEL_LOGGER_SWITCH,
    PANEL_BLOCK_LIST,
    PANEL_LOGGER_COUNT,
    PANEL_TEMPCOMP_SWITCH,
    PANEL_REFERENCE_TEMPERATURE,
    PANEL_TEMPERATURE_VALUE,
    PANEL_PRINTER_SWITCH,
    PANEL_ACTIVATE_MEMORY,
    PANEL_COMMENT,
    PANEL_PRINT_CHART,
    PANEL_AXIS_MIN,
    PANEL_AXIS_MAX,
    PANEL_CLOSE,
};

class MeasurePanel;

// The user's choices for the chart, kept between starts.
struct ChartChoices {
    ChartKeys keys = ChartKeys::number;
    ValueScaling scaling = ValueScaling::range;
    int tab = 0; // 0 chart, 1 histogram
};

// What the chart's tools and views call: the live view. The window has done
// its own part first (the chart follows or not, the choice is shown).
struct ChartHandlers {
    ChartChoices choices;                                    // shown as the window is built
    std::function<void(MeasurePanel *)> follow;              // "Folgen" switched on or off
    std::function<void(MeasurePanel *, ChartKeys)> keys;     // the x axis chosen
    std::function<void(MeasurePanel *, ValueScaling)> scaling; // the value axis chosen
    std::function<void(MeasurePanel *)> clear;               // "Verlauf löschen" (a command)
    std::function<void(MeasurePanel *, int)> tab;           // chart or histogram shown
    std::function<void(MeasurePanel *)> x_view;              // the chart's x view moved
    std::function<void(MeasurePanel *)> user_y_view;         // the user zoomed the value axis
    // What the window's own refreshes ask of the live view: the session drawn
    // again in the traces and units of now; the comparator's view of now.
    std::function<void(MeasurePanel *)> redraw;
    std::function<void(MeasurePanel *)> comparator_view;
};

// The reports the instrument gives at the end of a measurement.
enum class PanelReport { envelope, comparator, logger };

// What the window's controls and ticks call: the measurement cycle (its
// measure_cycle_handlers) and the quick settings (open_measure_panel adds
// theirs). A control's command waits for a running tick to end.
struct PanelHandlers {
    std::function<void()> start_stop;
    std::function<void(PanelControl, bool right_click)> basic;
    std::function<void(PanelControl)> interactive;
    std::function<void(MeasurePanel *)> show_settings; // every quick setting shows its model field
    std::function<void()> tick;             // the measurement tick
    std::function<void()> temperature_tick;
    // What the quick settings ask of the cycle through the window: a running
    // measurement ended (the window closes); a report read at the stop even
    // though its function was switched off meanwhile.
    std::function<void()> stop;
    std::function<void(PanelReport)> report_at_stop;
    ChartHandlers chart;
};

// What the value display shows before the first value (a new window, the
// instrument connected again).
inline const char *const no_value_yet = "---";

class MeasurePanel : public QWidget, public MeasureWindow {
public:
    explicit MeasurePanel(PanelHandlers handlers = {}, QWidget *parent = nullptr);

    // What the dialogs ask of the window (MeasureWindow).
    void show_model() override;
    void show_instrument_counters() override;
    void show_logger_count() override;
    void show_printer_switch() override;
    void show_export_switch(bool on) override;

    // Lamp of the working light: lit with the label "Messung", or dark.
    void set_working_light(bool lit);
    bool working_light_lit() const;

    // What the measurement cycle asks of the window.
    // The START/STOP switch: whether it asks for a measurement, and as the
    // cycle began or ended one.
    bool start_requested() const;
    void show_started(bool started);
    bool demonstration_cycling() const;
    void show_demonstration_switch(bool shown);
    // The value display: a reading, or a status text.
    void show_reading(const QString &text);
    // Nothing of the instrument: the text in the value display, no class.
    void show_no_value(const QString &text);
    // The value display: the newest reading under the settings in force, or
    // one read before they changed (greyed, without its class).
    void show_value_current(bool current);
    // The temperature field (manual, or measured during a measurement).
    void show_temperature(double celsius);
    double temperature() const;
    // The envelope's reports (env.report_text_*).
    void show_envelope_reports();
    void show_logger_switch(bool on);
    // The value axis: its fields and the chart.
    void show_value_axis(double min, double max);
    // The ticks: the next measurement tick after `ms`, the temperature tick
    // running or not, both stopped.
    void next_tick_in(int ms);
    void run_temperature_tick(bool on);
    void stop_ticks();
    // The controls for a running measurement (display-only, the reports of
    // the switched-on functions dimmed), and back when it ended.
    void lock_for_measuring();
    void release_after_measuring();
    // A report read at the stop, dimmed while it is stale.
    using Report = PanelReport;
    void dim_report(Report report, bool dimmed);
    // A new point on the chart's traces (the value, then the limits drawn).
    void add_chart_point(double key, const std::vector<double> &values);

    // What the quick settings ask of the window: the value a control shows
    // (a selector's setting, a switch 1 or 0, a number field's number; 0 for
    // a control without one), and showing a value without its command.
    double value(PanelControl control) const;
    void show_value(PanelControl control, double value);
    int setting(PanelControl control) const { return static_cast<int>(value(control)); }
    bool switched_on(PanelControl control) const { return value(control) != 0; }
    // The temperature source selected, the temperature's caption and whether
    // the user may type it (the manual temperature).
    void show_temperature_source(int source);
    // The data logger's blocks: the one chosen in the list becomes the active
    // block; the active block renamed or resized through a prompt.
    void choose_block();
    void rename_block();
    void resize_block();
    // The chart: its heading (the user's comment), its print, and the value
    // axis of the fields when they make one.
    void set_chart_comment(const QString &text);
    void print_chart();
    void apply_axis_fields();
    // The chart hidden (its switch off, the value display takes the room), or
    // shown with its axis and traces.
    void show_chart(bool shown);
    // The value axis for the range selector's range: a fixed range sets its
    // bounds; automatic hides the bounds and leaves the axis to the tick.
    void show_axis_for_range(int range);
    // The bounds of automatic ranging and their caption show only with automatic ranging.
    void show_auto_range_bounds();
    // Dims and undims by display mode; the LIMIT display switches the comparator on.
    void apply_display_mode();
    // Shows or hides the temperature group (source, temperatures and their labels).
    void show_temperature_group(bool on);
    // The cycle's part: a running measurement ended as the window closes; a
    // report whose function was switched off during the measurement is still
    // read at its stop.
    void end_measurement();
    void read_report_at_stop(Report report);

    // What the live view asks of the window.
    // The statistics strip of a session as it is shown.
    void show_statistics(const MeasurementSession &session, const SessionLook &look);
    // The PC's class counts with their shares and sum, beside the sum of the
    // instrument's counters (stale while they are).
    void show_pc_counts(const SessionStatistics &statistics);
    // The class of the newest value in its colour (-1: none yet).
    void show_class(int cls, bool undecided = false);
    // The outer classes only with four limits; the class display only with
    // the limit display or the comparator on.
    void show_class_layout(bool four_limits, bool class_shown);
    // The chart follows the newest values or not, and its switch says so.
    void set_following(bool on);
    bool follow_switched_on() const;
    // The chart's choices (without their handlers) and the tab shown.
    void show_chart_keys(ChartKeys keys);
    void show_value_scaling(ValueScaling scaling);
    bool histogram_shown() const;
    // The value axis fields, the chart left as it is.
    void show_axis_fields(double min, double max);
    // The session drawn on the chart or the histogram, and the value axis
    // fitted to the values in view (unless it shows the range's scale).
    void clear_chart();
    void draw_session(const MeasurementSession &session, const SessionLook &look, ChartKeys keys);
    void draw_histogram(const MeasurementSession &session, const SessionLook &look, ValueScaling scaling);
    void fit_values(const MeasurementSession &session, const SessionLook &look, ChartKeys keys,
                    ValueScaling scaling);
    // The value axis keeps the range's (or the user's) scale, or is fitted.
    void set_fixed_value_scale(bool fixed);
    // The comparator's classes as coloured bands behind the traces.
    void show_class_bands(const SessionLook &look);
    // The keys the chart shows, from its left to its right edge.
    void set_x_view(double lower, double upper);
    std::pair<double, double> x_view() const;

    // The window's refreshes that the live view draws (its handlers).
    void redraw_session();
    void show_comparator_view();

private:
    // Shows or hides the chart's area; without it the value display takes the room.
    void show_chart_area(bool shown);
    // The controls made display-only while a measurement runs.
    QList<QWidget *> locked_while_measuring() const;
    // The temperature value: editable manual temperature, or the measured one.
    void apply_temperature_rule();
    // The switch a control names (null for a control that is none).
    QWidget *control_widget(PanelControl control) const;
    // The window's parts, built in the order of their places (and of the focus).
    void build_value_row();
    void build_run_row();
    void build_chart_area();
    void build_measurement_group(QVBoxLayout *right);
    void build_comparator_group(QVBoxLayout *right);
    void build_envelope_group(QVBoxLayout *right);
    void build_logger_group(QVBoxLayout *right);
    void build_temperature_group(QVBoxLayout *right);
    void build_bottom_row(QVBoxLayout *right);
    void build_keys_and_timers();
    void wire();
    void wire_chart_tools();
    PanelHandlers handlers_;
    // The window's controls and displays. Tests and tools reach them by their
    // object names: the same words without the underscore where no other is noted.
    QPushButton *start_stop_;
    QCheckBox *demo_cycling_;
    ui::FitLabel *value_display_;   // grows with the window
    ui::FitLabel *class_display_;   // the class of the newest value, in its colour
    bool value_shown_ = false;      // the value display shows a reading under the settings in force
    bool value_current_ = true;     // its text in the normal colour (else greyed)
    QLabel *working_lamp_;
    QLabel *working_label_;
    QCheckBox *chart_switch_;
    QCheckBox *export_switch_;
    QComboBox *single_continuous_;
    QComboBox *range_selector_;     // "range"
    QLabel *range_replacement_;
    QLabel *auto_range_caption_;
    QComboBox *auto_low_;
    QComboBox *auto_high_;
    QComboBox *display_mode_;
    QDoubleSpinBox *reference_value_;
    QLabel *voltage_limit_indicator_;
    QLabel *load_indicator_;
    QCheckBox *comparator_switch_;
    QLabel *limit_texts_[4];        // '>>', '>', '<', '<<' ("limit_0" ...)
    QLineEdit *class_counters_[5];  // compare.class_count[0..4] ("class_0" ...)
    QLabel *class_names_[5];        // HIHI, HI, GO, LO, LOLO
    QLineEdit *pc_class_counters_[5]; // what the PC read and sorted, with its share ("pc_class_0" ...)
    QLineEdit *instrument_total_;   // the sum of the instrument's counters
    QLineEdit *pc_total_;           // the values the PC sorted
    QCheckBox *envelope_switch_;
    QLineEdit *envelope_reports_[3]; // report_text_2, report_text_1, report_text_3 ("envelope_2" ...)
    QPushButton *envelope_clear_;
    QCheckBox *logger_switch_;
    QComboBox *block_list_;
    ui::ClickableLabel *logger_count_;
    QCheckBox *tempcomp_switch_;
    QComboBox *temp_source_;
    QLabel *temp_source_label_;
    QLabel *reference_temperature_label_;
    QDoubleSpinBox *reference_temperature_;
    QLabel *temperature_label_;
    QDoubleSpinBox *temperature_value_;
    QCheckBox *printer_switch_;
    QPushButton *activate_memory_button_; // "activate_memory"
    ui::StripChart *chart_;         // the surfaces the live view draws the session on
    ui::HistogramChart *histogram_;
    QTabWidget *chart_tabs_;      // the chart and the histogram
    QWidget *chart_area_;         // the tabs with the chart's tools
    QPushButton *follow_button_;  // the newest values stay in view ("follow")
    QPushButton *show_all_button_; // "show_all"
    QComboBox *x_axis_choice_;    // value number, seconds since start, clock time
    QComboBox *value_scaling_;    // the range's scale, fitted to the values, to values and limits
    QPushButton *clear_session_button_; // "clear_session"
    // The session's statistics: values read, n, mean, deviation, min, max, span,
    // Cp, Cpk (named by statistic_field_name: "stat_reads", "stat_n", ...).
    QLabel *statistics_[STAT_FIELDS];
    QDoubleSpinBox *axis_min_;
    QDoubleSpinBox *axis_max_;
    QPushButton *comment_button_;     // "comment"
    QPushButton *print_chart_button_; // "print_chart"
    QPushButton *close_button_;       // "close"
    ui::Timer *measure_timer_;
    ui::Timer *temp_timer_;
    QAction *start_stop_key_;  // F5
    QAction *export_key_;      // Ctrl+E
    QVBoxLayout *left_ = nullptr;
    QWidget *display_row_ = nullptr;
};

// The open panel, or null.
extern MeasurePanel *measure_panel;
// 1 makes the next UpdateMeasurePanel refill the block list.
extern int panel_just_loaded;

// Shows the model on every control of the open panel. Returns 0.
int UpdateMeasurePanel();
// Sets the store-values (export) switch of the open panel.
void set_store_values_switch(bool on);

} // namespace omx
