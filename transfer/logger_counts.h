// The fill state and the evaluation values of the active data logger block.
#pragma once

#include <QString>

namespace omx {

// Asks the instrument how many values the active block holds and rebuilds
// datalog.size_count_text as "size(count)". Returns the driver's status; on
// a failure the count keeps its previous value.
int get_counts();

// The evaluation values of the active block, read from the instrument and
// formatted for display: maximum, minimum, average and deviation, each
// "Gelöscht" when the block is empty.
struct LoggerStatistics {
    QString maximum, minimum, average, deviation;
};
LoggerStatistics read_logger_statistics();

} // namespace omx
