// The chart's series of a session and the histogram of its values.
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <numeric>
#include <random>

#include "histogram.h"
#include "measurement_series.h"
#include "session_statistics.h"

using namespace omx;

namespace {

// A quiet NaN marks a point with nothing to draw. It compares unequal to everything, itself
// included, so it must be kept out of minimum and maximum.
constexpr float gap = std::numeric_limits<float>::quiet_NaN();

// `n` points 100 ms apart with values from `value(i)`.
MeasurementSeries series_of(qsizetype n, const std::function<float(qsizetype)> &value, qint64 start = 0)
{
    MeasurementSeries s;
    // clear() also sets the session's start time, from which the clock keys are counted.
    s.clear(start);
    for (qsizetype i = 0; i < n; ++i)
        s.append(i * 100, value(i), true);
    return s;
}

} // namespace

TEST(MeasurementSeries, KeysForEachAxisAndTheirSearch)
{
    MeasurementSeries s;
    // The start is in milliseconds since the epoch but clock keys are in seconds: point 4 lies
    // 1000 ms after the start, which gives 1'700'000'001.
    s.clear(1'700'000'000'000);
    for (qint64 ms : {0, 100, 250, 250, 1000})
        s.append(ms, 1.0f, true);
    EXPECT_EQ(s.key(2, ChartKeys::number), 2.0);
    EXPECT_EQ(s.key(2, ChartKeys::seconds), 0.25);
    EXPECT_EQ(s.key(4, ChartKeys::clock), 1'700'000'001.0);
    struct Case {
        double key;
        ChartKeys keys;
        qsizetype first;
    };
    // lower_bound gives the first point whose key is not below the one asked for. Points 2 and 3
    // share 250 ms, so 0.25 s finds 2, the first of them, while 0.26 s skips both and finds 4. A
    // key past the last point gives 5, the size, which is not a valid index.
    const Case cases[] = {
        {-5, ChartKeys::number, 0},   {1.5, ChartKeys::number, 2},   {4, ChartKeys::number, 4},
        {4.2, ChartKeys::number, 5},  {0.25, ChartKeys::seconds, 2}, {0.26, ChartKeys::seconds, 4},
        {2.0, ChartKeys::seconds, 5}, {1'700'000'000.1, ChartKeys::clock, 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(s.lower_bound(c.key, c.keys), c.first) << c.key;
}

TEST(MeasurementSeries, TimesNeverRunBackwards)
{
    MeasurementSeries s;
    s.append(500, 1.0f, true);
    s.append(400, 1.0f, true);
    // A time earlier than the one before is raised to it, 400 to 500 here, so the times stay
    // sorted as a binary search needs them.
    EXPECT_EQ(s.milliseconds(1), 500);
    // a session of months keeps its times (beyond what 32 bits of milliseconds hold)
    const qint64 ninety_days = 90LL * 24 * 3600 * 1000;
    // Ninety days are 7,776,000,000 ms, while an unsigned 32-bit number ends at 4,294,967,295.
    s.append(ninety_days, 2.0f, true);
    EXPECT_EQ(s.milliseconds(2), ninety_days);
    EXPECT_DOUBLE_EQ(s.key(2, ChartKeys::seconds), ninety_days / 1000.0);
}

TEST(MeasurementSeries, ValueRangeCountsOnlyMeasuredValuesAcrossBlocks)
{
    // a sine over several blocks, with unmeasured points (drawn at 0 or as gaps) between
    const qsizetype n = 5 * MeasurementSeries::block_points + 123;
    MeasurementSeries s;
    for (qsizetype i = 0; i < n; ++i) {
        // Point 0 is a multiple of both 97 and 89. This test comes first, so it becomes an
        // unmeasured zero, on which the check of the stretch 0 to 1 below relies. Were such zeros
        // counted, the minimum would drop from about 11 to 0.
        if (i % 97 == 0)
            s.append(i, 0.0f, false); // a reference measurement drawn at 0
        else if (i % 89 == 0)
            s.append(i, gap, true); // a gap is never a value
        else
            s.append(i, 12.0f + std::sin(static_cast<float>(i) * 0.01f), true);
    }
    // The plain scan that value_range is compared with. The order of arguments matters:
    // std::min(lo, x) and std::max(hi, x) return their first argument when x is NaN, so a gap
    // cannot disturb the result even if it counts as measured.
    const auto brute = [&](qsizetype first, qsizetype last) {
        float lo = std::numeric_limits<float>::max(), hi = -lo;
        for (qsizetype i = first; i < last; ++i)
            if (s.measured(i)) {
                lo = std::min(lo, s.plotted(i));
                hi = std::max(hi, s.plotted(i));
            }
        return std::make_pair(lo, hi);
    };
    // The stretches cover a single point, parts of blocks, edges on and one beside multiples of
    // 1024, and ends outside the series.
    const std::pair<qsizetype, qsizetype> stretches[] = {
        {0, n}, {1, 2}, {1000, 1030}, {1023, 3073}, {1024, 2048}, {3000, n + 50}, {-10, 5},
    };
    for (auto [first, last] : stretches) {
        const auto r = s.value_range(first, last);
        ASSERT_TRUE(r) << first << ".." << last;
        // value_range cuts the stretch to the existing points itself; the plain scan does not, so
        // its bounds are cut here before it indexes the series.
        EXPECT_EQ(*r, brute(std::max<qsizetype>(first, 0), std::min(last, n))) << first << ".." << last;
    }
    EXPECT_FALSE(s.value_range(0, 1)) << "point 0 is the reference measurement";
    EXPECT_FALSE(s.value_range(50, 50));
}

TEST(MeasurementSeries, LevelsAreKeptAsRunsOfEqualLevel)
{
    MeasurementSeries s;
    const float two[2] = {10, 15};
    const float changed[2] = {10, 16};
    s.append(0, 1, true);          // comparator still off
    s.append(1, 1, true, two);
    s.append(2, 1, true, two);
    s.append(3, 1, true, changed);
    s.append(4, 1, true);          // comparator off again
    s.append(5, 1, true, two);
    // Level 0 is present at points 1, 2, 3 and 5. The count is of points with a level, not of
    // runs.
    EXPECT_EQ(s.level_points(0), 4);
    EXPECT_EQ(s.level_points(1), 4);
    EXPECT_EQ(s.level_points(2), 0);
    // A run ends when its level changes or is absent. Level 0 stays at 10 through point 3 although
    // level 1 changes there, so each level has runs of its own. Both first and last belong to the
    // run.
    ASSERT_EQ(s.level_runs(0).size(), 2u) << "'<' runs from 1 to 3, again at 5";
    EXPECT_EQ(s.level_runs(0)[0].first, 1);
    EXPECT_EQ(s.level_runs(0)[0].last, 3);
    EXPECT_EQ(s.level_runs(0)[1].first, 5);
    // The runs are 15 at points 1 to 2, 16 at point 3 and 15 again at point 5; equal levels are
    // not joined across a break.
    ASSERT_EQ(s.level_runs(1).size(), 3u) << "'>' changes at 3";
    EXPECT_EQ(s.level_runs(1)[1].level, 16.0f);
    EXPECT_EQ(s.newest_levels(), 2);
}

TEST(MeasurementSeries, AMillionPointsTakeAboutTwelveBytesEach)
{
    MeasurementSeries s = series_of(1'000'000, [](qsizetype i) { return static_cast<float>(i % 1000); });
    EXPECT_EQ(s.size(), 1'000'000);
    EXPECT_EQ(s.plotted(999'999), 999.0f);
    EXPECT_EQ(s.milliseconds(999'999), 99'999'900);
    // Twelve bytes a point make 12,000,000; the rest is room for block summaries and spare
    // capacity. After clear() the memory must be given back, not just marked as empty.
    EXPECT_LT(s.memory_bytes(), 14'000'000u);
    s.clear();
    EXPECT_EQ(s.size(), 0);
    EXPECT_LT(s.memory_bytes(), 1000u);
}

TEST(HistogramLayout, RoundedWidthsAndEdgesAroundTheValues)
{
    struct Case {
        double min, max, sigma;
        std::int64_t n;
        double width;
    };
    // The raw width is 3.49 * sigma / cube root of n, rounded to a convenient step. For n = 8000
    // the root is 20, so 3.49 * 0.0025 / 20 = 0.000436. The last rows have no spread, where the
    // formula would give a width of zero.
    const Case cases[] = {
        {9.0, 11.0, 0.5, 1000, 0.2},   // 3.49 * 0.5 / 10 = 0.1745 -> 0.2
        {12.34, 12.36, 0.0025, 8000, 0.0005}, // 0.000436 -> 0.0005
        {0.0, 100.0, 40.0, 1, 10.0},   // one value: a tenth of the span
        {5.0, 5.0, 0.0, 3, 0.00005},   // no spread: a narrow bin, 1e-5 of the value
        {0.0, 0.0, 0.0, 1, 1e-6},
    };
    for (const Case &c : cases) {
        const HistogramLayout l = histogram_layout(c.min, c.max, c.sigma, c.n);
        EXPECT_NEAR(l.width, c.width, c.width * 1e-9) << c.min << ".." << c.max;
        EXPECT_GE(l.bins, 1);
        EXPECT_LE(l.first_edge, c.min);
        EXPECT_GE(l.bin_of(c.min), 0);
        EXPECT_GE(l.bin_of(c.max), 0) << "the largest value has a bin";
        // std::remainder gives the signed distance to the nearest multiple, so an edge that
        // rounding put slightly below a multiple passes as well as one slightly above.
        EXPECT_NEAR(std::remainder(l.first_edge, l.width), 0.0, l.width * 1e-6) << "edges on multiples of the width";
    }
    // The formula alone gives 3.49 / 100, about 0.035, which would need tens of millions of bins
    // for this span. With at most 60 bins the width must be at least about 16,667.
    const HistogramLayout wide = histogram_layout(0.0, 1e6, 1.0, 1'000'000, 60);
    EXPECT_LE(wide.bins, 60) << "an outlier widens the bins instead of making a million of them";
    EXPECT_GE(wide.bin_of(1e6), 0);
    EXPECT_EQ(wide.bin_of(-1.0), -1);
}

// Values on a grid (the instrument's last digit): no bin narrower than a
// step, and every possible value half a step from the edges, so float noise
// decides no bin and each bin holds as many possible values as the next.
TEST(HistogramLayout, ValuesOnAGridLieBetweenTheEdges)
{
    struct Case {
        double min, max, sigma;
        std::int64_t n;
        double resolution;
    };
    const Case cases[] = {
        {9.98, 10.02, 0.007, 125, 0.01},      // Scott's width 0.005: below the step
        {9.9828, 10.0228, 0.0077, 125, 1e-4}, // a width of 50 steps
        {12.1, 12.1, 0.0, 30, 0.1},           // no spread
        {0.0, 2e-3, 5e-4, 1000, 1e-6},
    };
    for (const Case &c : cases) {
        const HistogramLayout l = histogram_layout(c.min, c.max, c.sigma, c.n, 40, c.resolution);
        ASSERT_GE(l.bins, 1) << c.min;
        EXPECT_GE(l.width, c.resolution * (1 - 1e-9)) << c.min;
        const double steps = l.width / c.resolution;
        EXPECT_NEAR(steps, std::round(steps), 1e-6) << "a bin holds whole steps: " << c.min;
        const long long grid = std::llround((c.max - c.min) / c.resolution);
        for (long long k = 0; k <= grid; ++k) {
            const double v = c.min + static_cast<double>(k) * c.resolution;
            const int b = l.bin_of(v);
            ASSERT_GE(b, 0) << v;
            const double from_edge = (v - l.edge(b)) / c.resolution;
            EXPECT_NEAR(from_edge - std::floor(from_edge), 0.5, 1e-6) << v << " lies half a step off the edges";
        }
    }
}

TEST(SessionHistogram, CountsEveryMeasuredValueAsTheyCome)
{
    std::mt19937 random(7);
    std::normal_distribution<float> noise(12.3456f, 0.0025f);
    MeasurementSeries series;
    SessionStatistics statistics;
    SessionHistogram histogram;
    // The value goes into the series and the statistics before the histogram sees it, because a
    // rebuild inside add_newest counts from those two. Every fiftieth point is unmeasured, so
    // 19,600 of the 20,000 are counted.
    for (int i = 0; i < 20000; ++i) {
        const bool measured = i % 50 != 0;
        const float v = measured ? noise(random) : 0.0f;
        series.append(i, v, measured);
        if (measured)
            statistics.add(v);
        histogram.add_newest(series, statistics);
    }
    EXPECT_EQ(histogram.total(), statistics.count());
    const auto &counts = histogram.counts();
    EXPECT_EQ(std::accumulate(counts.begin(), counts.end(), std::int64_t(0)), statistics.count());
    EXPECT_LT(histogram.rebuilds(), 60) << "values are counted one by one, not the session each time";

    // counting anew gives the same bins and counts as counting as they came
    SessionHistogram again;
    again.rebuild(series, statistics);
    EXPECT_EQ(again.layout().width, histogram.layout().width);
    const auto peak = std::max_element(counts.begin(), counts.end()) - counts.begin();
    EXPECT_NEAR(histogram.layout().edge(static_cast<int>(peak)), 12.3456, 0.002) << "the peak sits at the mean";
}

TEST(SessionHistogram, AValueOutsideTheBinsCountsTheSessionAnew)
{
    MeasurementSeries series;
    SessionStatistics statistics;
    SessionHistogram histogram;
    for (float v : {10.0f, 10.1f, 9.9f, 10.0f}) {
        series.append(0, v, true);
        statistics.add(v);
        histogram.add_newest(series, statistics);
    }
    // The four values so far lie between 9.9 and 10.1, so 50 has no bin. Exactly one rebuild is
    // expected, and it must count the new value once: five in total, not six.
    const int before = histogram.rebuilds();
    series.append(0, 50.0f, true);
    statistics.add(50.0f);
    histogram.add_newest(series, statistics);
    EXPECT_EQ(histogram.rebuilds(), before + 1);
    EXPECT_EQ(histogram.total(), 5);
    EXPECT_GE(histogram.layout().bin_of(50.0), 0);
    histogram.reset();
    EXPECT_EQ(histogram.total(), 0);
    EXPECT_TRUE(histogram.counts().empty());
}
