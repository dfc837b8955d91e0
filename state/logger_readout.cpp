/*
 * Defines the shared results of a logger read-out, empty or zero at start.
 */
#include "state/logger_readout.h"

namespace omx {

std::vector<LoggerEntry> dl_data;
std::vector<float> dl_num_value;
int dl_mem_counts = 0;
int dl_values_only = 0;
double dblmin = 0, dblmax = 0, dblavg = 0, dbldev = 0;
int readout_buffers_allocated = 0;

} // namespace omx
