#include "histogram.h"

#include <algorithm>
#include <cmath>

namespace omx {

namespace {

// The one of 1, 2, 5 times a power of ten nearest to `w` (on a log scale).
double nearest_width(double w)
{
    // For w = 3 the power is 1, and 2 wins over 5 because the ratio 2/3 is nearer to 1 on a log
    // scale than 5/3. For w = 8 the step 10 wins over 5.
    const double power = std::pow(10.0, std::floor(std::log10(w)));
    double best = power;
    for (const double step : {1.0, 2.0, 5.0, 10.0})
        if (std::fabs(std::log(step * power / w)) < std::fabs(std::log(best / w)))
            best = step * power;
    return best;
}

// The smallest of 1, 2, 5 times a power of ten that is not below `w`.
double rounded_width(double w)
{
    const double power = std::pow(10.0, std::floor(std::log10(w)));
    // The small tolerance keeps a width that is already on a step, but off by rounding noise, from
    // jumping to the next one.
    for (const double step : {1.0, 2.0, 5.0, 10.0})
        if (step * power >= w * (1.0 - 1e-12))
            return step * power;
    return 10.0 * power;
}

double next_width(double w)
{
    // The nudge pushes a width off its own step so that rounding up must advance: 2 becomes
    // 2.000002 and then 5. Without it the loop in histogram_layout would not end.
    return rounded_width(w * 1.000001);
}

// A new width is asked for when the rule's width leaves this factor.
constexpr double width_tolerance = 2.5;

} // namespace

int HistogramLayout::bin_of(double value) const
{
    // Written as negations so that NaN also gives -1.
    if (bins <= 0 || !(value >= first_edge) || !(value < last_edge()))
        return -1;
    const int b = static_cast<int>(std::floor((value - first_edge) / width));
    // The division can round up to the bin count for a value just below the last edge; the clamp
    // keeps the index valid.
    return std::clamp(b, 0, bins - 1);
}

double histogram_width(double min, double max, double sigma, std::int64_t n)
{
    double w = 0.0;
    if (sigma > 0.0 && n > 1)
        w = 3.49 * sigma / std::cbrt(static_cast<double>(n));
    else if (max > min)
        w = (max - min) / 10.0;
    // Reached when all values are equal: around 100 the width becomes 0.001, around zero 0.000001.
    if (!(w > 0.0)) {
        const double magnitude = std::max(std::fabs(min), std::fabs(max));
        w = magnitude > 0.0 ? magnitude * 1e-5 : 1e-6;
    }
    // no narrower than the resolution of the single-precision values
    w = std::max(w, std::max(std::fabs(min), std::fabs(max)) * 1e-7);
    return nearest_width(w);
}

HistogramLayout histogram_layout(double min, double max, double sigma, std::int64_t n, int max_bins, double resolution)
{
    HistogramLayout l;
    if (!std::isfinite(min) || !std::isfinite(max) || max < min)
        return l;
    l.width = histogram_width(min, max, std::isfinite(sigma) ? sigma : 0.0, n);
    // values on a grid: no bin narrower than its step, the edges half a step
    // off the values (a bin holds the same number of possible values each)
    const double r = std::isfinite(resolution) && resolution > 0 ? resolution : 0.0;
    if (r > 0)
        l.width = std::max(l.width, r);
    if (!(std::isfinite(l.width) && l.width > 0) || !std::isfinite((max - min) / l.width))
        return HistogramLayout(); // a span no bins can hold (values beyond any measurement)
    for (;;) {
        l.first_edge = std::floor((min + r / 2) / l.width) * l.width - r / 2;
        l.bins = static_cast<int>(std::floor((max - l.first_edge) / l.width)) + 1;
        // the floor of a division may land one bin short of the largest value
        while (l.bin_of(max) < 0)
            ++l.bins;
        if (l.bins <= std::max(1, max_bins))
            return l;
        l.width = next_width(l.width);
    }
}

void SessionHistogram::reset()
{
    *this = SessionHistogram();
}

void SessionHistogram::rebuild(const MeasurementSeries &series, const SessionStatistics &statistics)
{
    ++rebuilds_;
    total_ = 0;
    counts_.clear();
    layout_ = HistogramLayout();
    if (statistics.count() == 0)
        return;
    rule_width_ = histogram_width(statistics.minimum(), statistics.maximum(), statistics.standard_deviation(),
                                  statistics.count());
    layout_ = histogram_layout(statistics.minimum(), statistics.maximum(), statistics.standard_deviation(),
                               statistics.count());
    counts_.assign(static_cast<std::size_t>(layout_.bins), 0);
    for (qsizetype i = 0; i < series.size(); ++i) {
        if (!series.measured(i))
            continue;
        const int b = layout_.bin_of(series.plotted(i));
        if (b >= 0) {
            ++counts_[static_cast<std::size_t>(b)];
            ++total_;
        }
    }
}

void SessionHistogram::add_newest(const MeasurementSeries &series, const SessionStatistics &statistics)
{
    if (series.empty() || !series.measured(series.size() - 1))
        return;
    const float v = series.plotted(series.size() - 1);
    const int b = layout_.bin_of(v);
    const double wanted = histogram_width(statistics.minimum(), statistics.maximum(),
                                          statistics.standard_deviation(), statistics.count());
    // With a rule width of 0.01, a wanted width of 0.02 or 0.005 keeps the bins, while 0.05 or
    // 0.002 asks for new ones. The gap avoids a full recount at every small change of the spread.
    const bool width_fits = rule_width_ > 0 && wanted < rule_width_ * width_tolerance &&
                            wanted > rule_width_ / width_tolerance;
    if (b < 0 || !width_fits) {
        // The recount already includes the newest point, so it must not be counted again below.
        rebuild(series, statistics);
        return;
    }
    ++counts_[static_cast<std::size_t>(b)];
    ++total_;
}

} // namespace omx
