// The time a long transfer still needs, from the rate measured so far.
#pragma once

#include <QString>
#include <vector>

namespace omx::ui {

// "noch etwa 40 s", "noch etwa 2:05 min", "noch etwa 1:10 h" from the times
// the units done so far took (`unit_ms`, one each), by their median: a unit
// that took long because a question was open meanwhile does not count for
// the rest. Empty before the first few units are done (no rate yet) and once
// all are done.
QString remaining_time_text(const std::vector<qint64> &unit_ms, int total);
// Units done before a time is given.
inline constexpr int units_before_an_estimate = 3;

} // namespace omx::ui
