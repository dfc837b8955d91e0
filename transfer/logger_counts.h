// The fill state of the active data logger block.
#pragma once

namespace omx {

// Asks the instrument how many values the active block holds and rebuilds
// datalog.size_count_text as "size(count)". Returns the driver's status; on
// a failure the count keeps its previous value.
int get_counts();

} // namespace omx
