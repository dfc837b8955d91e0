/*
 * Holds the chosen way to GPIB in one function-local static and carries it into two environment
 * variables. Loading parses the KEY=value lines into fresh settings and hands them to
 * use_gpib_access(), which stores them and then sets, restores or clears the library variable;
 * saving writes the stored settings back. The environment belongs to the whole process and the
 * static has no lock, so a change has to be made before the driver reads the variables.
 */
#include "gpib_access.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include "popups.h"
#include "program_folder.h"
#include "text_file.h"

namespace omx {

namespace {

constexpr const char *library_variable = "OHMSENTRIX_GPIB_LIBRARY";
constexpr const char *device_variable = "OHMSENTRIX_USB_GPIB_DEVICE";

GpibAccessSettings &current()
{
    static GpibAccessSettings s{GpibAccess::library, default_adapter_device()};
    return s;
}

QString access_file()
{
    return join_path(program_folder(), QStringLiteral("GpibAdapter.stp"));
}

// OHMSENTRIX_GPIB_LIBRARY as it was before the program first changed it.
struct StartEnvironment {
    // Needed beside the value because qgetenv() gives an empty array both for an unset variable
    // and for one set to nothing.
    bool set;
    QByteArray library;
};
const StartEnvironment &start_environment()
{
    static const StartEnvironment e{qEnvironmentVariableIsSet(library_variable), qgetenv(library_variable)};
    return e;
}

} // namespace

QString default_adapter_device()
{
#ifdef _WIN32
    return QStringLiteral("COM3");
#else
    return QStringLiteral("/dev/ttyUSB0");
#endif
}

const GpibAccessSettings &gpib_access()
{
    return current();
}

void use_gpib_access(const GpibAccessSettings &settings)
{
    // Must come before the first qputenv() below: the snapshot is taken on the first call, and a
    // later one would record the adapter library's path as the start value.
    const StartEnvironment &start = start_environment();
    current() = settings;
    if (current().adapter_device.isEmpty())
        current().adapter_device = default_adapter_device();
    if (settings.access == GpibAccess::usb_adapter) {
        qputenv(library_variable, QFile::encodeName(usb_gpib_library_file()));
        qputenv(device_variable, QFile::encodeName(current().adapter_device));
    } else if (start.set) {
        qputenv(library_variable, start.library);
    } else {
        qunsetenv(library_variable);
    }
}

void load_gpib_access()
{
    GpibAccessSettings s;
    QList<QByteArray> lines;
    FileProblem problem = FileProblem::none;
    // A missing file is the normal first start and gives no message; after another problem the
    // settings stay at the library, as the message says.
    if (!read_text_file_lines(access_file(), lines, &problem) && problem != FileProblem::missing)
        ui::message_popup(ui::error_title, file_problem_text(access_file(), problem, settings_text_max_bytes) +
                                               QStringLiteral("\nGPIB gilt über die GPIB-Bibliothek."));
    if (problem == FileProblem::none) {
        for (const QByteArray &line : lines) {
            const QByteArray key = line.left(line.indexOf('=')).trimmed();
            // Both cuts are at the first '=', so a device name may hold one itself:
            // "DEVICE=/dev/a=b" gives "/dev/a=b".
            const QByteArray value = line.mid(line.indexOf('=') + 1).trimmed();
            if (key == "ACCESS")
                s.access = value == "USB-ADAPTER" ? GpibAccess::usb_adapter : GpibAccess::library;
            else if (key == "DEVICE")
                s.adapter_device = QFile::decodeName(value);
        }
    }
    // Also runs when nothing was read, so that the environment and the default device are set up
    // then too.
    use_gpib_access(s);
}

bool save_gpib_access()
{
    // The device's name in the encoding of file names, as load_gpib_access()
    // reads it back (not Latin-1: "ü" or "µ" in a device name would come back
    // as another name).
    const QByteArray bytes = QByteArray("ACCESS=") +
                             (current().access == GpibAccess::usb_adapter ? "USB-ADAPTER" : "LIBRARY") + "\r\nDEVICE=" +
                             QFile::encodeName(current().adapter_device) + "\r\n";
    CreateDirFromPath(program_folder());
    if (write_whole_file(access_file(), bytes))
        return true;
    ui::message_popup(ui::error_title, QStringLiteral("Kann Datei : %1 nicht öffnnen").arg(QStringLiteral("GpibAdapter.stp")));
    return false;
}

QString usb_gpib_library_file()
{
    const QString folder = QCoreApplication::applicationDirPath();
    const QString beside = folder + QStringLiteral("/" OMX_USB_GPIB_LIBRARY_NAME);
    if (QFileInfo::exists(beside))
        return beside;
    return QFileInfo(folder + QStringLiteral("/" OMX_PRIVATE_LIBRARY_FOLDER "/" OMX_USB_GPIB_LIBRARY_NAME)).absoluteFilePath();
}

} // namespace omx
