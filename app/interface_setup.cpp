/*
 * Connects to the instrument over RS-232 or GPIB and brings both ways to one common end.
 * connect_serial and connect_gpib put the chosen settings into com, call the driver and pass its
 * status to finish_connection. That either marks the link as failed and explains the reason, or
 * evaluates the identification left in buf, marks the link as connected and saves the settings.
 * Reading the instrument's state is a separate step, connection_follow_up, for after a success.
 */
#include "interface_setup.h"

#include <QFileInfo>

#include "busy_cursor.h"
#include "com_setup.h"
#include "connection.h"
#include "link_supervisor.h"
#include "main_window.h"
#include "measure_panel.h"
#include "measure_panel_state.h"
#include "pause.h"
#include "popups.h"
#include "qv4710.h"
#include "upload.h"

namespace omx {

// Shared with the reconnection in link_supervisor.cpp, which passes it to the driver too, so the
// text is that of the latest attempt and must be split before another one.
char buf[500];

// The owning group picks the remedy. A device /dev/ttyUSB0 owned by "root" gets the udev text with
// KERNEL=="ttyUSB0"; one owned by "uucp" gets the usermod command for uucp.
QString permission_hint(int port, const QString &device, const QString &group)
{
    const QString what = QStringLiteral("Das Programm darf die Schnittstelle COM%1 (%2) nicht öffnen.\n\n").arg(port).arg(device);
    // Serial devices belong to a group made for them; a user joins it.
    static const QStringList serial_groups = {QStringLiteral("dialout"), QStringLiteral("uucp"), QStringLiteral("serial")};
    // The group is empty where the system reports none; the text then names dialout.
    if (group.isEmpty() || serial_groups.contains(group))
        return what + QStringLiteral("Unter Linux gehört das Gerät der Gruppe \"%1\". Nehmen Sie Ihren Benutzer in diese "
                                     "Gruppe auf\n(sudo usermod -aG %1 $USER) und melden Sie sich neu an.")
                          .arg(group.isEmpty() ? QStringLiteral("dialout") : group);
    // Any other owner (root, for example): a udev rule gives the device to such a group.
    return what + QStringLiteral("Unter Linux gehört das Gerät der Gruppe \"%1\". Geben Sie es mit einer udev-Regel der "
                                 "Gruppe \"dialout\",\nz. B. in /etc/udev/rules.d/99-ohmsentrix.rules:\n"
                                 "SUBSYSTEM==\"tty\", KERNEL==\"%2\", GROUP=\"dialout\", MODE=\"0660\"\n"
                                 "und nehmen Sie Ihren Benutzer in die Gruppe dialout auf (sudo usermod -aG dialout $USER).")
                      .arg(group, QFileInfo(device).fileName());
}

// An empty result means that no second message follows. The port is read from com, so it must be
// stored there before the attempt is reported.
QString connection_hint(int code)
{
    const int port = com.com_port;
    const QString device = com_port_device(port);
    switch (code) {
    case QV4710_SERIAL_PERMISSION_DENIED:
        return permission_hint(port, device, QFileInfo(device).group());
    case QV4710_SERIAL_NO_DEVICE:
        return QStringLiteral("Die Schnittstelle COM%1 (%2) gibt es auf diesem Rechner nicht.\n\n"
                              "Ordnen Sie im Dialog der seriellen Schnittstelle dem Port das richtige Gerät zu.")
            .arg(port)
            .arg(device);
    case QV4710_SERIAL_BUSY:
        return QStringLiteral("Die Schnittstelle COM%1 (%2) wird von einem anderen Programm benutzt.").arg(port).arg(device);
    case QV4710_NO_SLOT:
        // On a serial link this status adds nothing to the general message.
        if (!interface_is_serial)
            return QStringLiteral("Es wurde keine GPIB-Bibliothek (NI-488.2 oder linux-gpib) gefunden, oder sie "
                                  "stellt kein Gerät bereit.");
        return {};
    default:
        return {};
    }
}

void report_connection_failure(int code)
{
    ui::message_popup(ui::error_title,
                      QStringLiteral("Keine Verbindung zum Ohmsentrix Typ 4710.\nFehler evtl. bei den "
                                     "Schnittstelleneinstellungen ?\nDatenübertragungskabel OK ?"));
    const QString hint = connection_hint(code);
    if (!hint.isEmpty())
        ui::message_popup(ui::note_title, hint);
}

namespace {

// What follows an init on either link: the message on failure, else the check
// marks, the identification, the status line and "Com.stp".
int finish_connection(int rc, int interface)
{
    if (rc != 0) {
        // This sets the link state to none and stops the reconnect timer, so no automatic attempts
        // follow a failed first connection.
        link_failed();
        show_connection_state(false);
        report_connection_failure(rc);
        return -1;
    }
    set_interface_check_marks(interface);
    split_identification(buf);
    link_connected();
    // Only a result of 1 counts as saved; otherwise the link stays up and 0 is returned.
    return save_com_setup() == 1 ? 1 : 0;
}

} // namespace

int connect_serial(int port, int baud_rate)
{
    // Stored before the attempt, so a failed port stays selected and the hint can name it.
    com.com_port = static_cast<int16_t>(port);
    com.baud_rate = baud_rate;
    // The old handle may hold the same port, so it is closed and given a pause before the port is
    // opened again.
    qv4710_close(ohmsentrix);
    ui::pause(long_pause);
    com.interface = 1;
    return finish_connection(qv4710_init_serial(com.com_port, com.baud_rate, serial_reply_timeout, buf, 0, &ohmsentrix), 1);
}

int connect_gpib(int address)
{
    com.gpib_address = address;
    // The time-out goes in as a code here, whereas the serial init takes seconds.
    const int rc = qv4710_init_gpib(com.gpib_address, 13, 0, buf, &ohmsentrix);
    // Set even after a failed init, and before finish_connection, which saves com on success.
    com.interface = 0;
    return finish_connection(rc, 0);
}

void connection_follow_up()
{
    check_new_version();
    // The busy cursor lasts to the end of the function, so it also covers the refresh of the
    // measurement window.
    ui::BusyCursor busy;
    upload_current_state(1);
    if (meas_panel_loaded) // an open measurement window shows the state just read
        UpdateMeasurePanel();
}

} // namespace omx
