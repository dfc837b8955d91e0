#include "com_setup.h"

#include <QFileInfo>
#include <QStringList>

#include "qv4710.h"

namespace omx {

QString permission_hint(int port, const QString &device, const QString &group)
{
    const QString what = QStringLiteral("Das Programm darf die Schnittstelle COM%1 (%2) nicht öffnen.\n\n").arg(port).arg(device);
    // Serial devices belong to a group made for them; a user joins it.
    static const QStringList serial_groups = {QStringLiteral("dialout"), QStringLiteral("uucp"), QStringLiteral("serial")};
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
        if (!interface_is_serial)
            return QStringLiteral("Es wurde keine GPIB-Bibliothek (NI-488.2 oder linux-gpib) gefunden, oder sie "
                                  "stellt kein Gerät bereit.");
        return {};
    default:
        return {};
    }
}

} // namespace omx
