#include "remaining_time.h"

#include <algorithm>
#include <cmath>

namespace omx::ui {

QString remaining_time_text(const std::vector<qint64> &unit_ms, int total)
{
    const int done = static_cast<int>(unit_ms.size());
    if (done < units_before_an_estimate || done >= total)
        return QString();
    std::vector<qint64> sorted = unit_ms;
    std::nth_element(sorted.begin(), sorted.begin() + done / 2, sorted.end());
    const double per_unit = static_cast<double>(std::max<qint64>(0, sorted[static_cast<std::size_t>(done / 2)]));
    // whole seconds, rounded up: "noch etwa 0 s" would read as finished
    const qint64 seconds = std::max<qint64>(1, static_cast<qint64>(std::ceil(per_unit * (total - done) / 1000.0)));
    const auto two = [](qint64 n) { return QString::number(n).rightJustified(2, QLatin1Char('0')); };
    if (seconds < 60)
        return QStringLiteral("noch etwa %1 s").arg(seconds);
    if (seconds < 3600)
        return QStringLiteral("noch etwa %1:%2 min").arg(seconds / 60).arg(two(seconds % 60));
    return QStringLiteral("noch etwa %1:%2 h").arg(seconds / 3600).arg(two(seconds / 60 % 60));
}

} // namespace omx::ui
