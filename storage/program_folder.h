// The folders the program keeps its files in: the program folder in the
// common documents folder (interface settings, storage paths, default storage
// folders) and the program's own folder (format files, EXPORT).
#pragma once

#include <QString>

namespace omx {

// The common documents folder, without a trailing separator. On Linux the
// folder named by OHMSENTRIX_DOCUMENTS when it is set, else the user's
// documents folder; on Windows the public documents folder.
QString GetCommonDocumentsPath();

// Makes sure the folder exists, creating every missing folder on the way.
// Returns whether it exists as a folder afterwards.
bool CreateDirFromPath(const QString &path);

// The common documents folder followed by "quorvel" and "Ohmsentrix 4710".
QString program_folder();

// Joins folder and name with the platform's separator.
QString join_path(const QString &folder, const QString &name);

// The program's own folder, holding "format.for" and "EXPORT" (set at start-up).
extern QString curr_dir;

// Chooses the program's own folder: the executable's folder when it holds the
// shipped format files and can be written, else `user_folder`, which is seeded
// with a copy of the shipped format files when it has none yet. Creates the
// folder "EXPORT" in the chosen folder.
QString resolve_program_own_folder(const QString &executable_folder, const QString &user_folder);

// resolve_program_own_folder for this executable and the per-user data folder.
QString locate_program_own_folder();

// The folder "format.for" in curr_dir.
QString format_folder();

} // namespace omx
