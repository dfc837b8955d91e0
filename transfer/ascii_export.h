// ASCII export of measured values (appended while a measurement runs) and
// of the last data logger read-out, in the format of the chosen export type:
// a type of "export.exp", or the type "CSV (ISO 8601, UTF-8)".
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

#include "measured_file.h"

class QDateTime;
class QFile;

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

// The export type chosen in the ASCII export dialog: the format file of a
// type of "export.exp", or the CSV type.
struct ExportChoice {
    QByteArray format_file;
    bool csv = false;
};
// True while the export in progress is of the CSV type.
extern bool export_as_csv;
// The export started from the ASCII export dialog (already closed) with the chosen type.
void export_data(const ExportChoice &choice);

// One reading of the measurement cycle, written in the type of the export in
// progress (a text type: its display text); 1, or -1 when the write fails (the file is
// closed ending with the line before, and the user is told).
int export_reading(const Reading &reading);

// The CSV type's pieces from the model, shared with omx4710ctl: the head of
// a value export and of a data logger export (the last read-out), the
// settings a value is read with, and the rows of the last read-out.
CsvHead csv_values_head(const QString &comment);
CsvHead csv_logger_head(const QString &comment);
// The settings in force that a reading is made with (the temperature when
// compensation is on: the manual one, else `measured`).
ReadingSettings reading_settings(std::optional<double> measured = std::nullopt);
// The head lines of a new lot after its own: the instrument and its settings.
QList<CsvHead::Field> csv_lot_instrument_lines();
QList<MeasuredRow> logger_rows();
// The last read-out as a file of the CSV type would hold it (for its graph).
MeasuredFile logger_readout_file();
// A time as local time in ISO 8601 with milliseconds and UTC offset (+hh:mm).
QString iso_time(const QDateTime &t);

// Pure pieces, for tests: the value line of a display text at a time of day,
// and a measured or logged text with '.' replaced by the decimal separator.
QByteArray value_line(const char *display_text, const char *time_text, char column_separator,
                      char decimal_separator);
QByteArray with_decimal_separator(QByteArray text, char decimal_separator);

} // namespace omx
