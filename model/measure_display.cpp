#include "measure_display.h"

#include <algorithm>
#include <cmath>

#include "command_tables.h"
#include "link_state.h"
#include "qv4710.h"
#include "value_format.h"

namespace omx {

QString status_text(int rc)
{
    if (rc == QV4710_NO_VALUE || rc == QV4710_OK)
        return {};
    if (rc >= QV4710_FRES_FIRST && rc <= QV4710_FRES_LAST)
        return QString::fromUtf8(qv4710_status_text(rc));
    // The range of condition texts is tested before this, so such a status is never reported as a
    // silent instrument.
    if (LinkMonitor::is_link_failure(rc))
        return QStringLiteral("Gerät antwortet nicht");
    return QStringLiteral("Error %1").arg(rc);
}

std::optional<ChartAxis> axis_for_range(int range)
{
    if (!qv4710::is_fixed_range(range))
        return std::nullopt;
    const qv4710::Range &r = qv4710::range_of(range);
    return ChartAxis{0, r.full_scale_in_unit(), QString::fromLatin1(r.unit->shown)};
}

std::optional<double> auto_range_maximum(int instrument_range)
{
    if (!qv4710::is_fixed_range(instrument_range))
        return std::nullopt;
    // Stays in Ohm, unlike axis_for_range, which converts the full scale to the range's unit.
    return qv4710::range_of(instrument_range).full_scale;
}

float to_range_unit(float ohm, int range)
{
    if (!qv4710::is_fixed_range(range))
        return ohm;
    return static_cast<float>(ohm * qv4710::range_of(range).unit->per_ohm);
}

ShownUnit statistics_unit(int range, double typical_ohm)
{
    // With automatic ranging 2500 selects kiloohm and 0.5 milliohm; a typical value of NaN fails
    // both comparisons and leaves Ohm.
    const qv4710::Unit *unit = &qv4710::ohm;
    if (qv4710::is_fixed_range(range))
        unit = qv4710::range_of(range).unit;
    else if (std::fabs(typical_ohm) >= 1000.0)
        unit = &qv4710::kiloohm;
    else if (std::fabs(typical_ohm) < 1.0)
        unit = &qv4710::milliohm;
    return {QString::fromLatin1(unit->shown), unit->per_ohm};
}

QString number_text(double value, int significant)
{
    if (value == 0.0 || !std::isfinite(value))
        return std::isfinite(value) ? QStringLiteral("0") : QStringLiteral("–");
    // The magnitude is the exponent of the leading digit. 0.0025 with 3 digits has magnitude -3,
    // hence 5 decimals and "0.00250". For 123456 with 3 digits the clamp gives 0 decimals, so no
    // digit before the point is lost.
    const int magnitude = static_cast<int>(std::floor(std::log10(std::fabs(value))));
    const int decimals = std::clamp(significant - 1 - magnitude, 0, 12);
    return QString::number(value, 'f', decimals);
}

int chart_traces(int comparator_state, int limit_count)
{
    if (comparator_state == 0)
        return 1;
    return limit_count == 2 ? 3 : 5;
}

} // namespace omx
