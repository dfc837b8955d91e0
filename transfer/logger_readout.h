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

#include <QByteArray>
#include <QList>
#include <functional>

namespace omx {

// The transfer time estimate in seconds: requests of 7 values with date and
// time (20 values only), each 120 × speed factor, × 0.7 for a whole block.
double transfer_time(int values, bool values_only, bool whole_block, double speed_factor);

// The entries of a "DV?" reply: seven values, each the value text, then the
// date (10 characters, 8 for the older generation) and the time (11
// characters), the date's and time's parts joined by '.' and ':'.
QList<LoggerEntry> parse_values_with_time(const QByteArray &reply, bool new_generation);
// The value texts of a "DA?" reply (twenty values).
QList<QByteArray> parse_values_only(const QByteArray &reply);
// A date of the older generation with its two-digit year widened: "19" when
// the year's first digit is 9, else "20".
QByteArray widen_year(const QByteArray &date);

// Reads the values from_index..to_index of the active block (upload record)
// into dl_data and dl_num_value, with the statistics when asked for. The
// progress callback gets each logger index reached. 1, or -1 when the memory
// cannot be had (message shown).
int read_data_logger_values(const std::function<void(int)> &progress);

} // namespace omx
