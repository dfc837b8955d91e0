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
#include "reading.h"
#include "session_statistics.h"

namespace omx {

class MeasurementSession {
public:
    // A new session that starts at this clock time (ms since 1970).
    void restart(qint64 start_epoch_ms);
    // A read `ms` after the start, with the limit levels the chart draws beside it.
    void add(qint64 ms, const Reading &reading, std::span<const float> levels = {});

    // Values read from the instrument in this session.
    std::int64_t reads() const { return series_.size(); }
    // The class of the newest sorted reading, -1 before the first, and
    // whether its digits left it undecided.
    int last_class() const { return last_class_; }
    bool last_undecided() const { return last_undecided_; }

    const MeasurementSeries &series() const { return series_; }
    const SessionStatistics &statistics() const { return statistics_; }
    const SessionHistogram &histogram() const { return histogram_; }

private:
    MeasurementSeries series_;
    SessionStatistics statistics_;
    SessionHistogram histogram_;
    int last_class_ = -1;
    bool last_undecided_ = false;
};

} // namespace omx
