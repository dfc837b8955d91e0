#include "log_conf_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "command_tables.h"
#include "common_text.h"
#include "connection.h"
#include "dialog_parts.h"
#include "number_field.h"
#include "logger_counts.h"
#include "measure_panel_state.h"
#include "modal.h"
#include "model.h"
#include "name_prompt.h"
#include "number_text.h"
#include "pause.h"
#include "popups.h"
#include "qv4710.h"
#include "setting_combo.h"
#include "state_changes.h"

namespace omx {

namespace {

enum Control { ON_OFF, FILTER, BLOCK_LIST, BLOCK_RIGHT_CLICK, FILL_STATE_CLICK, CLEAR, CLOSE };

// Joins number and name with a comma, so block 2 named coil gives 2,coil; change_block_label()
// relies on that first comma to split the name off again.
QString block_entry(int block)
{
    return QStringLiteral("%1,%2").arg(block).arg(latin1(datalog.block_name[block]));
}

// A prompt answer read as a whole integer (leading and trailing blanks
// removed); none when empty or not a number.
std::optional<int> integer_answer(const QString &answer)
{
    const QByteArray text = trimmed_answer(answer);
    if (text.isEmpty())
        return std::nullopt;
    // toInt() also refuses fractions and numbers beyond the int range, so 12.5 gives none while 12
    // gives 12.
    bool ok = false;
    const int v = text.toInt(&ok);
    return ok ? std::optional<int>(v) : std::nullopt;
}

} // namespace

void hide_filter_params(QWidget *panel)
{
    // A panel that is not a LogConfDialog gives null here and is left alone.
    auto *d = dynamic_cast<LogConfDialog *>(panel);
    if (!d)
        return;
    // The kind comes from the record, not from filter_kind, so the record must be set first. Kinds
    // 0 to 2 hide all the fields, 3 shows n, 4 the three time fields and 5 the delta; a kind
    // outside 0 to 5 leaves the fields as they are.
    const int kind = datalog.filter_type[active_block()];
    if (kind < 0 || kind > 5)
        return;
    d->every_n->setVisible(kind == 3);
    for (QSpinBox *t : {d->hours, d->minutes, d->seconds})
        t->setVisible(kind == 4);
    d->delta->setVisible(kind == 5);
}

void new_block_index(QWidget *panel, QComboBox *list)
{
    const int block = list->currentData().toInt();
    // Choosing the active block again sends nothing and redraws nothing.
    if (block == active_block())
        return;
    // Set before the calls below, because hide_filter_params() and show_active_block() look up the
    // active block themselves.
    datalog.active_block = block;
    char no_name[1] = "";
    qv4710_set_active_datalogger_block(ohmsentrix, 0, block, no_name);
    get_counts();
    if (auto *d = dynamic_cast<LogConfDialog *>(panel)) {
        hide_filter_params(d);
        d->show_statistics();
        d->fill_state->setText(latin1(datalog.size_count_text));
        d->show_active_block();
    } else if (auto *w = dynamic_cast<MeasureWindow *>(panel)) {
        w->show_logger_count();
    }
}

void change_block_label(QWidget *, QComboBox *list)
{
    const int block = active_block();
    const QString entry = list->itemText(list->findData(block));
    // Takes everything after the first comma, so a name with commas survives: 3,coil,a gives
    // coil,a.
    const QString current = entry.section(QLatin1Char(','), 1);
    const QByteArray name = ask_new_name(current);
    if (name.isEmpty())
        return;
    char text[QV4710_NAME_SIZE] = {};
    // Cuts the name to QV4710_NAME_SIZE - 1 bytes and ends it with a zero byte.
    qstrncpy(text, name.constData(), sizeof text);
    qv4710_set_datalogger_name(ohmsentrix, block, text);
    // The name is read back after a pause, so the record and the list show what the instrument
    // reports rather than what was typed.
    ui::pause(long_pause);
    qv4710_get_datalogger_name(ohmsentrix, block, datalog.block_name[block]);
    list->setItemText(list->findData(block), block_entry(block));
}

void set_block_size(QWidget *, QLabel *fill_state)
{
    const int block = active_block();
    const QString answer = ui::prompt_popup(
        QStringLiteral("Change Block Size"),
        QStringLiteral("Die aktuelle Größe des Blocks ist: \n\n%1\n\nVerfügbarer Speicher ist:\n\n%2\n\nÄndern Sie diese "
                       "Größe indem Sie die neue Größe eingeben.\n\nDrücken Sie <ESC> zum Abbruch")
            .arg(datalog.block_size[block])
            .arg(datalog.free_memory),
        10);
    const std::optional<int> n = integer_answer(answer);
    if (!n)
        return;
    // The block may not shrink below the values it already holds; a size equal to that count
    // passes.
    if (*n < active_block_values()) {
        ui::message_popup(ui::error_title, QStringLiteral("Wert zu klein\n\nEs wird nicht geändert."));
        return;
    }
    // Only the growth is charged to the free memory, and shrinking gives memory back: with 500
    // free, going from 100 to 300 leaves 300, while going from 100 to 700 would give -100 and is
    // refused.
    const long long new_free = static_cast<long long>(datalog.free_memory) - (*n - datalog.block_size[block]);
    if (new_free < 0) {
        ui::message_popup(ui::error_title,
                          QStringLiteral("Kein Speicher mehr frei\n\nEs wird nicht geändert."));
        return;
    }
    datalog.free_memory = static_cast<int>(new_free);
    datalog.block_size[block] = *n;
    qv4710_set_datalogger_block_size(ohmsentrix, block, *n);
    get_counts();
    fill_state->setText(latin1(datalog.size_count_text));
}

LogConfDialog::LogConfDialog()
{
    setObjectName(QStringLiteral("CONFIGLOG"));
    setWindowTitle(QStringLiteral("Datenlogger"));
    ui::without_frame_controls(*this);
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    logger_switch = ui::named(new QCheckBox(QStringLiteral("ein"), this), "logger_switch");
    block_list = ui::named(new QComboBox(this), "block_list");
    block_list->setContextMenuPolicy(Qt::CustomContextMenu);
    block_list->setToolTip(QStringLiteral("Rechte Maustaste: Block umbenennen"));
    clear_block = ui::named(new QPushButton(QStringLiteral("Block löschen"), this), "clear_block");
    filter_kind = ui::named(new QComboBox(this), "filter_kind");
    ui::fill_setting_combo(filter_kind, qv4710::logger_filters);
    every_n = ui::named(new QSpinBox(this), "every_n");
    every_n->setRange(qv4710::limits::min_every_n, qv4710::limits::max_every_n);
    every_n->setPrefix(QStringLiteral("n = "));
    hours = ui::named(new QSpinBox(this), "hours");
    hours->setRange(0, qv4710::limits::max_interval_hours);
    hours->setSuffix(QStringLiteral(" h"));
    minutes = ui::named(new QSpinBox(this), "minutes");
    minutes->setRange(0, 59);
    minutes->setSuffix(QStringLiteral(" min"));
    seconds = ui::named(new QSpinBox(this), "seconds");
    seconds->setRange(0, 59);
    seconds->setSuffix(QStringLiteral(" s"));
    delta = ui::named(new ui::NumberField(this), "delta");
    delta->setRange(qv4710::limits::min_filter_delta, qv4710::limits::max_filter_delta);
    delta->setDecimals(5);
    delta->setSuffix(QStringLiteral(" Ohm"));
    auto *params = new QHBoxLayout;
    for (QWidget *w : std::initializer_list<QWidget *>{every_n, hours, minutes, seconds, delta})
        params->addWidget(w);
    // Kept in a local as ClickableLabel because the fill_state member is a plain QLabel, which has
    // no on_click to set below.
    auto *fill = new ui::ClickableLabel(this);
    fill->setObjectName(QStringLiteral("fill_state"));
    fill->setCursor(Qt::PointingHandCursor);
    fill->setToolTip(QStringLiteral("Klicken ändert die Blockgröße"));
    fill_state = fill;
    free_memory = ui::named(new QLabel(this), "free_memory");
    form->addRow(logger_switch);
    auto *block_row = new QHBoxLayout;
    block_row->addWidget(block_list, 1);
    block_row->addWidget(clear_block);
    form->addRow(QStringLiteral("Block:"), block_row);
    form->addRow(QStringLiteral("Filter:"), filter_kind);
    form->addRow(QString(), params);
    form->addRow(QStringLiteral("Größe (Werte):"), fill_state);
    form->addRow(QStringLiteral("Freier Speicher:"), free_memory);
    const char *const stat_names[4] = {"stat_minimum", "stat_maximum", "stat_average", "stat_deviation"};
    // Addresses of the members, so the loop can create all four displays and still leave each in
    // its own named field.
    QLineEdit **stats[4] = {&minimum, &maximum, &average, &deviation};
    const char *const captions[4] = {"Minimum:", "Maximum:", "Mittelwert:", "Std.Abweichung:"};
    for (int i = 0; i < 4; ++i) {
        *stats[i] = new QLineEdit(this);
        (*stats[i])->setObjectName(QString::fromLatin1(stat_names[i]));
        (*stats[i])->setReadOnly(true);
        form->addRow(QString::fromLatin1(captions[i]), *stats[i]);
    }
    layout->addLayout(form);
    ui::ButtonRow buttons = ui::button_row(this);
    close_button = buttons.add("close", QStringLiteral("Schließen"));
    layout->addLayout(buttons.layout);

    // clicked and activated are not emitted by setChecked() or setCurrentIndex(), so filling the
    // dialog from the record sends nothing to the instrument.
    connect(logger_switch, &QCheckBox::clicked, this, [this] { CB_LogConfig(ON_OFF); });
    connect(filter_kind, &QComboBox::activated, this, [this] { CB_LogConfig(FILTER); });
    // The number fields send when they leave with a value other than the record's.
    const auto field_left = [this] {
        if (filter_fields() != shown_filter_)
            CB_LogConfig(FILTER);
    };
    for (QSpinBox *b : {every_n, hours, minutes, seconds})
        connect(b, &QSpinBox::editingFinished, this, field_left);
    connect(delta, &QDoubleSpinBox::editingFinished, this, field_left);
    connect(block_list, &QComboBox::activated, this, [this] { CB_LogConfig(BLOCK_LIST); });
    connect(block_list, &QComboBox::customContextMenuRequested, this, [this] { CB_LogConfig(BLOCK_RIGHT_CLICK); });
    fill->on_click = [this] { CB_LogConfig(FILL_STATE_CLICK); };
    connect(clear_block, &QPushButton::clicked, this, [this] { CB_LogConfig(CLEAR); });
    connect(close_button, &QPushButton::clicked, this, [this] { CB_LogConfig(CLOSE); });
}

void LogConfDialog::show_active_block()
{
    const int b = active_block();
    every_n->setValue(datalog.filter_xval[b]);
    hours->setValue(datalog.filter_hours[b]);
    minutes->setValue(datalog.filter_minutes[b]);
    seconds->setValue(datalog.filter_seconds[b]);
    delta->setValue(datalog.filter_delta[b]);
    // findData() gives -1 for a kind missing from the list; the first entry is then selected.
    filter_kind->setCurrentIndex(std::max(0, filter_kind->findData(datalog.filter_type[b])));
    // Taken from the widgets after they are set, since they clamp and round: a delta of 1.234567
    // is held as 1.23457, and a comparison with the record would look like an edit.
    shown_filter_ = filter_fields();
}

std::array<double, 5> LogConfDialog::filter_fields() const
{
    return {double(every_n->value()), double(hours->value()), double(minutes->value()), double(seconds->value()),
            delta->value()};
}

// Copies all the filter controls to the active block's entries and sends the lot, hidden fields
// included, because one command carries the kind and its parameters together.
void LogConfDialog::filter_changed()
{
    const int b = active_block();
    datalog.filter_type[b] = filter_kind->currentData().toInt();
    datalog.filter_xval[b] = every_n->value();
    datalog.filter_hours[b] = hours->value();
    datalog.filter_minutes[b] = minutes->value();
    datalog.filter_seconds[b] = seconds->value();
    datalog.filter_delta[b] = delta->value();
    qv4710_set_datalogger_filter(ohmsentrix, b, datalog.filter_type[b], datalog.filter_xval[b],
                                 datalog.filter_hours[b], datalog.filter_minutes[b], datalog.filter_seconds[b],
                                 datalog.filter_delta[b]);
    // Marks these values as sent, so leaving a field afterwards does not send them again; the
    // visible fields then follow the new kind.
    shown_filter_ = filter_fields();
    hide_filter_params(this);
}

int LogConfDialog::CB_LogConfig(int control)
{
    switch (control) {
    case ON_OFF:
        datalog.logger_state = logger_switch->isChecked() ? 1 : 0;
        qv4710_set_datalogger_state(ohmsentrix, datalog.logger_state);
        break;
    case FILTER:
        filter_changed();
        break;
    case BLOCK_LIST:
        new_block_index(this, block_list);
        break;
    case BLOCK_RIGHT_CLICK:
        change_block_label(this, block_list);
        break;
    case FILL_STATE_CLICK:
        set_block_size(this, fill_state);
        // set_block_size() updates just the label it is handed, so the free memory is redrawn
        // here, also after a cancelled prompt.
        free_memory->setText(QString::number(datalog.free_memory));
        break;
    case CLEAR:
        // An answer other than 1 keeps the data; the counts and statistics are read again either
        // way.
        if (LG_ConfirmPopup(ui::confirm_delete_title, QStringLiteral("Block löschen?")) == 1)
            qv4710_datalogger_clear_block(ohmsentrix, active_block());
        get_counts();
        fill_state->setText(latin1(datalog.size_count_text));
        show_statistics();
        break;
    case CLOSE:
        // accept() does not go through reject(), so this path refreshes the panel itself.
        refresh_panel();
        accept();
        break;
    default:
        break;
    }
    return 0;
}

void LogConfDialog::show_statistics()
{
    const LoggerStatistics s = read_logger_statistics();
    maximum->setText(s.maximum);
    minimum->setText(s.minimum);
    average->setText(s.average);
    deviation->setText(s.deviation);
}

void LogConfDialog::refresh_panel()
{
    announce_state_change(StateChange::with_logger_layout);
}

void LogConfDialog::reject()
{
    refresh_panel();
    QDialog::reject();
}

int log_config()
{
    get_counts();
    LogConfDialog dialog;
    dialog.show_statistics();
    hide_filter_params(&dialog);
    // Each entry carries its block number as data, which new_block_index() reads back and
    // findData() searches; the list must be filled before the active block can be selected.
    for (int b = 0; b < logger_blocks; ++b)
        dialog.block_list->addItem(block_entry(b), b);
    dialog.logger_switch->setChecked(datalog.logger_state == 1);
    dialog.show_active_block();
    dialog.block_list->setCurrentIndex(std::max(0, dialog.block_list->findData(active_block())));
    dialog.fill_state->setText(latin1(datalog.size_count_text));
    dialog.free_memory->setText(QString::number(datalog.free_memory));
    ui::exec_dialog(dialog);
    return 0;
}

} // namespace omx
