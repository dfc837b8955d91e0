#include "file_paths.h"

#include <QFile>
#include <cstring>

#include "popups.h"
#include "program_folder.h"
#include "text_file.h"

namespace omx {

FilePaths st_file_paths;

namespace {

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
    return QFile::decodeName(QByteArray(p, static_cast<qsizetype>(strnlen(p, file_path_size))));
}

bool set_file_path(FilePaths &paths, int index, const QString &path)
{
    const QByteArray bytes = QFile::encodeName(path);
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

void LoadFilePathsFromFile(FilePaths &paths)
{
    {
        QFile file(paths_file());
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray block = file.read(sizeof paths);
            if (block.size() == sizeof paths) {
                std::memcpy(&paths, block.constData(), sizeof paths);
                CreateStorageDirectories(paths);
                return;
            }
            // A short file is treated like a missing one.
        }
    }
    CreateDirFromPath(program_folder());
    bool creatable = false;
    {
        QFile probe(paths_file());
        creatable = probe.open(QIODevice::WriteOnly | QIODevice::Append);
    }
    AssignDefaultFilePaths(paths);
    CreateStorageDirectories(paths);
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
