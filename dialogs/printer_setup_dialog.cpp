/*
 * Edits four print settings held in the global com record. The constructor copies them into spin
 * boxes, OK writes them back and saves the setup, and Cancel closes without writing.
 */
#include "printer_setup_dialog.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "com_setup.h"
#include "dialog_parts.h"
#include "modal.h"

namespace omx {

PrinterSetupDialog::PrinterSetupDialog()
{
    setObjectName(QStringLiteral("printer_setup"));
    setWindowTitle(QStringLiteral("Drucker-Schnittstelle"));
    ui::without_frame_controls(*this);
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    // The three arrays and fields_ share one index order. CB_PrinterOk and the header's accessors
    // rely on it, so a reordering has to be made in all of them.
    const char *const names[4] = {"color_mode", "orientation", "x_resolution", "y_resolution"};
    const QString captions[4] = {QStringLiteral("Farbmodus (0 Farbe, 1 Graustufen):"),
                                 QStringLiteral("Ausrichtung (1 Hochformat, 2 Querformat):"),
                                 QStringLiteral("Auflösung horizontal (dpi):"), QStringLiteral("Auflösung vertikal (dpi):")};
    const int values[4] = {com.print_color_mode, com.print_orientation, com.print_x_resolution, com.print_y_resolution};
    for (int i = 0; i < 4; ++i) {
        fields_[i] = new QSpinBox(this);
        fields_[i]->setObjectName(QString::fromLatin1(names[i]));
        // A new QSpinBox stops at 99, so the range is widened before setValue; otherwise a
        // resolution of 600 would turn into 99.
        fields_[i]->setRange(-99999, 99999);
        fields_[i]->setValue(values[i]);
        form->addRow(captions[i], fields_[i]);
    }
    layout->addLayout(form);
    ui::ButtonRow buttons = ui::button_row(this);
    ok_ = buttons.add("ok", QStringLiteral("OK"));
    ok_->setDefault(true);
    cancel_ = buttons.add("cancel", QStringLiteral("Abbrechen"));
    layout->addLayout(buttons.layout);
    connect(ok_, &QPushButton::clicked, this, [this] { CB_PrinterOk(); });
    connect(cancel_, &QPushButton::clicked, this, [this] { CB_PrinterCancel(); });
}

int PrinterSetupDialog::CB_PrinterOk()
{
    // The values have to be in com before the save, because save_com_setup takes no arguments. A
    // result other than 1 leaves the dialog open for another try or Cancel.
    com.print_color_mode = fields_[0]->value();
    com.print_orientation = fields_[1]->value();
    com.print_x_resolution = fields_[2]->value();
    com.print_y_resolution = fields_[3]->value();
    if (save_com_setup() == 1)
        accept();
    return 0;
}

int PrinterSetupDialog::CB_PrinterCancel()
{
    reject();
    return 0;
}

void load_printer_setup()
{
    PrinterSetupDialog dialog;
    ui::exec_dialog(dialog);
}

} // namespace omx
