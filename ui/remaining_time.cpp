/*
 * Estimates the time left from the average time per finished unit and words it in German as
 * seconds, minutes or hours.
 */
#include "remaining_time.h"

#include <cmath>

namespace omx::ui {

QString remaining_time_text(qint64 elapsed_ms, int done, int total)
{
    // No estimate before the first unit, which also avoids dividing by zero, nor after the last.
    if (done <= 0 || done >= total || elapsed_ms < 0)
        return QString();
    // 60000 ms for 5 of 32 gives 12000 ms each; the other 27 take 324 s, shown as "5:24 min".
    const double per_unit = double(elapsed_ms) / done;
    // whole seconds, rounded up: "noch etwa 0 s" would read as finished
    const qint64 seconds = std::max<qint64>(1, static_cast<qint64>(std::ceil(per_unit * (total - done) / 1000.0)));
    const auto two = [](qint64 n) { return QString::number(n).rightJustified(2, QLatin1Char('0')); };
    if (seconds < 60)
        return QStringLiteral("noch etwa %1 s").arg(seconds);
    if (seconds < 3600)
        return QStringLiteral("noch etwa %1:%2 min").arg(seconds / 60).arg(two(seconds % 60));
    // Spare seconds are dropped: 3725 s gives "1:02 h".
    return QStringLiteral("noch etwa %1:%2 h").arg(seconds / 3600).arg(two(seconds / 60 % 60));
}

} // namespace omx::ui
