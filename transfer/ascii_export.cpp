#include "ascii_export.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <cstdlib>
#include <ctime>
#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

#include "busy_cursor.h"
#include "command_tables.h"
#include "common_text.h"
#include "comparator_limits.h"
#include "config_files.h"
#include "export_settings.h"
#include "file_paths.h"
#include "logger_readout.h"
#include "model.h"
#include "popups.h"
#include "text_file.h"

namespace omx {

// At 1, export_data prepares a file for values still to come; any other value makes it export the
// logger read-out. Giving up sets it back to 0.
int measure_store_mode = 0;
// Null while no export is open. export_data allocates it; release it through close_export_file,
// which also resets the pointer.
QFile *export_fhdl = nullptr;
// The type of the export opened last; export_reading picks its writer by it, so it has to match
// the head already in the file.
bool export_as_csv = false;
// May stay null. export_data calls it with false when it gives up, so that the switch does not
// show an export that is not running.
void (*show_value_export_switch)(bool on) = nullptr;
QString remark_text;

namespace {

// " S " between columns; a line ends with " S".
QByteArray sep()
{
    // Read anew at each call, so a newly loaded format counts from the next line on. With ';' the
    // result is " ; ".
    return QByteArray(" ") + ascii_exp.column_separator + ' ';
}

QByteArray line_end()
{
    return QByteArray(" ") + ascii_exp.column_separator + '\n';
}

QByteArray latin1(const QString &s)
{
    // Text for export_ has to be Latin-1, because export_ decodes it as such; UTF-8 bytes would
    // come out as two wrong characters per umlaut. Characters outside Latin-1 do not survive.
    return s.toLatin1();
}

QByteArray today()
{
    std::tm now{};
    t_now(&now);
    return get_date(&now);
}

QByteArray title_line()
{
    return "quorvel Ohmsentrix Typ 4710 : " + QByteArray(1, ascii_exp.column_separator) + ' ' + today() + line_end();
}

// The words of a text split at blanks, each cut to 15 characters.
QList<QByteArray> words(const QByteArray &text, int count)
{
    // The list has exactly `count` entries, padded with empty ones, so callers may index it
    // without a size check: "1.25 mOhm" with count 3 gives "1.25", "mOhm" and "". Repeated blanks
    // yield no empty words.
    QList<QByteArray> out;
    for (const QByteArray &w : text.split(' '))
        if (!w.isEmpty() && out.size() < count)
            out.append(w.left(15));
    while (out.size() < count)
        out.append(QByteArray());
    return out;
}

// The CSV export in progress: rows written, the clock time of its first row.
qint64 csv_rows = 0;
// Holds a usable time only once csv_rows is above 0; the first row sets it.
qint64 csv_first_ms = 0;

// Writes bytes of the CSV type to the export file, each part to the disc at
// once (`sync`: and onto it, so that a power cut keeps it). A write that
// fails or fits only in part (a full disc) is taken back whole: the file
// ends with the line before. 1 or -1.
int write_csv(const QByteArray &bytes, bool sync)
{
    QFile *f = export_fhdl;
    if (!f || !f->isOpen())
        return -1;
    // Must be taken before the write: after a partial write nothing else tells where the last
    // whole line ended.
    const qint64 before = f->size();
    if (f->write(bytes) == bytes.size() && f->flush()) {
#ifdef Q_OS_UNIX
        // A single value is synced here; the logger export passes false and syncs once by itself
        // after its one large write.
        if (sync)
            ::fdatasync(f->handle());
#else
        Q_UNUSED(sync);
#endif
        return 1;
    }
    f->resize(before);
    return -1;
}

// A value export that a failed write ended.
void export_stopped(const QString &path)
{
    ui::message_popup(ui::error_title,
                      QStringLiteral("Der Messwert konnte nicht in die Exportdatei geschrieben werden "
                                     "(Datenträger voll?).\nDer Export ist beendet; die Datei %1 enthält "
                                     "alle Zeilen bis zum letzten geschriebenen Messwert.")
                          .arg(QDir::toNativeSeparators(path)));
}

void head_start(CsvHead &head, const QString &comment)
{
    // The export time has to stay the first field, since csv_lot_instrument_lines renames the
    // first field of this head.
    head.add_text(QString::fromLatin1(head_exported), iso_time(QDateTime::currentDateTime()));
    head.add_text(QString::fromLatin1(head_comment), comment);
    // Maker, model, serial number and firmware joined by commas, the field order of a reply to
    // *IDN?.
    const QStringList id{QString::fromLatin1(text_of(device.manufacturer)), QString::fromLatin1(text_of(device.model)),
                         QString::fromLatin1(text_of(device.serial_number)),
                         QString::fromLatin1(text_of(device.firmware_version))};
    head.add_text(QString::fromUtf8(head_instrument), id.join(QLatin1Char(',')));
}

void head_temperature_and_limits(CsvHead &head)
{
    head.add_text(QStringLiteral("Temperaturkompensation"), tempconf.state == 1 ? QStringLiteral("an") : QStringLiteral("aus"));
    if (tempconf.state == 1)
        head.add_number(QStringLiteral("Bezugstemperatur_C"), QString::number(tempconf.reference_temperature, 'g', 10));
    head.add_text(QStringLiteral("Komparator"), compare.state == 1 ? QStringLiteral("an") : QStringLiteral("aus"));
    if (compare.state != 1)
        return;
    head.add_number(QString::fromLatin1(head_limit_count), QString::number(compare.limit_count));
    // The four slots run from the highest limit (0) to the lowest (3). With two limits only the
    // middle slots 1 and 2 are in use, so 0 and 3 are left out of the head.
    for (int i = 0; i < 4; ++i)
        if (compare.limit_count == 4 || i == 1 || i == 2)
            head.add_number(QString::fromLatin1(head_limits[i]), QString::number(compare.limit[i], 'g', 12));
}

// The whole data logger file of the last read-out in the CSV type.
int export_datalogger_csv(const QString &comment)
{
    QByteArray text = csv_head_text(csv_logger_head(comment));
    for (const MeasuredRow &row : logger_rows())
        text += csv_row_text(row);
    // Head and rows go out in one write to a freshly truncated file, so a failure leaves the file
    // empty rather than cut off somewhere among the rows.
    if (write_csv(text, false) != 1)
        return -1;
#ifdef Q_OS_UNIX
    ::fdatasync(export_fhdl->handle());
#endif
    return 1;
}

} // namespace

void close_export_file()
{
    // Makes the call harmless when nothing is open, so it can precede every new export and follow
    // every failure.
    if (!export_fhdl)
        return;
    export_fhdl->close();
    delete export_fhdl;
    export_fhdl = nullptr;
}

QByteArray with_decimal_separator(QByteArray text, char decimal_separator)
{
    // Replaces every point in the text, so pass single numbers only; a date such as 01.02.2024
    // would be changed as well.
    return text.replace('.', decimal_separator);
}

int export_(QFile *handle, const QByteArray &text)
{
    if (!handle || !handle->isOpen())
        return -1;
    // The write is checked against the length of these converted bytes, not against that of
    // `text`, which can differ.
    const QByteArray bytes = text_file_bytes(QString::fromLatin1(text));
    const qint64 before = handle->size();
    if (handle->write(bytes) != bytes.size() || !handle->flush()) {
        handle->resize(before); // a part that fitted is taken back: the file ends with a whole line
        return -1;
    }
    return 1;
}

QByteArray value_line(const char *display_text, const char *time_text, char column_separator, char decimal_separator)
{
    QByteArray text(display_text);
    // Turns comma-separated parts into words of their own: "0.1234 Ohm,IN" becomes the value
    // "0.1234", the unit "Ohm" and the status "IN".
    text.replace(',', ' ');
    QList<QByteArray> w = words(text, 3);
    // A second word without "Ohm" means there is no usable reading; the line then carries the
    // overload word and empty unit and status columns, keeping the column count. Testing with
    // contains lets prefixed units such as mOhm pass.
    if (!w[1].contains("Ohm")) {
        w[0] = QStringLiteral("Übersteuert   ").toLatin1();
        w[1].clear();
        w[2].clear();
    } else {
        w[0] = with_decimal_separator(w[0], decimal_separator);
    }
    const QByteArray s = QByteArray(" ") + column_separator + ' ';
    // With ';' and ',' the example above becomes "10:15:00 ; 0,1234 ; Ohm ; IN ;".
    return time_text + s + w[0] + s + w[1] + s + w[2] + ' ' + column_separator + '\n';
}

int export_measure_value(const char *text)
{
    std::tm now{};
    t_now(&now);
    // The time column is the clock at the moment of writing, as no time is passed in with the
    // value.
    return export_(export_fhdl, value_line(text, get_time(&now), ascii_exp.column_separator,
                                           ascii_exp.decimal_separator));
}

int export_header(const QString &comment)
{
    const char S = ascii_exp.column_separator;
    if (export_(export_fhdl, title_line()) != 1)
        return -1;
    // line_end already ends the line, so the extra newline leaves a blank line between the comment
    // and what follows.
    if (export_(export_fhdl, "Kommentar : " + QByteArray(1, S) + ' ' + latin1(comment) + line_end() + '\n') != 1)
        return -1;
    if (compare.state == 1) {
        QByteArray lines = "Anzahl der Komparatorgrenzen : " + QByteArray(1, S) + ' ' +
                           QByteArray::number(compare.limit_count) + line_end();
        auto limit = [&](const char *caption, int index) {
            // The first two characters of the stored limit text are dropped before the number is
            // written.
            const QByteArray text = text_of(compare.limit_text[index]).mid(2);
            lines += QByteArray(caption) + S + ' ' + with_decimal_separator(text, ascii_exp.decimal_separator) +
                     line_end();
        };
        // Written from the lowest limit to the highest, hence the falling slot numbers; two limits
        // use slots 2 and 1, as in the CSV head.
        if (compare.limit_count == 2) {
            limit("Grenzwert < : ", 2);
            limit("Grenzwert > : ", 1);
        } else {
            limit("Grenzwert << : ", 3);
            limit("Grenzwert < : ", 2);
            limit("Grenzwert > : ", 1);
            limit("Grenzwert >> : ", 0);
        }
        if (export_(export_fhdl, lines) != 1)
            return -1;
    }
    const QByteArray header = "Uhrzeit " + QByteArray(1, S) + " Wert " + S + " Einheit " + S +
                              " Komparator Status " + S + '\n';
    return export_(export_fhdl, header);
}

int export_datalogger(const QString &comment)
{
    const char S = ascii_exp.column_separator;
    const char D = ascii_exp.decimal_separator;
    const int block = active_block();
    QByteArray head = title_line() + "Datalogger: " + S + ' ' + QByteArray::number(block) + ", " +
                      text_of(datalog.block_name[block]) + line_end();
    if (export_(export_fhdl, head) != 1)
        return -1;
    if (upload.with_statistics == 1) {
        // Only the first of the four lines has a caption; the others start with the separator,
        // which leaves their first column empty and keeps the names and values aligned.
        const QByteArray stats =
            "Statistik : " + QByteArray(1, S) + " Minimum " + S + ' ' + with_decimal_separator(text_of(datalog.stat_minimum), D) +
            line_end() + S + " Maximum " + S + ' ' + with_decimal_separator(text_of(datalog.stat_maximum), D) + line_end() +
            S + " Mittelwert " + S + ' ' + with_decimal_separator(text_of(datalog.stat_average), D) + line_end() + S +
            " Std.Abweichung " + S + ' ' + with_decimal_separator(text_of(datalog.stat_deviation), D) + line_end();
        if (export_(export_fhdl, stats) != 1)
            return -1;
    }
    if (export_(export_fhdl, "Kommentar : " + QByteArray(1, S) + ' ' + latin1(comment) + line_end() + '\n') != 1)
        return -1;
    // The columns that the last read-out read, for the entries it read.
    const bool values_only = dl_values_only == 1;
    // These columns must follow the same values_only choice as the rows below, or captions and
    // values would shift against each other.
    QByteArray header = QStringLiteral("Zähler ").toLatin1() + S + " Wert " + S + " Einheit " + S;
    if (!values_only)
        header += QByteArray(" Datum ") + S + " Uhrzeit " + S;
    if (export_(export_fhdl, header + '\n') != 1)
        return -1;
    const QByteArray s = sep();
    // Bounded by the reported count and by the entries actually held, so a count larger than
    // dl_data cannot read past its end.
    for (int e = 0; e < dl_mem_counts && e < static_cast<int>(dl_data.size()); ++e) {
        const LoggerEntry &entry = dl_data[static_cast<std::size_t>(e)];
        const QList<QByteArray> w = words(text_of(entry.value_text), 2);
        // The counter continues the instrument's numbering: with from_index 101 the first row is
        // 101. In the branch with date and time the newline of line_end is chopped, because the
        // write below adds one for both kinds of row.
        QByteArray line = QByteArray::number(upload.from_index + e) + s + with_decimal_separator(w[0], D) + s + w[1];
        if (values_only)
            line += s;
        else
            line += s + text_of(entry.date) + s + text_of(entry.time) + line_end().chopped(1);
        if (export_(export_fhdl, line + '\n') != 1)
            return -1;
    }
    return 1;
}

void export_data(const ExportChoice &choice)
{
    // Used by the early exits, so that the switch and the store mode both say that no export is
    // running.
    auto cancel = [] {
        if (show_value_export_switch)
            show_value_export_switch(false);
        measure_store_mode = 0;
    };
    QString pattern = QStringLiteral("*") + QString::fromLatin1(csv_extension);
    if (!choice.csv) {
        // The format has to be loaded before the file dialog opens, because the pattern offered
        // there uses the extension read from it.
        set_text(ascii_exp.format_file, choice.format_file.constData());
        if (load_export_para() != 1) {
            cancel();
            return;
        }
        pattern = QStringLiteral("*") + QString::fromLatin1(text_of(ascii_exp.extension));
    }
    const int folder = measure_store_mode == 1 ? measurement_folder : datalogger_folder;
    if (!choose_file(st_file_paths, folder, pattern, QStringLiteral("Daten exportieren"), true)) {
        cancel();
        return;
    }
    const QString path = QFile::decodeName(text_of(file_name));
    remark_text = ui::prompt_popup(QStringLiteral("Eingabe Kommentar"),
                                   QStringLiteral("Geben Sie bitte den Kommentar ein"), 100);
    // An export still open from before is closed first; otherwise assigning the new QFile would
    // leak the old one and leave it open.
    close_export_file();
    export_as_csv = choice.csv;
    export_fhdl = new QFile(path);
    // the CSV type writes each line straight to the disc (no buffer that a
    // failed write would leave behind)
    if (!open_for_writing(*export_fhdl, QIODevice::WriteOnly | QIODevice::Truncate |
                                            (choice.csv ? QIODevice::Unbuffered : QIODevice::NotOpen))) {
        // Also deletes the object that failed to open, so export_fhdl is null again and a later
        // write returns -1.
        close_export_file();
        cannot_open_file(path);
        cancel();
        return;
    }
    if (measure_store_mode == 1) {
        if (choice.csv) {
            // Each new file counts from 1 again, and its first value sets a new zero for the
            // seconds column.
            csv_rows = 0;
            if (write_csv(csv_head_text(csv_values_head(remark_text)), true) != 1) {
                export_stopped(path);
                close_export_file();
                cancel();
            }
        } else {
            export_header(remark_text);
        }
    } else {
        int written;
        {
            // The inner block ends the busy cursor and closes the file before a message can
            // appear, so the user does not answer it under a waiting cursor.
            ui::BusyCursor busy;
            written = choice.csv ? export_datalogger_csv(remark_text) : export_datalogger(remark_text);
            close_export_file();
        }
        // Nothing else would tell the user that the read-out did not reach its file.
        if (written != 1)
            cannot_write_file(path);
    }
}

int export_reading(const Reading &reading)
{
    if (!export_as_csv) {
        if (export_measure_value(reading.display.constData()) == 1)
            return 1;
        const QString path = export_fhdl ? export_fhdl->fileName() : QString();
        close_export_file();
        export_stopped(path);
        return -1;
    }
    const QDateTime now = QDateTime::currentDateTime();
    MeasuredRow row = row_of_reading(reading);
    if (csv_rows == 0)
        csv_first_ms = now.toMSecsSinceEpoch();
    row.number = static_cast<int>(++csv_rows);
    row.time = iso_time(now);
    row.seconds = static_cast<double>(now.toMSecsSinceEpoch() - csv_first_ms) / 1000.0;
    if (write_csv(csv_row_text(row), true) == 1)
        return 1;
    const QString path = export_fhdl ? export_fhdl->fileName() : QString();
    close_export_file();
    export_stopped(path);
    return -1;
}

// Local time with milliseconds and its UTC offset, always as +hh:mm (also +00:00).
QString iso_time(const QDateTime &t)
{
    const QDateTime local = t.toLocalTime();
    const int offset = local.offsetFromUtc();
    // The sign is taken from the offset itself and the digits from its absolute value: -12600 s
    // gives 210 minutes and "-03:30", 7200 s gives "+02:00".
    const int minutes = std::abs(offset) / 60;
    return local.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz")) + QLatin1Char(offset < 0 ? '-' : '+') +
           QStringLiteral("%1:%2").arg(minutes / 60, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

ReadingSettings reading_settings(std::optional<double> measured)
{
    ReadingSettings s;
    s.display_mode = measurement_configuration.display_mode;
    s.comparator = comparator_in_force();
    s.range = measurement_configuration.range;
    if (tempconf.state == 1)
        s.temperature = tempconf.temp_source == 0 ? std::optional<double>(tempconf.manual_temperature) : measured;
    return s;
}

CsvHead csv_values_head(const QString &comment)
{
    CsvHead head;
    head.kind = MeasuredKind::values;
    head_start(head, comment);
    const MeasurementConfiguration &m = measurement_configuration;
    head.add_text(QStringLiteral("Bereich"), QString::fromLatin1(qv4710::range_of(m.range).caption));
    static const char *const modes[] = {"OHM", "DELTA", "LIMIT"};
    // A mode outside 0 to 2 falls back to OHM, which keeps the index inside the table.
    head.add_text(QStringLiteral("Anzeige"), QString::fromLatin1(modes[m.display_mode >= 0 && m.display_mode <= 2 ? m.display_mode : 0]));
    // The reference value is written only in DELTA mode.
    if (m.display_mode == 1)
        head.add_number(QStringLiteral("Referenzwert_Ohm"), QString::number(m.reference_value, 'g', 12));
    head.add_text(QStringLiteral("Messung"), m.continuous == 1 ? QStringLiteral("fortlaufend") : QStringLiteral("einzeln"));
    head_temperature_and_limits(head);
    return head;
}

QList<CsvHead::Field> csv_lot_instrument_lines()
{
    CsvHead head;
    head_start(head, QString());
    // A lot gets no comment line from here, and the export time that head_start put first is
    // renamed to the lot's creation time.
    head.fields.removeIf([](const CsvHead::Field &f) { return f.name == QLatin1String(head_comment); });
    head.fields.first().name = QStringLiteral("Angelegt");
    const MeasurementConfiguration &m = measurement_configuration;
    head.add_text(QStringLiteral("Bereich"), QString::fromLatin1(qv4710::range_of(m.range).caption));
    head.add_text(QStringLiteral("Temperaturkompensation"), tempconf.state == 1 ? QStringLiteral("an") : QStringLiteral("aus"));
    return head.fields;
}

CsvHead csv_logger_head(const QString &comment)
{
    CsvHead head;
    head.kind = MeasuredKind::logger;
    head_start(head, comment);
    const int block = active_block();
    head.add_text(QStringLiteral("Datenlogger-Block"),
                  QString::number(block) + QStringLiteral(", ") + QString::fromLatin1(text_of(datalog.block_name[block])));
    head.add_number(QStringLiteral("Von"), QString::number(upload.from_index));
    // Inclusive: 50 entries from 101 on give 150. An empty read-out gives a number one below
    // "Von".
    head.add_number(QStringLiteral("Bis"), QString::number(upload.from_index + dl_mem_counts - 1));
    if (upload.with_statistics == 1) {
        // from the instrument's texts, at their own resolution
        const struct {
            const char *name;
            QByteArray text;
        } stats[4] = {{"Statistik Minimum_Ohm", text_of(datalog.stat_minimum)},
                      {"Statistik Maximum_Ohm", text_of(datalog.stat_maximum)},
                      {"Statistik Mittelwert_Ohm", text_of(datalog.stat_average)},
                      {"Statistik Std.Abweichung_Ohm", text_of(datalog.stat_deviation)}};
        for (const auto &st : stats) {
            // Collapsing the blanks first puts number and unit at positions 0 and 1; value()
            // yields an empty text where one is missing instead of reading past the list.
            const QList<QByteArray> words = st.text.simplified().split(' ');
            head.add_number(QString::fromLatin1(st.name), ohm_text(words.value(0), words.value(1)));
        }
    }
    head_temperature_and_limits(head);
    return head;
}

QList<MeasuredRow> logger_rows()
{
    QList<MeasuredRow> rows;
    const ComparatorSettings c = comparator_in_force();
    qint64 first_ms = -1;
    for (int e = 0; e < dl_mem_counts && e < static_cast<int>(dl_data.size()); ++e) {
        const LoggerEntry &entry = dl_data[static_cast<std::size_t>(e)];
        const QByteArray text = text_of(entry.value_text);
        MeasuredRow row = row_of_reading(reading_of(0, text, ReadingSettings{0, c, -1, std::nullopt}));
        row.number = upload.from_index + e;
        if (dl_values_only == 0) {
            row.time = logger_time_iso(text_of(entry.date), text_of(entry.time));
            const QDateTime t = QDateTime::fromString(row.time, Qt::ISODateWithMs);
            if (t.isValid()) {
                if (first_ms < 0)
                    first_ms = t.toMSecsSinceEpoch();
                row.seconds = static_cast<double>(t.toMSecsSinceEpoch() - first_ms) / 1000.0;
            }
        }
        rows.append(row);
    }
    return rows;
}

MeasuredFile logger_readout_file()
{
    MeasuredFile file;
    file.kind = MeasuredKind::logger;
    file.rows = logger_rows();
    for (const MeasuredRow &row : file.rows) {
        const QDateTime t = QDateTime::fromString(row.time, Qt::ISODateWithMs);
        if (!t.isValid())
            break;
        file.epoch_ms.append(t.toMSecsSinceEpoch());
    }
    // Times are kept for all rows or for none, so that the indexes of epoch_ms and rows match: if
    // the 40th of 100 rows has no valid time, the 39 collected are dropped.
    if (file.epoch_ms.size() != file.rows.size())
        file.epoch_ms.clear();
    const ComparatorSettings c = comparator_in_force();
    // The limits are filled in only while the comparator is on; otherwise the file's own defaults
    // stay.
    if (c.on) {
        file.limit_count = c.limit_count;
        for (int i = 0; i < 4; ++i)
            file.limits[i] = c.limits[i];
    }
    return file;
}

} // namespace omx
