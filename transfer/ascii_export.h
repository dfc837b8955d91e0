// ASCII export of measured values (appended while a measurement runs) and
// of the last data logger read-out, in the format of the chosen export type.
#pragma once

#include <QByteArray>
#include <QString>

class QFile;
class QDialog;

namespace omx {

// 1 while value export runs (every measured value is appended), else 0.
extern int measure_store_mode;
// The open export file, if any.
extern QFile *export_fhdl;
// The comment of the export (up to 100 characters).
extern QString remark_text;

// Where the program shows whether value export runs (the measurement panel's
// switch): called with false when an export start is cancelled. May be null.
extern void (*show_value_export_switch)(bool on);

// Closes the export file (if one is open).
void close_export_file();

// Writes the text (lines ended by '\n') to the file as Latin-1 with CR LF:
// 1, or -1 when the write fails.
int export_(QFile *handle, const QByteArray &text);
// Lines 1 to 5 of a measured-values file: 1, or -1 at the first failed write.
int export_header(const QString &comment);
// One value line for the display text of a tick: 1, or -1 when the write fails.
int export_measure_value(const char *text);
// The whole data logger file of the last read-out: 1, or -1 at the first failed write.
int export_datalogger(const QString &comment);
// The export started from the ASCII export dialog with the chosen format file.
void export_data(QDialog &dialog, const QByteArray &format_file);

// Pure pieces, for tests: the value line of a display text at a time of day,
// and a measured or logged text with '.' replaced by the decimal separator.
QByteArray value_line(const char *display_text, const char *time_text, char column_separator,
                      char decimal_separator);
QByteArray with_decimal_separator(QByteArray text, char decimal_separator);

} // namespace omx
