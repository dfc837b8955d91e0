// The four storage folders and their file "paths.stp" in the program folder.
#pragma once

#include <QString>

namespace omx {

inline constexpr int file_path_size = 260;

enum FolderIndex { backup_folder = 0, config_folder = 1, measurement_folder = 2, datalogger_folder = 3 };

// Four zero-terminated paths in the platform's file-name encoding; the bytes
// after each terminator are carried as they are.
struct FilePaths {
    char path[4][file_path_size];
};
static_assert(sizeof(FilePaths) == 1040);

extern FilePaths st_file_paths;

// The default folder of an index: the program folder and its last component.
QString default_file_path(int index);
// The path of an index as a file name.
QString file_path(const FilePaths &paths, int index);
// Stores a path; false (and nothing stored) when it does not fit its field.
bool set_file_path(FilePaths &paths, int index, const QString &path);

void AssignDefaultFilePaths(FilePaths &paths);
void CreateStorageDirectories(const FilePaths &paths);
void SaveFilePathsToFile(const FilePaths &paths);
void LoadFilePathsFromFile(FilePaths &paths);
FilePaths *GetFilePaths();

} // namespace omx
