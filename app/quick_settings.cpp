#include "quick_settings.h"

#include <cstdint>
#include <type_traits>
#include <variant>

#include "ascii_export.h"
#include "ascii_export_dialog.h"
#include "callbacks.h"
#include "com_setup.h"
#include "command_tables.h"
#include "connection.h"
#include "dialog_parts.h"
#include "live_view.h"
#include "program_window.h"
#include "meas_conf_dialog.h"
#include "measure_panel_state.h"
#include "memory_dialog.h"
#include "model.h"
#include "popups.h"
#include "qv4710.h"
#include "state_changes.h"

namespace omx {

// open_measure_panel reads it when it builds the window; 1 shows the demonstration switch.
int messedemo_4710_start = 0;

namespace {

void send_measurement(MeasurePanel *)
{
    transmit_meas_config();
}

void send_temperature_compensation(MeasurePanel * = nullptr)
{
    qv4710_set_config_temp_compensation(ohmsentrix, tempconf.state, tempconf.temp_source,
                                        tempconf.reference_temperature, tempconf.manual_temperature);
}

// A new range (every view shows it, the chart its axis and the session's
// values converted into the range's unit, as after every quick setting).
void range_changed(MeasurePanel *)
{
    if (transmit_meas_config() != 1)
        measurement_configuration.range = 1;
}

void auto_range_changed(MeasurePanel *p)
{
    MeasurementConfiguration &m = measurement_configuration;
    if (m.auto_range_low >= m.auto_range_high) {
        m.auto_range_low = 1;
        m.auto_range_high = 7;
        p->show_value(PANEL_AUTO_LOW, 1);
        p->show_value(PANEL_AUTO_HIGH, 7);
        ui::message_popup(ui::error_title, QStringLiteral("Auto-Range Min >= Max ist nicht erlaubt"));
        return;
    }
    transmit_meas_config();
}

void display_mode_changed(MeasurePanel *p)
{
    p->apply_display_mode();
    transmit_meas_config();
}

void temperature_switch_changed(MeasurePanel *p)
{
    send_temperature_compensation();
    const bool on = tempconf.state == 1;
    p->show_temperature_group(on);
    if (on)
        p->show_temperature_source(tempconf.temp_source);
}

void logger_switch_changed(MeasurePanel *p)
{
    qv4710_set_datalogger_state(ohmsentrix, datalog.logger_state);
    if (measuring == 1) {
        p->dim_report(MeasurePanel::Report::logger, true);
        if (datalog.logger_state == 0)
            p->read_report_at_stop(MeasurePanel::Report::logger);
    }
}

void comparator_switch_changed(MeasurePanel *p)
{
    if (measuring == 1 && compare.state == 0 && measurement_configuration.display_mode == 2) {
        compare.state = 1;
        p->show_value(PANEL_COMPARATOR_SWITCH, 1);
        ui::message_popup(ui::measuring_title,
                          QStringLiteral("Änderungen können nicht gemacht werden während das Gerät im Messmode ist"));
        return;
    }
    qv4710_send_scpi(ohmsentrix, (QByteArray(qv4710::commands::comparator_state) + QByteArray::number(compare.state)).constData());
    if (measuring == 1 && compare.state == 0)
        p->read_report_at_stop(MeasurePanel::Report::comparator);
    if (measurement_configuration.display_mode == 2 && compare.state == 0) {
        measurement_configuration.display_mode = 0;
        p->show_value(PANEL_DISPLAY_MODE, 0);
    }
    if (measuring == 1)
        p->dim_report(MeasurePanel::Report::comparator, true);
    show_comparator_view(p);
}

void envelope_switch_changed(MeasurePanel *p)
{
    qv4710_set_envelope_state(ohmsentrix, env.envelope_state);
    if (measuring == 1 && env.envelope_state == 0)
        p->read_report_at_stop(MeasurePanel::Report::envelope);
    if (measuring == 1)
        p->dim_report(MeasurePanel::Report::envelope, true);
}

void printer_switch_changed(MeasurePanel *)
{
    qv4710_set_config_printer_state(ohmsentrix, print.printing);
    if (print.printing == 1 && com.interface == 1)
        ui::message_popup(ui::note_title,
                          QStringLiteral("Sie können den seriellen Drucker während der Kommunikation mit dem PC nicht verwenden"));
}

// One declaration per quick setting: its control, the model's field that the
// control shows (whenever the model changes) and sets, and what then goes to
// the instrument and what the window shows besides.
struct QuickSetting {
    PanelControl control;
    std::variant<std::int32_t *, double *> field;
    void (*changed)(MeasurePanel *p);
};

const QuickSetting quick_settings[] = {
    {PANEL_SINGLE_CONTINUOUS, &measurement_configuration.continuous, send_measurement},
    {PANEL_RANGE, &measurement_configuration.range, range_changed},
    {PANEL_AUTO_LOW, &measurement_configuration.auto_range_low, auto_range_changed},
    {PANEL_AUTO_HIGH, &measurement_configuration.auto_range_high, auto_range_changed},
    {PANEL_DISPLAY_MODE, &measurement_configuration.display_mode, display_mode_changed},
    {PANEL_REFERENCE_VALUE, &measurement_configuration.reference_value, send_measurement},
    {PANEL_TEMPCOMP_SWITCH, &tempconf.state, temperature_switch_changed},
    {PANEL_REFERENCE_TEMPERATURE, &tempconf.reference_temperature, send_temperature_compensation},
    {PANEL_TEMPERATURE_VALUE, &tempconf.manual_temperature, send_temperature_compensation},
    {PANEL_COMPARATOR_SWITCH, &compare.state, comparator_switch_changed},
    {PANEL_ENVELOPE_SWITCH, &env.envelope_state, envelope_switch_changed},
    {PANEL_LOGGER_SWITCH, &datalog.logger_state, logger_switch_changed},
    {PANEL_PRINTER_SWITCH, &print.printing, printer_switch_changed},
};

const QuickSetting *quick_setting_of(PanelControl control)
{
    for (const QuickSetting &s : quick_settings)
        if (s.control == control)
            return &s;
    return nullptr;
}

// The control's new value into the model, then to the instrument; every
// view then shows what the model holds.
void take_quick_setting(const QuickSetting &s, MeasurePanel *p)
{
    const double v = p->value(s.control);
    std::visit([v](auto *field) { *field = static_cast<std::remove_pointer_t<decltype(field)>>(v); }, s.field);
    s.changed(p);
    announce_state_change();
}

// Every quick setting shows its field.
void show_quick_settings(MeasurePanel *p)
{
    for (const QuickSetting &s : quick_settings)
        p->show_value(s.control, std::visit([](auto *field) { return static_cast<double>(*field); }, s.field));
}

void close_panel(MeasurePanel *p)
{
    // The export is ended while the window still exists, because its switch has to be shown off.
    if (measure_store_mode == 1) {
        close_export_file();
        p->show_export_switch(false);
        measure_store_mode = 0;
    }
    offer_measure_panel(true);
    // A running measurement is stopped through the window's handlers, so this must come before the
    // window is discarded.
    p->end_measurement();
    measuring = 0;
    p->stop_ticks();
    discard_measure_panel();
}

} // namespace

int CB_BasicConfig(PanelControl control, bool right_click)
{
    ui::CallbackScope scope;
    MeasurePanel *p = measure_panel;
    if (!p)
        return 0;
    if (right_click) {
        if (control == PANEL_BLOCK_LIST)
            p->rename_block();
        return 0;
    }
    if (const QuickSetting *s = quick_setting_of(control)) {
        take_quick_setting(*s, p);
        return 0;
    }
    switch (control) {
    case PANEL_CHART_SWITCH:
        p->show_chart(graphic_ctrl_loaded == 0 && p->switched_on(PANEL_CHART_SWITCH));
        break;
    case PANEL_EXPORT_SWITCH:
        measure_store_mode = p->switched_on(PANEL_EXPORT_SWITCH) ? 1 : 0;
        if (measure_store_mode == 1) {
            open_ascii_export_dialog();
        } else {
            close_export_file();
            measure_store_mode = 0;
        }
        break;
    case PANEL_BLOCK_LIST:
        p->choose_block();
        break;
    case PANEL_LOGGER_COUNT:
        if (measuring == 0)
            p->resize_block();
        break;
    case PANEL_ENVELOPE_CLEAR: {
        qv4710_envelope_clear(ohmsentrix);
        const QString cleared = QStringLiteral("Gelöscht");
        set_text(env.report_text_1, cleared);
        set_text(env.report_text_2, cleared);
        set_text(env.report_text_3, cleared);
        p->show_envelope_reports();
        break;
    }
    case PANEL_ACTIVATE_MEMORY:
        activate_memory();
        break;
    default:
        break;
    }
    return 0;
}

int CB_INTERACTIVE(PanelControl control)
{
    ui::CallbackScope scope;
    MeasurePanel *p = measure_panel;
    if (!p)
        return 0;
    if (const QuickSetting *s = quick_setting_of(control)) {
        take_quick_setting(*s, p);
        return 0;
    }
    switch (control) {
    case PANEL_COMMENT:
        remark_text = ui::prompt_popup(QStringLiteral("Eingabe Kommentar"),
                                       QStringLiteral("Geben Sie bitte den Kommentar ein"), 100);
        p->set_chart_comment(remark_text);
        break;
    case PANEL_PRINT_CHART:
        set_print_attributes();
        p->print_chart();
        break;
    case PANEL_AXIS_MIN:
    case PANEL_AXIS_MAX:
        p->apply_axis_fields();
        break;
    case PANEL_CLOSE:
        close_panel(p);
        break;
    default:
        break;
    }
    return 0;
}

void open_measure_panel(PanelHandlers handlers)
{
    if (measure_panel || !main_window_open())
        return;
    handlers.basic = [](PanelControl c, bool right_click) { CB_BasicConfig(c, right_click); };
    handlers.interactive = [](PanelControl c) { CB_INTERACTIVE(c); };
    handlers.show_settings = show_quick_settings;
    handlers.chart = live_view_handlers();
    measure_panel = new MeasurePanel(std::move(handlers));
    set_measure_window(measure_panel);
    show_value_export_switch = &set_store_values_switch;
    show_in_main_window(measure_panel);
    measure_panel->show_demonstration_switch(messedemo_4710_start == 1);
    panel_just_loaded = 1;
    measure_panel->show_chart(false);
    UpdateMeasurePanel();
    show_live_session(measure_panel);
    meas_panel_loaded = 1;
    offer_measure_panel(false);
}


void discard_measure_panel()
{
    if (!measure_panel)
        return;
    meas_panel_loaded = 0;
    MeasurePanel *p = measure_panel;
    // Cleared before the window goes, so a callback that still arrives finds no panel and returns.
    measure_panel = nullptr;
    set_measure_window(nullptr);
    remove_from_main_window(p);
    // close_panel runs inside a callback of this very window, so deletion waits for the event loop
    // instead of destroying the object in use.
    p->deleteLater();
}

} // namespace omx
