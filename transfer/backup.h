// Backups of the instrument's 32 user slots (.bak): 32 configuration images.
#pragma once

#include "file_paths.h"

namespace omx {

inline constexpr int backup_slots = 32;

// Makes a backup file: 1 when done or when the user declined the notice,
// -1 when the file dialog was cancelled or the file cannot be opened.
int MakeBackupFile(const FilePaths &paths);
// Restores a backup file: 1 when done, -1 when declined, cancelled or the
// file cannot be opened.
int LoadBackupFile(const FilePaths &paths);
// The whole state of one recalled slot into the model. Returns 0.
int GenerateBackup(int slot);
// The model of one slot into the instrument. Returns 0.
int RestoreBackup(int slot);

} // namespace omx
