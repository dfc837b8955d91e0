#include "interface_setup.h"

#include <QFileInfo>

#include "busy_cursor.h"
#include "com_setup.h"
#include "connection.h"
#include "main_window.h"
#include "pause.h"
#include "popups.h"
#include "qv4710.h"
#include "upload.h"

namespace omx {

char buf[500];

QString connection_hint(int code)
{
    const int port = com.com_port;
    const QString device = com_port_device(port);
    switch (code) {
    case QV4710_SERIAL_PERMISSION_DENIED: {
        const QString group = QFileInfo(device).group();
        return QStringLiteral("Das Programm darf die Schnittstelle COM%1 (%2) nicht öffnen.\n\n"
                              "Unter Linux gehört das Gerät der Gruppe \"%3\". Nehmen Sie Ihren Benutzer in diese "
                              "Gruppe auf\n(sudo usermod -aG %3 $USER) und melden Sie sich neu an.")
            .arg(port)
            .arg(device, group.isEmpty() ? QStringLiteral("dialout") : group);
    }
    case QV4710_SERIAL_NO_DEVICE:
        return QStringLiteral("Die Schnittstelle COM%1 (%2) gibt es auf diesem Rechner nicht.\n\n"
                              "Ordnen Sie im Dialog der seriellen Schnittstelle dem Port das richtige Gerät zu.")
            .arg(port)
            .arg(device);
    case QV4710_SERIAL_BUSY:
        return QStringLiteral("Die Schnittstelle COM%1 (%2) wird von einem anderen Programm benutzt.").arg(port).arg(device);
    case 220:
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
    ui::message_popup(QStringLiteral("Fehler-Meldung :"),
                      QStringLiteral("Keine Verbindung zum Ohmsentrix Typ 4710.\nFehler evtl. bei den "
                                     "Schnittstelleneinstellungen ?\nDatenübertragungskabel OK ?"));
    const QString hint = connection_hint(code);
    if (!hint.isEmpty())
        ui::message_popup(QStringLiteral("Meldung :"), hint);
}

namespace {

// What follows an init on either link: the message on failure, else the check
// marks, the identification, the status line and "Com.stp".
int finish_connection(int rc, int interface)
{
    if (rc != 0) {
        show_connection_state(false);
        report_connection_failure(rc);
        return -1;
    }
    set_interface_check_marks(interface);
    split_identification(buf);
    show_connection_state(true);
    return save_com_setup() == 1 ? 1 : 0;
}

} // namespace

int connect_serial(int port, int baud_rate)
{
    com.com_port = static_cast<int16_t>(port);
    com.baud_rate = baud_rate;
    qv4710_close(ohmsentrix);
    ui::pause(0.05);
    com.interface = 1;
    return finish_connection(qv4710_init_serial(com.com_port, com.baud_rate, 10.0, buf, 0, &ohmsentrix), 1);
}

int connect_gpib(int address)
{
    com.gpib_address = address;
    const int rc = qv4710_init_gpib(com.gpib_address, 13, 0, buf, &ohmsentrix);
    com.interface = 0;
    return finish_connection(rc, 0);
}

void connection_follow_up()
{
    check_new_version();
    ui::BusyCursor busy;
    upload_current_state(1);
}

} // namespace omx
