/*
 * Keeps four storage folders as one block of fixed-size names and stores that block byte for byte.
 * Loading checks each name, puts defaults in place of unusable ones and creates the folders. A
 * missing or short file is written anew with the defaults; one that cannot be read as a regular
 * file of at most the block's size stays as it is, and the defaults are set in memory only. The
 * functions work on the block they are given, and a getter hands out the shared one.
 */
#include "file_paths.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <cstring>

#include "file_read.h"
#include "popups.h"
#include "program_folder.h"
#include "text_file.h"

namespace omx {

FilePaths st_file_paths;

namespace {

// In the order of FolderIndex, since the index picks the entry.
const char *const last_components[4] = {"Backup", "Config", "Measurement Values", "Datalogger"};

QString paths_file()
{
    return join_path(program_folder(), QStringLiteral("paths.stp"));
}

} // namespace

QString default_file_path(int index)
{
    return join_path(program_folder(), QString::fromLatin1(last_components[index]));
}

QString file_path(const FilePaths &paths, int index)
{
    const char *p = paths.path[index];
    // strnlen ends at the field's size, so a field without a terminator does not run on into the
    // next one.
    return QFile::decodeName(QByteArray(p, static_cast<qsizetype>(strnlen(p, file_path_size))));
}

bool set_file_path(FilePaths &paths, int index, const QString &path)
{
    const QByteArray bytes = QFile::encodeName(path);
    // Room is kept for the terminator: 259 bytes fit, 260 do not. The encoded bytes are counted,
    // not the characters, as "ü" takes two bytes in UTF-8.
    if (bytes.size() >= file_path_size)
        return false;
    std::memcpy(paths.path[index], bytes.constData(), static_cast<std::size_t>(bytes.size()));
    paths.path[index][bytes.size()] = '\0';
    return true;
}

void AssignDefaultFilePaths(FilePaths &paths)
{
    for (int i = 0; i < 4; ++i)
        set_file_path(paths, i, default_file_path(i));
}

void CreateStorageDirectories(const FilePaths &paths)
{
    for (int i = 0; i < 4; ++i)
        CreateDirFromPath(file_path(paths, i));
}

void SaveFilePathsToFile(const FilePaths &paths)
{
    const bool ok = write_whole_file(paths_file(), QByteArray(reinterpret_cast<const char *>(&paths), sizeof paths));
    if (!ok)
        ui::message_popup(QStringLiteral("Error saving file paths"),
                          QStringLiteral("The file paths could not be saved!"));
}

static bool plausible_folder(const QByteArray &stored)
{
    if (stored.isEmpty())
        return false;
    // Without the cast the bytes of a UTF-8 "ü" would be negative where char is signed, and would
    // pass for control characters.
    for (char c : stored)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return false;
    const QString path = QFile::decodeName(stored);
    // a name the system's encoding does not give back unchanged is not one it wrote
    return QFile::encodeName(path) == stored && QDir::isAbsolutePath(path);
}

void LoadFilePathsFromFile(FilePaths &paths)
{
    const FileBytes file = read_regular_file(paths_file(), sizeof paths);
    if (file.problem == FileProblem::none && file.bytes.size() == sizeof paths) {
        std::memcpy(&paths, file.bytes.constData(), sizeof paths);
        // A folder that cannot be one (control characters, not absolute, not in
        // the system's encoding) is not created: its default takes its place.
        QStringList replaced;
        for (int i = 0; i < 4; ++i) {
            const char *p = paths.path[i];
            if (!plausible_folder(QByteArray(p, static_cast<qsizetype>(strnlen(p, file_path_size))))) {
                set_file_path(paths, i, default_file_path(i));
                replaced << QString::fromLatin1(last_components[i]);
            }
        }
        // Comes after the replacement, so that no folder is created from a rejected name.
        CreateStorageDirectories(paths);
        if (!replaced.isEmpty()) {
            ui::message_popup(QStringLiteral("Error loading file paths"),
                              QStringLiteral("The stored file paths for %1 are not valid folders! "
                                             "Default file paths will be set!")
                                  .arg(replaced.join(QStringLiteral(", "))));
            // Stores the repaired block, so that the next start does not find the same bad names
            // again.
            SaveFilePathsToFile(paths);
        }
        return;
    }
    // A short file is treated like a missing one; one that is not a file at
    // all (or larger than the block) is not replaced, and said.
    if (file.problem != FileProblem::none && file.problem != FileProblem::missing) {
        AssignDefaultFilePaths(paths);
        CreateStorageDirectories(paths);
        ui::message_popup(QStringLiteral("Error loading file paths"),
                          QStringLiteral("The stored file paths could not be loaded! Default file paths will be set!"));
        return;
    }
    CreateDirFromPath(program_folder());
    bool creatable = false;
    {
        // Append mode creates a missing file but does not cut off an existing short one. The block
        // closes the probe before the same file is written below.
        QFile probe(paths_file());
        creatable = probe.open(QIODevice::WriteOnly | QIODevice::Append);
    }
    AssignDefaultFilePaths(paths);
    CreateStorageDirectories(paths);
    // When the probe failed, saving is not tried, and the user sees one message instead of two.
    if (creatable)
        SaveFilePathsToFile(paths);
    else
        ui::message_popup(QStringLiteral("Error loading file paths"),
                          QStringLiteral("The stored file paths could not be loaded! Default file paths will be set!"));
}

FilePaths *GetFilePaths()
{
    return &st_file_paths;
}

} // namespace omx
