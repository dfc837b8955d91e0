/*
 * Saves the model as one raw image in a file and loads it back, and provides the file selection
 * and error messages that backups use too. The chosen path travels through the global file_name
 * and is decoded again wherever a file is opened or named. Both directions check before they
 * replace anything: a save puts its file in place only once it is complete, and a load tests the
 * size before the model is touched.
 */
#include "config_files.h"

#include <QDir>
#include <QFile>

#include "busy_cursor.h"
#include "file_read.h"
#include "model.h"
#include "popups.h"
#include "text_file.h"
#include "upload.h"

namespace omx {

char file_name[1024];

// After a cancel or a name that is too long, file_name keeps the earlier choice, so callers must
// use it only when the result is true.
bool choose_file(const FilePaths &paths, int folder, const QString &pattern, const QString &title, bool save)
{
    QString path;
    if (!ui::file_select_popup(file_path(paths, folder), pattern, title, save, path))
        return false;
    // Encoded before the check because the field counts bytes, not characters: 1023 bytes fit with
    // the closing zero, 1024 are refused.
    const QByteArray name = QFile::encodeName(path);
    // A name cut to its field would be another file.
    if (name.size() >= static_cast<qsizetype>(sizeof file_name)) {
        ui::message_popup(ui::error_title, QStringLiteral("Der Dateiname ist zu lang (höchstens %1 Zeichen):\n%2")
                                               .arg(sizeof file_name - 1)
                                               .arg(QDir::toNativeSeparators(path)));
        return false;
    }
    set_text(file_name, name.constData());
    return true;
}

namespace {

bool choose_config_file(const FilePaths &paths, const QString &title, bool save)
{
    return choose_file(paths, config_folder, QStringLiteral("*.cfg"), title, save);
}

QString chosen_path()
{
    return QFile::decodeName(text_of(file_name));
}

} // namespace

void cannot_open_file(const QString &path)
{
    ui::message_popup(ui::error_title, QStringLiteral("Kann Datei : %1 nicht öffnnen").arg(path));
}

void cannot_write_file(const QString &path)
{
    ui::message_popup(ui::error_title,
                      QStringLiteral("Die Datei %1 konnte nicht vollständig geschrieben werden.")
                          .arg(QDir::toNativeSeparators(path)));
}

int save_configuration_to_hard_disc(const FilePaths &paths)
{
    if (!choose_config_file(paths, QStringLiteral("Speichern der Konfiguration"), true))
        return -1;
    WholeFile file(chosen_path()); // an earlier file stays until the new one is complete
    if (!file.open()) {
        cannot_open_file(chosen_path());
        return -1;
    }
    const QByteArray image = write_configuration_image();
    bool written;
    {
        // The inner block ends the busy cursor before a failure message opens.
        ui::BusyCursor busy;
        // The commit runs only after a successful write; otherwise the earlier file of that name
        // stays.
        written = file.write(image) && file.commit();
    }
    if (!written) {
        cannot_write_file(chosen_path());
        return -1;
    }
    return 1;
}

// Changes the model only; sending the settings to the instrument is left to the caller.
int load_configuration_from_hard_disc(const FilePaths &paths)
{
    if (!choose_config_file(paths, QStringLiteral("Laden der Konfiguration"), false))
        return -1;
    const FileBytes file = read_regular_file(chosen_path(), configuration_image_size);
    // A file that can't be read gets the open error; one that can but has the wrong size or kind
    // gets the message below.
    if (file.problem == FileProblem::missing || file.problem == FileProblem::unreadable) {
        cannot_open_file(chosen_path());
        return -1;
    }
    // Only a whole configuration is taken: nothing of a shorter, longer or
    // other file reaches the model (or, on request, the instrument).
    if (file.problem != FileProblem::none || file.bytes.size() != configuration_image_size) {
        ui::message_popup(ui::error_title,
                          QStringLiteral("Die Datei %1 ist keine Konfigurationsdatei (eine Konfiguration hat %2 Bytes).")
                              .arg(QDir::toNativeSeparators(chosen_path()))
                              .arg(configuration_image_size));
        return -1;
    }
    ui::BusyCursor busy;
    read_configuration_image(file.bytes);
    return 1;
}

} // namespace omx
