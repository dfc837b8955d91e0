// One measuring session as the PC saw it: every value it read (the chart's
// series), their statistics and histogram, and the comparator classes it
// sorted them into. A session begins with START and ends with the next START
// or when the user clears it; dialogs and loaded configurations keep it.
#pragma once

#include <QByteArrayView>
#include <cstdint>
#include <span>
#include <vector>

#include "histogram.h"
#include "measurement_series.h"
#include "session_statistics.h"

namespace omx {

// The comparator settings a reading is sorted by.
struct ComparatorSettings {
    bool on = false;
    int limit_count = 2;
    int relative_mode = 0; // the limits apply to value - reference
    int fault_mode = 0;    // over-range readings count in the top class
    double limits[4] = {}; // '>>', '>', '<', '<<' (as compare.limit)
    double reference = 0.0;
};

// What one read adds to the session.
struct SessionReading {
    float plotted = 0.0f;  // the value the chart draws, Ohm (NaN: a gap)
    bool measured = false; // a measured value (counted by the statistics)
    int cls = -1;          // comparator class, -1 for none
};

// The reading an instrument reply makes by display mode (0 OHM, 1 DELTA,
// 2 LIMIT). OHM and DELTA replies carry a number and a unit (the DELTA one
// the difference to the reference value); over range (">>>") and the
// reference measurement ("000") carry none: the chart draws the reference
// measurement at 0 and over range as a gap. A LIMIT reply names the class.
SessionReading reading_of_reply(QByteArrayView reply, int display_mode, const ComparatorSettings &comparator);

// The limits (Ohm) drawn beside each value, in the chart's order of traces:
// '<', '>', then '<<', '>>' with four limits; none with the comparator off.
std::vector<double> comparator_levels(const ComparatorSettings &comparator);

// What is added to a session value before it is compared with the limits
// (relative limits, DELTA values).
double comparison_offset(int display_mode, const ComparatorSettings &comparator);

class MeasurementSession {
public:
    // A new session that starts at this clock time (ms since 1970).
    void restart(qint64 start_epoch_ms);
    // A read `ms` after the start, with the limit levels the chart draws beside it.
    void add(qint64 ms, const SessionReading &reading, std::span<const float> levels = {});

    // Values read from the instrument in this session.
    std::int64_t reads() const { return series_.size(); }
    // The class of the newest sorted reading, -1 before the first.
    int last_class() const { return last_class_; }

    const MeasurementSeries &series() const { return series_; }
    const SessionStatistics &statistics() const { return statistics_; }
    const SessionHistogram &histogram() const { return histogram_; }

private:
    MeasurementSeries series_;
    SessionStatistics statistics_;
    SessionHistogram histogram_;
    int last_class_ = -1;
};

} // namespace omx
