#include "temp_conf_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "command_tables.h"
#include "common_text.h"
#include "connection.h"
#include "dialog_parts.h"
#include "number_field.h"
#include "measure_panel_state.h"
#include "modal.h"
#include "model.h"
#include "number_text.h"
#include "pause.h"
#include "popups.h"
#include "qv4710.h"
#include "setting_combo.h"
#include "state_changes.h"

namespace omx {

namespace {
enum Control { LIST_COMMIT, LIST_RIGHT_CLICK, SOURCE, OK, CANCEL };

// The range and decimals also apply to values set by the program: setValue clamps and rounds to
// them, and value() returns that result. The field belongs to its parent.
QDoubleSpinBox *number_field(QWidget *parent, const QString &name, double low, double high, int decimals)
{
    auto *f = new ui::NumberField(parent);
    f->setObjectName(name);
    f->setRange(low, high);
    f->setDecimals(decimals);
    return f;
}
} // namespace

// Turns the typed text into one of three outcomes: given, out of range, or neither, which means no
// change. "12,7" gives value 12 with text "12,7"; "12abc" and an empty answer give nothing.
CoefficientAnswer read_coefficient_answer(const QString &answer)
{
    CoefficientAnswer a;
    const QByteArray text = trimmed_answer(answer);
    if (text.isEmpty())
        return a;
    // The comma is replaced in a copy, so that text keeps the user's own spelling for the list.
    // The copy must live until the check of end, which points into it.
    QByteArray number = text;
    number.replace(',', '.'); // the decimal comma of the German UI
    const char *end = nullptr;
    bool ok = false;
    const double v = qv4710::leading_number(number.constData(), &end, &ok);
    // The parser accepts a number at the start, so the end must be the terminator too; otherwise
    // "12abc" would pass as 12.
    if (!ok || *end != '\0')
        return a; // not a number: no change
    // Checked on the double before the cast, because converting a double that doesn't fit into an
    // int is undefined.
    if (std::fabs(v) > qv4710::limits::max_coefficient) {
        a.out_of_range = true;
        return a;
    }
    a.given = true;
    a.value = static_cast<int>(v); // truncated toward zero
    a.text = QString::fromLatin1(text);
    return a;
}

// Creates the fields for all four sources at once, in fixed grid rows: 0 manual, 1 PT100, 2 and 3
// voltage or current. Values are filled in later by temp_config, and update_tempconf shows the
// rows of the chosen source.
TempConfDialog::TempConfDialog()
{
    setObjectName(QStringLiteral("temp_conf"));
    setWindowTitle(QStringLiteral("Temperaturkompensation"));
    ui::without_frame_controls(*this);
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    on_off = ui::named(new QCheckBox(QStringLiteral("ein"), this), "on_off");
    source = ui::named(new QComboBox(this), "source");
    ui::fill_setting_combo(source, qv4710::temperature_sources);
    reference = number_field(this, QStringLiteral("reference"), qv4710::limits::min_temperature, qv4710::limits::max_temperature, 2);
    reference->setSuffix(QStringLiteral(" °C"));
    coefficients = ui::named(new QListWidget(this), "coefficients");
    // Needed for the list to emit customContextMenuRequested, on which the coefficient prompt
    // depends.
    coefficients->setContextMenuPolicy(Qt::CustomContextMenu);
    coefficients->setToolTip(QStringLiteral("Rechte Maustaste: Koeffizient ändern"));
    coefficients->setMaximumHeight(200);
    form->addRow(QStringLiteral("Kompensation:"), on_off);
    form->addRow(QStringLiteral("Quelle:"), source);
    form->addRow(QStringLiteral("Referenztemperatur:"), reference);
    form->addRow(QStringLiteral("Koeffizient (ppm/K):"), coefficients);
    layout->addLayout(form);

    auto *groups = new QGridLayout;
    manual_label = new QLabel(QStringLiteral("Manuelle Temperatur:"), this);
    manual = number_field(this, QStringLiteral("manual"), qv4710::limits::min_temperature, qv4710::limits::max_temperature, 2);
    manual->setSuffix(QStringLiteral(" °C"));
    groups->addWidget(manual_label, 0, 0);
    groups->addWidget(manual, 0, 1);
    pt100_label = new QLabel(QStringLiteral("PT100-Skalierung:"), this);
    groups->addWidget(pt100_label, 1, 0);
    for (int i = 0; i < 3; ++i) {
        pt100[i] = number_field(this, QStringLiteral("pt100_%1").arg(i), -1e9, 1e9, 10);
        groups->addWidget(pt100[i], 1, 1 + i);
    }
    // Voltage and current share these two rows. The maximum of 20 suits mA; update_tempconf sets
    // the maximum, labels and units for the source in use.
    for (int i = 0; i < 2; ++i) {
        input_labels[i] = new QLabel(this);
        inputs[i] = number_field(this, QStringLiteral("input_%1").arg(i), 0.0, 20.0, 3);
        unit_labels[i] = new QLabel(this);
        value_labels[i] = new QLabel(QStringLiteral("T%1:").arg(i + 1), this);
        values[i] = number_field(this, QStringLiteral("value_%1").arg(i), -200.0, 800.0, 2);
        values[i]->setSuffix(QStringLiteral(" °C"));
        groups->addWidget(input_labels[i], 2 + i, 0);
        groups->addWidget(inputs[i], 2 + i, 1);
        groups->addWidget(unit_labels[i], 2 + i, 2);
        groups->addWidget(value_labels[i], 2 + i, 3);
        groups->addWidget(values[i], 2 + i, 4);
    }
    layout->addLayout(groups);
    ui::ButtonRow buttons = ui::button_row(this);
    ok_button = buttons.add("ok", QStringLiteral("OK"));
    ok_button->setDefault(true);
    cancel_button = buttons.add("cancel", QStringLiteral("Abbrechen"));
    layout->addLayout(buttons.layout);

    // Also fires when the program moves the current row, so selected_register follows in that case
    // too.
    connect(coefficients, &QListWidget::currentRowChanged, this, [this] { CB_Temp(LIST_COMMIT); });
    connect(coefficients, &QListWidget::customContextMenuRequested, this, [this] { CB_Temp(LIST_RIGHT_CLICK); });
    connect(source, &QComboBox::activated, this, [this] { CB_Temp(SOURCE); });
    connect(ok_button, &QPushButton::clicked, this, [this] { CB_Temp(OK); });
    connect(cancel_button, &QPushButton::clicked, this, [this] { CB_Temp(CANCEL); });
}

// Shows the fields of the stored source, hides the others and fills only those shown. Numbers
// typed but not confirmed are replaced by the stored ones when their source is chosen again.
void TempConfDialog::update_tempconf()
{
    const int s = tempconf.temp_source;
    // An unknown source leaves the fields as they are. The guard also means that the default case
    // below stands for 2 and 3 only.
    if (s < 0 || s > 3)
        return;
    manual_label->setVisible(s == 0);
    manual->setVisible(s == 0);
    pt100_label->setVisible(s == 1);
    for (QDoubleSpinBox *f : pt100)
        f->setVisible(s == 1);
    const bool scaling = s == 2 || s == 3;
    for (int i = 0; i < 2; ++i)
        for (QWidget *w : std::initializer_list<QWidget *>{input_labels[i], inputs[i], unit_labels[i], value_labels[i], values[i]})
            w->setVisible(scaling);
    switch (s) {
    case 0:
        manual->setValue(tempconf.manual_temperature);
        break;
    case 1:
        for (int i = 0; i < 3; ++i)
            pt100[i]->setValue(tempconf.pt100_scale[i]);
        break;
    default: {
        // Both scales have the same layout: elements 0 and 1 are the two inputs, 2 and 3 the
        // temperatures that belong to them.
        const double *scale = s == 2 ? tempconf.volt_scale : tempconf.curr_scale;
        for (int i = 0; i < 2; ++i) {
            input_labels[i]->setText(QStringLiteral("%1%2").arg(s == 2 ? 'U' : 'I').arg(i + 1));
            // The maximum comes before the value: after a switch from voltage to current, a stored
            // 20 mA would otherwise be cut to the old limit of 10.
            inputs[i]->setMaximum(s == 2 ? 10.0 : 20.0);
            unit_labels[i]->setText(s == 2 ? QStringLiteral("V") : QStringLiteral("mA"));
            inputs[i]->setValue(scale[i]);
            values[i]->setValue(scale[2 + i]);
        }
        break;
    }
    }
}

// Asks for a new value for selected_register and changes the working copy and the list row
// together. An empty, unreadable or out-of-range answer leaves both alone; the return value is 0
// in each case.
int TempConfDialog::change_coef()
{
    // Registers count from 1, rows from 0. With no current row the register is 0, the row -1, and
    // item() returns null.
    QListWidgetItem *item = coefficients->item(selected_register - 1);
    if (!item)
        return 0;
    const QString answer = ui::prompt_popup(
        QStringLiteral("Den Temperaturkoeffizient ändern"),
        QStringLiteral("Der Temperaturkoeffizient in diesem Register ist\n\n%1\n\nÄndern Sie diesen Koeffizienten, indem "
                       "Sie den neuen Wert eingeben.\n\nDrücken Sie <ESC> zum Abbruch")
            .arg(item->text()),
        10);
    const CoefficientAnswer a = read_coefficient_answer(answer);
    if (a.out_of_range) {
        ui::message_popup(ui::error_title,
                          QStringLiteral("Der Wert muss zwischen -99,999 und 99,999 sein.\n\nEs sind keine Änderungen "
                                         "getätigt."));
        return 0;
    }
    if (!a.given)
        return 0;
    working[selected_register] = a.value;
    item->setText(a.text);
    return 0;
}

int TempConfDialog::CB_Temp(int control)
{
    switch (control) {
    case LIST_COMMIT:
        selected_register = coefficients->currentRow() + 1;
        break;
    case LIST_RIGHT_CLICK:
        change_coef();
        break;
    case SOURCE:
        tempconf.temp_source = source->currentData().toInt();
        update_tempconf();
        break;
    case CANCEL:
        reject();
        break;
    case OK: {
        tempconf.state = on_off->isChecked() ? 1 : 0;
        tempconf.temp_source = source->currentData().toInt();
        if (tempconf.temp_source == 0) // the field is filled only for the manual source
            tempconf.manual_temperature = manual->value();
        tempconf.reference_temperature = reference->value();
        tempconf.active_coefficient = coefficients->currentRow() + 1;
        for (int k = 1; k <= 10; ++k) {
            tempconf.coefficient[k] = working[k];
            qv4710_set_config_temp_coefficient(ohmsentrix, k, working[k]);
            ui::pause(short_pause);
        }
        qv4710_set_active_temp_coefficient(ohmsentrix, tempconf.active_coefficient);
        ui::pause(long_pause);
        qv4710_set_config_temp_compensation(ohmsentrix, tempconf.state, tempconf.temp_source,
                                            tempconf.reference_temperature, tempconf.manual_temperature);
        ui::pause(long_pause);
        switch (tempconf.temp_source) {
        case 1:
            for (int i = 0; i < 3; ++i)
                tempconf.pt100_scale[i] = pt100[i]->value();
            qv4710_set_config_scale_pt100(ohmsentrix, tempconf.pt100_scale[0], tempconf.pt100_scale[1],
                                          tempconf.pt100_scale[2]);
            break;
        case 2:
        case 3: {
            double *scale = tempconf.temp_source == 2 ? tempconf.volt_scale : tempconf.curr_scale;
            scale[0] = inputs[0]->value();
            scale[1] = inputs[1]->value();
            scale[2] = values[0]->value();
            scale[3] = values[1]->value();
            qv4710_set_config_scale_ui_input(ohmsentrix, tempconf.temp_source == 2 ? 0 : 1, scale[0], scale[1],
                                             scale[2], scale[3]);
            break;
        }
        default:
            break;
        }
        ui::pause(long_pause);
        announce_state_change();
        accept();
        break;
    }
    default:
        break;
    }
    return 0;
}

int temp_config()
{
    TempConfDialog dialog;
    dialog.on_off->setChecked(tempconf.state == 1);
    // findData returns -1 for a source not in the list; the first entry is then selected.
    dialog.source->setCurrentIndex(std::max(0, dialog.source->findData(tempconf.temp_source)));
    dialog.reference->setValue(tempconf.reference_temperature);
    // Adds the rows in register order, so that row k - 1 shows register k, as change_coef and
    // CB_Temp assume. The rows must exist before setCurrentRow can select one.
    for (int k = 1; k <= 10; ++k) {
        dialog.working[k] = tempconf.coefficient[k];
        dialog.coefficients->addItem(QString::number(tempconf.coefficient[k]));
    }
    // A stored register outside 1 to 10 is brought to the nearest end, 0 to 1 and 12 to 10, so
    // that a row is always selected.
    const int active = qBound(1, static_cast<int>(tempconf.active_coefficient), 10);
    dialog.coefficients->setCurrentRow(active - 1);
    dialog.selected_register = active;
    // Called explicitly because setCurrentIndex doesn't emit activated, so the source's fields
    // would otherwise be neither filled nor hidden.
    dialog.update_tempconf();
    // The result isn't needed, since CB_Temp has stored and sent everything before it accepts.
    ui::exec_dialog(dialog);
    return 0;
}

} // namespace omx
