/*
 * Loads and saves two settings files in the program folder: a binary image of the interface record
 * and a text list of serial devices by port number. The record is taken over whole or not at all,
 * and a problem other than a missing file is shown to the user. The port list is held in a map; a
 * change goes to the map, then to the driver, then to the file.
 */
#include "com_setup.h"

#include <QFile>
#include <cstddef>
#include <cstring>

#include "popups.h"
#include "program_folder.h"
#include "text_file.h"

namespace omx {

// These offsets are positions in the stored file, so a changed field order must fail here and not
// when old settings are read.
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
    CreateDirFromPath(program_folder());
    if (!write_whole_file(com_setup_file(), QByteArray(reinterpret_cast<const char *>(&com), sizeof com))) {
        ui::message_popup(ui::error_title, message);
        return -1;
    }
    return 1;
}

int load_com_setup()
{
    FileBytes file = read_regular_file(com_setup_file(), sizeof com);
    // The reader refuses more than 56 bytes but accepts fewer. A file of 40 bytes is caught here,
    // before anything is copied, so `com` keeps its values.
    if (file.problem == FileProblem::none && file.bytes.size() != sizeof com)
        file.problem = FileProblem::wrong_size;
    if (file.problem != FileProblem::none) {
        // not there: the very first start; anything else is said, and the interface is chosen anew
        if (file.problem != FileProblem::missing)
            ui::message_popup(ui::error_title, file_problem_text(com_setup_file(), file.problem, sizeof com));
        return -1;
    }
    std::memcpy(&com, file.bytes.constData(), static_cast<std::size_t>(file.bytes.size()));
    return 1;
}

} // namespace omx

#include <QMap>

#include "qv4710.h"

namespace omx {
namespace {

QMap<int, QString> &mapping()
{
    // Built at the first call, so the map exists whenever it is asked for.
    static QMap<int, QString> m;
    return m;
}

QString mapping_file()
{
    return join_path(program_folder(), QStringLiteral("ComPorts.stp"));
}

} // namespace

void load_port_mapping()
{
    QList<QByteArray> lines;
    FileProblem problem = FileProblem::none;
    if (!read_text_file_lines(mapping_file(), lines, &problem)) {
        if (problem != FileProblem::missing)
            ui::message_popup(ui::error_title, file_problem_text(mapping_file(), problem, settings_text_max_bytes) +
                                                   QStringLiteral("\nDie seriellen Schnittstellen gelten ohne eigene Geräte."));
        return;
    }
    for (const QByteArray &line : lines) {
        // At least one character must stand between "COM" and "=". "COM3=/dev/ttyUSB0" has eq 4
        // and gives port "3"; "COM=x" has eq 3 and is skipped, as is a line without "=" (eq -1).
        const int eq = line.indexOf('=');
        if (!line.startsWith("COM") || eq < 4)
            continue;
        bool ok = false;
        const int port = line.mid(3, eq - 3).toInt(&ok);
        const QString device = QString::fromLocal8Bit(line.mid(eq + 1)).trimmed();
        if (ok && port >= 1 && port <= 16 && !device.isEmpty()) {
            // When a port occurs twice, the later line wins in the map.
            mapping()[port] = device;
            qv4710_set_port_device(port, device.toLocal8Bit().constData());
        }
    }
}

bool map_com_port(int port, const QString &device)
{
    if (device.isEmpty())
        mapping().remove(port);
    else
        mapping()[port] = device;
    // The driver is told before the file is written, so after a failed save the result is false
    // but the map and the driver have had the change.
    qv4710_set_port_device(port, device.toLocal8Bit().constData());
    QString text;
    // The file is rewritten whole from the map, in ascending order of port.
    for (auto it = mapping().cbegin(); it != mapping().cend(); ++it)
        text += QStringLiteral("COM%1=%2\n").arg(it.key()).arg(it.value());
    CreateDirFromPath(program_folder());
    return write_text_file(mapping_file(), text);
}

QString com_port_device(int port)
{
    char device[QV4710_REPLY_SIZE] = "";
    qv4710_port_device(port, device);
    return QString::fromLocal8Bit(device);
}

bool com_port_mapped(int port)
{
    return mapping().contains(port);
}

} // namespace omx
