/*
 * Reads stored values from the instrument's data logger into a list and offers them as a graph or
 * an export. upload_menue fetches the counts, prepares the dialog and runs it; from then on the
 * controls report to CB_Upload. The global upload record carries the chosen range and switches,
 * and datalog the active block with its texts. A successful read fills dl_data and enables the
 * graph and export buttons, which work on that last read-out. The Close button empties the buffers
 * again.
 */
#include "readout_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "ascii_export.h"
#include "ascii_export_dialog.h"
#include "busy_cursor.h"
#include "com_setup.h"
#include "command_tables.h"
#include "connection.h"
#include "dialog_parts.h"
#include "number_field.h"
#include "logger_counts.h"
#include "logger_readout.h"
#include "measure_display.h"
#include "measure_panel_state.h"
#include "modal.h"
#include "model.h"
#include "pause.h"
#include "popups.h"
#include "printing.h"
#include "qv4710.h"
#include "session_view.h"
#include "upload.h"

namespace omx {

namespace {

// Numbers for CB_Upload. They name actions rather than widgets: from, to and values_only all send
// RANGE.
enum Control { BLOCK_LIST, WHOLE_BLOCK, RANGE, READ, GRAPH, EXPORT, CLOSE };

// The estimate for n values with the switches of the upload record.
double transfer_time_estimate(int n)
{
    // Inside ReadoutDialog the name transfer_time means the spin box and hides the free function
    // called here, so the members go through this helper.
    return transfer_time(n, upload.values_only == 1, upload.all_values == 1, pc_speed_factor);
}

} // namespace

ReadoutDialog::ReadoutDialog()
{
    setObjectName(QStringLiteral("readout"));
    setWindowTitle(QStringLiteral("Datenlogger auslesen"));
    ui::without_frame_controls(*this);
    auto *layout = new QHBoxLayout(this);
    auto *left = new QVBoxLayout;
    auto *form = new QFormLayout;
    block_list = ui::named(new QComboBox(this), "block_list");
    size_count = ui::named(new QLabel(this), "size_count");
    whole_block = ui::named(new QCheckBox(QStringLiteral("ganzer Block"), this), "whole_block");
    whole_block->setChecked(upload.all_values != 0);
    from = ui::named(new QSpinBox(this), "from");
    to = ui::named(new QSpinBox(this), "to");
    // The widest range any block can need. range_visible later lowers the maximum to the number of
    // values in the active block.
    for (QSpinBox *b : {from, to})
        b->setRange(1, qv4710::limits::max_block_size);
    // Logger positions count from 1, so an index of 0 in the record is shown as 1.
    from->setValue(qMax(1, static_cast<int>(upload.from_index)));
    to->setValue(qMax(1, static_cast<int>(upload.to_index)));
    values_only = ui::named(new QCheckBox(QStringLiteral("nur Messwerte"), this), "values_only");
    values_only->setChecked(upload.values_only != 0);
    statistics = ui::named(new QCheckBox(QStringLiteral("mit Statistik"), this), "statistics");
    statistics->setChecked(upload.with_statistics != 0);
    transfer_time = ui::named(new ui::NumberField(this), "transfer_time");
    transfer_time->setRange(0, 1e9);
    transfer_time->setDecimals(1);
    transfer_time->setSuffix(QStringLiteral(" s"));
    ui::set_display_only(transfer_time, true);
    auto *range = new QHBoxLayout;
    range->addWidget(from);
    range->addWidget(to);
    form->addRow(QStringLiteral("Block:"), block_list);
    form->addRow(QStringLiteral("Größe (Werte):"), size_count);
    form->addRow(whole_block);
    range_label_ = new QLabel(QStringLiteral("von / bis:"), this);
    form->addRow(range_label_, range);
    form->addRow(values_only);
    form->addRow(statistics);
    form->addRow(QStringLiteral("Übertragungszeit:"), transfer_time);
    left->addLayout(form);
    read_button = ui::named(new QPushButton(QStringLiteral("Lesen"), this), "read");
    graph_button = ui::named(new QPushButton(QStringLiteral("Grafik..."), this), "graph");
    export_button = ui::named(new QPushButton(QStringLiteral("Exportieren..."), this), "export");
    close_button = ui::named(new QPushButton(QStringLiteral("Schließen"), this), "close");
    for (QPushButton *b : {read_button, graph_button, export_button})
        left->addWidget(b);
    left->addStretch();
    progress = ui::named(new QProgressBar(this), "progress");
    left->addWidget(progress);
    left->addWidget(close_button);
    layout->addLayout(left);
    values = ui::named(new QTreeWidget(this), "values");
    values->setRootIsDecorated(false);
    values->setHeaderLabels({QStringLiteral("Zähler"), QStringLiteral("Wert"), QStringLiteral("Datum"),
                             QStringLiteral("Uhrzeit")});
    values->setMinimumSize(420, 360);
    for (int c = 0; c < 4; ++c)
        values->headerItem()->setTextAlignment(c, Qt::AlignCenter);
    layout->addWidget(values, 1);

    // activated reports only choices made by the user. Filling the list and setting its index in
    // upload_menue therefore sends nothing to the instrument.
    connect(block_list, &QComboBox::activated, this, [this] { CB_Upload(BLOCK_LIST); });
    connect(whole_block, &QCheckBox::clicked, this, [this] { CB_Upload(WHOLE_BLOCK); });
    // editingFinished waits for Enter or loss of focus. Checking at every keystroke would raise
    // the range error while a number is still being typed.
    connect(from, &QSpinBox::editingFinished, this, [this] { CB_Upload(RANGE); });
    connect(to, &QSpinBox::editingFinished, this, [this] { CB_Upload(RANGE); });
    // Leaving out date and time changes the estimate, so this switch takes the same path as a
    // changed range.
    connect(values_only, &QCheckBox::clicked, this, [this] { CB_Upload(RANGE); });
    connect(read_button, &QPushButton::clicked, this, [this] { CB_Upload(READ); });
    connect(graph_button, &QPushButton::clicked, this, [this] { CB_Upload(GRAPH); });
    connect(export_button, &QPushButton::clicked, this, [this] { CB_Upload(EXPORT); });
    connect(close_button, &QPushButton::clicked, this, [this] { CB_Upload(CLOSE); });
}

// Stores both switches in upload first, because the estimate reads them from there. The range
// includes both ends: 11 to 20 gives 20 - 11 + 1 = 10 values. The indices come from upload, not
// from the spin boxes, so take_range has to run before an edited range counts.
void ReadoutDialog::caluculate_transfer_time()
{
    upload.all_values = whole_block->isChecked() ? 1 : 0;
    upload.values_only = values_only->isChecked() ? 1 : 0;
    const int n = upload.all_values == 1 ? active_block_values() : upload.to_index - upload.from_index + 1;
    transfer_time->setValue(transfer_time_estimate(n));
}

// Goes by upload.all_values, which must be up to date before the call. Lowering the maximum also
// pulls the shown number down: with 50 values in the block, a 200 in the field becomes 50. An
// empty block keeps a maximum of 1, matching the minimum.
void ReadoutDialog::range_visible()
{
    const bool range = upload.all_values == 0;
    range_label_->setVisible(range);
    from->setVisible(range);
    to->setVisible(range);
    if (range) {
        from->setMaximum(qMax(1, active_block_values()));
        to->setMaximum(qMax(1, active_block_values()));
    }
}

// Equal ends are allowed and mean a single value. When the range is refused, upload keeps its
// previous indices and the caller has to stop.
bool ReadoutDialog::take_range()
{
    if (from->value() > to->value()) {
        ui::message_popup(ui::error_title,
                          QStringLiteral("Auswahl nicht zulässig \n'von' muss keiner sein als 'bis'"));
        return false;
    }
    upload.from_index = from->value();
    upload.to_index = to->value();
    return true;
}

// Reads the range and switches already stored in upload, so CB_Upload sets these before calling.
// Returns 1 once the list is filled and -1 when the read fails, in which case the list stays
// empty.
int ReadoutDialog::read_data_logger()
{
    values->clear();
    progress->setRange(upload.from_index, upload.to_index);
    progress->setValue(upload.from_index);
    progress->setVisible(true);
    int rc = 0;
    {
        // The inner block ends the busy cursor as soon as the transfer is over, before the result
        // is evaluated.
        ui::BusyCursor busy;
        // QProgressBar ignores a value beyond its maximum, so an index past the end is limited and
        // the bar still fills up.
        rc = read_data_logger_values([this](int i) { progress->setValue(std::min(i, progress->maximum())); });
    }
    progress->setVisible(false);
    if (rc != 1)
        return -1;
    values->clear();
    if (upload.with_statistics == 1) {
        const struct {
            const char *name;
            QString text;
        } stats[4] = {{"Minimum", latin1(datalog.stat_minimum)},
                      {"Maximum", latin1(datalog.stat_maximum)},
                      {"Mittelwert", latin1(datalog.stat_average)},
                      {"Std.Abweichung", latin1(datalog.stat_deviation)}};
        // The statistics stand above the values as rows spanning all columns; they have no
        // counter, date or time of their own.
        for (const auto &s : stats) {
            auto *item = new QTreeWidgetItem(values, {QStringLiteral("Statistik %1   %2").arg(QString::fromLatin1(s.name), s.text)});
            item->setFirstColumnSpanned(true);
        }
    }
    for (int e = 0; e < dl_mem_counts; ++e) {
        const LoggerEntry &entry = dl_data[static_cast<std::size_t>(e)];
        // The counter shows the position in the block, not in the read-out: with from_index 11,
        // entry 0 is listed as 11.
        QStringList columns{QString::number(upload.from_index + e), latin1(entry.value_text)};
        // Date and time are added only when they were read; otherwise these two columns stay
        // blank.
        if (upload.values_only == 0)
            columns << latin1(entry.date) << latin1(entry.time);
        auto *item = new QTreeWidgetItem(values, columns);
        for (int c = 0; c < 4; ++c)
            item->setTextAlignment(c, Qt::AlignCenter);
    }
    graph_button->setEnabled(true);
    export_button->setEnabled(true);
    return 1;
}

int ReadoutDialog::CB_Upload(int control)
{
    switch (control) {
    case BLOCK_LIST: {
        const int block = block_list->currentData().toInt();
        // Picking the block that is already active skips the instrument and only refreshes the
        // estimate and range fields below.
        if (block != active_block()) {
            datalog.active_block = block;
            // The order matters: the block is selected, the pause gives the instrument time, and
            // only then does get_counts run. The size text and the value count used below depend
            // on it.
            qv4710_send_scpi(ohmsentrix, (QByteArray(qv4710::commands::select_readout_block) + QByteArray::number(block)).constData());
            ui::pause(long_pause);
            get_counts();
            size_count->setText(latin1(datalog.size_count_text));
            const bool empty = active_block_values() == 0;
            for (QWidget *w : std::initializer_list<QWidget *>{read_button, transfer_time})
                w->setEnabled(!empty);
            // A filled block does not enable these two again here; that is left to a successful
            // read.
            if (empty) {
                export_button->setEnabled(false);
                graph_button->setEnabled(false);
            }
            caluculate_transfer_time();
        }
        // A new block has a new size, so the estimate and the limits of the range fields need the
        // same update as after a change of the whole-block switch.
        [[fallthrough]];
    }
    case WHOLE_BLOCK:
        upload.all_values = whole_block->isChecked() ? 1 : 0;
        caluculate_transfer_time();
        range_visible();
        break;
    case RANGE:
        if (take_range())
            caluculate_transfer_time();
        break;
    case READ:
        upload.all_values = whole_block->isChecked() ? 1 : 0;
        // A whole block becomes an ordinary range, so 250 values give 1 to 250 and the read needs
        // no special case. With a range of the user's own, a refused entry ends the action before
        // anything is transferred.
        if (upload.all_values == 1) {
            upload.from_index = 1;
            upload.to_index = active_block_values();
        } else if (!take_range()) {
            break;
        }
        upload.values_only = values_only->isChecked() ? 1 : 0;
        upload.with_statistics = statistics->isChecked() ? 1 : 0;
        read_data_logger();
        break;
    case GRAPH:
        show_graphic();
        break;
    case EXPORT:
        open_ascii_export_dialog();
        break;
    case CLOSE:
        // The list and the read-out end together: after this, a graph or an export needs a new
        // read.
        dl_data.clear();
        dl_num_value.clear();
        readout_buffers_allocated = 0;
        accept();
        break;
    default:
        break;
    }
    return 0;
}

// The counts are fetched before the dialog is built, since the estimate, the size text and the
// state of the buttons depend on them. Graph and export start disabled because nothing has been
// read yet.
void upload_menue()
{
    get_counts();
    ReadoutDialog dialog;
    dialog.caluculate_transfer_time();
    dialog.size_count->setText(latin1(datalog.size_count_text));
    dialog.progress->setVisible(false);
    upload.all_values = dialog.whole_block->isChecked() ? 1 : 0;
    dialog.graph_button->setEnabled(false);
    dialog.export_button->setEnabled(false);
    const bool empty = active_block_values() == 0;
    dialog.read_button->setEnabled(!empty);
    dialog.transfer_time->setEnabled(!empty);
    // Each entry carries its block number as data, which CB_Upload reads back instead of parsing
    // the text.
    for (int b = 0; b < logger_blocks; ++b)
        dialog.block_list->addItem(QStringLiteral("%1, %2").arg(b).arg(latin1(datalog.block_name[b])), b);
    // findData gives -1 for an unlisted block; the first entry is then selected.
    dialog.block_list->setCurrentIndex(std::max(0, dialog.block_list->findData(active_block())));
    // Setting a box from code emits no clicked signal, so the handler is called once by hand to
    // show or hide the range fields and set their limits.
    dialog.CB_Upload(WHOLE_BLOCK);
    ui::exec_dialog(dialog);
}

void datalogger_readout_command()
{
    // Storing is ended here and not in upload_menue, so code that calls upload_menue directly
    // leaves a running export as it is.
    if (measure_store_mode == 1) {
        close_export_file();
        measure_store_mode = 0;
        show_store_values_switch(false);
    }
    upload_menue();
}

void show_graphic()
{
    QDialog window;
    window.setObjectName(QStringLiteral("graph"));
    window.setWindowTitle(QStringLiteral("Datenlogger-Grafik"));
    ui::without_frame_controls(window);
    window.resize(900, 600);
    auto *layout = new QVBoxLayout(&window);
    // the read-out as a session: zoom, pan, statistics and histogram as in live measuring
    const MeasuredFile file = logger_readout_file();
    // The view receives a pointer to this local session. exec_dialog does not return until the
    // window is closed, so the session exists for as long as the window is in use.
    MeasurementSession session;
    fill_session(file, session);
    auto *view = new SessionView(&window);
    SessionLook look;
    look.range = range_for_file(file);
    look.comparator = comparator_of(file);
    view->show_session(&session, look);
    if (upload.with_statistics == 1) {
        // the instrument's statistics, in the chart's unit
        const double f = to_range_unit(1.0f, look.range);
        // f is what 1 becomes in the chart's unit, so it scales all three levels. If 1 became
        // 1000, a minimum of 0.0125 would be drawn at 12.5.
        view->chart->set_levels({{dblmin * f, Qt::red, QStringLiteral("Minimum")},
                                 {dblmax * f, Qt::red, QStringLiteral("Maximum")},
                                 {dblavg * f, Qt::magenta, QStringLiteral("Mittelwert")}});
    }
    layout->addWidget(view, 1);
    ui::ButtonRow buttons = ui::button_row(&window);
    QPushButton *print = buttons.add("print", QStringLiteral("Drucken..."));
    QPushButton *comment = buttons.add("comment", QStringLiteral("Kommentar..."));
    QPushButton *close = buttons.add("close", QStringLiteral("Schließen"));
    layout->addLayout(buttons.layout);
    // The print attributes are set before printing starts. Only the chart goes to paper, without
    // the rest of the view.
    QObject::connect(print, &QPushButton::clicked, &window, [view] {
        set_print_attributes();
        ui::print_widget(*view->chart);
    });
    QObject::connect(comment, &QPushButton::clicked, &window, [view] {
        view->chart->set_label(ui::prompt_popup(QStringLiteral("Eingabe Kommentar"),
                                                QStringLiteral("Geben Sie bitte den Kommentar ein"), 100));
    });
    QObject::connect(close, &QPushButton::clicked, &window, &QDialog::accept);
    ui::exec_dialog(window);
}

} // namespace omx
