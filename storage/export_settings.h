// Export types ("export.exp") and format files (such as "user.for") in the
// folder "format.for" of the program's own folder.
#pragma once

#include <QByteArray>
#include <QList>
#include <cstdint>

namespace omx {

struct AsciiExp {
    char format_file[15];
    char extension[5];
    char decimal_separator;
    char column_separator;
    int32_t max_lines;
};

extern AsciiExp ascii_exp;

inline constexpr int max_export_types = 10;

struct ExportType {
    char name[21];
    char format_file[15];
};

struct ExportTypeTable {
    ExportType entries[max_export_types];
    int last_index; // -1 when empty
};

extern ExportTypeTable export_types;

// Parses the lines of "export.exp" into the table. Returns true when the list
// had to stop at the tenth entry (the caller shows the message).
bool parse_export_types(const QList<QByteArray> &lines, ExportTypeTable &table);

// Parses the four lines of a format file over `settings`.
void parse_export_format(const QList<QByteArray> &lines, AsciiExp &settings);
// The text of a format file for `settings` (line ends as '\n').
QByteArray export_format_text(const AsciiExp &settings);

// Reads "export.exp": 1, or -1 with a message when it cannot be opened.
int get_export_types();
// Reads the format file named by ascii_exp.format_file: 1 or -1 (message).
int load_export_para();
// Writes ascii_exp to the format file named by ascii_exp.format_file: 1 or -1 (message).
int save_export_para();

} // namespace omx
