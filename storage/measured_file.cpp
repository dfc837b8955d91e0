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

constexpr char csv_marker[] = "# quorvel Ohmsentrix 4710,";
constexpr char kind_values[] = "Messwerte";
constexpr char kind_logger[] = "Datenlogger";
constexpr char text_marker[] = "quorvel Ohmsentrix Typ 4710 : ";
const char *const columns[] = {"Nr",      "Zeit",    "Sekunden", "Wert_Ohm",    "Anzeige",
                               "Einheit", "Klasse", "Bereich",  "Temperatur_C"};
constexpr int column_count = 9;

QString one_line(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

// Digits of a decimal number text: sign, digits, point position.
struct Decimal {
    bool negative = false;
    QByteArray digits;
    qsizetype point = 0; // digits before the decimal point
};

std::optional<Decimal> decimal_of(QByteArrayView text)
{
    Decimal d;
    qsizetype i = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        d.negative = text[i++] == '-';
    bool point = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            d.digits.append(c);
            if (!point)
                ++d.point;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return std::nullopt;
        }
    }
    if (d.digits.isEmpty())
        return std::nullopt;
    return d;
}

QString decimal_text(Decimal d, int shift)
{
    d.point += shift;
    while (d.point <= 0) {
        d.digits.prepend('0');
        ++d.point;
    }
    while (d.point > d.digits.size())
        d.digits.append('0');
    QByteArray whole = d.digits.left(d.point), fraction = d.digits.mid(d.point);
    while (whole.size() > 1 && whole.startsWith('0'))
        whole.remove(0, 1);
    QByteArray out = whole;
    if (!fraction.isEmpty())
        out += '.' + fraction;
    const bool zero = std::all_of(out.begin(), out.end(), [](char c) { return c == '0' || c == '.'; });
    return QString::fromLatin1((d.negative && !zero ? "-" : "") + out);
}

// The power of ten from a unit word to Ohm: -3 milli, 3 kilo, 0 Ohm; none for other words.
std::optional<int> unit_shift(QByteArrayView unit)
{
    const QByteArray u = unit.toByteArray().trimmed().toLower();
    if (u == "mohm")
        return -3;
    if (u == "ohm")
        return 0;
    if (u == "kohm")
        return 3;
    return std::nullopt;
}

QString shown_unit(QByteArrayView unit)
{
    switch (unit_shift(unit).value_or(99)) {
    case -3:
        return QString::fromLatin1(qv4710::milliohm.shown);
    case 0:
        return QString::fromLatin1(qv4710::ohm.shown);
    case 3:
        return QString::fromLatin1(qv4710::kiloohm.shown);
    default:
        return {};
    }
}

int decimals_of(const QString &number)
{
    const qsizetype point = number.indexOf(QLatin1Char('.'));
    return point < 0 ? 0 : static_cast<int>(number.size() - point - 1);
}

MeasuredFileResult failure(int line, const QString &why)
{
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
    const QString shown = line.left(60);
    return QStringLiteral("»%1%2«").arg(shown, line.size() > 60 ? QStringLiteral("…") : QString());
}

void take_limit(MeasuredFile &file, int index, double ohm)
{
    file.limits[index] = ohm;
}

// --- the CSV type ---

MeasuredFileResult read_csv(const QByteArray &bytes)
{
    MeasuredFile file;
    file.type = MeasuredFile::Type::csv;
    qsizetype pos = 0;
    int line = 1;
    // each record may span lines (quoted line breaks); count them as it goes
    auto next_record = [&](qsizetype from, int &lines_used) {
        qsizetype p = from;
        std::optional<QList<QString>> r = csv_record(bytes, p);
        lines_used = static_cast<int>(QByteArrayView(bytes).sliced(from, p - from).count('\n'));
        pos = p;
        return r;
    };
    bool header_seen = false;
    QStringList comment;
    int limits_found = 0;
    while (pos < bytes.size()) {
        const int this_line = line;
        const qsizetype start = pos;
        const qsizetype end_of_line = bytes.indexOf('\n', start);
        const QString raw = QString::fromUtf8(bytes.mid(start, (end_of_line < 0 ? bytes.size() : end_of_line) - start))
                                .trimmed();
        if (!header_seen && bytes[start] == '#') {
            int used = 0;
            std::optional<QList<QString>> r = next_record(start + 1, used);
            line += std::max(1, used);
            if (!r)
                return failure(this_line, QStringLiteral("Anführungszeichen nicht geschlossen %1").arg(excerpt(raw)));
            const QString name = r->value(0).trimmed();
            const QString value = r->value(1);
            if (this_line == 1) {
                if (value == QLatin1String(kind_values))
                    file.kind = MeasuredKind::values;
                else if (value == QLatin1String(kind_logger))
                    file.kind = MeasuredKind::logger;
                else
                    return failure(1, QStringLiteral("unbekannte Art %1").arg(excerpt(value)));
                continue;
            }
            file.head.append({name, value});
            if (name == QLatin1String(head_comment)) {
                comment.append(value);
            } else if (name == QString::fromUtf8(head_instrument)) {
                file.instrument = value;
            } else if (name == QLatin1String(head_limit_count)) {
                file.limit_count = value.toInt();
            } else {
                for (int i = 0; i < 4; ++i)
                    if (name == QLatin1String(head_limits[i])) {
                        bool ok = false;
                        const double v = value.toDouble(&ok);
                        if (!ok || !std::isfinite(v))
                            return failure(this_line, QStringLiteral("Grenzwert ist keine Zahl %1").arg(excerpt(raw)));
                        take_limit(file, i, v);
                        ++limits_found;
                    }
            }
            continue;
        }
        int used = 0;
        std::optional<QList<QString>> r = next_record(start, used);
        line += std::max(1, used);
        if (!r)
            return failure(this_line, QStringLiteral("Anführungszeichen nicht geschlossen %1").arg(excerpt(raw)));
        if (r->size() == 1 && r->first().trimmed().isEmpty())
            continue; // an empty line
        if (!header_seen) {
            QStringList expected;
            for (const char *c : columns)
                expected << QString::fromLatin1(c);
            if (QStringList(*r) != expected)
                return failure(this_line, QStringLiteral("Spaltenköpfe erwartet, gefunden %1").arg(excerpt(raw)));
            header_seen = true;
            continue;
        }
        if (r->size() != column_count)
            return failure(this_line,
                           QStringLiteral("%1 Felder statt %2 %3").arg(r->size()).arg(column_count).arg(excerpt(raw)));
        MeasuredRow row;
        bool ok = false;
        row.number = r->at(0).toInt(&ok);
        if (!ok)
            return failure(this_line, QStringLiteral("Nr ist keine Zahl %1").arg(excerpt(raw)));
        row.time = r->at(1);
        if (!r->at(2).isEmpty()) {
            row.seconds = r->at(2).toDouble(&ok);
            if (!ok)
                return failure(this_line, QStringLiteral("Sekunden sind keine Zahl %1").arg(excerpt(raw)));
        }
        row.ohm = r->at(3);
        if (!row.ohm.isEmpty()) {
            ok = std::isfinite(row.ohm.toDouble(&ok)) && ok;
            if (!ok)
                return failure(this_line, QStringLiteral("Wert_Ohm ist keine Zahl %1").arg(excerpt(raw)));
        }
        row.display = r->at(4);
        row.unit = r->at(5);
        row.cls = r->at(6);
        row.range = r->at(7);
        if (!r->at(8).isEmpty()) {
            row.temperature = r->at(8).toDouble(&ok);
            if (!ok)
                return failure(this_line, QStringLiteral("Temperatur ist keine Zahl %1").arg(excerpt(raw)));
        }
        if (!row.time.isEmpty()) {
            const QDateTime t = QDateTime::fromString(row.time, Qt::ISODateWithMs);
            if (!t.isValid())
                return failure(this_line, QStringLiteral("Zeit nicht nach ISO 8601 %1").arg(excerpt(raw)));
            file.epoch_ms.append(t.toMSecsSinceEpoch());
        }
        file.rows.append(row);
    }
    if (!header_seen)
        return failure(line, QStringLiteral("die Zeile mit den Spaltenköpfen fehlt"));
    if (file.epoch_ms.size() != file.rows.size())
        file.epoch_ms.clear();
    file.comment = comment.join(QLatin1Char('\n'));
    if (limits_found == 0)
        file.limit_count = 0;
    else if (file.limit_count != 2 && file.limit_count != 4)
        file.limit_count = limits_found >= 4 ? 4 : 2;
    MeasuredFileResult result;
    result.file = std::move(file);
    return result;
}

// --- the types of export.exp ---

// The columns of a line: the writer puts a blank on each side of the column
// separator and ends a line with a blank and the separator, so a separator
// without blanks (a decimal comma beside a comma separator) is part of its column.
QList<QByteArray> text_columns(const QByteArray &line, char separator)
{
    const QByteArray between = QByteArray(" ") + separator + ' ';
    QByteArray rest = line;
    if (rest.startsWith(QByteArray(1, separator) + ' '))
        rest.prepend(' '); // an empty first column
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
    for (char &c : number)
        if (!(c >= '0' && c <= '9') && c != '-' && c != '+')
            c = '.';
    return number;
}

// "12,50 mOhm": its value in Ohm as a number text.
QString ohm_of_value_and_unit(const QByteArray &text)
{
    const QList<QByteArray> words = text.simplified().split(' ');
    if (words.size() < 2)
        return {};
    return ohm_text(with_point(words[0]), words[1]);
}

MeasuredFileResult read_text_type(const QByteArray &bytes)
{
    const QList<QByteArray> lines = text_file_lines(bytes);
    const QByteArray first = lines.value(0);
    const qsizetype marker = sizeof text_marker - 1;
    if (first.size() <= marker)
        return failure(1, QStringLiteral("Spaltentrenner fehlt"));
    const char S = first[marker];
    const QString latin_first = QString::fromLatin1(first);
    const QList<QByteArray> title = text_columns(first.mid(marker + 1), S);
    const QDate date = QDate::fromString(QString::fromLatin1(title.value(0)), QStringLiteral("dd.MM.yyyy"));
    if (!date.isValid())
        return failure(1, QStringLiteral("kein Datum %1").arg(excerpt(latin_first)));

    MeasuredFile file;
    file.head.append({QStringLiteral("Exportiert"), date.toString(Qt::ISODate)});
    std::size_t i = 1;
    auto line_at = [&](std::size_t k) { return lines.value(static_cast<qsizetype>(k)); };
    auto text_of_line = [&](std::size_t k) { return QString::fromLatin1(line_at(k)); };
    // "Caption : S text S" -> text
    auto after_caption = [&](const QByteArray &line, const char *caption) -> std::optional<QByteArray> {
        const QByteArray prefix = QByteArray(caption) + S;
        if (!line.startsWith(prefix))
            return std::nullopt;
        QByteArray rest = line.mid(prefix.size());
        if (rest.startsWith(' '))
            rest.remove(0, 1);
        const QByteArray end = QByteArray(" ") + S;
        if (rest.endsWith(end))
            rest.chop(end.size());
        return rest;
    };

    if (const auto block = after_caption(line_at(1), "Datalogger: ")) {
        file.kind = MeasuredKind::logger;
        file.type = MeasuredFile::Type::text_logger;
        file.head.append({QStringLiteral("Datenlogger-Block"), QString::fromLatin1(*block)});
        i = 2;
        if (line_at(i).startsWith("Statistik : ")) {
            for (int k = 0; k < 4; ++k, ++i) {
                const QList<QByteArray> c = text_columns(line_at(i), S);
                if (c.size() < 3)
                    return failure(static_cast<int>(i) + 1, QStringLiteral("Statistik erwartet %1").arg(excerpt(text_of_line(i))));
                file.head.append({QStringLiteral("Statistik ") + QString::fromLatin1(c[1]),
                                  ohm_of_value_and_unit(c[2])});
            }
        }
        const auto comment = after_caption(line_at(i), "Kommentar : ");
        if (!comment)
            return failure(static_cast<int>(i) + 1, QStringLiteral("Kommentar erwartet %1").arg(excerpt(text_of_line(i))));
        file.comment = QString::fromLatin1(*comment);
        i += 2;
    } else if (const auto comment = after_caption(line_at(1), "Kommentar : ")) {
        file.kind = MeasuredKind::values;
        file.type = MeasuredFile::Type::text_values;
        file.comment = QString::fromLatin1(*comment);
        i = 3;
        if (const auto count = after_caption(line_at(i), "Anzahl der Komparatorgrenzen : ")) {
            file.limit_count = count->toInt();
            if (file.limit_count != 2 && file.limit_count != 4)
                return failure(static_cast<int>(i) + 1, QStringLiteral("2 oder 4 Grenzwerte erwartet"));
            ++i;
            for (int k = 0; k < file.limit_count; ++k, ++i) {
                const QByteArray line = line_at(i);
                int which = -1;
                for (int l = 0; l < 4; ++l)
                    if (line.startsWith(QByteArray(head_limits[l]) + " : " + S))
                        which = l;
                const QString ohm = which < 0 ? QString() : ohm_of_value_and_unit(text_columns(line, S).value(1));
                if (ohm.isEmpty() || !std::isfinite(ohm.toDouble()))
                    return failure(static_cast<int>(i) + 1, QStringLiteral("Grenzwert erwartet %1").arg(excerpt(text_of_line(i))));
                take_limit(file, which, ohm.toDouble());
                file.head.append({QString::fromLatin1(head_limits[which]), ohm});
            }
        }
    } else {
        return failure(2, QStringLiteral("Kommentar oder Datalogger erwartet %1").arg(excerpt(text_of_line(1))));
    }
    file.head.append({QString::fromLatin1(head_comment), file.comment});

    const QList<QByteArray> header = text_columns(line_at(i), S);
    const bool logger = file.kind == MeasuredKind::logger;
    const QByteArray first_column = logger ? QStringLiteral("Zähler").toLatin1() : QByteArray("Uhrzeit");
    if (header.value(0) != first_column || header.value(1) != "Wert")
        return failure(static_cast<int>(i) + 1, QStringLiteral("Spaltenköpfe erwartet %1").arg(excerpt(text_of_line(i))));
    const bool with_time = !logger || header.size() >= 5;
    ++i;

    qint64 day_offset = 0, previous_ms = -1;
    for (; i < static_cast<std::size_t>(lines.size()); ++i) {
        const QByteArray line = line_at(i);
        if (line.trimmed().isEmpty())
            continue;
        const QList<QByteArray> c = text_columns(line, S);
        const int n = static_cast<int>(i) + 1;
        if (c.size() < (logger && with_time ? 5 : 3))
            return failure(n, QStringLiteral("zu wenige Spalten %1").arg(excerpt(text_of_line(i))));
        MeasuredRow row;
        row.display = QString::fromLatin1(c[1]);
        const QString unit = shown_unit(c[2]);
        if (!unit.isEmpty()) {
            row.unit = unit;
            row.ohm = ohm_text(with_point(c[1]), c[2]);
            if (row.ohm.isEmpty() || !std::isfinite(row.ohm.toDouble()))
                return failure(n, QStringLiteral("Wert ist keine Zahl %1").arg(excerpt(text_of_line(i))));
        }
        qint64 ms = -1;
        if (logger) {
            bool ok = false;
            row.number = c[0].toInt(&ok);
            if (!ok)
                return failure(n, QStringLiteral("Zähler ist keine Zahl %1").arg(excerpt(text_of_line(i))));
            if (with_time) {
                row.time = logger_time_iso(c[3], c[4]);
                const QDateTime t = QDateTime::fromString(row.time, Qt::ISODateWithMs);
                if (!t.isValid())
                    return failure(n, QStringLiteral("Datum oder Uhrzeit nicht lesbar %1").arg(excerpt(text_of_line(i))));
                ms = t.toMSecsSinceEpoch();
            }
        } else {
            row.number = static_cast<int>(file.rows.size()) + 1;
            row.cls = QString::fromLatin1(c.value(3));
            const QTime t = QTime::fromString(QString::fromLatin1(c[0]), QStringLiteral("HH:mm:ss"));
            if (!t.isValid())
                return failure(n, QStringLiteral("Uhrzeit nicht lesbar %1").arg(excerpt(text_of_line(i))));
            QDateTime at(date, t);
            ms = at.toMSecsSinceEpoch() + day_offset;
            if (previous_ms >= 0 && ms < previous_ms) { // past midnight
                day_offset += 24 * 3600 * 1000;
                ms += 24 * 3600 * 1000;
            }
            previous_ms = ms;
            row.time = QDateTime::fromMSecsSinceEpoch(ms).toString(Qt::ISODate);
        }
        if (ms >= 0)
            file.epoch_ms.append(ms);
        file.rows.append(row);
    }
    if (file.epoch_ms.size() != file.rows.size())
        file.epoch_ms.clear();
    for (qsizetype k = 0; k < file.epoch_ms.size(); ++k)
        file.rows[k].seconds = static_cast<double>(file.epoch_ms[k] - file.epoch_ms[0]) / 1000.0;
    MeasuredFileResult result;
    result.file = std::move(file);
    return result;
}

} // namespace

QString CsvHead::value(const QString &name) const
{
    for (const Field &f : fields)
        if (f.name == name)
            return f.value;
    return {};
}

QByteArray csv_quoted(const QString &text)
{
    QByteArray out = text.toUtf8();
    out.replace('"', "\"\"");
    return '"' + out + '"';
}

QByteArray csv_header_row()
{
    QByteArray out;
    for (int i = 0; i < column_count; ++i)
        out += (i ? "," : "") + QByteArray(columns[i]);
    return out + "\r\n";
}

QByteArray csv_head_text(const CsvHead &head)
{
    QByteArray out = QByteArray(csv_marker) + (head.kind == MeasuredKind::values ? kind_values : kind_logger) + "\r\n";
    for (const CsvHead::Field &f : head.fields) {
        const QByteArray prefix = "# " + f.name.toUtf8() + ',';
        if (f.name == QLatin1String(head_comment)) {
            // a line break of the comment starts a line of its own, so that
            // every line of the head begins with '#'
            for (const QString &line : one_line(f.value).split(QLatin1Char('\n')))
                out += prefix + csv_quoted(line) + "\r\n";
        } else {
            const QString value = one_line(f.value).replace(QLatin1Char('\n'), QLatin1Char(' '));
            out += prefix + (f.number ? value.toUtf8() : csv_quoted(value)) + "\r\n";
        }
    }
    return out + csv_header_row();
}

QByteArray csv_row_text(const MeasuredRow &row)
{
    QByteArray out = QByteArray::number(row.number) + ',' + row.time.toUtf8() + ',';
    if (row.seconds)
        out += QByteArray::number(*row.seconds, 'f', 3);
    out += ',' + row.ohm.toUtf8() + ',' + csv_quoted(row.display) + ',' + csv_quoted(row.unit) + ',' +
           csv_quoted(row.cls) + ',' + csv_quoted(row.range) + ',';
    if (row.temperature)
        out += QByteArray::number(*row.temperature, 'g', 10);
    return out + "\r\n";
}

std::optional<QList<QString>> csv_record(QByteArrayView bytes, qsizetype &pos)
{
    QList<QString> fields;
    QByteArray field;
    qsizetype i = pos;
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
            i += c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n' ? 2 : 1;
            pos = i;
            fields.append(QString::fromUtf8(field));
            return fields;
        }
        field.append(c);
        ++i;
    }
    pos = i;
    fields.append(QString::fromUtf8(field));
    return fields;
}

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
    if (!day.isValid() || parts.size() < 3 || parts.size() > 4)
        return {};
    for (const QByteArray &p : parts)
        if (p.size() != 2 || !std::isdigit(static_cast<unsigned char>(p[0])) ||
            !std::isdigit(static_cast<unsigned char>(p[1])))
            return {};
    QString out = day.toString(Qt::ISODate) + QLatin1Char('T') + QString::fromLatin1(parts[0] + ':' + parts[1] + ':' + parts[2]);
    if (parts.size() == 4)
        out += QLatin1Char('.') + QString::fromLatin1(parts[3]);
    return out;
}

MeasuredRow row_of_reading(QByteArrayView reply, QByteArrayView shown, const ReadingContext &context)
{
    MeasuredRow row;
    const SessionReading reading = reading_of_reply(reply, context.display_mode, context.comparator);
    int cls = reading.cls;
    if (context.display_mode == 2)
        cls = comparator_class_of_word(reply.trimmed()); // the instrument's own class
    row.cls = QString::fromLatin1(comparator_class_word(cls));
    const QList<QByteArray> words = shown.toByteArray().simplified().split(' ');
    const QString unit = words.size() >= 2 ? shown_unit(words[1]) : QString();
    if (!unit.isEmpty() && reading.measured) {
        row.display = QString::fromLatin1(words[0]);
        row.unit = unit;
        row.ohm = ohm_text(words[0], words[1]);
        if (context.display_mode == 1 && !row.ohm.isEmpty()) {
            // DELTA shows the difference to the reference value
            const double ohm = row.ohm.toDouble() + context.comparator.reference;
            row.ohm = QString::number(ohm, 'f', std::max(decimals_of(row.ohm), 0));
        }
    } else {
        row.display = QString::fromLatin1(shown.toByteArray().simplified());
    }
    row.range = context.range;
    row.temperature = context.temperature;
    return row;
}

MeasuredFileResult read_measured_file(const QByteArray &bytes)
{
    if (bytes.startsWith(csv_marker))
        return read_csv(bytes);
    if (bytes.startsWith(text_marker))
        return read_text_type(bytes);
    const QByteArray first = text_file_lines(bytes.left(200)).value(0);
    return failure(1, QStringLiteral("Kopfzeile »%1« oder »%2« erwartet, gefunden %3")
                          .arg(QString::fromLatin1(csv_marker).trimmed(), QString::fromLatin1(text_marker).trimmed(),
                               excerpt(QString::fromLatin1(first))));
}

ComparatorSettings comparator_of(const MeasuredFile &file)
{
    ComparatorSettings c;
    c.on = file.limit_count == 2 || file.limit_count == 4;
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
        SessionReading r;
        r.measured = !row.ohm.isEmpty();
        r.plotted = r.measured ? static_cast<float>(row.ohm.toDouble()) : std::numeric_limits<float>::quiet_NaN();
        r.cls = comparator_class_of_word(row.cls.toLatin1());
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
    const int most = static_cast<int>(std::max_element(counts, counts + 3) - counts);
    const qv4710::Unit *unit = most == 0 ? &qv4710::milliohm : most == 2 ? &qv4710::kiloohm : &qv4710::ohm;
    int best = 0;
    for (const qv4710::Range &r : qv4710::range_table) {
        if (r.number < qv4710::first_fixed_range || r.unit != unit)
            continue;
        best = r.number;
        if (r.full_scale >= largest)
            break;
    }
    return best ? best : 3;
}

} // namespace omx
