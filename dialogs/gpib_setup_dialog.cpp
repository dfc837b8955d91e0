#include "dialogs/gpib_setup_dialog.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/interface_setup.h"
#include "state/com_setup.h"
#include "ui/busy_cursor.h"
#include "ui/modal.h"

namespace omx {

GpibSetupDialog::GpibSetupDialog()
{
    setObjectName(QStringLiteral("gpib_setup"));
    setWindowTitle(QStringLiteral("GPIB-Schnittstelle (IEEE 488.2)"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    address_ = new QSpinBox(this);
    address_->setObjectName(QStringLiteral("address"));
    address_->setRange(0, 30);
    address_->setValue(qBound(0, static_cast<int>(com.gpib_address), 30));
    form->addRow(QStringLiteral("GPIB-Adresse:"), address_);
    layout->addLayout(form);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    connect_ = new QPushButton(QStringLiteral("Verbinden"), this);
    connect_->setObjectName(QStringLiteral("connect"));
    connect_->setDefault(true);
    cancel_ = new QPushButton(QStringLiteral("Abbrechen"), this);
    cancel_->setObjectName(QStringLiteral("cancel"));
    buttons->addWidget(connect_);
    buttons->addWidget(cancel_);
    layout->addLayout(buttons);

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
