#include "lot_run.h"

#include <algorithm>

#include <QDateTime>
#include <cmath>
#include <limits>

#include "ascii_export.h"
#include "command_tables.h"
#include "model.h"
#include "session_statistics.h"

namespace omx {

std::optional<double> part_value(const Reading &reading)
{
    if (reading.status != 0 || !reading.ohm || !std::isfinite(*reading.ohm))
        return std::nullopt;
    return reading.ohm;
}

LotRun::LotRun(LotFile &file)
    : file_(file), detector_({file.settings().settle_count, file.settings().settle_band, 0, file.settings().settle_time_s})
{
}

LotRun::Outcome LotRun::feed(std::optional<double> ohm, qint64 ms)
{
    const PartDetector::Step step = detector_.feed(ohm, ms);
    switch (step.event) {
    case PartDetector::Event::settled:
        return record(step.ohm, true);
    case PartDetector::Event::not_settled:
    case PartDetector::Event::removed_unsettled:
        return record(step.ohm, false);
    default:
        return {};
    }
}

void LotRun::set_value_period(int period_ms)
{
    // Five periods, but at least one second: a period of 100 ms gives 1000, one of 400 ms gives
    // 2000. The cast comes first so that the product is formed in 64 bits.
    detector_.set_longest_gap(std::max<qint64>(1000, 5 * static_cast<qint64>(period_ms)));
}

LotRun::Outcome LotRun::measure_now(std::optional<double> ohm)
{
    if (!ohm || !std::isfinite(*ohm))
        return {};
    return record(*ohm, true);
}

LotRun::Outcome LotRun::record(double ohm, bool settled)
{
    MeasuredRow row;
    row.part = next_id_.isEmpty() ? QString::number(file_.next_number()) : next_id_;
    row.ohm = QString::number(ohm, 'g', 10);
    row.display = row.ohm;
    row.unit = QStringLiteral("Ohm");
    row.cls = settled ? lot_class(ohm, file_.settings()) : QString::fromLatin1(unsettled_class);
    const QDateTime now = QDateTime::currentDateTime();
    row.time = iso_time(now);
    // the seconds since the lot's first part, and the range in force, in every row
    const QDateTime first = file_.parts().isEmpty() ? now : QDateTime::fromString(file_.parts().first().time, Qt::ISODateWithMs);
    row.seconds = first.isValid() ? static_cast<double>(first.msecsTo(now)) / 1000.0 : 0.0;
    row.range = QString::fromLatin1(qv4710::range_of(measurement_configuration.range).caption);
    Outcome out;
    out.settled = settled;
    if (!file_.append(row, out.error))
        return out;
    next_id_.clear();
    out.recorded = file_.parts().back();
    return out;
}

QString LotFigures::parts_of_point(std::size_t point, int subgroup) const
{
    const std::size_t n = static_cast<std::size_t>(std::max(subgroup, 1));
    // With a subgroup of 5, point 1 covers indexes 5 to 9. A point whose subgroup is not complete
    // gives an empty text.
    const std::size_t first = point * n, last = first + n - 1;
    if (last >= parts.size())
        return {};
    return n == 1 || parts[first] == parts[last] ? parts[first] : parts[first] + QStringLiteral("–") + parts[last];
}

QString LotFigures::numbers_of_point(std::size_t point, int subgroup) const
{
    const std::size_t n = static_cast<std::size_t>(std::max(subgroup, 1));
    const std::size_t first = point * n, last = first + n - 1;
    if (last >= numbers.size())
        return {};
    return n == 1 ? QString::number(numbers[first])
                  : QString::number(numbers[first]) + QStringLiteral("–") + QString::number(numbers[last]);
}

QString LotFigures::point_name(std::size_t point, int subgroup) const
{
    const QString rows = numbers_of_point(point, subgroup), ids = parts_of_point(point, subgroup);
    if (rows.isEmpty())
        return {};
    return ids.isEmpty() || ids == rows ? QStringLiteral("Nr %1").arg(rows) : QStringLiteral("Nr %1 (%2)").arg(rows, ids);
}

LotEntry lot_entry(const MeasuredRow &row)
{
    LotEntry e;
    bool ok = false;
    const double v = row.ohm.toDouble(&ok); // C locale
    if (ok && std::isfinite(v) && row.cls != QLatin1String(unsettled_class)) {
        if (row.attempt <= 1)
            e.charted = v;
        else
            e.settled_retest = true;
    }
    e.part = row.part;
    e.number = row.number;
    const QDateTime t = QDateTime::fromString(row.time, Qt::ISODateWithMs);
    e.result = {row.part.toStdString(), row.cls.toStdString(), t.isValid() ? t.toMSecsSinceEpoch() : 0};
    e.time = row.time;
    return e;
}

LotFigures lot_figures(const std::vector<LotEntry> &entries, const LotSettings &s)
{
    LotFigures f;
    f.rules = s.rules == QLatin1String("nelson") ? spc::RuleSet::nelson : spc::RuleSet::western_electric;
    std::vector<spc::PartResult> results;
    results.reserve(entries.size());
    for (const LotEntry &e : entries) {
        if (e.charted) {
            f.values.push_back(*e.charted);
            f.parts.push_back(e.part);
            f.numbers.push_back(e.number);
        }
        f.retests_left_off += e.settled_retest;
        results.push_back(e.result);
    }
    if (!entries.empty()) {
        f.first_time = entries.front().time;
        f.last_time = entries.back().time;
    }
    spc::FigureRequest asked;
    asked.subgroup = s.subgroup;
    asked.chart = spc::chart_kind_for(s.subgroup, spc::ChartKind::xbar_r);
    asked.rules = f.rules;
    asked.baseline = static_cast<std::size_t>(s.baseline);
    asked.tolerance = {s.lower, s.upper};
    f.figures = spc::figures_of(f.values, asked);
    f.yield = spc::yield_of(results);
    return f;
}

LotFigures lot_figures(const QList<MeasuredRow> &rows, const LotSettings &s)
{
    std::vector<LotEntry> entries;
    entries.reserve(static_cast<std::size_t>(rows.size()));
    for (const MeasuredRow &row : rows)
        entries.push_back(lot_entry(row));
    return lot_figures(entries, s);
}

} // namespace omx
