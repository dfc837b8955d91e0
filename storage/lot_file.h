// A lot of parts measured one by one, kept as it grows: NAME.csv holds the
// parts (the CSV type, kind "Serienprüfung", each part written to the disc
// at once), NAME.json beside it the lot's settings. A lot can be closed and
// continued later.
#pragma once
#include <QByteArray>
#include <QDate>
#include <QFile>
#include <QHash>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

#include "measured_file.h"

namespace omx {

struct LotSettings {
    QString lot;           // lot number
    QString product;
    QString operator_name;
    QString equipment;                // the measuring equipment's number (optional)
    std::optional<QDate> calibration_due; // when its calibration falls due (optional)
    std::optional<int> planned_parts; // the lot's size, parts (optional; 1..10^9)
    std::optional<double> lower, upper, nominal; // Ohm; one-sided limits allowed
    int subgroup = 1;      // 1..10
    QString rules = QStringLiteral("we"); // "we" (Western Electric) or "nelson"
    int baseline = 25;     // subgroups whose control limits are then kept (1..1000)
    int settle_count = 5;          // values in a row ...
    double settle_band = 1e-3;     // ... within this share of their mean
    double settle_time_s = 5;      // time limit from the part's first value
    bool operator==(const LotSettings &) const = default;
};

// The largest lot size a lot's settings take.
inline constexpr int max_planned_parts = 1000000000;

QByteArray lot_settings_json(const LotSettings &settings);
// The settings of a lot's JSON file; none (and `error` in German) when it is
// not one.
std::optional<LotSettings> lot_settings_of(const QByteArray &json, QString &error);
// The JSON file beside a lot's CSV file.
QString lot_settings_path(const QString &csv_path);
// The '#' lines of a lot's CSV file: its data, limits and settings.
CsvHead lot_head(const LotSettings &settings);

// The class of a value against the lot's limits (one of them may be
// missing), as the instrument sorts by two limits: "HI", "GO" or "LO".
QString lot_class(double ohm, const LotSettings &settings);
// The class of a part that gave no settled value.
inline const char *const unsettled_class = "--";

class LotFile {
public:
    LotFile();
    ~LotFile();
    // A new lot: neither file may exist yet. False with a German message.
    // `instrument`: head lines after the lot's own (the instrument, its settings).
    bool create(const QString &csv_path, const LotSettings &settings, QString &error,
                const QList<CsvHead::Field> &instrument = {});
    // A lot written before, to be continued: its settings and parts are
    // read, and refused (the row named) when the two files disagree (the
    // lot, its limits), a row's class is not its value's, or the numbers do
    // not rise.
    bool open_existing(const QString &csv_path, QString &error);

    const LotSettings &settings() const { return settings_; }
    const QList<MeasuredRow> &parts() const { return parts_; }
    // The running number of the next row, and the attempt the next
    // measurement of `part` is (1, or more for a retest).
    int next_number() const;
    int next_attempt(const QString &part) const;

    // Writes the row (its number and attempt as above) to the disc at once;
    // false with a German message (also past the highest number).
    bool append(MeasuredRow row, QString &error);

private:
    bool open_for_append(const QString &csv_path, bool create, QString &error);
    LotSettings settings_;
    QList<MeasuredRow> parts_;
    QHash<QString, int> attempts_; // each part's latest attempt
    std::unique_ptr<QFile> file_;
};

} // namespace omx
