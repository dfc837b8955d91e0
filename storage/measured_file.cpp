#include "measured_file.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <algorithm>
#include <cmath>
#include <limits>

#include "command_tables.h"
#include "session_statistics.h"
#include "text_file.h"

namespace omx {

namespace {

// A value the instrument can have given (not its over-range mark 9.9E37).
bool measurable(double ohm)
{
    return std::fabs(ohm) <= qv4710::limits::max_measured_ohm;
}


// Ends with the comma, so the kind follows as the second field of the first record;
// read_measured_file() compares these bytes exactly.
constexpr char csv_marker[] = "# quorvel Ohmsentrix 4710,";
constexpr char kind_values[] = "Messwerte";
constexpr char kind_logger[] = "Datenlogger";
constexpr char kind_lot[] = "Serienprüfung";
constexpr char text_marker[] = "quorvel Ohmsentrix Typ 4710 : ";
// The order is part of the file format: value_row() and csv_row_text() go by position, and the
// reader demands exactly these captions.
const char *const columns[] = {"Nr",      "Zeit",    "Sekunden", "Wert_Ohm",    "Anzeige",
                               "Einheit", "Klasse", "Bereich",  "Temperatur_C"};
constexpr int column_count = 9;
const char *const lot_columns[] = {"Teil", "Versuch"}; // after the others in a lot

const char *kind_name(MeasuredKind kind)
{
    return kind == MeasuredKind::values ? kind_values : kind == MeasuredKind::logger ? kind_logger : kind_lot;
}

int columns_of(MeasuredKind kind)
{
    return column_count + (kind == MeasuredKind::lot ? 2 : 0);
}

QString one_line(QString text)
{
    // The pair goes first; with the lone '\r' replaced first, each "\r\n" would become two line
    // breaks.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}


MeasuredFileResult failure(int line, const QString &why)
{
    // The result's file stays empty, which is how callers tell a failure from a file that was
    // read.
    MeasuredFileResult r;
    r.line = line;
    r.error = QStringLiteral("Die Datei ist keine Messwert- oder Datenlogger-Datei dieses Programms.\n"
                             "Zeile %1 kann nicht gelesen werden: %2")
                  .arg(line)
                  .arg(why);
    return r;
}

QString excerpt(const QString &line)
{
    // Cut to 60 characters, so that a very long line does not swamp the message.
    const QString shown = line.left(60);
    return QStringLiteral("»%1%2«").arg(shown, line.size() > 60 ? QStringLiteral("…") : QString());
}

void take_limit(MeasuredFile &file, int index, double ohm)
{
    file.limits[index] = ohm;
}

// --- the CSV type ---

// What a step of a reader found wrong, if anything.
using Failure = std::optional<MeasuredFileResult>;

// The CSV type, read record by record: the kind (line 1), the head ("# name,
// value" records before the column captions), the captions, the rows. A record
// may span lines (quoted line breaks); the reader counts them as it goes.
class CsvReader {
public:
    explicit CsvReader(const QByteArray &bytes) : bytes_(bytes) { file_.type = MeasuredFile::Type::csv; }

    MeasuredFileResult read()
    {
        while (pos_ < bytes_.size()) {
            // Kept before next_record() moves the position and the line count, so that a message
            // names the line where the record begins, even when the record spans several.
            const int this_line = line_;
            const qsizetype start = pos_;
            const QString raw = raw_line(start);
            // The '#' marks a head record only until the captions have come. The record is then
            // read from behind the '#', and the blank left before the name is trimmed in
            // head_field().
            const bool in_head = !header_seen_ && bytes_[start] == '#';
            const std::optional<QList<QString>> record = next_record(in_head ? start + 1 : start);
            if (!record)
                return failure(this_line, QStringLiteral("Anführungszeichen nicht geschlossen %1").arg(excerpt(raw)));
            Failure failed;
            if (in_head && this_line == 1)
                failed = kind(*record);
            else if (in_head)
                failed = head_field(this_line, *record, raw);
            else if (record->size() == 1 && record->first().trimmed().isEmpty())
                continue; // an empty line
            else if (!header_seen_)
                failed = column_captions(this_line, *record, raw);
            else
                failed = value_row(this_line, *record, raw);
            if (failed)
                return std::move(*failed);
        }
        return finish();
    }

private:
    // The line from `start`, for the messages.
    QString raw_line(qsizetype start) const
    {
        const qsizetype end_of_line = bytes_.indexOf('\n', start);
        return QString::fromUtf8(bytes_.mid(start, (end_of_line < 0 ? bytes_.size() : end_of_line) - start)).trimmed();
    }

    // The record from `from`; the reader moves past it and its lines.
    std::optional<QList<QString>> next_record(qsizetype from)
    {
        qsizetype p = from;
        std::optional<QList<QString>> r = csv_record(bytes_, p);
        // Counts the line breaks in the bytes used, including quoted ones: a field with two breaks
        // inside moves the count on by 3. The minimum of 1 covers a last record without a line
        // end.
        const int lines_used = static_cast<int>(QByteArrayView(bytes_).sliced(from, p - from).count('\n'));
        pos_ = p;
        line_ += std::max(1, lines_used);
        return r;
    }

    // Line 1: values or data logger.
    Failure kind(const QList<QString> &record)
    {
        const QString value = record.value(1);
        if (value == QLatin1String(kind_values))
            file_.kind = MeasuredKind::values;
        else if (value == QLatin1String(kind_logger))
            file_.kind = MeasuredKind::logger;
        else if (value == QString::fromUtf8(kind_lot))
            file_.kind = MeasuredKind::lot;
        else
            return failure(1, QStringLiteral("unbekannte Art %1").arg(excerpt(value)));
        return {};
    }

    // A field of the head; the comment, the instrument and the limits are taken.
    Failure head_field(int this_line, const QList<QString> &record, const QString &raw)
    {
        const QString name = record.value(0).trimmed();
        const QString value = record.value(1);
        // Every field is kept in file order, also those taken apart below, so the head can be
        // shown as it was written.
        file_.head.append({name, value});
        if (name == QLatin1String(head_comment)) {
            // The writer gives each line of a comment its own record; they are gathered here and
            // joined with line breaks in finish().
            comment_.append(value);
        } else if (name == QString::fromUtf8(head_instrument)) {
            file_.instrument = value;
        } else if (name == QLatin1String(head_limit_count)) {
            file_.limit_count = value.toInt();
        } else {
            for (int i = 0; i < 4; ++i)
                if (name == QLatin1String(head_limits[i])) {
                    bool ok = false;
                    const double v = value.toDouble(&ok);
                    if (!ok || !std::isfinite(v))
                        return failure(this_line, QStringLiteral("Grenzwert ist keine Zahl %1").arg(excerpt(raw)));
                    take_limit(file_, i, v);
                    ++limits_found_;
                }
        }
        return {};
    }

    Failure column_captions(int this_line, const QList<QString> &record, const QString &raw)
    {
        QStringList expected;
        for (const char *c : columns)
            expected << QString::fromLatin1(c);
        if (file_.kind == MeasuredKind::lot)
            for (const char *c : lot_columns)
                expected << QString::fromLatin1(c);
        if (QStringList(record) != expected)
            return failure(this_line, QStringLiteral("Spaltenköpfe erwartet, gefunden %1").arg(excerpt(raw)));
        header_seen_ = true;
        return {};
    }

    // A row of values, every number and the time checked.
    Failure value_row(int this_line, const QList<QString> &r, const QString &raw)
    {
        const int count = columns_of(file_.kind);
        if (r.size() != count)
            return failure(this_line, QStringLiteral("%1 Felder statt %2 %3").arg(r.size()).arg(count).arg(excerpt(raw)));
        MeasuredRow row;
        bool ok = false;
        row.number = r.at(0).toInt(&ok);
        if (!ok)
            return failure(this_line, QStringLiteral("Nr ist keine Zahl %1").arg(excerpt(raw)));
        row.time = r.at(1);
        if (!r.at(2).isEmpty()) {
            row.seconds = r.at(2).toDouble(&ok);
            if (!ok)
                return failure(this_line, QStringLiteral("Sekunden sind keine Zahl %1").arg(excerpt(raw)));
        }
        row.ohm = r.at(3);
        if (!row.ohm.isEmpty()) {
            const double ohm = row.ohm.toDouble(&ok);
            if (!ok || !std::isfinite(ohm))
                return failure(this_line, QStringLiteral("Wert_Ohm ist keine Zahl %1").arg(excerpt(raw)));
            if (!measurable(ohm))
                return failure(this_line, QStringLiteral("Wert_Ohm liegt außerhalb dessen, was das Gerät misst %1").arg(excerpt(raw)));
        }
        row.display = r.at(4);
        row.unit = r.at(5);
        row.cls = r.at(6);
        row.range = r.at(7);
        if (!r.at(8).isEmpty()) {
            row.temperature = r.at(8).toDouble(&ok);
            if (!ok)
                return failure(this_line, QStringLiteral("Temperatur ist keine Zahl %1").arg(excerpt(raw)));
        }
        if (file_.kind == MeasuredKind::lot) {
            row.part = r.at(9);
            row.attempt = r.at(10).toInt(&ok);
            if (!ok || row.attempt < 1 || row.part.isEmpty())
                return failure(this_line, QStringLiteral("Teil oder Versuch fehlt %1").arg(excerpt(raw)));
        }
        if (!row.time.isEmpty()) {
            const QDateTime t = QDateTime::fromString(row.time, Qt::ISODateWithMs);
            if (!t.isValid())
                return failure(this_line, QStringLiteral("Zeit nicht nach ISO 8601 %1").arg(excerpt(raw)));
            file_.epoch_ms.append(t.toMSecsSinceEpoch());
        }
        file_.rows.append(row);
        return {};
    }

    // The captions must have come; times only when every row has one; the
    // number of limits from the head, or from the limits found.
    MeasuredFileResult finish()
    {
        if (!header_seen_)
            return failure(line_, QStringLiteral("die Zeile mit den Spaltenköpfen fehlt"));
        // With unequal sizes the entries no longer belong to the rows of the same index, so all
        // times are dropped rather than assigned to the wrong rows.
        if (file_.epoch_ms.size() != file_.rows.size())
            file_.epoch_ms.clear();
        file_.comment = comment_.join(QLatin1Char('\n'));
        // The limits found outweigh the count in the head: none found gives 0 even if the head
        // says 2. Without a usable count, four or more found give 4 and fewer give 2.
        if (limits_found_ == 0)
            file_.limit_count = 0;
        else if (file_.limit_count != 2 && file_.limit_count != 4)
            file_.limit_count = limits_found_ >= 4 ? 4 : 2;
        MeasuredFileResult result;
        result.file = std::move(file_);
        return result;
    }

    // A reference, not a copy: the bytes must outlive the reader, as they do in read_csv().
    const QByteArray &bytes_;
    qsizetype pos_ = 0;
    int line_ = 1;
    MeasuredFile file_;
    bool header_seen_ = false;
    QStringList comment_;
    int limits_found_ = 0;
};

MeasuredFileResult read_csv(const QByteArray &bytes)
{
    return CsvReader(bytes).read();
}

// --- the types of export.exp ---

// The columns of a line: the writer puts a blank on each side of the column
// separator and ends a line with a blank and the separator, so a separator
// without blanks (a decimal comma beside a comma separator) is part of its column.
QList<QByteArray> text_columns(const QByteArray &line, char separator)
{
    // The blanks are what tells a column separator from a decimal comma: with ',' as separator,
    // "12,5 , mOhm ," gives "12,5" and "mOhm".
    const QByteArray between = QByteArray(" ") + separator + ' ';
    QByteArray rest = line;
    if (rest.startsWith(QByteArray(1, separator) + ' '))
        rest.prepend(' '); // an empty first column
    // The closing blank and separator go first, or their remains would stick to the last column.
    if (rest.endsWith(QByteArray(" ") + separator))
        rest.chop(2);
    QList<QByteArray> out;
    qsizetype from = 0;
    for (qsizetype at = rest.indexOf(between); at >= 0; at = rest.indexOf(between, from)) {
        out.append(rest.mid(from, at - from).trimmed());
        from = at + between.size();
    }
    out.append(rest.mid(from).trimmed());
    return out;
}

// A number written with the type's decimal separator, back with a point.
QByteArray with_point(QByteArray number)
{
    // Every character that is neither digit nor sign becomes a point, so the decimal separator
    // need not be known: "12,50" gives "12.50". A number with two separators gets two points,
    // which decimal_of() refuses.
    for (char &c : number)
        if (!(c >= '0' && c <= '9') && c != '-' && c != '+')
            c = '.';
    return number;
}

// "12,50 mOhm": its value in Ohm as a number text.
QString ohm_of_value_and_unit(const QByteArray &text)
{
    // simplified() makes single blanks of any run of them, so the split gives exactly the words.
    // Fewer than two means the unit is missing, and the empty result tells the caller so.
    const QList<QByteArray> words = text.simplified().split(' ');
    if (words.size() < 2)
        return {};
    return ohm_text(with_point(words[0]), words[1]);
}

// An export of a type of export.exp, read line by line: the title (the column
// separator and the date), the head of a data logger or a values export, the
// column captions, the rows.
class TextTypeReader {
public:
    explicit TextTypeReader(const QByteArray &bytes) : lines_(text_file_lines(bytes)) {}

    MeasuredFileResult read()
    {
        // The order is binding: title() finds the separator that all later steps split by, and
        // head() leaves i_ on the line of the captions.
        if (Failure f = title())
            return std::move(*f);
        if (Failure f = head())
            return std::move(*f);
        // Appended here for both kinds, since logger_head() and values_head() only store the
        // comment in the file.
        file_.head.append({QString::fromLatin1(head_comment), file_.comment});
        if (Failure f = column_captions())
            return std::move(*f);
        for (; i_ < static_cast<std::size_t>(lines_.size()); ++i_)
            if (Failure f = value_row())
                return std::move(*f);
        return finish();
    }

private:
    // value() gives an empty line past the end, so a file cut short fails the caption checks
    // instead of being read out of bounds.
    QByteArray line_at(std::size_t k) const { return lines_.value(static_cast<qsizetype>(k)); }
    QString text_of_line(std::size_t k) const { return QString::fromLatin1(line_at(k)); }
    // The failure at line i_ (counted from 1).
    MeasuredFileResult failure_here(const QString &why) const { return failure(static_cast<int>(i_) + 1, why); }

    // "Caption : S text S" -> text
    std::optional<QByteArray> after_caption(const QByteArray &line, const char *caption) const
    {
        // With ';' as separator, "Kommentar : ; Probe 3 ;" gives "Probe 3". Just one blank goes on
        // each side, so blanks belonging to the text itself remain.
        const QByteArray prefix = QByteArray(caption) + S_;
        if (!line.startsWith(prefix))
            return std::nullopt;
        QByteArray rest = line.mid(prefix.size());
        if (rest.startsWith(' '))
            rest.remove(0, 1);
        const QByteArray end = QByteArray(" ") + S_;
        if (rest.endsWith(end))
            rest.chop(end.size());
        return rest;
    }

    // Line 1: the marker, the column separator after it, the date.
    Failure title()
    {
        const QByteArray first = lines_.value(0);
        // sizeof counts the closing zero of the literal, hence the minus 1.
        const qsizetype marker = sizeof text_marker - 1;
        if (first.size() <= marker)
            return failure(1, QStringLiteral("Spaltentrenner fehlt"));
        // The one place where the separator is learnt: the character right after the marker,
        // whatever it is.
        S_ = first[marker];
        const QList<QByteArray> title = text_columns(first.mid(marker + 1), S_);
        date_ = QDate::fromString(QString::fromLatin1(title.value(0)), QStringLiteral("dd.MM.yyyy"));
        if (!date_.isValid())
            return failure(1, QStringLiteral("kein Datum %1").arg(excerpt(QString::fromLatin1(first))));
        file_.head.append({QStringLiteral("Exportiert"), date_.toString(Qt::ISODate)});
        return {};
    }

    // Line 2 tells the kind: a data logger block, or the comment of values.
    Failure head()
    {
        if (const auto block = after_caption(line_at(1), "Datalogger: "))
            return logger_head(*block);
        if (const auto comment = after_caption(line_at(1), "Kommentar : "))
            return values_head(*comment);
        return failure(2, QStringLiteral("Kommentar oder Datalogger erwartet %1").arg(excerpt(text_of_line(1))));
    }

    // The block, the instrument's statistics when there, the comment.
    Failure logger_head(const QByteArray &block)
    {
        file_.kind = MeasuredKind::logger;
        file_.type = MeasuredFile::Type::text_logger;
        file_.head.append({QStringLiteral("Datenlogger-Block"), QString::fromLatin1(block)});
        i_ = 2;
        if (line_at(i_).startsWith("Statistik : ")) {
            // The statistics come as a block of four lines or not at all, so one short line among
            // them is a failure. A value whose unit is not a resistance is kept with an empty
            // text.
            for (int k = 0; k < 4; ++k, ++i_) {
                const QList<QByteArray> c = text_columns(line_at(i_), S_);
                if (c.size() < 3)
                    return failure_here(QStringLiteral("Statistik erwartet %1").arg(excerpt(text_of_line(i_))));
                file_.head.append({QStringLiteral("Statistik ") + QString::fromLatin1(c[1]), ohm_of_value_and_unit(c[2])});
            }
        }
        const auto comment = after_caption(line_at(i_), "Kommentar : ");
        if (!comment)
            return failure_here(QStringLiteral("Kommentar erwartet %1").arg(excerpt(text_of_line(i_))));
        file_.comment = QString::fromLatin1(*comment);
        // Steps over the comment and the line after it, which is not examined. The captions are
        // thus at index 4 without statistics and at index 8 with them.
        i_ += 2;
        return {};
    }

    // The comment, and the comparator limits when there.
    Failure values_head(const QByteArray &comment)
    {
        file_.kind = MeasuredKind::values;
        file_.type = MeasuredFile::Type::text_values;
        file_.comment = QString::fromLatin1(comment);
        // Index 2, the line after the comment, is passed over unread. Index 3 holds the number of
        // limits or, without a comparator, already the captions.
        i_ = 3;
        const auto count = after_caption(line_at(i_), "Anzahl der Komparatorgrenzen : ");
        if (!count)
            return {};
        file_.limit_count = count->toInt();
        // toInt() gives 0 for a text that is no number, so that case is refused here as well.
        if (file_.limit_count != 2 && file_.limit_count != 4)
            return failure_here(QStringLiteral("2 oder 4 Grenzwerte erwartet"));
        ++i_;
        for (int k = 0; k < file_.limit_count; ++k, ++i_)
            if (Failure f = limit())
                return f;
        return {};
    }

    // "Grenzwert > : S 12,5 Ohm S"
    Failure limit()
    {
        const QByteArray line = line_at(i_);
        int which = -1;
        for (int l = 0; l < 4; ++l)
            if (line.startsWith(QByteArray(head_limits[l]) + " : " + S_))
                which = l;
        const QString ohm = which < 0 ? QString() : ohm_of_value_and_unit(text_columns(line, S_).value(1));
        if (ohm.isEmpty() || !std::isfinite(ohm.toDouble()))
            return failure_here(QStringLiteral("Grenzwert erwartet %1").arg(excerpt(text_of_line(i_))));
        // which is at least 0 here: with no caption found, the text in Ohm is empty and the check
        // above has returned.
        take_limit(file_, which, ohm.toDouble());
        file_.head.append({QString::fromLatin1(head_limits[which]), ohm});
        return {};
    }

    // Counter (data logger) or clock time (values) first, then the value;
    // a data logger export has date and time only when chosen.
    Failure column_captions()
    {
        const QList<QByteArray> header = text_columns(line_at(i_), S_);
        logger_ = file_.kind == MeasuredKind::logger;
        // Compared as Latin-1 bytes, the encoding in which this reader takes the lines; the umlaut
        // in UTF-8 would never match.
        const QByteArray first_column = logger_ ? QStringLiteral("Zähler").toLatin1() : QByteArray("Uhrzeit");
        if (header.value(0) != first_column || header.value(1) != "Wert")
            return failure_here(QStringLiteral("Spaltenköpfe erwartet %1").arg(excerpt(text_of_line(i_))));
        // A values export always has its clock time in the first column; a data logger's date and
        // time are columns 4 and 5, so fewer than five captions mean it has none.
        with_time_ = !logger_ || header.size() >= 5;
        ++i_;
        return {};
    }

    // A row at line i_ (an empty line is passed over).
    Failure value_row()
    {
        const QByteArray line = line_at(i_);
        if (line.trimmed().isEmpty())
            return {};
        const QList<QByteArray> c = text_columns(line, S_);
        // The class of a values row is not demanded: three columns are enough, and a missing
        // fourth is read as an empty class.
        if (c.size() < (logger_ && with_time_ ? 5 : 3))
            return failure_here(QStringLiteral("zu wenige Spalten %1").arg(excerpt(text_of_line(i_))));
        MeasuredRow row;
        if (Failure f = value(row, c))
            return f;
        // Stays -1 when a data logger export has no time; then nothing is added to the times and
        // finish() clears the list.
        qint64 ms = -1;
        if (Failure f = logger_ ? counter_and_time(row, c, ms) : clock_time(row, c, ms))
            return f;
        if (ms >= 0)
            file_.epoch_ms.append(ms);
        file_.rows.append(row);
        return {};
    }

    // The value as shown, and in Ohm when its unit is one (else a condition).
    Failure value(MeasuredRow &row, const QList<QByteArray> &c) const
    {
        row.display = QString::fromLatin1(c[1]);
        const QString unit = shown_unit(c[2]);
        if (unit.isEmpty())
            return {};
        row.unit = unit;
        row.ohm = ohm_text(with_point(c[1]), c[2]);
        if (row.ohm.isEmpty() || !std::isfinite(row.ohm.toDouble()))
            return failure_here(QStringLiteral("Wert ist keine Zahl %1").arg(excerpt(text_of_line(i_))));
        if (!measurable(row.ohm.toDouble()))
            return failure_here(QStringLiteral("Wert liegt außerhalb dessen, was das Gerät misst %1").arg(excerpt(text_of_line(i_))));
        return {};
    }

    // A data logger row: its counter, and its date and time when exported.
    Failure counter_and_time(MeasuredRow &row, const QList<QByteArray> &c, qint64 &ms) const
    {
        bool ok = false;
        row.number = c[0].toInt(&ok);
        if (!ok)
            return failure_here(QStringLiteral("Zähler ist keine Zahl %1").arg(excerpt(text_of_line(i_))));
        if (!with_time_)
            return {};
        // An unreadable date or time comes back as an empty text, which the parse below turns into
        // an invalid time and so into a failure.
        row.time = logger_time_iso(c[3], c[4]);
        const QDateTime t = QDateTime::fromString(row.time, Qt::ISODateWithMs);
        if (!t.isValid())
            return failure_here(QStringLiteral("Datum oder Uhrzeit nicht lesbar %1").arg(excerpt(text_of_line(i_))));
        ms = t.toMSecsSinceEpoch();
        return {};
    }

    // A values row: numbered as it comes, its class, its clock time on the
    // export's date (a time before the one of the row above is past midnight).
    Failure clock_time(MeasuredRow &row, const QList<QByteArray> &c, qint64 &ms)
    {
        // Values exports have no counter, so rows are numbered from 1 in file order; empty lines
        // do not use up a number.
        row.number = static_cast<int>(file_.rows.size()) + 1;
        row.cls = QString::fromLatin1(c.value(3));
        const QTime t = QTime::fromString(QString::fromLatin1(c[0]), QStringLiteral("HH:mm:ss"));
        if (!t.isValid())
            return failure_here(QStringLiteral("Uhrzeit nicht lesbar %1").arg(excerpt(text_of_line(i_))));
        QDateTime at(date_, t);
        ms = at.toMSecsSinceEpoch() + day_offset_;
        // The file has one date only, so a step back in the clock means a new day. After 23:59:58
        // a row at 00:00:03 comes out too early and gets 86,400,000 ms more; the offset stays for
        // all later rows, so an export may run over several midnights.
        if (previous_ms_ >= 0 && ms < previous_ms_) { // past midnight
            day_offset_ += 24 * 3600 * 1000;
            ms += 24 * 3600 * 1000;
        }
        previous_ms_ = ms;
        row.time = QDateTime::fromMSecsSinceEpoch(ms).toString(Qt::ISODate);
        return {};
    }

    // Times only when every row has one; seconds from the first row's.
    MeasuredFileResult finish()
    {
        if (file_.epoch_ms.size() != file_.rows.size())
            file_.epoch_ms.clear();
        // Rows of the text types hold no seconds of their own; they are counted from the first
        // row, so a row 1,500 ms later gets 1.5.
        for (qsizetype k = 0; k < file_.epoch_ms.size(); ++k)
            file_.rows[k].seconds = static_cast<double>(file_.epoch_ms[k] - file_.epoch_ms[0]) / 1000.0;
        MeasuredFileResult result;
        result.file = std::move(file_);
        return result;
    }

    const QList<QByteArray> lines_;
    char S_ = 0;       // the column separator
    QDate date_;       // of the export
    MeasuredFile file_;
    std::size_t i_ = 1; // the line read
    bool logger_ = false, with_time_ = true;
    // The offset grows by one day per midnight passed; -1 says that no row has come yet, so the
    // first one cannot count as a step back.
    qint64 day_offset_ = 0, previous_ms_ = -1;
};

MeasuredFileResult read_text_type(const QByteArray &bytes)
{
    return TextTypeReader(bytes).read();
}

} // namespace

QString CsvHead::value(const QString &name) const
{
    // The first field of that name wins; an unknown name gives an empty text, the same as a field
    // that is empty.
    for (const Field &f : fields)
        if (f.name == name)
            return f.value;
    return {};
}

QByteArray csv_quoted(const QString &text)
{
    QByteArray out = text.toUtf8();
    // Inner quotes are doubled before the outer ones are added, the form csv_record() undoes: a"b
    // is written as "a""b".
    out.replace('"', "\"\"");
    return '"' + out + '"';
}

QByteArray csv_header_row(MeasuredKind kind)
{
    QByteArray out;
    for (int i = 0; i < column_count; ++i)
        out += (i ? "," : "") + QByteArray(columns[i]);
    if (kind == MeasuredKind::lot)
        for (const char *c : lot_columns)
            out += ',' + QByteArray(c);
    return out + "\r\n";
}

QByteArray csv_head_text(const CsvHead &head)
{
    QByteArray out = QByteArray(csv_marker) + kind_name(head.kind) + "\r\n";
    for (const CsvHead::Field &f : head.fields) {
        const QByteArray prefix = "# " + f.name.toUtf8() + ',';
        if (f.name == QLatin1String(head_comment)) {
            // a line break of the comment starts a line of its own, so that
            // every line of the head begins with '#'
            for (const QString &line : one_line(f.value).split(QLatin1Char('\n')))
                out += prefix + csv_quoted(line) + "\r\n";
        } else {
            // Other fields stay on one line, their line breaks turned into blanks. Only a field
            // marked as a number goes out without quotes, so its text must hold no comma or quote.
            const QString value = one_line(f.value).replace(QLatin1Char('\n'), QLatin1Char(' '));
            out += prefix + (f.number ? value.toUtf8() : csv_quoted(value)) + "\r\n";
        }
    }
    return out + csv_header_row(head.kind);
}

QByteArray csv_row_text(const MeasuredRow &row, MeasuredKind kind)
{
    QByteArray out = QByteArray::number(row.number) + ',' + row.time.toUtf8() + ',';
    // Without seconds nothing is written between the commas, so the field count stays fixed and
    // value_row() reads the gap as none.
    if (row.seconds)
        out += QByteArray::number(*row.seconds, 'f', 3);
    // The Ohm text always has a point and can stand bare; the shown text comes from the instrument
    // or a user's file and may hold commas, so it is quoted.
    out += ',' + row.ohm.toUtf8() + ',' + csv_quoted(row.display) + ',' + csv_quoted(row.unit) + ',' +
           csv_quoted(row.cls) + ',' + csv_quoted(row.range) + ',';
    if (row.temperature)
        out += QByteArray::number(*row.temperature, 'g', 10);
    if (kind == MeasuredKind::lot)
        out += ',' + csv_quoted(row.part) + ',' + QByteArray::number(row.attempt);
    return out + "\r\n";
}

// Walks byte by byte and moves pos past the record and its line end. The line a,"b, ""c""" gives
// two fields: a, and b, "c". None is returned only for a quote left open at the end of the data,
// and pos then stays where it was.
std::optional<QList<QString>> csv_record(QByteArrayView bytes, qsizetype &pos)
{
    QList<QString> fields;
    QByteArray field;
    qsizetype i = pos;
    // field_start is true just before the first byte of a field; a quote opens a quoted field only
    // there, so 5"x keeps its quote as an ordinary character.
    bool field_start = true, quoted = false;
    while (true) {
        if (i >= bytes.size()) {
            if (quoted)
                return std::nullopt;
            break;
        }
        const char c = bytes[i];
        if (quoted) {
            if (c == '"') {
                // Two quotes inside a quoted field stand for one. This must be tested before the
                // quote is taken as the closing one.
                if (i + 1 < bytes.size() && bytes[i + 1] == '"') {
                    field.append('"');
                    i += 2;
                    continue;
                }
                quoted = false;
            } else {
                field.append(c);
            }
            ++i;
            continue;
        }
        if (field_start && c == '"') {
            quoted = true;
            field_start = false;
            ++i;
            continue;
        }
        field_start = false;
        if (c == ',') {
            fields.append(QString::fromUtf8(field));
            field.clear();
            field_start = true;
            ++i;
            continue;
        }
        if (c == '\n' || c == '\r') {
            // "\r\n" counts as one line end of 2 bytes, a lone '\r' or '\n' as 1; taking the pair
            // singly would produce an empty record after every line.
            i += c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n' ? 2 : 1;
            pos = i;
            fields.append(QString::fromUtf8(field));
            return fields;
        }
        field.append(c);
        ++i;
    }
    pos = i;
    // The last record may lack a line end. A call at the very end still gives one empty field, so
    // callers check the position before they call.
    fields.append(QString::fromUtf8(field));
    return fields;
}

// The number must use a point: "12.50" with "mOhm" gives "0.01250". An unknown unit or an
// unreadable number gives an empty text, which callers treat as no value.
QString ohm_text(QByteArrayView number, QByteArrayView unit)
{
    const std::optional<int> shift = unit_shift(unit);
    const std::optional<Decimal> d = decimal_of(number.trimmed());
    if (!shift || !d)
        return {};
    return decimal_text(*d, *shift);
}

QString logger_time_iso(QByteArrayView date, QByteArrayView time)
{
    const QDate day = QDate::fromString(QString::fromLatin1(date.trimmed()), QStringLiteral("dd.MM.yyyy"));
    const QList<QByteArray> parts = time.trimmed().toByteArray().split(':');
    // The time has three parts, or four when a fraction follows after another colon.
    if (!day.isValid() || parts.size() < 3 || parts.size() > 4)
        return {};
    // Exactly two digits each, since the parts are pasted into the ISO text unchanged; "9:05:00"
    // is therefore refused.
    for (const QByteArray &p : parts)
        if (p.size() != 2 || !std::isdigit(static_cast<unsigned char>(p[0])) ||
            !std::isdigit(static_cast<unsigned char>(p[1])))
            return {};
    // For example "01.02.2024" and "10:15:30:25" give "2024-02-01T10:15:30.25".
    QString out = day.toString(Qt::ISODate) + QLatin1Char('T') + QString::fromLatin1(parts[0] + ':' + parts[1] + ':' + parts[2]);
    if (parts.size() == 4)
        out += QLatin1Char('.') + QString::fromLatin1(parts[3]);
    return out;
}

MeasuredRow row_of_reading(const Reading &reading)
{
    MeasuredRow row;
    row.cls = reading.class_text();
    if (!reading.unit.isEmpty() && reading.measured) {
        row.display = reading.shown_number;
        row.unit = reading.unit;
        row.ohm = reading.ohm_text;
    } else {
        row.display = QString::fromLatin1(reading.display.simplified());
    }
    if (reading.settings.range >= 0)
        row.range = QString::fromLatin1(qv4710::range_of(reading.settings.range).caption);
    row.temperature = reading.settings.temperature;
    return row;
}

MeasuredFileResult read_measured_file(const QByteArray &bytes)
{
    if (bytes.startsWith(csv_marker))
        return read_csv(bytes);
    if (bytes.startsWith(text_marker))
        return read_text_type(bytes);
    // 200 bytes are enough for the message; a large foreign file is not split into lines just to
    // quote its first one.
    const QByteArray first = text_file_lines(bytes.left(200)).value(0);
    return failure(1, QStringLiteral("Kopfzeile »%1« oder »%2« erwartet, gefunden %3")
                          .arg(QString::fromLatin1(csv_marker).trimmed(), QString::fromLatin1(text_marker).trimmed(),
                               excerpt(QString::fromLatin1(first))));
}

ComparatorSettings comparator_of(const MeasuredFile &file)
{
    ComparatorSettings c;
    c.on = file.limit_count == 2 || file.limit_count == 4;
    // A switched-off comparator still gets 2, so the count is 2 or 4 in either case.
    c.limit_count = c.on ? file.limit_count : 2;
    for (int i = 0; i < 4; ++i)
        c.limits[i] = file.limits[i];
    return c;
}

void fill_session(const MeasuredFile &file, MeasurementSession &session)
{
    const bool timed = !file.epoch_ms.isEmpty();
    session.restart(timed ? file.epoch_ms.first() : 0);
    const ComparatorSettings c = comparator_of(file);
    std::vector<float> levels;
    for (double l : comparator_levels(c))
        levels.push_back(static_cast<float>(l));
    qint64 previous = 0;
    for (qsizetype i = 0; i < file.rows.size(); ++i) {
        const MeasuredRow &row = file.rows[i];
        qint64 ms = timed ? file.epoch_ms[i] - file.epoch_ms.first() : i * 1000;
        ms = std::max(ms, previous);
        previous = ms;
        Reading r;
        r.measured = !row.ohm.isEmpty();
        r.plotted = r.measured ? static_cast<float>(row.ohm.toDouble()) : std::numeric_limits<float>::quiet_NaN();
        const ClassText written = class_of_text(row.cls.toLatin1());
        r.cls = written.cls;
        r.undecided = written.undecided;
        if (r.cls < 0 && c.on && r.measured)
            r.cls = comparator_class(row.ohm.toDouble(), c.limit_count, c.limits);
        session.add(ms, r, levels);
    }
}

int range_for_file(const MeasuredFile &file)
{
    int counts[3] = {}; // mOhm, Ohm, kOhm
    double largest = 0.0;
    for (const MeasuredRow &row : file.rows) {
        const std::optional<int> s = unit_shift(row.unit.toLatin1());
        if (s)
            ++counts[*s / 3 + 1];
        if (!row.ohm.isEmpty())
            largest = std::max(largest, std::fabs(row.ohm.toDouble()));
    }
    // max_element() gives the first of equal counts, so a tie goes to the smaller unit, and a file
    // without any unit is treated as milliohm.
    const int most = static_cast<int>(std::max_element(counts, counts + 3) - counts);
    const qv4710::Unit *unit = most == 0 ? &qv4710::milliohm : most == 2 ? &qv4710::kiloohm : &qv4710::ohm;
    int best = 0;
    for (const qv4710::Range &r : qv4710::range_table) {
        // Units are compared by address, which works only as long as the range table points to
        // these same unit objects.
        if (r.number < qv4710::first_fixed_range || r.unit != unit)
            continue;
        // Noted before the test, so a value larger than every range of the unit ends with the last
        // one. Stopping at the first that fits relies on the ranges of a unit standing in rising
        // order.
        best = r.number;
        if (r.full_scale >= largest)
            break;
    }
    return best ? best : 3;
}

} // namespace omx
