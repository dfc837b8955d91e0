// Backups of the instrument's 32 user slots (.bak): 32 configuration images.
#pragma once

#include <functional>
#include <vector>

#include <QString>

#include "file_paths.h"

class QIODevice;

namespace omx {

inline constexpr int backup_slots = 32;

// Makes a backup file: 1 when done or when the user declined the notice,
// -1 when the file dialog was cancelled or the file cannot be opened.
int MakeBackupFile(const FilePaths &paths);
// Restores a backup file: 1 when done, -1 when declined, cancelled or the
// file cannot be opened.
int LoadBackupFile(const FilePaths &paths);
// Reads the 32 slot images of an opened backup file into the model one after
// another and hands each slot to `restore` as soon as its image is in the
// model. False, with nothing read, when the file is shorter than 32 images.
bool read_backup_images(QIODevice &file, const std::function<void(int slot)> &restore);
// The whole state of one recalled slot into the model. Returns 0.
int GenerateBackup(int slot);
// The model of one slot into the instrument; at the last slot with the data
// logger's layout and slot names when `with_layout` (the logger is cleared
// then). Returns 0.
int RestoreBackup(int slot, bool with_layout = false);

// The slots of a transfer whose exchanges the instrument refused or left
// unreadable, as the message names them ("3, 7 und 12").
QString slot_list(const std::vector<int> &numbers);

} // namespace omx
