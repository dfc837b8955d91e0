#include "meas_conf_dialog.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "command_tables.h"
#include "connection.h"
#include "dialog_parts.h"
#include "number_field.h"
#include "measure_panel_state.h"
#include "modal.h"
#include "model.h"
#include "pause.h"
#include "popups.h"
#include "qv4710.h"
#include "setting_combo.h"
#include "state_changes.h"

namespace omx {

namespace {

void error_message(const QString &text)
{
    ui::message_popup(ui::error_title, text);
}

// N is deduced from the table, so tables of different lengths share this code; the entry for value
// is preselected before the caller connects any signal.
template <std::size_t N>
QComboBox *selector(QWidget *parent, const char *name, const qv4710::SettingTable<N> &table, int value)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    ui::fill_setting_combo(box, table);
    ui::select_setting(box, value);
    return box;
}

// Reads the setting's number from the entry's data, not from its position; with no current entry
// it gives 0.
int value_of(const QComboBox *box)
{
    return box->currentData().toInt();
}


} // namespace

int transmit_meas_config()
{
    const MeasurementConfiguration &m = measurement_configuration;
    // The rules run first, so a refused combination sends nothing. They are tested in order and
    // the first hit ends the call: range 0 with load 1 and limit 1 breaks three of them but shows
    // one message.
    if (m.range == 0 && m.load_type == 1) {
        error_message(QStringLiteral("Automatischer Bereichswahl und Induktive Messung ist nicht erlaubt"));
        return -1;
    }
    if (m.range == 0 && m.voltage_limit == 1) {
        error_message(QStringLiteral("Automatischer Bereichswahl und 20mV Begrenzung ist nicht erlaubt"));
        return -1;
    }
    if (m.load_type == 1 && m.voltage_limit == 1) {
        error_message(QStringLiteral("Induktive Messung und 20mV Begrenzung ist nicht erlaubt"));
        return -1;
    }
    if (m.range == 0 && m.fres_mode == 0) {
        error_message(QStringLiteral("Automatischer Bereichswahl und 'Mess-Sequenze = Referenz' is not allowed"));
        return -1;
    }
    const int h = ohmsentrix;
    // A result other than 0 from any command stops the sequence with -1; the commands before it
    // have been sent by then.
    int rc = qv4710_set_config_meas(h, m.average_type, m.average_count, m.load_type, m.continuous, m.voltage_limit,
                                    m.fres_mode, m.nplc);
    if (rc != 0) {
        error_message(QStringLiteral("4710-Fehler: Config-Measure %1").arg(rc));
        return -1;
    }
    // A pause follows each command that succeeded, the last one included.
    ui::pause(long_pause);
    if ((rc = qv4710_set_config_range(h, m.range)) != 0) {
        error_message(QStringLiteral("4710-Fehler: Config-Range %1").arg(rc));
        return -1;
    }
    ui::pause(long_pause);
    // The bounds belong to the automatic range, so a fixed range skips this command.
    if (m.range == 0) {
        if ((rc = qv4710_set_config_auto_range(h, m.auto_range_low, m.auto_range_high)) != 0) {
            error_message(QStringLiteral("4710-Fehler: Config-Auto-Range %1").arg(rc));
            return -1;
        }
        ui::pause(long_pause);
    }
    if ((rc = qv4710_set_config_display_mode(h, m.display_mode, m.reference_value, m.resolution)) != 0) {
        error_message(QStringLiteral("4710-Fehler: Config-Display %1").arg(rc));
        return -1;
    }
    ui::pause(long_pause);
    return 1;
}

MeasConfDialog::MeasConfDialog()
{
    setObjectName(QStringLiteral("meas_conf"));
    setWindowTitle(QStringLiteral("Messung"));
    ui::without_frame_controls(*this);
    const MeasurementConfiguration &m = measurement_configuration;
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    range = selector(this, "range", qv4710::ranges, m.range);
    auto_low = selector(this, "auto_low", qv4710::auto_range_lower_bounds, m.auto_range_low);
    auto_high = selector(this, "auto_high", qv4710::auto_range_upper_bounds, m.auto_range_high);
    load = selector(this, "load", qv4710::load_types, m.load_type);
    continuous = selector(this, "continuous", qv4710::continuous_modes, m.continuous);
    average_type = selector(this, "average_type", qv4710::averaging_types, m.average_type);
    average_count = ui::named(new QSpinBox(this), "average_count");
    average_count->setRange(0, qv4710::limits::max_average_count);
    average_count->setValue(m.average_count);
    resolution = selector(this, "resolution", qv4710::resolutions, m.resolution);
    voltage_limit = selector(this, "voltage_limit", qv4710::voltage_limits, m.voltage_limit);
    nplc = selector(this, "nplc", qv4710::integration_times, m.nplc);
    fres_mode = selector(this, "fres_mode", qv4710::fres_modes, m.fres_mode);
    // Shows the sequence's text a second time; the fres_mode handler below has to keep it equal to
    // the selector.
    fres_mode_copy = ui::named(new QLabel(fres_mode->currentText(), this), "fres_mode_copy");
    display_mode = selector(this, "display_mode", qv4710::display_modes, m.display_mode);
    reference_value = ui::named(new ui::NumberField(this), "reference_value");
    // Range and decimals come before setValue(), which clamps and rounds to them: with
    // QDoubleSpinBox's default of two decimals, 0.123456 would be held as 0.12.
    reference_value->setRange(-qv4710::limits::max_reference_value, qv4710::limits::max_reference_value);
    reference_value->setDecimals(6);
    reference_value->setSuffix(QStringLiteral(" Ohm"));
    reference_value->setValue(m.reference_value);
    limitation_note = new QLabel(QStringLiteral("Mit 20 mV Begrenzung misst das Gerät im Bereich 200 mOhm\n"
                                                "mit reeller Last."),
                                 this);
    limitation_note->setObjectName(QStringLiteral("limitation_note"));
    form->addRow(QStringLiteral("Bereich:"), range);
    form->addRow(QStringLiteral("Auto-Bereich von:"), auto_low);
    form->addRow(QStringLiteral("Auto-Bereich bis:"), auto_high);
    form->addRow(QStringLiteral("Last:"), load);
    form->addRow(QStringLiteral("Messart:"), continuous);
    form->addRow(QStringLiteral("Mittelung:"), average_type);
    form->addRow(QStringLiteral("Anzahl Mittelwerte:"), average_count);
    form->addRow(QStringLiteral("Auflösung:"), resolution);
    form->addRow(QStringLiteral("20 mV Begrenzung:"), voltage_limit);
    form->addRow(QStringLiteral("Integrationszeit:"), nplc);
    form->addRow(QStringLiteral("Mess-Sequenz:"), fres_mode);
    form->addRow(QStringLiteral("eingestellt:"), fres_mode_copy);
    form->addRow(QStringLiteral("Anzeige:"), display_mode);
    form->addRow(QStringLiteral("Referenzwert:"), reference_value);
    layout->addLayout(form);
    layout->addWidget(limitation_note);
    ui::ButtonRow buttons = ui::button_row(this);
    ok_button = buttons.add("ok", QStringLiteral("OK"));
    ok_button->setDefault(true);
    cancel_button = buttons.add("cancel", QStringLiteral("Abbrechen"));
    layout->addLayout(buttons.layout);

    // the combinations the instrument does not allow, kept out of reach
    reference_value->setEnabled(m.display_mode == 1);
    // Load 1 and limit 1 exclude each other, so either one disables the other's selector;
    // load_changed() and limitation_changed() keep this up on later choices.
    voltage_limit->setEnabled(m.load_type != 1);
    load->setEnabled(m.voltage_limit != 1);
    limitation_note->setVisible(m.voltage_limit == 1);
    auto_low->setVisible(m.range == 0);
    auto_high->setVisible(m.range == 0);

    connect(range, &QComboBox::activated, this, [this] {
        measurement_configuration.range = value_of(range);
        auto_low->setVisible(value_of(range) == 0);
        auto_high->setVisible(value_of(range) == 0);
    });
    connect(auto_low, &QComboBox::activated, this, [this] { bounds_changed(); });
    connect(auto_high, &QComboBox::activated, this, [this] { bounds_changed(); });
    // The display mode enters the record in ok(); here it just opens or locks the reference field.
    connect(display_mode, &QComboBox::activated, this, [this] { reference_value->setEnabled(value_of(display_mode) == 1); });
    connect(load, &QComboBox::activated, this, [this] { load_changed(); });
    connect(voltage_limit, &QComboBox::activated, this, [this] { limitation_changed(); });
    connect(fres_mode, &QComboBox::activated, this, [this] {
        measurement_configuration.fres_mode = value_of(fres_mode);
        fres_mode_copy->setText(fres_mode->currentText());
    });
    connect(ok_button, &QPushButton::clicked, this, [this] { ok(); });
    connect(cancel_button, &QPushButton::clicked, this, [this] { done(-1); });
}

// Puts the record and both selectors back to the same pair, 1 and 7, before the message appears,
// so they agree while it is open.
void MeasConfDialog::bound_reset()
{
    measurement_configuration.auto_range_low = 1;
    measurement_configuration.auto_range_high = 7;
    ui::select_setting(auto_low, 1);
    ui::select_setting(auto_high, 7);
    error_message(QStringLiteral("Auto-Range Min >= Max ist nicht erlaubt"));
}

void MeasConfDialog::bounds_changed()
{
    measurement_configuration.auto_range_high = value_of(auto_high);
    measurement_configuration.auto_range_low = value_of(auto_low);
    // Equal bounds count as invalid too: 3 and 5 stand, 4 and 4 are reset to 1 and 7.
    if (measurement_configuration.auto_range_low >= measurement_configuration.auto_range_high)
        bound_reset();
}

void MeasConfDialog::load_changed()
{
    measurement_configuration.load_type = value_of(load);
    if (measurement_configuration.load_type == 1) {
        // Setting a selector from code does not emit activated, so limitation_changed() does not
        // run here; the record gets the 0 when ok() reads the selectors.
        ui::select_setting(voltage_limit, 0);
        voltage_limit->setEnabled(false);
    } else {
        voltage_limit->setEnabled(true);
    }
}

void MeasConfDialog::limitation_changed()
{
    measurement_configuration.voltage_limit = value_of(voltage_limit);
    if (measurement_configuration.voltage_limit == 1) {
        // The limit rules out both inductive load and automatic range, so load goes to 0 and range
        // to 1. Both controls stay out of reach until the limit is switched off, and ok() copies
        // their values to the record.
        ui::select_setting(load, 0);
        load->setEnabled(false);
        limitation_note->setVisible(true);
        ui::select_setting(range, 1);
        range->setVisible(false);
        auto_low->setVisible(false);
        auto_high->setVisible(false);
    } else {
        load->setEnabled(true);
        limitation_note->setVisible(false);
        range->setVisible(true);
        ui::select_setting(range, 0);
    }
}

void MeasConfDialog::ok()
{
    MeasurementConfiguration &m = measurement_configuration;
    m.range = value_of(range);
    m.auto_range_low = value_of(auto_low);
    m.auto_range_high = value_of(auto_high);
    if (m.auto_range_low >= m.auto_range_high) {
        bound_reset();
        return;
    }
    m.load_type = value_of(load);
    m.continuous = value_of(continuous);
    m.average_count = average_count->value();
    m.average_type = value_of(average_type);
    m.resolution = value_of(resolution);
    m.voltage_limit = value_of(voltage_limit);
    m.nplc = value_of(nplc);
    m.fres_mode = value_of(fres_mode);
    m.display_mode = value_of(display_mode);
    m.reference_value = reference_value->value();
    if (transmit_meas_config() != 1)
        return;
    accept();
    announce_state_change();
}

int measurement_config()
{
    MeasConfDialog dialog;
    // Cancel ends with -1 and Escape with Rejected; neither equals Accepted, so both are reported
    // as -1.
    return ui::exec_dialog(dialog) == QDialog::Accepted ? 0 : -1;
}

} // namespace omx
