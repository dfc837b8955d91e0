/*
 * Fills a list of export types the first time the dialog is shown and hands the picked one to
 * export_data. Each row carries its choice in item data, which the OK button or activating a row
 * turns into an ExportChoice. Both of those paths close with accept(), while the cancel button
 * ends in reject(), which also resets the shared store mode.
 */
#include "ascii_export_dialog.h"

#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "ascii_export.h"
#include "dialog_parts.h"
#include "export_settings.h"
#include "measure_panel_state.h"
#include "modal.h"

namespace omx {

AsciiExportDialog::AsciiExportDialog()
{
    setObjectName(QStringLiteral("ascii_export"));
    setWindowTitle(QStringLiteral("ASCII-Export"));
    ui::without_frame_controls(*this);
    auto *layout = new QVBoxLayout(this);
    types_ = ui::named(new QListWidget(this), "types");
    types_->setMinimumSize(280, 180);
    layout->addWidget(types_);
    ui::ButtonRow buttons = ui::button_row(this);
    ok_ = buttons.add("ok", QStringLiteral("OK"));
    ok_->setDefault(true);
    cancel_ = buttons.add("cancel", QStringLiteral("Abbrechen"));
    layout->addLayout(buttons.layout);
    connect(ok_, &QPushButton::clicked, this, [this] { CB_AsciiExportOk(); });
    connect(cancel_, &QPushButton::clicked, this, [this] { CB_AsciiExportCancel(); });
    connect(types_, &QListWidget::itemActivated, this, [this] { CB_AsciiExportList(); });
}

void AsciiExportDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!filled_)
        CB_AsciiExport();
}

int AsciiExportDialog::CB_AsciiExport()
{
    // On failure filled_ stays false and the list stays empty, so the next show tries again; OK
    // finds no current row until then.
    if (get_export_types() != 1)
        return -1;
    filled_ = true;
    // last_index is inclusive: 2 gives three rows, -1 gives none.
    for (int i = 0; i <= export_types.last_index; ++i) {
        auto *item = new QListWidgetItem(QString::fromLatin1(export_types.entries[i].name), types_);
        item->setData(Qt::UserRole, QByteArray(export_types.entries[i].format_file));
    }
    // the program's own type, beside those of export.exp
    auto *csv = new QListWidgetItem(QString::fromLatin1(csv_type_name), types_);
    // Rows from the loop leave this role unset, which reads back as false; this row in turn has no
    // format file.
    csv->setData(Qt::UserRole + 1, true);
    csv->setToolTip(QStringLiteral("Zeitstempel nach ISO 8601 mit Millisekunden, Wert in Ohm mit Dezimalpunkt, "
                                   "Komparatorklasse, Bereich und Temperatur; Kommentar, Gerät, Grenzwerte und "
                                   "Einstellungen in Zeilen mit '#'. Liest sich in Tabellenkalkulation, pandas "
                                   "und mit \"Messung öffnen…\" wieder."));
    if (types_->count() > 0)
        types_->setCurrentRow(0);
    return 0;
}

int AsciiExportDialog::CB_AsciiExportOk()
{
    const QListWidgetItem *item = types_->currentItem();
    if (!item)
        return 0;
    ExportChoice choice;
    choice.format_file = item->data(Qt::UserRole).toByteArray();
    choice.csv = item->data(Qt::UserRole + 1).toBool();
    // The choice is already copied out of the row, so the dialog can close before the export runs.
    // accept() bypasses reject(), so measure_store_mode stays as it is for export_data.
    accept();
    export_data(choice);
    return 0;
}

int AsciiExportDialog::CB_AsciiExportList()
{
    return CB_AsciiExportOk();
}

int AsciiExportDialog::CB_AsciiExportCancel()
{
    reject();
    return 0;
}

void AsciiExportDialog::reject()
{
    QDialog::reject();
    show_store_values_switch(false);
    measure_store_mode = 0;
}

void open_ascii_export_dialog()
{
    AsciiExportDialog dialog;
    ui::exec_dialog(dialog);
}

} // namespace omx
