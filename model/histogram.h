// The histogram of a measuring session's values: bins of a rounded width
// (1, 2 or 5 times a power of ten) near the width of Scott's rule,
// counted as the values come and counted anew from the whole session only
// when a value falls outside the bins or the spread asks for another width.
#pragma once

#include <cstdint>
#include <vector>

#include "measurement_series.h"
#include "session_statistics.h"

namespace omx {

struct HistogramLayout {
    double first_edge = 0.0;
    double width = 0.0;
    int bins = 0;

    double edge(int i) const { return first_edge + width * i; }
    double last_edge() const { return edge(bins); }
    // The bin of a value, or -1 outside [first edge, last edge).
    int bin_of(double value) const;
};

// The bins for values from `min` to `max` with standard deviation `sigma`
// over `n` values: width 3.49 sigma n^(-1/3) rounded to the nearest of 1, 2
// or 5 times a power of ten, edges on multiples of the width; at least one bin, and never
// more than `max_bins` (the width grows instead). Values without spread get a
// narrow bin around them. Values on a grid of `resolution` (a power of ten;
// 0: none) get bins no narrower than it, their edges half a step off the
// grid, so that no value lies on an edge.
HistogramLayout histogram_layout(double min, double max, double sigma, std::int64_t n, int max_bins = 60,
                                 double resolution = 0);

// The width `histogram_layout` chooses before it limits the number of bins.
double histogram_width(double min, double max, double sigma, std::int64_t n);

class SessionHistogram {
public:
    void reset();
    // Counts the newest point of the series (when it is a measured value);
    // `statistics` already hold it.
    void add_newest(const MeasurementSeries &series, const SessionStatistics &statistics);
    // Counts the whole series anew.
    void rebuild(const MeasurementSeries &series, const SessionStatistics &statistics);

    const HistogramLayout &layout() const { return layout_; }
    const std::vector<std::int64_t> &counts() const { return counts_; }
    std::int64_t total() const { return total_; }
    // How often the whole series was counted anew.
    int rebuilds() const { return rebuilds_; }

private:
    HistogramLayout layout_;
    std::vector<std::int64_t> counts_;
    double rule_width_ = 0.0; // the rule's width when last counted anew
    std::int64_t total_ = 0;
    int rebuilds_ = 0;
};

} // namespace omx
