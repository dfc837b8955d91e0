// Value export: whether every measured value is appended to an open file.
#pragma once

class QFile;

namespace omx {

// 1 while value export runs (every measured value is appended), else 0.
extern int measure_store_mode;
// The open export file, if any.
extern QFile *export_fhdl;

// Closes the export file (if one is open).
void close_export_file();

} // namespace omx
