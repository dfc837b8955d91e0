/*
 * Chooses a COM port and baud rate and opens the serial connection with them. It also lets the
 * user tie a COM number to one of the computer's serial devices. The port list shows the current
 * assignment, so it is rebuilt after each change. The connect and cancel handlers end the dialog
 * with 1 or -1, which serial_setup turns into its own result.
 */
#include "serial_setup_dialog.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSerialPortInfo>
#include <QVBoxLayout>

#include "busy_cursor.h"
#include "com_setup.h"
#include "dialog_parts.h"
#include "interface_setup.h"
#include "modal.h"
#include "popups.h"

namespace omx {

namespace {
// 9600 has to stay in this list, because the constructor falls back to it.
constexpr int offered_baud_rates[] = {1200, 2400, 4800, 9600, 19200, 38400};
}

SerialSetupDialog::SerialSetupDialog()
{
    setObjectName(QStringLiteral("serial_setup"));
    setWindowTitle(QStringLiteral("Serielle Schnittstelle (RS-232)"));
    ui::without_frame_controls(*this);
    auto *layout = new QVBoxLayout(this);

    auto *form = new QFormLayout;
    ports_ = ui::named(new QComboBox(this), "port");
    baud_ = ui::named(new QComboBox(this), "baud");
    for (int b : offered_baud_rates)
        baud_->addItem(QString::number(b), b);
    form->addRow(QStringLiteral("Schnittstelle:"), ports_);
    form->addRow(QStringLiteral("Baudrate:"), baud_);
    layout->addLayout(form);

    auto *group = new QGroupBox(QStringLiteral("Serielle Geräte dieses Rechners"), this);
    auto *group_layout = new QVBoxLayout(group);
    devices_ = ui::named(new QListWidget(group), "devices");
    devices_->setMinimumHeight(90);
    group_layout->addWidget(devices_);
    auto *map_row = new QHBoxLayout;
    assign_ = ui::named(new QPushButton(QStringLiteral("Der Schnittstelle zuordnen"), group), "assign");
    unassign_ = ui::named(new QPushButton(QStringLiteral("Zuordnung aufheben"), group), "unassign");
    map_row->addWidget(assign_);
    map_row->addWidget(unassign_);
    map_row->addStretch();
    group_layout->addLayout(map_row);
    layout->addWidget(group);

    ui::ButtonRow buttons = ui::button_row(this);
    connect_ = buttons.add("connect", QStringLiteral("Verbinden"));
    connect_->setDefault(true);
    cancel_ = buttons.add("cancel", QStringLiteral("Abbrechen"));
    layout->addLayout(buttons.layout);

    // The lists must be filled before an entry can be selected.
    fill_ports();
    fill_devices();
    // Ports count from 1 and entries from 0: port 3 selects index 2. A stored 0 is held at the
    // first entry and a 20 at the last.
    ports_->setCurrentIndex(qBound(0, com.com_port - 1, 15));
    const int b = baud_->findData(static_cast<int>(com.baud_rate));
    // findData returns -1 for a stored rate that is not offered, and 9600 is selected instead.
    baud_->setCurrentIndex(b >= 0 ? b : baud_->findData(9600));

    connect(connect_, &QPushButton::clicked, this, &SerialSetupDialog::connect_clicked);
    connect(cancel_, &QPushButton::clicked, this, [this] { done(-1); });
    connect(assign_, &QPushButton::clicked, this, &SerialSetupDialog::assign_clicked);
    connect(unassign_, &QPushButton::clicked, this, &SerialSetupDialog::unassign_clicked);
}

// Clearing the box loses the selection, so the index is kept and restored. On the first call it is
// -1 and the constructor selects the port.
void SerialSetupDialog::fill_ports()
{
    const int current = ports_->currentIndex();
    ports_->clear();
    for (int port = 1; port <= 16; ++port) {
        QString text = QStringLiteral("COM%1  –  %2").arg(port).arg(com_port_device(port));
        if (com_port_mapped(port))
            text += QStringLiteral("  (zugeordnet)");
        // The data is the port number less one, so COM3 carries 2. Each reader of currentData adds
        // the 1 back.
        ports_->addItem(text, port - 1);
    }
    if (current >= 0)
        ports_->setCurrentIndex(current);
}

void SerialSetupDialog::fill_devices()
{
    devices_->clear();
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
        QString text = info.systemLocation();
        const QString about = (info.manufacturer() + QLatin1Char(' ') + info.description()).trimmed();
        if (!about.isEmpty())
            text += QStringLiteral("  –  ") + about;
        auto *item = new QListWidgetItem(text, devices_);
        // The bare device path is kept apart from the visible text, which may also hold
        // manufacturer and description.
        item->setData(Qt::UserRole, info.systemLocation());
    }
    if (devices_->count() == 0) {
        auto *item = new QListWidgetItem(QStringLiteral("(keine seriellen Geräte gefunden)"), devices_);
        // Without flags the placeholder cannot be selected. It has no path either, so
        // assign_clicked would pass over it.
        item->setFlags(Qt::NoItemFlags);
    }
}

void SerialSetupDialog::assign_clicked()
{
    const QListWidgetItem *item = devices_->currentItem();
    if (!item || item->data(Qt::UserRole).toString().isEmpty())
        return;
    const int port = ports_->currentData().toInt() + 1;
    // The port list is rebuilt whether or not the mapping succeeds, so it shows what is in force.
    if (!map_com_port(port, item->data(Qt::UserRole).toString()))
        ui::message_popup(ui::error_title,
                          QStringLiteral("Kann Datei : %1 nicht öffnnen").arg(QStringLiteral("ComPorts.stp")));
    fill_ports();
}

void SerialSetupDialog::unassign_clicked()
{
    // Uses the same mapping call with an empty device name, then refreshes the list so that the
    // marker follows.
    map_com_port(ports_->currentData().toInt() + 1, QString());
    fill_ports();
}

void SerialSetupDialog::connect_clicked()
{
    int result = 0;
    {
        // The inner block limits the busy cursor to the connection attempt.
        ui::BusyCursor busy;
        result = connect_serial(ports_->currentData().toInt() + 1, baud_->currentData().toInt());
    }
    if (result == 1)
        done(1);
    else if (result < 0)
        done(-1);
    // connected, but the settings could not be saved: the dialog stays open
}

int serial_setup()
{
    SerialSetupDialog dialog;
    // Closing with Escape gives 0 rather than -1, so everything except 1 is reported as -1.
    return ui::exec_dialog(dialog) == 1 ? 1 : -1;
}

} // namespace omx
