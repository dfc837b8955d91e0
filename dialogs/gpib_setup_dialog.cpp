/*
 * Asks for the GPIB address and the way to reach the bus, then tries to connect while the dialog
 * is still open. The fields start from com and gpib_access(); the connect button gathers them into
 * a GpibAccessSettings for connect_gpib(). A nonzero result closes the dialog and becomes its
 * result code, which gpib_setup() reduces to 1 or -1.
 */
#include "gpib_setup_dialog.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSerialPortInfo>
#include <QSpinBox>
#include <QVBoxLayout>

#include "busy_cursor.h"
#include "com_setup.h"
#include "command_tables.h"
#include "dialog_parts.h"
#include "gpib_access.h"
#include "interface_setup.h"
#include "modal.h"

namespace omx {

GpibSetupDialog::GpibSetupDialog()
{
    setObjectName(QStringLiteral("gpib_setup"));
    setWindowTitle(QStringLiteral("GPIB-Schnittstelle (IEEE 488.2)"));
    ui::without_frame_controls(*this);
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    address_ = ui::named(new QSpinBox(this), "address");
    address_->setRange(0, qv4710::limits::max_gpib_address);
    // A stored address outside the range is pulled to its edge: 45 shows as 30, -1 as 0.
    address_->setValue(qBound(0, static_cast<int>(com.gpib_address), 30));
    form->addRow(QStringLiteral("GPIB-Adresse:"), address_);

    access_ = ui::named(new QComboBox(this), "access");
    access_->addItem(QStringLiteral("NI-488.2-Bibliothek"), static_cast<int>(GpibAccess::library));
    access_->addItem(QStringLiteral("USB-GPIB-Adapter"), static_cast<int>(GpibAccess::usb_adapter));
    // Selected by its data, so the order of the entries does not matter.
    access_->setCurrentIndex(access_->findData(static_cast<int>(gpib_access().access)));
    form->addRow(QStringLiteral("GPIB über:"), access_);

    // The serial devices of this computer; another name may be typed.
    adapter_device_ = ui::named(new QComboBox(this), "adapter_device");
    adapter_device_->setEditable(true);
    adapter_device_->setMinimumContentsLength(18);
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        adapter_device_->addItem(info.systemLocation());
    // Must follow the loop, because the first item added to an empty combo becomes its text. A
    // stored device that is not plugged in still appears, as the combo is editable.
    adapter_device_->setCurrentText(gpib_access().adapter_device);
    form->addRow(QStringLiteral("Serielles Gerät des Adapters:"), adapter_device_);
    const auto follow_access = [this] {
        adapter_device_->setEnabled(access_->currentData().toInt() == static_cast<int>(GpibAccess::usb_adapter));
    };
    // Called once by hand, since the signal is connected only after the index was set.
    follow_access();
    connect(access_, &QComboBox::currentIndexChanged, this, follow_access);
    layout->addLayout(form);
    ui::ButtonRow buttons = ui::button_row(this);
    connect_ = buttons.add("connect", QStringLiteral("Verbinden"));
    connect_->setDefault(true);
    cancel_ = buttons.add("cancel", QStringLiteral("Abbrechen"));
    layout->addLayout(buttons.layout);

    connect(connect_, &QPushButton::clicked, this, [this] {
        // Declared outside the inner block, so that the busy cursor's scope ends before the dialog
        // closes.
        int result = 0;
        {
            ui::BusyCursor busy;
            GpibAccessSettings chosen;
            chosen.access = static_cast<GpibAccess>(access_->currentData().toInt());
            chosen.adapter_device = adapter_device_->currentText().trimmed();
            result = connect_gpib(address_->value(), chosen);
        }
        // Zero leaves the dialog open with its entries for another try.
        if (result != 0)
            done(result);
    });
    connect(cancel_, &QPushButton::clicked, this, [this] { done(-1); });
}

int gpib_setup()
{
    GpibSetupDialog dialog;
    // Only 1 counts as connected; the -1 of the cancel button and the 0 that Escape gives a
    // QDialog both become -1.
    return ui::exec_dialog(dialog) == 1 ? 1 : -1;
}

} // namespace omx
