#include "lot_file.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <algorithm>
#include <cmath>
#include <limits>

#include "session_statistics.h"
#include "file_read.h"

namespace omx {

namespace {

constexpr char format_key[] = "format";
constexpr char format_value[] = "Ohmsentrix 4710 Serienprüfung 1";

QJsonValue optional_number(std::optional<double> v)
{
    // An absent limit is written as JSON null, which read_optional() turns back into none, so
    // one-sided limits survive saving and loading.
    return v ? QJsonValue(*v) : QJsonValue();
}

// A number field: none when absent or null; false when it is something else.
bool read_optional(const QJsonObject &o, const char *key, std::optional<double> &out)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) {
        out.reset();
        return true;
    }
    // Text such as "12" is refused here, not converted, so a damaged limit cannot pass as a
    // missing one.
    if (!v.isDouble() || !std::isfinite(v.toDouble()))
        return false;
    out = v.toDouble();
    return true;
}

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

} // namespace

QByteArray lot_settings_json(const LotSettings &s)
{
    const QJsonObject o{{format_key, QString::fromUtf8(format_value)},
                        {"lot", s.lot},
                        {"product", s.product},
                        {"operator", s.operator_name},
                        {"equipment", s.equipment},
                        {"calibration_due", s.calibration_due ? QJsonValue(s.calibration_due->toString(Qt::ISODate)) : QJsonValue()},
                        {"planned_parts", s.planned_parts ? QJsonValue(*s.planned_parts) : QJsonValue()},
                        {"lower_limit", optional_number(s.lower)},
                        {"upper_limit", optional_number(s.upper)},
                        {"nominal", optional_number(s.nominal)},
                        {"subgroup", s.subgroup},
                        {"rules", s.rules},
                        {"baseline", s.baseline},
                        {"settle_count", s.settle_count},
                        {"settle_band", s.settle_band},
                        {"settle_time_s", s.settle_time_s}};
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

std::optional<LotSettings> lot_settings_of(const QByteArray &json, QString &error)
{
    QJsonParseError parse{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parse);
    const QJsonObject o = doc.object();
    if (parse.error != QJsonParseError::NoError || !doc.isObject() ||
        o.value(format_key).toString() != QString::fromUtf8(format_value)) {
        error = QStringLiteral("keine Einstellungen einer Serienprüfung");
        return std::nullopt;
    }
    LotSettings s;
    s.lot = o.value("lot").toString();
    s.product = o.value("product").toString();
    s.operator_name = o.value("operator").toString();
    s.equipment = o.value("equipment").toString(); // lots written before it was asked have none
    bool optional_fields = true;
    if (const QJsonValue due = o.value("calibration_due"); due.isString()) {
        s.calibration_due = QDate::fromString(due.toString(), Qt::ISODate);
        optional_fields = s.calibration_due->isValid();
    } else {
        optional_fields = due.isUndefined() || due.isNull();
    }
    if (const QJsonValue planned = o.value("planned_parts"); planned.isDouble()) {
        const double n = planned.toDouble();
        optional_fields = optional_fields && n >= 1 && n <= max_planned_parts && n == std::floor(n);
        s.planned_parts = static_cast<int>(std::clamp(n, 0.0, double(max_planned_parts)));
    } else {
        optional_fields = optional_fields && (planned.isUndefined() || planned.isNull());
    }
    s.subgroup = o.value("subgroup").toInt(0);
    s.rules = o.value("rules").toString();
    s.baseline = o.value("baseline").toInt(LotSettings{}.baseline); // lots written before it was asked
    s.settle_count = o.value("settle_count").toInt(0);
    s.settle_band = o.value("settle_band").toDouble(-1);
    s.settle_time_s = o.value("settle_time_s").toDouble(-1);
    const bool numbers = read_optional(o, "lower_limit", s.lower) && read_optional(o, "upper_limit", s.upper) &&
                         read_optional(o, "nominal", s.nominal);
    if (!numbers || !optional_fields || s.subgroup < 1 || s.subgroup > 10 || (s.rules != "we" && s.rules != "nelson") ||
        s.baseline < 1 || s.baseline > 1000 ||
        s.settle_count < 1 || !(s.settle_band >= 0) || !(s.settle_time_s > 0) ||
        (s.lower && s.upper && !(*s.lower < *s.upper))) {
        error = QStringLiteral("Einstellungen der Serienprüfung außerhalb ihrer Grenzen");
        return std::nullopt;
    }
    return s;
}

QString lot_settings_path(const QString &csv_path)
{
    const QFileInfo info(csv_path);
    // Only the last suffix is replaced, so "Los.12.csv" belongs to "Los.12.json" and not to
    // "Los.json".
    return info.dir().filePath(info.completeBaseName() + QStringLiteral(".json"));
}

QString lot_class(double ohm, const LotSettings &s)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double limits[4] = {inf, s.upper.value_or(inf), s.lower.value_or(-inf), -inf};
    return QString::fromLatin1(comparator_class_word(comparator_class(ohm, 2, limits)));
}

namespace {

bool same_limit(std::optional<double> json, bool in_csv, double csv)
{
    if (!json || !in_csv)
        return !json && !in_csv;
    return *json == csv || std::fabs(*json - csv) <= 1e-12 * std::max(std::fabs(*json), std::fabs(csv));
}

// Where the lot's CSV file disagrees with its settings or with itself, in a
// German sentence naming the row (empty: nowhere).
QString disagreement(const MeasuredFile &file, const LotSettings &s)
{
    QString lot;
    for (const auto &[name, value] : file.head)
        if (name == QLatin1String("Los"))
            lot = value;
    if (lot != s.lot)
        return QStringLiteral("das Los heißt in der Datei \"%1\", in den Einstellungen \"%2\".").arg(lot, s.lot);
    const bool two = file.limit_count == 2;
    if (!same_limit(s.upper, two && s.lower, file.limits[1]) || !same_limit(s.lower, two && s.upper, file.limits[2]))
        return QStringLiteral("die Grenzen der Datei sind nicht die der Einstellungen.");
    for (qsizetype i = 0; i < file.rows.size(); ++i) {
        const MeasuredRow &r = file.rows[i];
        if (r.number < 1 || r.number == std::numeric_limits<int>::max() || (i > 0 && r.number <= file.rows[i - 1].number))
            return QStringLiteral("die Nr %1 (Zeile %2 der Teile) folgt nicht aufsteigend auf die vorige.").arg(r.number).arg(i + 1);
        bool ok = false;
        const double ohm = r.ohm.toDouble(&ok);
        if (r.cls != QLatin1String(unsettled_class) && ok && (s.lower || s.upper) && lot_class(ohm, s) != r.cls)
            return QStringLiteral("Nr %1: die Klasse %2 ist nicht die des Werts %3 Ohm (%4).")
                .arg(r.number)
                .arg(r.cls, r.ohm, lot_class(ohm, s));
    }
    return {};
}

} // namespace

CsvHead lot_head(const LotSettings &s)
{
    CsvHead head;
    head.kind = MeasuredKind::lot;
    head.add_text(QStringLiteral("Los"), s.lot);
    head.add_text(QStringLiteral("Produkt"), s.product);
    head.add_text(QStringLiteral("Prüfer"), s.operator_name);
    if (!s.equipment.isEmpty())
        head.add_text(QStringLiteral("Prüfmittel"), s.equipment);
    if (s.calibration_due)
        head.add_text(QStringLiteral("Kalibrierung fällig"), s.calibration_due->toString(Qt::ISODate));
    if (s.planned_parts)
        head.add_number(QStringLiteral("Losgröße"), QString::number(*s.planned_parts));
    if (s.lower && s.upper) {
        head.add_number(head_limit_count, QStringLiteral("2"));
        head.add_number(head_limits[1], QString::number(*s.upper, 'g', QLocale::FloatingPointShortest));
        head.add_number(head_limits[2], QString::number(*s.lower, 'g', QLocale::FloatingPointShortest));
    }
    if (s.nominal)
        head.add_number(QStringLiteral("Nennwert"), QString::number(*s.nominal, 'g', QLocale::FloatingPointShortest));
    head.add_number(QStringLiteral("Untergruppe"), QString::number(s.subgroup));
    head.add_text(QStringLiteral("Regeln"), s.rules == "nelson" ? QStringLiteral("Nelson") : QStringLiteral("Western Electric"));
    return head;
}

LotFile::LotFile() = default;
LotFile::~LotFile() = default;

bool LotFile::create(const QString &csv_path, const LotSettings &settings, QString &error,
                     const QList<CsvHead::Field> &instrument)
{
    const QString json_path = lot_settings_path(csv_path);
    if (QFileInfo::exists(csv_path) || QFileInfo::exists(json_path)) {
        error = QStringLiteral("Die Serienprüfung %1 gibt es schon.").arg(native(csv_path));
        return false;
    }
    QFile json(json_path);
    const QByteArray text = lot_settings_json(settings);
    // NewOnly repeats the test above at the moment of opening, so a file that appeared in between
    // is not overwritten. The flush brings a write error to light here, before the CSV file is
    // made.
    if (!json.open(QIODevice::WriteOnly | QIODevice::NewOnly) || json.write(text) != text.size() || !json.flush()) {
        error = QStringLiteral("Kann Datei : %1 nicht öffnnen").arg(native(json_path));
        return false;
    }
    settings_ = settings;
    parts_.clear();
    if (!open_for_append(csv_path, true, error))
        return false;
    CsvHead lines = lot_head(settings);
    lines.fields += instrument;
    const QByteArray head = csv_head_text(lines);
    // The file is unbuffered, so the count returned is what the system accepted, and a short write
    // shows at once.
    if (file_->write(head) != head.size()) {
        error = QStringLiteral("Die Datei %1 konnte nicht vollständig geschrieben werden.").arg(native(csv_path));
        return false;
    }
    return true;
}

bool LotFile::open_existing(const QString &csv_path, QString &error)
{
    const FileBytes json = read_regular_file(lot_settings_path(csv_path), settings_text_max_bytes);
    const FileBytes csv = read_regular_file(csv_path, measured_file_max_bytes);
    if (json.problem != FileProblem::none || csv.problem != FileProblem::none) {
        error = QStringLiteral("Kann Datei : %1 nicht öffnnen")
                    .arg(native(json.problem != FileProblem::none ? lot_settings_path(csv_path) : csv_path));
        return false;
    }
    QString why;
    const std::optional<LotSettings> settings = lot_settings_of(json.bytes, why);
    if (!settings) {
        error = QStringLiteral("%1: %2").arg(native(lot_settings_path(csv_path)), why);
        return false;
    }
    const MeasuredFileResult read = read_measured_file(csv.bytes);
    if (!read.file || read.file->kind != MeasuredKind::lot) {
        error = read.file ? QStringLiteral("%1 ist keine Serienprüfung.").arg(native(csv_path)) : read.error;
        return false;
    }
    if (!csv.bytes.endsWith("\r\n")) {
        error = QStringLiteral("Die letzte Zeile von %1 ist nicht vollständig.").arg(native(csv_path));
        return false;
    }
    if (const QString disagrees = disagreement(*read.file, *settings); !disagrees.isEmpty()) {
        error = QStringLiteral("%1: %2").arg(native(csv_path), disagrees);
        return false;
    }
    settings_ = *settings;
    parts_ = read.file->rows;
    attempts_.clear();
    for (const MeasuredRow &r : parts_)
        attempts_[r.part] = std::max(attempts_.value(r.part), r.attempt);
    return open_for_append(csv_path, false, error);
}

bool LotFile::open_for_append(const QString &csv_path, bool create, QString &error)
{
    file_ = std::make_unique<QFile>(csv_path);
    // Append puts each write at the end of the file; ExistingOnly keeps a continued lot from being
    // started as an empty file without a head.
    const QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered |
                                     (create ? QIODevice::NewOnly : QIODevice::ExistingOnly);
    if (!file_->open(mode)) {
        error = QStringLiteral("Kann Datei : %1 nicht öffnnen").arg(native(csv_path));
        file_.reset();
        return false;
    }
    return true;
}

int LotFile::next_number() const
{
    // Counts on from the last row's number, not from the number of rows: after 1, 2 and 7 comes 8.
    return parts_.isEmpty() ? 1 : parts_.last().number + 1;
}

int LotFile::next_attempt(const QString &part) const
{
    return attempts_.value(part) + 1;
}

bool LotFile::append(MeasuredRow row, QString &error)
{
    if (!file_) {
        error = QStringLiteral("Die Serienprüfung ist nicht geöffnet.");
        return false;
    }
    if (!parts_.isEmpty() && parts_.last().number == std::numeric_limits<int>::max()) {
        error = QStringLiteral("Die Serienprüfung hat die höchste Nr erreicht; bitte ein neues Los anlegen.");
        return false;
    }
    row.number = next_number();
    row.attempt = next_attempt(row.part);
    const QByteArray line = csv_row_text(row, MeasuredKind::lot);
    const bool written = file_->write(line) == line.size() && sync_to_disc(*file_);
    if (!written) {
        error = QStringLiteral("Die Datei %1 konnte nicht vollständig geschrieben werden.").arg(native(file_->fileName()));
        return false;
    }
    attempts_[row.part] = row.attempt;
    parts_.append(row);
    return true;
}

} // namespace omx
