#include "upload.h"

#include <QElapsedTimer>
#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>

#include "command_tables.h"
#include "comparator_limits.h"
#include "connection.h"
#include "long_transfer.h"
#include "model.h"
#include "number_text.h"
#include "cancel.h"
#include "pause.h"
#include "popups.h"
#include "state_changes.h"
#include "transfer_window.h"
#include "qv4710.h"
#include "value_format.h"

namespace omx {

ui::TransferWindow *upload_current_state_panel = nullptr;
// Stays 0 until a read with measure_speed set has finished its labels.
double pc_speed_factor = 0.0;

namespace {

// Hands a text field of the model to the driver as a terminated text (a field
// from a damaged file may have no terminator), and takes back what the driver
// wrote into it (blanks become underscores).
template <std::size_t N, typename Call>
void through_copy(char (&field)[N], Call call)
{
    // The size N comes from the array type, so the field itself must be passed, not a pointer to
    // it. The field is rewritten whatever the driver call returned, because the result is not
    // looked at here.
    QByteArray text = text_of(field);
    call(text.data());
    set_text(field, text.constData());
}

const char *const transfer_label = "Übertragen der geladenen Einstellungen";

// Receives the replies that are parsed here rather than by a driver
// operation; after a failed exchange the previous reply is parsed again.
char reply_buffer[QV4710_REPLY_SIZE];

// Must follow its query directly, before another one overwrites the shared buffer.
int reply_integer()
{
    return qv4710::leading_int(reply_buffer);
}

// The whole-state transfer running now, counted in the steps of the window.
LongTransfer *whole_state_transfer = nullptr;

} // namespace

// `label` must be UTF-8. The value goes back to 0 because progress_step() counts on from whatever
// the window shows.
void progress_start(const char *label, int maximum)
{
    if (!upload_current_state_panel)
        return;
    upload_current_state_panel->set_label(QString::fromUtf8(label));
    upload_current_state_panel->set_maximum(maximum);
    upload_current_state_panel->set_value(0);
}

void progress_step()
{
    if (!upload_current_state_panel)
        return;
    upload_current_state_panel->set_value(upload_current_state_panel->value() + 1);
    // Null when the read and write functions are called directly rather than through a whole-state
    // transfer; then only the bar moves.
    if (whole_state_transfer)
        whole_state_transfer->done(upload_current_state_panel->value());
}

void progress_hide()
{
    if (upload_current_state_panel)
        upload_current_state_panel->hide_window();
}

namespace {
void progress_show()
{
    if (upload_current_state_panel)
        upload_current_state_panel->show_modal();
}
} // namespace

// Free memory starts as the total and loses each block's size as it is read, so it is final only
// after the block loop: 20000 with blocks of 500 and 300 leaves 19200. Only firmware marked as new
// is asked for the total; otherwise it is taken as 20000.
void read_logger_layout_and_labels(bool measure_speed)
{
    const int h = ohmsentrix;
    if (device.new_firmware == 1) {
        qv4710_receive_scpi(h, qv4710::commands::logger_size_query, reply_buffer);
        datalog.free_memory = reply_integer();
        ui::pause(long_pause);
    } else {
        datalog.free_memory = 20000;
    }
    for (int b = 0; b < logger_blocks; ++b) {
        qv4710_get_datalogger_block_size(h, b, &datalog.block_size[b]);
        ui::pause(short_pause);
        qv4710_get_datalogger_name(h, b, datalog.block_name[b]);
        ui::pause(short_pause);
        qv4710_get_datalogger_filter(h, b, &datalog.filter_type[b], &datalog.filter_xval[b],
                                     &datalog.filter_hours[b], &datalog.filter_minutes[b],
                                     &datalog.filter_seconds[b], &datalog.filter_delta[b]);
        ui::pause(short_pause);
        datalog.free_memory -= datalog.block_size[b];
        progress_step();
    }
    // Started after the block loop, so that only the label reads are timed, together with their
    // pauses and window steps.
    QElapsedTimer clock;
    clock.start();
    for (int s = 0; s < memory_slots; ++s) {
        qv4710_get_config_memory_label(h, s, memory.slot_label[s]);
        progress_step();
        ui::pause(short_pause);
    }
    // Nanoseconds become seconds, then are shared out over 33 labels of 15 characters: 4.95 s
    // gives 0.01 s per character.
    if (measure_speed)
        pc_speed_factor = clock.nsecsElapsed() / 1e9 / 33.0 / 15.0;
}

// Makes 25 progress steps, 15 single ones and one for each of the ten coefficients.
// upload_current_state() announces that number, so a step added here must raise both of its
// totals.
void read_settings_after_layout()
{
    const int h = ohmsentrix;
    qv4710_get_active_datalogger_block(h, &datalog.active_block);
    progress_step();
    ui::pause(long_pause);
    qv4710_get_datalogger_state(h, &datalog.logger_state);
    progress_step();
    ui::pause(long_pause);
    qv4710_get_config_comparator_mode(h, &compare.state, &compare.relative_mode, &compare.fault_mode);
    ui::pause(long_pause);
    progress_step();
    // The count comes first because it decides which pair of driver calls can read the limits and
    // the class counts.
    qv4710_receive_scpi(h, qv4710::commands::limit_count_query, reply_buffer);
    compare.limit_count = reply_integer();
    ui::pause(long_pause);
    if (compare.limit_count == 4) {
        // The driver takes the entries from the highest index down; write_settings_after_layout()
        // hands them over in the same order.
        qv4710_get_config_4_limit_comparator(h, &compare.limit[3], &compare.limit[2], &compare.limit[1],
                                             &compare.limit[0]);
        ui::pause(long_pause);
        qv4710_comparator_4_limit_report(h, &compare.class_count[4], &compare.class_count[3],
                                         &compare.class_count[2], &compare.class_count[1], &compare.class_count[0]);
        ui::pause(long_pause);
    } else {
        // Two limits occupy the middle entries, so an index keeps its place in both modes.
        qv4710_get_config_2_limit_comparator(h, &compare.limit[2], &compare.limit[1]);
        ui::pause(long_pause);
        qv4710_comparator_2_limit_report(h, &compare.class_count[3], &compare.class_count[2], &compare.class_count[1]);
        // The instrument gives no outer limits in this mode, so fixed values fill them. They are
        // not sent back unless limit_count becomes 4.
        compare.limit[3] = 50.0;
        compare.limit[0] = 190.0;
    }
    format_limit_for_display();
    progress_step();

    qv4710_get_envelope_state(h, &env.envelope_state);
    ui::pause(long_pause);
    progress_step();
    qv4710_envelope_read_report(h, env.report_text_1, env.report_text_2, env.report_text_3);
    ui::pause(long_pause);
    progress_step();
    // Tested as received, before any reformatting. The first text alone decides, and a cleared
    // envelope gets the German word in all three.
    if (std::strcmp(env.report_text_1, "ENVELOPE CLEARED") != 0) {
        format_for_display(env.report_text_1);
        format_for_display(env.report_text_2);
        format_for_display(env.report_text_3);
    } else {
        const QString cleared = QStringLiteral("Gelöscht");
        set_text(env.report_text_1, cleared);
        set_text(env.report_text_2, cleared);
        set_text(env.report_text_3, cleared);
    }

    qv4710_get_config_temp_compensation(h, &tempconf.state, &tempconf.temp_source, &tempconf.reference_temperature,
                                        &tempconf.manual_temperature);
    ui::pause(long_pause);
    progress_step();
    // The instrument numbers the coefficients from 1, and the array follows it; entry 0 is not
    // used here.
    for (int k = 1; k <= 10; ++k) {
        qv4710_get_config_temp_coefficient(h, k, &tempconf.coefficient[k]);
        progress_step();
        ui::pause(short_pause);
    }
    qv4710_get_config_scale_pt100(h, &tempconf.pt100_scale[0], &tempconf.pt100_scale[1], &tempconf.pt100_scale[2]);
    progress_step();
    ui::pause(long_pause);
    // Input 0 belongs to volt_scale and input 1 to curr_scale, when writing too.
    qv4710_get_config_scale_ui_input(h, 0, &tempconf.volt_scale[0], &tempconf.volt_scale[1], &tempconf.volt_scale[2],
                                     &tempconf.volt_scale[3]);
    ui::pause(long_pause);
    progress_step();
    qv4710_get_config_scale_ui_input(h, 1, &tempconf.curr_scale[0], &tempconf.curr_scale[1], &tempconf.curr_scale[2],
                                     &tempconf.curr_scale[3]);
    ui::pause(long_pause);
    progress_step();
    int selected_value = 0;
    // The instrument reports the value of the active coefficient, not its number, so the number is
    // searched for below. After a failed read the search is skipped, as the initial 0 could match
    // a coefficient that is 0.
    const bool selected_read = qv4710_get_active_temp_coefficient(h, &selected_value) == 0;
    ui::pause(long_pause);
    progress_step();
    // The search runs on after a match, so of equal coefficients the highest number wins: if 3 and
    // 7 hold the same value, 7 becomes active. Without a match the earlier choice stays.
    if (selected_read)
        for (int k = 1; k <= 10; ++k)
            if (tempconf.coefficient[k] == selected_value)
                tempconf.active_coefficient = k;

    // The printer query does not return this flag, so it is reset by hand, as it is before
    // writing.
    print.printing = 0;
    qv4710_get_config_printer_mode(h, &print.print_temperature, &print.print_number, &print.print_label,
                                   &print.print_time, &print.print_date, &print.header_interval, print.label_text,
                                   &print.interval_hours, &print.interval_minutes, &print.interval_seconds);
    ui::pause(long_pause);
    progress_step();
    MeasurementConfiguration &m = measurement_configuration;
    qv4710_get_config_meas(h, &m.average_type, &m.average_count, &m.load_type, &m.continuous, &m.voltage_limit,
                           &m.fres_mode, &m.nplc);
    ui::pause(long_pause);
    progress_step();
    // Range, auto range and display mode are three exchanges but share one progress step.
    qv4710_get_config_range(h, &m.range);
    ui::pause(long_pause);
    qv4710_get_config_auto_range(h, &m.auto_range_low, &m.auto_range_high);
    ui::pause(long_pause);
    qv4710_get_config_display_mode(h, &m.display_mode, &m.reference_value, &m.resolution);
    ui::pause(long_pause);
    progress_step();
    Access &a = omx::access;
    // The flags are matched by position alone, so this order must stay the same as in the driver
    // and in the write function.
    qv4710_get_config_device_access(h, &a.allow_measurement, &a.allow_expression, &a.allow_printer,
                                    &a.allow_compensation, &a.allow_contrast, &a.allow_memory,
                                    &a.allow_communication, &a.allow_status, &a.allow_register, &a.allow_scaling,
                                    &a.allow_datalogger, &a.allow_calibration, &a.allow_date, &a.allow_fast,
                                    &a.allow_limit_config, &a.allow_limit_evaluation, &a.allow_envelope_config,
                                    &a.allow_envelope_evaluation, &a.allow_manual_range);
    progress_step();
}

namespace {

// Runs one whole-state transfer counted in the steps of the window; false when
// the user cancelled it (after the exchange in flight and its pause).
bool run_whole_state_transfer(int steps, const QString &title, const std::function<void()> &transfer)
{
    if (upload_current_state_panel)
        upload_current_state_panel->set_title(title);
    progress_start(transfer_label, steps);
    progress_show();
    bool complete = true;
    {
        LongTransfer overall(QStringLiteral("Schritt"), steps, false);
        whole_state_transfer = &overall;
        try {
            transfer();
        } catch (const ui::Cancelled &) {
            complete = false;
        }
        whole_state_transfer = nullptr;
    }
    progress_hide();
    return complete;
}

// Read after the window is hidden, whose value is still there until the next progress_start(). The
// bound keeps a message from naming a step beyond the total; without a window it gives 0.
int steps_done()
{
    return upload_current_state_panel ? std::min(upload_current_state_panel->value(), upload_current_state_panel->maximum()) : 0;
}

} // namespace

int upload_current_state(int full)
{
    const int steps = full ? 89 : 25;
    const bool complete = run_whole_state_transfer(steps, QStringLiteral("Einstellungen aus dem Gerät lesen"), [full] {
        if (full)
            read_logger_layout_and_labels(true);
        read_settings_after_layout();
    });
    if (!complete)
        ui::message_popup(ui::note_title,
                          QStringLiteral("Das Lesen der Geräteeinstellungen wurde nach Schritt %1 von %2 abgebrochen. "
                                         "Die übrigen Einstellungen im Programm wurden nicht aus dem Gerät gelesen.")
                              .arg(steps_done())
                              .arg(steps));
    if (complete)
        set_loaded_not_sent(false);
    announce_state_change(full ? StateChange::with_logger_layout : StateChange::settings);
    return 0;
}

// Polls at least once, and returns true only after a reply with the measuring bit clear. A failed
// query, the time limit and a cancel while polling all give false.
bool wait_until_idle(double limit_seconds)
{
    qv4710_meas_stop(ohmsentrix);
    ui::pause(long_pause);
    // The limit counts from here, after the stop command and its pause.
    QElapsedTimer clock;
    clock.start();
    char reply[QV4710_REPLY_SIZE] = "";
    // After a moment the transfer window says what is awaited, and the user
    // may stop waiting.
    std::optional<LongTransfer> waiting;
    // Every return after this point goes through here, so a notice opened by this wait is closed
    // again. If none was opened, the window is left alone, since it may belong to someone else.
    const auto done = [&](bool idle) {
        if (waiting) {
            waiting.reset();
            progress_hide();
        }
        return idle;
    };
    try {
        do {
            if (qv4710_receive_scpi(ohmsentrix, qv4710::commands::operation_status, reply) != 0)
                return done(false);
            status_register = qv4710::leading_int(reply);
            // Kept for this pass, so that the time check below judges the same reply.
            const bool still = status_register & MEASURING_MASK;
            // An instrument that stops within two seconds causes no flicker of a window. Without a
            // window the wait goes on silently up to the limit.
            if (still && !waiting && clock.elapsed() >= idle_wait_notice_ms && upload_current_state_panel) {
                progress_start("Warte, bis das Gerät die Messung beendet …", static_cast<int>(limit_seconds));
                waiting.emplace(QStringLiteral("Sekunde"), static_cast<int>(limit_seconds), false);
                progress_show();
            }
            // Set only when the window exists, so the pointer needs no second check. Whole seconds
            // are shown: 3700 ms counts as 3.
            if (waiting) {
                const int seconds = static_cast<int>(clock.elapsed() / 1000);
                upload_current_state_panel->set_value(seconds);
                waiting->done(seconds);
            }
            ui::pause(short_pause);
            // Time alone does not fail the wait: with a limit of 10 s, a reply at 10.05 s that
            // shows the measurement ended still gives true, one that shows it running gives false.
            if (clock.elapsed() > limit_seconds * 1000.0 && still)
                return done(false);
        } while (status_register & MEASURING_MASK);
    } catch (const ui::Cancelled &) {
        return done(false);
    }
    return done(true);
}

bool ask_logger_question()
{
    // Only the answer 1 is consent to erasing the logger.
    return LG_ConfirmPopup(ui::question_title,
                           QStringLiteral("Sollen sämtliche Datalogger Einstellungen und die Messprogrammnamen auch "
                                          "übertragen werden?\n\nAchtung : Der Datenlogger wird dann gelöscht!")) == 1;
}

// Destroys logged data, so download_current_state() calls it only after the user has agreed. It
// makes one step per block and per slot, as the matching read does.
void write_logger_layout_and_labels()
{
    const int h = ohmsentrix;
    for (int b = 0; b < logger_blocks; ++b) {
        // Cleared before the new size is sent, so the block's data is lost even if the size stays
        // the same.
        qv4710_datalogger_clear_block(h, b);
        ui::pause(short_pause);
        qv4710_set_datalogger_block_size(h, b, datalog.block_size[b]);
        ui::pause(short_pause);
        // The model takes over the name as the driver changed it, so both sides hold the same text
        // afterwards.
        through_copy(datalog.block_name[b], [&](char *name) { qv4710_set_datalogger_name(h, b, name); });
        ui::pause(short_pause);
        qv4710_set_datalogger_filter(h, b, datalog.filter_type[b], datalog.filter_xval[b], datalog.filter_hours[b],
                                     datalog.filter_minutes[b], datalog.filter_seconds[b], datalog.filter_delta[b]);
        ui::pause(short_pause);
        progress_step();
    }
    for (int s = 0; s < memory_slots; ++s) {
        through_copy(memory.slot_label[s], [&](char *name) { qv4710_set_config_memory_label(h, s, name); });
        progress_step();
        ui::pause(short_pause);
    }
}

// Sends the settings in nearly the order in which they are read. Class counts and envelope report
// texts are results of the instrument and are not written.
void write_settings_after_layout()
{
    const int h = ohmsentrix;
    char no_name[1] = "";
    qv4710_set_active_datalogger_block(h, 0, datalog.active_block, no_name);
    ui::pause(long_pause);
    progress_step();
    qv4710_set_datalogger_state(h, datalog.logger_state);
    progress_step();
    ui::pause(long_pause);
    qv4710_set_config_comparator_mode(h, compare.state, compare.relative_mode, compare.fault_mode);
    progress_step();
    ui::pause(long_pause);
    // The number of limits is switched before the limits themselves are sent. Any count other than
    // 4 is treated as two, as when reading.
    qv4710_send_scpi(h, compare.limit_count == 4 ? qv4710::commands::four_limits : qv4710::commands::two_limits);
    ui::pause(long_pause);
    if (compare.limit_count == 4)
        qv4710_set_config_4_limit_comparator(h, compare.limit[3], compare.limit[2], compare.limit[1], compare.limit[0]);
    else
        qv4710_set_config_2_limit_comparator(h, compare.limit[2], compare.limit[1]);
    progress_step();
    ui::pause(long_pause);
    qv4710_set_envelope_state(h, env.envelope_state);
    progress_step();
    qv4710_set_config_temp_compensation(h, tempconf.state, tempconf.temp_source, tempconf.reference_temperature,
                                        tempconf.manual_temperature);
    progress_step();
    ui::pause(long_pause);
    for (int k = 1; k <= 10; ++k) {
        qv4710_set_config_temp_coefficient(h, k, tempconf.coefficient[k]);
        progress_step();
        ui::pause(short_pause);
    }
    qv4710_set_config_scale_pt100(h, tempconf.pt100_scale[0], tempconf.pt100_scale[1], tempconf.pt100_scale[2]);
    progress_step();
    ui::pause(long_pause);
    qv4710_set_config_scale_ui_input(h, 0, tempconf.volt_scale[0], tempconf.volt_scale[1], tempconf.volt_scale[2],
                                     tempconf.volt_scale[3]);
    progress_step();
    ui::pause(long_pause);
    qv4710_set_config_scale_ui_input(h, 1, tempconf.curr_scale[0], tempconf.curr_scale[1], tempconf.curr_scale[2],
                                     tempconf.curr_scale[3]);
    progress_step();
    ui::pause(long_pause);
    // Sends the number, whereas the read gets the value. It follows the ten coefficients, so the
    // chosen one already has its new value.
    qv4710_set_active_temp_coefficient(h, tempconf.active_coefficient);
    ui::pause(long_pause);
    print.printing = 0;
    // Only the label goes through a copy, because it is the one text among these arguments.
    through_copy(print.label_text, [&](char *label) {
        qv4710_set_config_printer_mode(h, print.print_temperature, print.print_number, print.print_label,
                                       print.print_time, print.print_date, print.header_interval, label,
                                       print.interval_hours, print.interval_minutes, print.interval_seconds);
    });
    ui::pause(long_pause);
    progress_step();
    const MeasurementConfiguration &m = measurement_configuration;
    qv4710_set_config_meas(h, m.average_type, m.average_count, m.load_type, m.continuous, m.voltage_limit,
                           m.fres_mode, m.nplc);
    ui::pause(long_pause);
    progress_step();
    qv4710_set_config_range(h, m.range);
    ui::pause(long_pause);
    qv4710_set_config_auto_range(h, m.auto_range_low, m.auto_range_high);
    ui::pause(long_pause);
    qv4710_set_config_display_mode(h, m.display_mode, m.reference_value, m.resolution);
    ui::pause(long_pause);
    progress_step();
    const Access &a = omx::access;
    qv4710_set_config_device_access(h, a.allow_measurement, a.allow_expression, a.allow_printer,
                                    a.allow_compensation, a.allow_contrast, a.allow_memory, a.allow_communication,
                                    a.allow_status, a.allow_register, a.allow_scaling, a.allow_datalogger,
                                    a.allow_calibration, a.allow_date, a.allow_fast, a.allow_limit_config,
                                    a.allow_limit_evaluation, a.allow_envelope_config, a.allow_envelope_evaluation,
                                    a.allow_manual_range);
    ui::pause(long_pause);
    progress_step();
}

bool settings_in_force_for_measuring()
{
    if (!loaded_not_sent())
        return true;
    const int choice = ui::button_popup(
        ui::question_title,
        QStringLiteral("Die geladene Konfiguration wurde nicht an das Gerät übertragen: das Gerät misst mit seinen "
                       "eigenen Einstellungen, nicht mit den angezeigten.\n\nSoll die Konfiguration jetzt übertragen "
                       "oder sollen die Einstellungen des Geräts gelesen werden?"),
        {QStringLiteral("Übertragen"), QStringLiteral("Geräteeinstellungen lesen"), QStringLiteral("Abbrechen")}, 1, 3, 1);
    if (choice == 1)
        download_current_state();
    else if (choice == 2)
        upload_current_state(0);
    return choice != 3 && !loaded_not_sent();
}

int download_current_state()
{
    const bool complete = run_whole_state_transfer(89, QStringLiteral("Einstellungen an das Gerät senden"), [] {
        if (ask_logger_question())
            write_logger_layout_and_labels();
        else
            read_logger_layout_and_labels(false);
        write_settings_after_layout();
    });
    if (!complete) {
        // Instrument and program would disagree: the program takes the
        // instrument's settings again.
        ui::message_popup(ui::note_title,
                          QStringLiteral("Das Übertragen der Einstellungen wurde nach Schritt %1 von 89 abgebrochen. "
                                         "Das Gerät hat nur einen Teil der Einstellungen übernommen; seine Einstellungen "
                                         "werden jetzt wieder gelesen.")
                              .arg(steps_done()));
        const ui::CleanupScope cleanup;
        upload_current_state(1);
        return 0;
    }
    set_loaded_not_sent(false);
    announce_state_change(StateChange::with_logger_layout);
    return 0;
}

} // namespace omx
