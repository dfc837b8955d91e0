#include "quick_settings.h"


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

int messedemo_4710_start = 0;

namespace {

void send_temperature_compensation()
{
    qv4710_set_config_temp_compensation(ohmsentrix, tempconf.state, tempconf.temp_source,
                                        tempconf.reference_temperature, tempconf.manual_temperature);
}

// A new range: every view shows it, the chart its axis and the session's
// values converted into the range's unit.
void range_changed(MeasurePanel *p)
{
    measurement_configuration.range = p->setting(PANEL_RANGE);
    if (transmit_meas_config() != 1)
        measurement_configuration.range = 1;
    announce_state_change();
}

void auto_range_changed(MeasurePanel *p)
{
    MeasurementConfiguration &m = measurement_configuration;
    m.auto_range_low = p->setting(PANEL_AUTO_LOW);
    m.auto_range_high = p->setting(PANEL_AUTO_HIGH);
    if (m.auto_range_low >= m.auto_range_high) {
        m.auto_range_low = 1;
        m.auto_range_high = 7;
        p->select_setting(PANEL_AUTO_LOW, 1);
        p->select_setting(PANEL_AUTO_HIGH, 7);
        ui::message_popup(ui::error_title, QStringLiteral("Auto-Range Min >= Max ist nicht erlaubt"));
        return;
    }
    transmit_meas_config();
}

void display_mode_changed(MeasurePanel *p)
{
    measurement_configuration.display_mode = p->setting(PANEL_DISPLAY_MODE);
    p->apply_display_mode();
    transmit_meas_config();
}

void temperature_switch_changed(MeasurePanel *p)
{
    tempconf.state = p->switched_on(PANEL_TEMPCOMP_SWITCH) ? 1 : 0;
    send_temperature_compensation();
    const bool on = tempconf.state == 1;
    p->show_temperature_group(on);
    if (on)
        p->show_temperature_source(tempconf.temp_source);
}

void close_panel(MeasurePanel *p)
{
    if (measure_store_mode == 1) {
        close_export_file();
        p->show_export_switch(false);
        measure_store_mode = 0;
    }
    offer_measure_panel(true);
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
    case PANEL_SINGLE_CONTINUOUS:
        measurement_configuration.continuous = p->setting(PANEL_SINGLE_CONTINUOUS);
        transmit_meas_config();
        break;
    case PANEL_RANGE:
        range_changed(p);
        break;
    case PANEL_AUTO_LOW:
    case PANEL_AUTO_HIGH:
        auto_range_changed(p);
        break;
    case PANEL_DISPLAY_MODE:
        display_mode_changed(p);
        break;
    case PANEL_REFERENCE_VALUE:
        measurement_configuration.reference_value = p->number(PANEL_REFERENCE_VALUE);
        transmit_meas_config();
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
    case PANEL_TEMPCOMP_SWITCH:
        temperature_switch_changed(p);
        break;
    case PANEL_REFERENCE_TEMPERATURE:
    case PANEL_TEMPERATURE_VALUE:
        tempconf.reference_temperature = p->number(PANEL_REFERENCE_TEMPERATURE);
        tempconf.manual_temperature = p->number(PANEL_TEMPERATURE_VALUE);
        send_temperature_compensation();
        break;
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
    switch (control) {
    case PANEL_LOGGER_SWITCH:
        datalog.logger_state = p->switched_on(PANEL_LOGGER_SWITCH) ? 1 : 0;
        qv4710_set_datalogger_state(ohmsentrix, datalog.logger_state);
        if (measuring == 1) {
            p->dim_report(MeasurePanel::Report::logger, true);
            if (datalog.logger_state == 0)
                p->read_report_at_stop(MeasurePanel::Report::logger);
        }
        break;
    case PANEL_COMPARATOR_SWITCH: {
        compare.state = p->switched_on(PANEL_COMPARATOR_SWITCH) ? 1 : 0;
        if (measuring == 1 && compare.state == 0 && measurement_configuration.display_mode == 2) {
            compare.state = 1;
            p->show_switch(PANEL_COMPARATOR_SWITCH, true);
            ui::message_popup(ui::measuring_title,
                              QStringLiteral("Änderungen können nicht gemacht werden während das Gerät im Messmode ist"));
            break;
        }
        qv4710_send_scpi(ohmsentrix, (QByteArray(qv4710::commands::comparator_state) + QByteArray::number(compare.state)).constData());
        if (measuring == 1 && compare.state == 0)
            p->read_report_at_stop(MeasurePanel::Report::comparator);
        if (measurement_configuration.display_mode == 2 && compare.state == 0) {
            measurement_configuration.display_mode = 0;
            p->select_setting(PANEL_DISPLAY_MODE, 0);
        }
        if (measuring == 1)
            p->dim_report(MeasurePanel::Report::comparator, true);
        show_comparator_view(p);
        break;
    }
    case PANEL_ENVELOPE_SWITCH:
        env.envelope_state = p->switched_on(PANEL_ENVELOPE_SWITCH) ? 1 : 0;
        qv4710_set_envelope_state(ohmsentrix, env.envelope_state);
        if (measuring == 1 && env.envelope_state == 0)
            p->read_report_at_stop(MeasurePanel::Report::envelope);
        if (measuring == 1)
            p->dim_report(MeasurePanel::Report::envelope, true);
        break;
    case PANEL_PRINTER_SWITCH:
        print.printing = p->switched_on(PANEL_PRINTER_SWITCH) ? 1 : 0;
        qv4710_set_config_printer_state(ohmsentrix, print.printing);
        if (print.printing == 1 && com.interface == 1)
            ui::message_popup(ui::note_title,
                              QStringLiteral("Sie können den seriellen Drucker während der Kommunikation mit dem PC nicht verwenden"));
        break;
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
    measure_panel = nullptr;
    set_measure_window(nullptr);
    remove_from_main_window(p);
    p->deleteLater();
}

} // namespace omx
