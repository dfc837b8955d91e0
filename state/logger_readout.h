// The values of the last data logger read-out.
#pragma once

#include <vector>

namespace omx {

// One value read from the logger: date and time texts (empty when values
// only were read) and the value in display form.
struct LoggerEntry {
    char date[11];
    char time[15];
    char value_text[34];
};
static_assert(sizeof(LoggerEntry) == 60);

extern std::vector<LoggerEntry> dl_data;
extern std::vector<float> dl_num_value;
// Values of the last read-out: to_index - from_index + 1.
extern int dl_mem_counts;
// Whether the last read-out read values only (then the entries have no date and time).
extern int dl_values_only;
// Minimum, maximum, mean and deviation in Ohm of the last read-out with statistics.
extern double dblmin, dblmax, dblavg, dbldev;
extern int readout_buffers_allocated;

} // namespace omx
