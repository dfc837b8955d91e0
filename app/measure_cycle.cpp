#include "measure_cycle.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "ascii_export.h"
#include "callbacks.h"
#include "command_tables.h"
#include "connection.h"
#include "dialog_parts.h"
#include "logger_counts.h"
#include "link_state.h"
#include "live_view.h"
#include "program_window.h"
#include "measure_display.h"
#include "measure_panel.h"
#include "measure_panel_state.h"
#include "model.h"
#include "number_text.h"
#include "pause.h"
#include "popups.h"
#include "qv4710.h"
#include "reading_stream.h"
#include "session_view.h"
#include "strip_chart.h"
#include "timer.h"
#include "upload.h"
#include "value_format.h"

namespace omx {

int demo_4710_flag = 1;
int demo_4710_meas_start = 0;
int demo_output_counter = 1;
int old_aktu_range = -1;
double auto_axis_min = 0.0, auto_axis_max = 0.0;
int working_light_on = 0;
int envelopeflag = 0, compareflag = 0, datalogflag = 0;
int err = 0;

namespace {

void show_class_counters(MeasurePanel *p)
{
    p->show_instrument_counters();
    show_live_session(p);
}

// The readings at the instrument's pace: the next tick begins when the
// instrument can have its next value, as soon as the last tick with its
// pauses is done.
ReadingStream &stream = instrument_readings();

// Whatever way a tick ends, the next one is set for when it is due.
class NextTick {
public:
    explicit NextTick(MeasurePanel *p) : p_(p) {}
    ~NextTick()
    {
        if (measuring == 1 && measure_panel == p_ && p_)
            p_->next_tick_in(stream.wait());
    }

private:
    MeasurePanel *p_;
};

// Ends a measurement that the cycle ends by itself.
void end_measurement(MeasurePanel *p)
{
    p->show_started(false);
    measuring = 0;
    stop_measure();
}


// Whether the user's STOP waits for the tick (the START/STOP switch turned
// off, its command not yet run), or the measurement ended meanwhile.
bool user_stops(MeasurePanel *p)
{
    return measure_panel != p || measuring == 0 || (ui::commands_waiting() && !p->start_requested());
}

void plot(MeasurePanel *p, float chart_value)
{
    const MeasurementConfiguration &m = measurement_configuration;
    // The range query is the tick's last exchange: a command of the user
    // given meanwhile runs after it.
    if (m.range == 0) {
        char reply[QV4710_REPLY_SIZE] = "";
        qv4710_receive_scpi(ohmsentrix, qv4710::commands::range_query, reply);
        ui::pause(long_pause);
        const int r = get_range_number(reply);
        if (const std::optional<double> max = auto_range_maximum(r)) {
            auto_axis_min = 0.0;
            auto_axis_max = *max;
        }
        if (r != old_aktu_range) {
            old_aktu_range = r;
            p->show_value_axis(auto_axis_min, auto_axis_max);
        }
    }
    const float points[5] = {chart_value, static_cast<float>(compare.limit[2]), static_cast<float>(compare.limit[1]),
                             static_cast<float>(compare.limit[3]), static_cast<float>(compare.limit[0])};
    std::vector<double> scaled;
    const int n = chart_traces(compare.state, compare.limit_count);
    for (int i = 0; i < n; ++i)
        scaled.push_back(to_range_unit(points[i], m.range));
    p->add_chart_point(newest_chart_key(), scaled);
    after_chart_point(p);
}

} // namespace

void errorhandler(int)
{
}

int CB_STARTorSTOP()
{
    ui::CallbackScope scope;
    MeasurePanel *p = measure_panel;
    if (!p)
        return 0;
    if (p->start_requested() && measuring != 1 && !settings_in_force_for_measuring()) {
        p->show_started(false); // not started
        return 0;
    }
    measuring = p->start_requested() ? 1 : 0;
    demo_4710_flag = p->demonstration_cycling() ? 1 : 0;
    if (measuring != 1) {
        stop_measure();
        return 0;
    }
    demo_4710_meas_start = 1;
    p->set_working_light(true);
    working_light_on = 1;
    if (tempconf.state == 1 && tempconf.temp_source != 0) {
        if (device.new_firmware == 1)
            p->run_temperature_tick(true);
        double t = 0.0;
        qv4710_get_temp_value(ohmsentrix, &t);
        p->show_temperature(t);
    }
    ui::pause(long_pause);
    old_aktu_range = -1;
    err = qv4710_meas_start(ohmsentrix);
    // a new session, unless the instrument could not be reached: the one
    // before stays, with every value the user has not saved yet
    if (!LinkMonitor::is_link_failure(err))
        begin_live_session(p);
    stream.start();
    p->next_tick_in(stream.wait());
    if (err != 0) {
        errorhandler(err);
        return 0;
    }
    dim_menu_while_measuring(true);
    p->lock_for_measuring();
    return 0;
}

int CB_TimerInterrupt()
{
    ui::CallbackScope scope; // the user's commands given meanwhile come after it
    MeasurePanel *p = measure_panel;
    if (measuring == 0 || !p)
        return 0;
    const NextTick next(p);
    if (demo_4710_meas_start == 1 && demo_4710_flag == 1) {
        // The output and its start are one: a command of the user given
        // meanwhile runs after the start, so that every output set gets its
        // measurement; only the user's STOP ends the tick before the start
        // (the output then stays set without it: STOP sends "AB").
        demo_4710_meas_start = 0;
        qv4710_system_set_register(ohmsentrix, (demo_output_counter >> 2) & 1, (demo_output_counter >> 1) & 1,
                                   demo_output_counter & 1);
        ui::pause(long_pause);
        if (++demo_output_counter > 5)
            demo_output_counter = 1;
        if (user_stops(p))
            return 0;
        ui::pause(retrigger_pause);
        if (user_stops(p))
            return 0;
        qv4710_meas_start(ohmsentrix);
        stream.start();
        ui::pause(long_pause);
    }
    const ReadingStream::Read got = stream.read(p->temperature());
    ui::pause(long_pause);
    if (measure_panel != p || measuring == 0)
        return 0; // the panel was closed or the measurement stopped meanwhile
    if (got.status != 0) {
        const QString status = status_text(got.status);
        if (status.isEmpty())
            return 0; // no new value yet
        p->show_reading(status);
        // the CSV type records over range and the four-wire conditions too
        if (measure_store_mode == 1 && export_as_csv && got.reading && export_reading(*got.reading) != 1) {
            measure_store_mode = 0;
            p->show_export_switch(false);
        }
        if (measurement_configuration.load_type == 1)
            end_measurement(p);
        return 0;
    }
    demo_4710_meas_start = 1;
    const Reading &reading = *got.reading;
    p->show_reading(QString::fromLatin1(reading.display));
    add_live_reading(reading);
    if (measure_store_mode == 1 && export_reading(reading) != 1) {
        measure_store_mode = 0;
        p->show_export_switch(false);
    }
    if (graphic_ctrl_loaded == 1) {
        // the session's point: over range is drawn as a gap
        const MeasurementSeries &series = live_session.series();
        plot(p, series.plotted(series.size() - 1));
    }
    show_live_session(p);
    if (datalog.logger_state == 1) {
        char state[QV4710_REPLY_SIZE] = "";
        if (qv4710_receive_scpi(ohmsentrix, qv4710::commands::logger_state_query, state) == 0 && QByteArray(state) == "0") {
            datalog.logger_state = 0;
            p->show_logger_switch(false);
            datalogflag = 1;
        }
    }
    if (measurement_configuration.continuous == 0 && demo_4710_flag == 0)
        end_measurement(p);
    return 0;
}

int CB_TempTimerInterrupt()
{
    MeasurePanel *p = measure_panel;
    if (measuring != 1 || !p)
        return 0;
    double t = 0.0;
    if (qv4710_get_temp_value(ohmsentrix, &t) != 0)
        t = -999.9;
    p->show_temperature(t);
    return 0;
}

namespace {

// The panel's controls and the menu as they are while nothing is measured.
void release_controls(MeasurePanel *p)
{
    dim_menu_while_measuring(false);
    if (p)
        p->release_after_measuring();
}

} // namespace

namespace {

// The displays as every end of a measurement leaves them: the reports and
// counters undimmed, the working light out.
void show_measurement_ended(MeasurePanel *p)
{
    if (p) {
        p->dim_report(MeasurePanel::Report::envelope, false);
        p->dim_report(MeasurePanel::Report::comparator, false);
        p->dim_report(MeasurePanel::Report::logger, false);
    }
    if (working_light_on == 1) {
        working_light_on = 0;
        if (p)
            p->set_working_light(false);
    }
    show_live_session(p); // the session's final figures beside the instrument's
}

// The value and class displays show nothing of an instrument that may have
// changed meanwhile.
void show_no_value(MeasurePanel *p, const QString &text)
{
    if (p)
        p->show_no_value(text);
}

} // namespace

void end_measurement_without_instrument()
{
    MeasurePanel *p = measure_panel;
    show_no_value(p, QStringLiteral("Keine Verbindung zum Gerät"));
    if (measuring == 0)
        return;
    measuring = 0;
    release_controls(p);
    if (!p)
        return;
    p->show_started(false);
    p->run_temperature_tick(false);
    show_measurement_ended(p);
}

void show_instrument_anew()
{
    if (measuring == 0)
        show_no_value(measure_panel, QString::fromLatin1(no_value_yet));
}

int stop_measure()
{
    MeasurePanel *p = measure_panel;
    err = qv4710_meas_stop(ohmsentrix);
    if (err != 0)
        errorhandler(err);
    release_controls(p);

    // Wait until the instrument has left the measuring state (bounded).
    QElapsedTimer clock;
    clock.start();
    char reply[QV4710_REPLY_SIZE] = "";
    do {
        if (qv4710_receive_scpi(ohmsentrix, qv4710::commands::operation_status, reply) != 0)
            break;
        status_register = qv4710::leading_int(reply);
        ui::pause(short_pause);
        if ((status_register & MEASURING_MASK) && clock.elapsed() > stop_wait_limit_seconds * 1000) {
            ui::message_popup(ui::error_title,
                              QStringLiteral("Das Gerät meldet nach dem Stopp weiterhin eine laufende Messung.\n"
                                             "Bitte Gerät und Verbindung prüfen."));
            break;
        }
    } while (status_register & MEASURING_MASK);

    if (datalog.logger_state != 0 || datalogflag != 0) {
        ui::pause(report_pause);
        get_counts();
        if (p) {
            p->show_logger_count();
            p->dim_report(MeasurePanel::Report::logger, false);
        }
        datalogflag = 0;
    }
    if (env.envelope_state != 0 || envelopeflag != 0) {
        ui::pause(report_pause);
        qv4710_envelope_read_report(ohmsentrix, env.report_text_1, env.report_text_2, env.report_text_3);
        format_for_display(env.report_text_1);
        format_for_display(env.report_text_2);
        format_for_display(env.report_text_3);
        if (p)
            p->show_envelope_reports();
        envelopeflag = 0;
    }
    if (compare.state != 0 || compareflag != 0) {
        ui::pause(report_pause);
        int *c = compare.class_count;
        if (compare.limit_count == 4)
            qv4710_comparator_4_limit_report(ohmsentrix, &c[4], &c[3], &c[2], &c[1], &c[0]);
        else
            qv4710_comparator_2_limit_report(ohmsentrix, &c[3], &c[2], &c[1]);
        if (p)
            show_class_counters(p);
        compareflag = 0;
    }
    show_measurement_ended(p);
    return 0;
}

PanelHandlers measure_cycle_handlers()
{
    PanelHandlers h;
    h.start_stop = [] { CB_STARTorSTOP(); };
    h.tick = [] { CB_TimerInterrupt(); };
    h.temperature_tick = [] { CB_TempTimerInterrupt(); };
    h.stop = [] { stop_measure(); };
    h.report_at_stop = [](PanelReport report) {
        switch (report) {
        case PanelReport::envelope:
            envelopeflag = 1;
            break;
        case PanelReport::comparator:
            compareflag = 1;
            break;
        case PanelReport::logger:
            datalogflag = 1;
            break;
        }
    };
    return h;
}

} // namespace omx
