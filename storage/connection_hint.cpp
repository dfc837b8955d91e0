/*
 * Turns the code of a failed connection into a German text that says what the user can do. Serial
 * codes are answered with the port of the interface record and the device it stands for. For GPIB
 * the cause is narrowed down by looking at the library, the adapter's device and its access rights
 * in turn. Missing rights on either path end in the same advice about groups.
 */
#include "com_setup.h"

#include <QFileInfo>
#include <QStringList>

#include "gpib_access.h"
#include "qv4710.h"

namespace omx {

namespace {

// How a user may open a serial device of this group.
QString group_remedy(const QString &what, const QString &device, const QString &group)
{
    // Serial devices belong to a group made for them; a user joins it.
    static const QStringList serial_groups = {QStringLiteral("dialout"), QStringLiteral("uucp"), QStringLiteral("serial")};
    // An unknown (empty) group is shown as "dialout", and "uucp" is shown as itself. A group such
    // as "root" gets the udev text instead, where the rule needs the bare device name: "ttyUSB0"
    // for "/dev/ttyUSB0".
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

} // namespace

QString permission_hint(int port, const QString &device, const QString &group)
{
    // The opening is filled in before group_remedy appends its own text. There arg() applies to
    // the appended literal alone, so a percent sign in the device name is not taken for a
    // placeholder.
    return group_remedy(
        QStringLiteral("Das Programm darf die Schnittstelle COM%1 (%2) nicht öffnen.\n\n").arg(port).arg(device), device,
        group);
}

QString gpib_hint()
{
    // This way of access has no adapter device to look at, so the text names both possible causes.
    if (gpib_access().access == GpibAccess::library)
        return QStringLiteral("Es wurde keine GPIB-Bibliothek (NI-488.2 oder linux-gpib) gefunden, oder sie "
                              "stellt kein Gerät bereit.");
    // The order matters: each text below holds only because the checks before it passed. The last
    // one, no answer, is what remains when library, device and rights are all in order.
    const QString library = usb_gpib_library_file();
    if (!QFileInfo::exists(library))
        return QStringLiteral("Die Bibliothek für den USB-GPIB-Adapter (%1) wurde nicht gefunden.").arg(library);
    const QString device = gpib_access().adapter_device;
    const QFileInfo info(device);
    if (!info.exists())
        return QStringLiteral("Den USB-GPIB-Adapter %1 gibt es auf diesem Rechner nicht.\n\n"
                              "Geben Sie im GPIB-Dialog das serielle Gerät des Adapters an.")
            .arg(device);
    // The adapter is both written to and read from, so lacking one of the two rights is enough.
    if (!info.isReadable() || !info.isWritable())
        return group_remedy(QStringLiteral("Das Programm darf den USB-GPIB-Adapter %1 nicht öffnen.\n\n").arg(device),
                            device, info.group());
    return QStringLiteral("Der USB-GPIB-Adapter an %1 antwortet nicht.\n\nIst er eingesteckt, und versteht er die "
                          "\"++\"-Befehle (Prologix-kompatibel)?")
        .arg(device);
}

QString connection_hint(int code)
{
    // The port is taken from the record at the time of the call, so `com` must still hold the
    // settings that failed.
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
    // The code does not tell which interface was meant, so the GPIB checks run only when the
    // serial one is not chosen.
    case QV4710_NO_SLOT:
        return interface_is_serial ? QString() : gpib_hint();
    default:
        return {};
    }
}

} // namespace omx
