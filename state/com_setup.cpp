/*
 * Keeps one settings record in memory and copies it to and from "Com.stp" as raw bytes, without
 * any conversion. The defaults for printing are a separate step that belongs before loading.
 */
#include "state/com_setup.h"

#include <QFile>
#include <cstddef>
#include <cstring>

#include "files/program_folder.h"
#include "ui/popups.h"

namespace omx {

// The layout of the record is the file format: a field that moved would take its value from the
// wrong bytes of a stored file, so the build stops instead.
static_assert(offsetof(ComSettings, interface) == 0);
static_assert(offsetof(ComSettings, com_port) == 2);
static_assert(offsetof(ComSettings, gpib_address) == 4);
static_assert(offsetof(ComSettings, baud_rate) == 8);
static_assert(offsetof(ComSettings, reserved_12) == 12);
static_assert(offsetof(ComSettings, print_color_mode) == 36);
static_assert(offsetof(ComSettings, print_orientation) == 40);
static_assert(offsetof(ComSettings, print_x_resolution) == 44);
static_assert(offsetof(ComSettings, print_y_resolution) == 48);
static_assert(offsetof(ComSettings, reserved_52) == 52);

ComSettings com;

void set_default_print_settings()
{
    com.print_color_mode = 0;
    com.print_orientation = 2;
    com.print_x_resolution = 300;
    com.print_y_resolution = 300;
}

QString com_setup_file()
{
    return join_path(program_folder(), QStringLiteral("Com.stp"));
}

int save_com_setup()
{
    const QString message = QStringLiteral("Kann Datei : %1 nicht öffnnen").arg(QStringLiteral("Com.stp"));
    // Opening a file for writing does not create its folder.
    CreateDirFromPath(program_folder());
    QFile file(com_setup_file());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        ui::message_popup(QStringLiteral("Fehler-Meldung :"), message);
        return -1;
    }
    file.write(reinterpret_cast<const char *>(&com), sizeof com);
    file.close();
    return 1;
}

int load_com_setup()
{
    QFile file(com_setup_file());
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    // A shorter file overwrites only the leading fields. One of 36 bytes ends just before
    // print_color_mode, and the print settings keep what they held.
    const QByteArray bytes = file.read(sizeof com);
    std::memcpy(&com, bytes.constData(), static_cast<std::size_t>(bytes.size()));
    return 1;
}

} // namespace omx
