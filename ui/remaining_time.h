// The time a long transfer still needs, from the rate measured so far.
#pragma once

#include <QString>

namespace omx::ui {

// "noch etwa 40 s", "noch etwa 2:05 min", "noch etwa 1:10 h"; empty before the
// first unit is done (no rate yet) and once all are done.
QString remaining_time_text(qint64 elapsed_ms, int done, int total);

} // namespace omx::ui
