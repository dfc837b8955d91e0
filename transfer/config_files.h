// Configuration files (.cfg): the raw 3900-byte image of the model.
#pragma once

#include "file_paths.h"

namespace omx {

// The path chosen last for a configuration or backup file (1024 bytes).
extern char file_name[1024];

// Saves the model into a file chosen in the configuration folder: 1, or -1
// when cancelled or the file cannot be opened or written (message shown).
int save_configuration_to_hard_disc(const FilePaths &paths);
// Loads a chosen file into the model: 1, or -1 as above.
int load_configuration_from_hard_disc(const FilePaths &paths);

// The file selection in one of the storage folders; the chosen path goes
// into file_name. False when cancelled.
bool choose_file(const FilePaths &paths, int folder, const QString &pattern, const QString &title, bool save);
// "Kann Datei : %s nicht öffnnen" under "Fehler-Meldung :".
void cannot_open_file(const QString &path);
// Tells the user that a file was left incomplete (a failed write).
void cannot_write_file(const QString &path);

} // namespace omx
