/*
 * Two modal dialogs edit the global records print and access and pass them on to the instrument.
 * Each constructor fills its controls from the record. Nothing goes back until OK, which first
 * stores the controls in the record, then sends from the record, pauses and closes. Cancel closes
 * without touching record or instrument. The counter reset in the printer dialog stands outside
 * this scheme and acts as soon as it is confirmed.
 */
#include "printer_dialogs.h"

#include <QCheckBox>
#include <QLabel>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "com_setup.h"
#include "command_tables.h"
#include "connection.h"
#include "dialog_parts.h"
#include "measure_panel_state.h"
#include "modal.h"
#include "model.h"
#include "pause.h"
#include "popups.h"
#include "qv4710.h"

namespace omx {

namespace {

// Only the value 1 shows as checked. Any other value, such as -1 or 2, appears as off and becomes
// 0 when OK stores the box through on().
QCheckBox *check(QWidget *parent, const char *name, const QString &caption, int value)
{
    auto *c = new QCheckBox(caption, parent);
    c->setObjectName(QString::fromLatin1(name));
    c->setChecked(value == 1);
    return c;
}

// The range must be set before the value, because a new QSpinBox accepts only 0 to 99 and would
// cut 300 down to 99. A record value outside low to high is clamped here without a message, and OK
// then stores the clamped number.
QSpinBox *spin(QWidget *parent, const char *name, int low, int high, int value)
{
    auto *s = new QSpinBox(parent);
    s->setObjectName(QString::fromLatin1(name));
    s->setRange(low, high);
    s->setValue(value);
    return s;
}

// Counterpart of check(): turns a box back into the 1 or 0 that the records hold.
int on(const QCheckBox *c)
{
    return c->isChecked() ? 1 : 0;
}

const QString serial_printer_note =
    QStringLiteral("Sie können den seriellen Drucker während der Kommunikation mit dem PC nicht verwenden");

} // namespace

PrinterDialog::PrinterDialog()
{
    setObjectName(QStringLiteral("printer"));
    setWindowTitle(QStringLiteral("Drucker"));
    ui::without_frame_controls(*this);
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    printing = check(this, "printing", QStringLiteral("Druckausgabe ein"), print.printing);
    number = check(this, "number", QStringLiteral("Nummer"), print.print_number);
    date = check(this, "date", QStringLiteral("Datum"), print.print_date);
    time = check(this, "time", QStringLiteral("Uhrzeit"), print.print_time);
    temperature = check(this, "temperature", QStringLiteral("Temperatur"), print.print_temperature);
    label = check(this, "label", QStringLiteral("Beschriftung"), print.print_label);
    auto *items = new QHBoxLayout;
    for (QCheckBox *c : {number, date, time, temperature, label})
        items->addWidget(c);
    header_interval = spin(this, "header_interval", 1, qv4710::limits::max_header_interval, print.header_interval);
    hours = spin(this, "hours", 0, qv4710::limits::max_interval_hours, print.interval_hours);
    minutes = spin(this, "minutes", 0, 59, print.interval_minutes);
    seconds = spin(this, "seconds", 0, 59, print.interval_seconds);
    auto *interval = new QHBoxLayout;
    interval->addWidget(hours);
    interval->addWidget(minutes);
    interval->addWidget(seconds);
    label_text = ui::named(new QLineEdit(QString::fromLatin1(text_of(print.label_text)), this), "label_text");
    // Setting the limit also shortens text already in the field, so a longer label from the record
    // is cut to its first 10 characters.
    label_text->setMaxLength(10);
    form->addRow(printing);
    form->addRow(QStringLiteral("Drucken:"), items);
    form->addRow(QStringLiteral("Kopfzeile alle (Werte):"), header_interval);
    form->addRow(QStringLiteral("Intervall (h, min, s):"), interval);
    form->addRow(QStringLiteral("Beschriftung:"), label_text);
    layout->addLayout(form);
    ui::ButtonRow buttons = ui::button_row(this);
    reset_counter = buttons.add("reset_counter", QStringLiteral("Zähler zurücksetzen"));
    ok_button = buttons.add("ok", QStringLiteral("OK"));
    ok_button->setDefault(true);
    cancel_button = buttons.add("cancel", QStringLiteral("Abbrechen"));
    layout->addLayout(buttons.layout);

    // clicked fires for user actions but not for setChecked, so opening the dialog with printing
    // already on shows no note. The note only informs: the box stays checked and OK still switches
    // printing on.
    connect(printing, &QCheckBox::clicked, this, [this] {
        if (printing->isChecked() && com.interface == 1)
            ui::message_popup(ui::note_title, serial_printer_note);
    });
    // Takes effect at once after the confirmation, so a later Cancel does not bring the old
    // counter back.
    connect(reset_counter, &QPushButton::clicked, this, [] {
        if (LG_ConfirmPopup(ui::confirm_delete_title, QStringLiteral("Reset Drucker Zähler?")) == 1)
            qv4710_printer_counter_reset(ohmsentrix);
    });
    // The record is updated first because both instrument calls below take their arguments from
    // print, not from the controls.
    connect(ok_button, &QPushButton::clicked, this, [this] {
        print.printing = on(printing);
        print.print_number = on(number);
        print.print_date = on(date);
        print.print_time = on(time);
        print.print_temperature = on(temperature);
        print.print_label = on(label);
        print.header_interval = header_interval->value();
        print.interval_hours = hours->value();
        print.interval_minutes = minutes->value();
        print.interval_seconds = seconds->value();
        set_text(print.label_text, label_text->text());
        // The argument order differs from the order of the boxes in the dialog: temperature,
        // number, label, time, date. The switches are plain integers, so the compiler would not
        // notice two of them swapped.
        qv4710_set_config_printer_mode(ohmsentrix, print.print_temperature, print.print_number, print.print_label,
                                       print.print_time, print.print_date, print.header_interval, print.label_text,
                                       print.interval_hours, print.interval_minutes, print.interval_seconds);
        // Keeps the mode command and the on/off command apart. The state goes last, so printing is
        // switched on with the new items and interval already sent.
        ui::pause(long_pause);
        qv4710_set_config_printer_state(ohmsentrix, print.printing);
        // The measuring window may not exist. When it does, its own printer switch is redrawn to
        // match the new state.
        if (MeasureWindow *w = measure_window())
            w->show_printer_switch();
        accept();
    });
    connect(cancel_button, &QPushButton::clicked, this, &QDialog::reject);
}

// Every result other than Accepted counts as cancelled and gives -1.
int print_config()
{
    PrinterDialog dialog;
    return ui::exec_dialog(dialog) == QDialog::Accepted ? 0 : -1;
}

namespace {

// The access fields in the record's order, with their captions.
struct AccessField {
    // A pointer to member, so one loop can read or write each field of the record by its index.
    int32_t Access::*field;
    const char *caption;
};
// The position in this table is also the index into switches, the number in the object name and
// the control number given to CB_DeviceAccess. Inserting or moving a row shifts all of these, and
// calibration_switch has to follow. The length 19 is repeated in both loops and in the header.
const AccessField access_fields[19] = {
    {&Access::allow_measurement, "Messung"},
    {&Access::allow_expression, "Anzeige (Ausdruck)"},
    {&Access::allow_limit_config, "Komparator einstellen"},
    {&Access::allow_limit_evaluation, "Komparator auswerten"},
    {&Access::allow_printer, "Drucker"},
    {&Access::allow_compensation, "Temperaturkompensation"},
    {&Access::allow_communication, "Schnittstellen"},
    {&Access::allow_memory, "Einstellungsspeicher"},
    {&Access::allow_scaling, "Skalierung"},
    {&Access::allow_datalogger, "Datenlogger"},
    {&Access::allow_envelope_evaluation, "Hüllkurve auswerten"},
    {&Access::allow_envelope_config, "Hüllkurve einstellen"},
    {&Access::allow_contrast, "Kontrast"},
    {&Access::allow_status, "Status"},
    {&Access::allow_register, "Register"},
    {&Access::allow_date, "Datum / Uhrzeit"},
    {&Access::allow_fast, "Schnellmessung"},
    {&Access::allow_calibration, "Kalibrierung"},
    {&Access::allow_manual_range, "Manuelle Bereichswahl"},
};
// Index of allow_calibration in access_fields, counted from 0.
constexpr int calibration_switch = 17;
// The button numbers start at 100 to stay clear of the switch indices 0 to 18, since both go
// through the same handler.
enum { OK_CONTROL = 100, CANCEL_CONTROL };

} // namespace

AccessDialog::AccessDialog()
{
    setObjectName(QStringLiteral("access"));
    setWindowTitle(QStringLiteral("Gerätezugriff"));
    ui::without_frame_controls(*this);
    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    for (int i = 0; i < 19; ++i) {
        switches[i] = check(this, QStringLiteral("access_%1").arg(i).toLatin1().constData(),
                            QString::fromUtf8(access_fields[i].caption), omx::access.*access_fields[i].field);
        // Fills columns of ten rows: switch 9 lands in row 9 of column 0, switch 10 in row 0 of
        // column 1, and switch 17 in row 7 of column 1.
        grid->addWidget(switches[i], i % 10, i / 10);
        connect(switches[i], &QCheckBox::clicked, this, [this, i] { CB_DeviceAccess(i); });
    }
    layout->addLayout(grid);
    ui::ButtonRow buttons = ui::button_row(this);
    ok_button = buttons.add("ok", QStringLiteral("OK"));
    ok_button->setDefault(true);
    cancel_button = buttons.add("cancel", QStringLiteral("Abbrechen"));
    layout->addLayout(buttons.layout);
    connect(ok_button, &QPushButton::clicked, this, [this] { CB_DeviceAccess(OK_CONTROL); });
    connect(cancel_button, &QPushButton::clicked, this, [this] { CB_DeviceAccess(CANCEL_CONTROL); });
}

// Shared handler for the switches and both buttons. A click on a switch other than calibration
// matches no branch and changes only the box itself until OK.
int AccessDialog::CB_DeviceAccess(int control)
{
    // The box has already toggled when clicked arrives, so the warning appears on switching access
    // on and not on switching it off.
    if (control == calibration_switch && switches[calibration_switch]->isChecked()) {
        ui::message_popup(ui::question_title, QStringLiteral("Achtung:\n\nSie geben Zugriff auf das Kalibriermenu."));
    } else if (control == OK_CONTROL) {
        for (int i = 0; i < 19; ++i)
            omx::access.*access_fields[i].field = on(switches[i]);
        const Access &a = omx::access;
        // The parameters follow neither the table nor the record: allow_printer comes third here
        // but has index 4 in the table. Match each argument by name when changing this call.
        qv4710_set_config_device_access(ohmsentrix, a.allow_measurement, a.allow_expression, a.allow_printer,
                                        a.allow_compensation, a.allow_contrast, a.allow_memory, a.allow_communication,
                                        a.allow_status, a.allow_register, a.allow_scaling, a.allow_datalogger,
                                        a.allow_calibration, a.allow_date, a.allow_fast, a.allow_limit_config,
                                        a.allow_limit_evaluation, a.allow_envelope_config,
                                        a.allow_envelope_evaluation, a.allow_manual_range);
        ui::pause(long_pause);
        accept();
    } else if (control == CANCEL_CONTROL) {
        reject();
    }
    return 0;
}

void access_config()
{
    AccessDialog dialog;
    ui::exec_dialog(dialog);
}

} // namespace omx
