// Files of measured values and data logger read-outs: the export type
// "CSV (ISO 8601, UTF-8)" (writer and reader), and the reader that opens any
// export this program writes (that type and the types of "export.exp") for
// a review. Pure functions over bytes; no files, no widgets.
//
// The CSV type, UTF-8, lines ended by CR LF, fields separated by ',' and
// quoted as RFC 4180 asks (every text field in '"', a '"' doubled):
//
//   # quorvel Ohmsentrix 4710,Messwerte          the kind: Messwerte or Datenlogger
//   # Exportiert,2026-12-14T09:30:00.000+01:00
//   # Kommentar,"Los 7; Prüfer ""B"""          one line per line of the comment
//   # Gerät,"quorvel,Ohmsentrix 4710,..."      further '#' lines: limits, settings
//   Nr,Zeit,Sekunden,Wert_Ohm,Anzeige,Einheit,Klasse,Bereich,Temperatur_C
//   1,2026-12-14T09:30:00.250+01:00,0.000,12.3456,"12.3456","Ohm","GO","20 Ohm",
//
// Lines beginning with '#' are what pandas' comment='#' and spreadsheets
// skip or show as a heading.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>
#include <QString>
#include <optional>

#include "measurement_session.h"

namespace omx {

// The export type's name in the export dialog and its file extension.
inline constexpr char csv_type_name[] = "CSV (ISO 8601, UTF-8)";
inline constexpr char csv_extension[] = ".csv";

// values: a measurement; logger: a data logger read-out; lot: the parts of a
// lot measured one by one ("Serienprüfung"), whose rows have two more
// columns, Teil (the part's ID) and Versuch (1 for its first measurement,
// 2 for its first retest, ...).
enum class MeasuredKind { values, logger, lot };

// The '#' lines of a CSV file: the kind, then name and value pairs in order.
struct CsvHead {
    MeasuredKind kind = MeasuredKind::values;
    struct Field {
        QString name;
        QString value;
        bool number = false; // written without quotes
    };
    QList<Field> fields;

    void add_text(const QString &name, const QString &value) { fields.append({name, value, false}); }
    void add_number(const QString &name, const QString &value) { fields.append({name, value, true}); }
    // The value of the first field of that name; empty when none.
    QString value(const QString &name) const;
};

// Field names of the head that the reader understands.
inline constexpr char head_exported[] = "Exportiert";
inline constexpr char head_comment[] = "Kommentar";
inline constexpr char head_instrument[] = "Gerät";
inline constexpr char head_limit_count[] = "Anzahl der Komparatorgrenzen";
// The limit fields, '>>', '>', '<', '<<' (the order of compare.limit); values in Ohm.
inline constexpr const char *head_limits[4] = {"Grenzwert >>", "Grenzwert >", "Grenzwert <", "Grenzwert <<"};

// One row of a file.
struct MeasuredRow {
    int number = 0;         // running number; the logger index in logger files
    QString time;           // ISO 8601; empty when not known (values only)
    std::optional<double> seconds; // since the first row of the file
    QString ohm;            // the value in Ohm as a plain number; empty when none
    QString display;        // the value as displayed, or the status shown instead
    QString unit;           // "mOhm", "Ohm", "kOhm" or empty
    QString cls;            // the comparator class ("GO", ...; "GO?" when the digits could not tell it) or empty
    QString range;          // the range in force ("20 Ohm", "Auto") or empty
    std::optional<double> temperature; // °C, with temperature compensation on
    QString part;           // lot: the part's ID
    int attempt = 0;        // lot: 1 for the part's first measurement, then its retests
};

// The header row of the CSV type.
QByteArray csv_header_row(MeasuredKind kind = MeasuredKind::values);
// The '#' lines and the header row.
QByteArray csv_head_text(const CsvHead &head);
// One row.
QByteArray csv_row_text(const MeasuredRow &row, MeasuredKind kind = MeasuredKind::values);

// A text field in RFC 4180 quotes.
QByteArray csv_quoted(const QString &text);
// The fields of one CSV record starting at `pos` (advanced past its line
// end); quoted fields may hold separators, quotes and line breaks. None when a
// quoted field is not closed.
std::optional<QList<QString>> csv_record(QByteArrayView bytes, qsizetype &pos);

// The number text of a displayed value in Ohm, by exact decimal shift
// ("12.3456" mOhm gives "0.0123456"); empty when the text is no number.
QString ohm_text(QByteArrayView number, QByteArrayView unit);
// The time of a logger entry, "24.12.2009" and "20:17:53:67", in ISO 8601
// ("2009-12-24T20:17:53.67"); empty when either is not of that form.
QString logger_time_iso(QByteArrayView date, QByteArrayView time);

// A reading as a row: its class (undecided ones with "?"), the displayed
// number and unit, the value in Ohm, the range and temperature in force.
// Number, time and seconds are the writer's.
MeasuredRow row_of_reading(const Reading &reading);

// A file read back.
struct MeasuredFile {
    enum class Type { csv, text_values, text_logger };
    Type type = Type::csv;
    MeasuredKind kind = MeasuredKind::values;
    QString comment;
    QString instrument;
    // name and value of every head line (CSV) or header line (text types)
    QList<QPair<QString, QString>> head;
    int limit_count = 0;  // 0 when the file names no limits
    double limits[4] = {}; // '>>', '>', '<', '<<'
    QList<MeasuredRow> rows;
    // Clock time of each row in ms since 1970, when the rows have times.
    QList<qint64> epoch_ms;
};

struct MeasuredFileResult {
    std::optional<MeasuredFile> file;
    int line = 0;  // the line that could not be read (1 = first)
    QString error; // the German message for the user
};

// Reads a file this program wrote: the CSV type, or a value or data logger
// export of a type of "export.exp" (column and decimal separator found from
// the file). Anything else gives the message naming the line.
MeasuredFileResult read_measured_file(const QByteArray &bytes);

// The session a file makes for the chart, statistics and histogram: every
// row a point, at its time since the first row (or one second apart when the
// rows have no times); classes from the file, else from its limits.
void fill_session(const MeasuredFile &file, MeasurementSession &session);
// The comparator of a file's limits (off when it names none).
ComparatorSettings comparator_of(const MeasuredFile &file);
// The fixed range whose unit and scale show the file's values best: the
// unit most rows are shown in, the smallest range of it that holds them all.
int range_for_file(const MeasuredFile &file);

} // namespace omx
