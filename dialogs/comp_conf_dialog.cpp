#include "comp_conf_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "command_tables.h"
#include "comparator_limits.h"
#include "connection.h"
#include "dialog_parts.h"
#include "number_field.h"
#include "measure_panel_state.h"
#include "modal.h"
#include "model.h"
#include "pause.h"
#include "popups.h"
#include "qv4710.h"
#include "reading.h"
#include "session_statistics.h"
#include "setting_combo.h"
#include "state_changes.h"

namespace omx {

int check_limits()
{
    // A null pointer means the order is right. Callers must compare the result with 1, since -1
    // would count as true too.
    if (const char *fault = limit_order_fault()) {
        ui::message_popup(ui::error_title, QString::fromUtf8(fault));
        return -1;
    }
    return 1;
}

LimitUnit limit_unit(int range)
{
    const qv4710::Unit &unit = *qv4710::range_of(range).unit;
    // Limits go to the instrument with six decimals in Ohm; the field shows
    // as many in its unit (three more in kOhm, three fewer in mOhm), so that
    // neither typing nor showing a limit changes it.
    const int decimals = 6 - static_cast<int>(std::lround(std::log10(unit.per_ohm)));
    // With per_ohm 0.001 the logarithm is -3 and gives 9 decimals; with 1000 it gives 3. A factor
    // of 1e9 would give -3, which the lower bound turns into 0. Rounding the logarithm matters
    // because a result just beside a whole number would lose a decimal if cut off.
    return {unit.per_ohm, QStringLiteral("Messwert in %1").arg(QString::fromLatin1(unit.shown)), std::max(decimals, 0)};
}

CompConfDialog::CompConfDialog() : unit_(limit_unit(measurement_configuration.range))
{
    setObjectName(QStringLiteral("comp_conf"));
    setWindowTitle(QStringLiteral("Komparator"));
    ui::without_frame_controls(*this);
    auto *layout = new QVBoxLayout(this);
    unit_caption = ui::named(new QLabel(unit_.caption, this), "unit_caption");
    layout->addWidget(unit_caption);
    auto *form = new QFormLayout;
    on_off = ui::named(new QCheckBox(QStringLiteral("ein"), this), "on_off");
    on_off->setChecked(compare.state == 1);
    limit_count = ui::named(new QComboBox(this), "limit_count");
    limit_count->addItem(QStringLiteral("2 Grenzen"), 2);
    limit_count->addItem(QStringLiteral("4 Grenzen"), 4);
    limit_count->setCurrentIndex(compare.limit_count == 4 ? 1 : 0);
    relative = ui::named(new QCheckBox(QStringLiteral("relativ zum Referenzwert"), this), "relative");
    relative->setChecked(compare.relative_mode == 1);
    fault = ui::named(new QComboBox(this), "fault");
    ui::fill_setting_combo(fault, qv4710::fault_settings);
    fault->setCurrentIndex(compare.fault_mode == 1 ? 1 : 0);
    form->addRow(QStringLiteral("Komparator:"), on_off);
    form->addRow(QStringLiteral("Grenzen:"), limit_count);
    form->addRow(QStringLiteral("Modus:"), relative);
    form->addRow(QStringLiteral("Überlauf:"), fault);
    layout->addLayout(form);

    auto *grid = new QGridLayout;
    const char *const limit_names[4] = {"limit_0", "limit_1", "limit_2", "limit_3"};
    const char *const captions[4] = {"Grenzwert '>>':", "Grenzwert '>':", "Grenzwert '<':", "Grenzwert '<<':"};
    const char *const counter_names[5] = {"class_0", "class_1", "class_2", "class_3", "class_4"};
    for (int i = 0; i < 5; ++i) {
        counters[i] = new QLineEdit(this);
        counters[i]->setObjectName(QString::fromLatin1(counter_names[i]));
        counters[i]->setReadOnly(true);
        counters[i]->setMaximumWidth(90);
        counters[i]->setToolTip(QString::fromUtf8(comparator_class_meaning(i)) + QStringLiteral(" (Zähler des Geräts)"));
        // each counter with the name of its class, as in the measurement window
        class_names[i] = ui::named(new QLabel(QString::fromLatin1(comparator_class_word(i)), this),
                                      QByteArray("class_name_") + QByteArray::number(i));
        class_names[i]->setToolTip(counters[i]->toolTip());
        grid->addWidget(class_names[i], 2 * i, 1, Qt::AlignRight);
        grid->addWidget(counters[i], 2 * i, 2);
    }
    for (int i = 0; i < 4; ++i) {
        limits[i] = new ui::NumberField(this);
        limits[i]->setObjectName(QString::fromLatin1(limit_names[i]));
        limits[i]->setRange(-1e9, 1e9);
        limits[i]->setDecimals(unit_.decimals);
        show_limit(i, compare.limit[i]);
        limit_captions_[i] = new QLabel(QString::fromUtf8(captions[i]), this);
        grid->addWidget(limit_captions_[i], 2 * i + 1, 0);
        grid->addWidget(limits[i], 2 * i + 1, 1);
    }
    layout->addLayout(grid);
    resolution_note = ui::named(new QLabel(this), "resolution_note");
    resolution_note->setWordWrap(true);
    layout->addWidget(resolution_note);
    for (QDoubleSpinBox *l : limits)
        connect(l, &QDoubleSpinBox::editingFinished, this, [this] { show_resolution_note(); });
    ui::ButtonRow buttons = ui::button_row(this);
    clear_button = buttons.add("clear", QStringLiteral("Zähler löschen"));
    ok_button = buttons.add("ok", QStringLiteral("OK"));
    ok_button->setDefault(true);
    cancel_button = buttons.add("cancel", QStringLiteral("Abbrechen"));
    layout->addLayout(buttons.layout);
    show_counters();
    show_mode(compare.limit_count);

    connect(limit_count, &QComboBox::activated, this, [this] { count_changed(); });
    connect(clear_button, &QPushButton::clicked, this, [this] { clear_counters(); });
    connect(ok_button, &QPushButton::clicked, this, [this] { ok(); });
    connect(cancel_button, &QPushButton::clicked, this, &QDialog::reject);
}

namespace {

// One display step in the range's own unit ("0.0001 kOhm").
QString step_text(int range, double step_ohm)
{
    const qv4710::Unit &unit = *qv4710::range_of(range).unit;
    const double in_unit = step_ohm * unit.per_ohm;
    const int decimals = std::max(0, static_cast<int>(std::lround(-std::log10(in_unit))));
    return QString::number(in_unit, 'f', decimals) + QLatin1Char(' ') + QString::fromLatin1(unit.shown);
}

} // namespace

void CompConfDialog::show_resolution_note()
{
    const MeasurementConfiguration &m = measurement_configuration;
    const std::optional<double> step = display_step_ohm(m.range, m.resolution);
    bool finer = false;
    for (int i = 0; i < 4; ++i)
        finer = finer || (limits[i]->isVisibleTo(this) && step && !limit_on_steps(limit_value(i), *step));
    if (finer)
        resolution_note->setText(
            QStringLiteral("Hinweis: Eine Grenze ist feiner als die Werte im Bereich %1 angezeigt werden "
                           "(in Schritten von %2). Werte nahe dieser Grenze kann der PC nicht sicher einordnen; "
                           "er zeigt und zählt sie als unentschieden (z. B. \u201eGO?\u201c). Die Zähler des Geräts gelten.")
                .arg(QString::fromLatin1(qv4710::range_of(m.range).caption), step_text(m.range, *step)));
    if (finer == !resolution_note->isHidden())
        return;
    resolution_note->setVisible(finer);
    adjustSize(); // room for the note, and none left when it goes
}

void CompConfDialog::show_mode(int count)
{
    const bool four = count == 4;
    limits[0]->setVisible(four);
    limits[3]->setVisible(four);
    counters[0]->setVisible(four);
    counters[4]->setVisible(four);
    class_names[0]->setVisible(four);
    class_names[4]->setVisible(four);
    limit_captions_[0]->setVisible(four);
    limit_captions_[3]->setVisible(four);
    show_resolution_note();
}

void CompConfDialog::show_counters()
{
    for (int i = 0; i < 5; ++i)
        counters[i]->setText(QString::number(compare.class_count[i]));
}

// Switches the instrument first and then shows what it reports for that count. Only class_count of
// the record changes here; the limit count and the limits wait for OK.
void CompConfDialog::count_changed()
{
    const int n = limit_count->currentData().toInt();
    qv4710_send_scpi(ohmsentrix, n == 4 ? qv4710::commands::four_limits : qv4710::commands::two_limits);
    ui::pause(long_pause);
    int *c = compare.class_count;
    if (n == 2) {
        show_mode(2);
        // Preset from the record, so the fields show its limits if the query leaves these
        // variables alone.
        double lower = compare.limit[2], upper = compare.limit[1];
        qv4710_get_config_2_limit_comparator(ohmsentrix, &lower, &upper);
        ui::pause(long_pause);
        // Classes run from low to high in this call but from high to low in the record, hence 3,
        // 2, 1. Entries 0 and 4 keep their old counts, which are hidden in this mode.
        qv4710_comparator_2_limit_report(ohmsentrix, &c[3], &c[2], &c[1]);
        show_limit(1, upper);
        show_limit(2, lower);
    } else {
        show_mode(4);
        // The instrument calls take the lowest limit first, the record holds the highest first.
        // The loop below turns the order back: field 0 gets g[3], field 3 gets g[0].
        double g[4] = {compare.limit[3], compare.limit[2], compare.limit[1], compare.limit[0]};
        qv4710_get_config_4_limit_comparator(ohmsentrix, &g[0], &g[1], &g[2], &g[3]);
        ui::pause(long_pause);
        qv4710_comparator_4_limit_report(ohmsentrix, &c[4], &c[3], &c[2], &c[1], &c[0]);
        for (int i = 0; i < 4; ++i)
            show_limit(i, g[3 - i]);
    }
    unit_caption->setText(unit_.caption);
    show_counters();
}

void CompConfDialog::clear_counters()
{
    if (LG_ConfirmPopup(ui::confirm_delete_title, QStringLiteral("Daten des Komparator löschen?")) != 1)
        return;
    qv4710_comparator_clear(ohmsentrix);
    ui::pause(long_pause);
    int *c = compare.class_count;
    // The combo decides, not compare.limit_count, because a newly picked count is already active
    // in the instrument before OK stores it. The counters are read back rather than set to zero
    // here.
    if (limit_count->currentData().toInt() == 4)
        qv4710_comparator_4_limit_report(ohmsentrix, &c[4], &c[3], &c[2], &c[1], &c[0]);
    else
        qv4710_comparator_2_limit_report(ohmsentrix, &c[3], &c[2], &c[1]);
    show_counters();
    if (MeasureWindow *w = measure_window(); meas_panel_loaded && w)
        w->show_instrument_counters();
}

// Chooses the command by the count in the record, so ok() must have stored the new count before
// calling this.
void CompConfDialog::send_limits()
{
    if (compare.limit_count == 4)
        qv4710_set_config_4_limit_comparator(ohmsentrix, compare.limit[3], compare.limit[2], compare.limit[1],
                                             compare.limit[0]);
    else
        qv4710_set_config_2_limit_comparator(ohmsentrix, compare.limit[2], compare.limit[1]);
}

void CompConfDialog::ok()
{
    compare.state = on_off->isChecked() ? 1 : 0;
    compare.limit_count = limit_count->currentData().toInt();
    compare.relative_mode = relative->isChecked() ? 1 : 0;
    compare.fault_mode = fault->currentData().toInt();
    for (int i = 0; i < 4; ++i)
        compare.limit[i] = limit_value(i);
    if (check_limits() != 1)
        return;
    format_limit_for_display();
    qv4710_set_config_comparator_mode(ohmsentrix, compare.state, compare.relative_mode, compare.fault_mode);
    ui::pause(long_pause);
    send_limits();
    accept();
    announce_state_change();
}

// count_changed() may already have switched the instrument to another count, so closing without OK
// has to send the record's limits again.
void CompConfDialog::reject()
{
    qv4710_set_config_comparator_mode(ohmsentrix, compare.state, compare.relative_mode, 0);
    ui::pause(long_pause);
    send_limits();
    QDialog::reject();
}

// Remembers the exact Ohm value beside the possibly rounded one in the field; limit_value() needs
// both.
void CompConfDialog::show_limit(int i, double ohm)
{
    limits[i]->setValue(ohm * unit_.factor);
    shown_ohm_[i] = ohm;
    shown_value_[i] = limits[i]->value();
}

// An untouched field returns the stored Ohm value, so opening and confirming causes no rounding
// drift. In Ohm with six decimals, 1.23456789 shows as 1.234568 but comes back as 1.23456789;
// typing 1.5 returns 1.5 divided by the factor.
double CompConfDialog::limit_value(int i) const
{
    const double v = limits[i]->value();
    return v == shown_value_[i] ? shown_ohm_[i] : v / unit_.factor;
}

int compare_config()
{
    CompConfDialog dialog;
    ui::exec_dialog(dialog);
    return 0;
}

} // namespace omx
