#include "gpib_setup_dialog.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "busy_cursor.h"
#include "com_setup.h"
#include "command_tables.h"
#include "dialog_parts.h"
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
    address_->setValue(qBound(0, static_cast<int>(com.gpib_address), 30));
    form->addRow(QStringLiteral("GPIB-Adresse:"), address_);
    layout->addLayout(form);
    ui::ButtonRow buttons = ui::button_row(this);
    connect_ = buttons.add("connect", QStringLiteral("Verbinden"));
    connect_->setDefault(true);
    cancel_ = buttons.add("cancel", QStringLiteral("Abbrechen"));
    layout->addLayout(buttons.layout);

    connect(connect_, &QPushButton::clicked, this, [this] {
        int result = 0;
        {
            ui::BusyCursor busy;
            result = connect_gpib(address_->value());
        }
        if (result != 0)
            done(result);
    });
    connect(cancel_, &QPushButton::clicked, this, [this] { done(-1); });
}

int gpib_setup()
{
    GpibSetupDialog dialog;
    return ui::exec_dialog(dialog) == 1 ? 1 : -1;
}

} // namespace omx
