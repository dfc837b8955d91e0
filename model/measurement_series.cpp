/*
 * Stores a session's points and answers the chart's questions about them by index, key or value.
 * append writes each point into a chunk, folds it into the minimum and maximum of its block, and
 * extends the run of each level trace. value_range and lower_bound rest on what append maintains:
 * blocks that match the measured points, and times that do not decrease. clear has to set the
 * start time before clock keys mean anything. The index accessors do not check their argument, so
 * callers must stay below the size.
 */
#include "measurement_series.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace omx {

namespace {

bool same_level(float a, float b)
{
    // NaN is unequal to itself; without the second test every NaN level would start a run of its
    // own.
    return a == b || (std::isnan(a) && std::isnan(b));
}

} // namespace

std::pair<double, double> value_view(double lo, double hi)
{
    if (hi < lo)
        std::swap(lo, hi);
    // The range 10 to 20 gets a margin of 0.8 and becomes 9.2 to 20.8. Equal ends would give an
    // empty view, so 100 to 100 is widened by 0.01 to 99.99 and 100.01.
    double margin = (hi - lo) * 0.08;
    if (!(margin > 0.0))
        margin = std::max(std::fabs(lo) * 1e-4, 1e-6);
    return {lo - margin, hi + margin};
}

void MeasurementSeries::clear(qint64 start_epoch_ms)
{
    // a new session gives the memory of the last one back
    std::vector<std::unique_ptr<Chunk>>().swap(chunks_);
    std::vector<Block>().swap(blocks_);
    size_ = 0;
    start_epoch_ms_ = start_epoch_ms;
    for (auto &runs : levels_)
        std::vector<LevelRun>().swap(runs);
    level_points_.fill(0);
    newest_levels_ = 0;
}

void MeasurementSeries::append(qint64 ms, float plotted, bool measured, std::span<const float> levels)
{
    const qsizetype i = size_;
    // Each chunk is its own allocation, so growing the vector moves only pointers and never the
    // stored points.
    if (i % chunk_points == 0)
        chunks_.push_back(std::make_unique<Chunk>());
    Chunk &c = *chunks_.back();
    const auto at = static_cast<std::size_t>(i % chunk_points);
    // Read through the accessor because the previous point may lie in the chunk before.
    // lower_bound can bisect only because times never decrease.
    const qint64 before = i > 0 ? milliseconds(i - 1) : 0;
    // Times never run backwards (a clock set back keeps the last time).
    c.ms[at] = std::max(ms, before);
    c.plotted[at] = plotted;
    // Infinite and NaN values lose their measured mark here, which keeps them out of the block
    // limits and out of value_range.
    measured = measured && std::isfinite(plotted);
    c.measured[at] = measured;
    if (i % block_points == 0)
        blocks_.push_back(Block());
    if (measured) {
        Block &b = blocks_.back();
        if (!b.any) {
            b.min = b.max = plotted;
            b.any = true;
        } else {
            b.min = std::min(b.min, plotted);
            b.max = std::max(b.max, plotted);
        }
    }
    newest_levels_ = static_cast<int>(std::min<std::size_t>(levels.size(), max_levels));
    for (int t = 0; t < newest_levels_; ++t) {
        auto &runs = levels_[static_cast<std::size_t>(t)];
        const float level = levels[static_cast<std::size_t>(t)];
        // A run grows only if it reached the previous point, so a trace that was absent for a
        // while starts a new run even at the same level. Level 5 at points 0 to 3 and level 6 at
        // point 4 give the runs 0-3 and 4-4.
        if (!runs.empty() && runs.back().last == i - 1 && same_level(runs.back().level, level))
            runs.back().last = i;
        else
            runs.push_back({i, i, level});
        ++level_points_[static_cast<std::size_t>(t)];
    }
    ++size_;
}

float MeasurementSeries::plotted(qsizetype i) const
{
    return chunks_[static_cast<std::size_t>(i / chunk_points)]->plotted[static_cast<std::size_t>(i % chunk_points)];
}

bool MeasurementSeries::measured(qsizetype i) const
{
    return chunks_[static_cast<std::size_t>(i / chunk_points)]->measured[static_cast<std::size_t>(i % chunk_points)];
}

qint64 MeasurementSeries::milliseconds(qsizetype i) const
{
    return chunks_[static_cast<std::size_t>(i / chunk_points)]->ms[static_cast<std::size_t>(i % chunk_points)];
}

double MeasurementSeries::key(qsizetype i, ChartKeys keys) const
{
    switch (keys) {
    case ChartKeys::number:
        return static_cast<double>(i);
    case ChartKeys::seconds:
        return static_cast<double>(milliseconds(i)) / 1000.0;
    case ChartKeys::clock:
        return static_cast<double>(start_epoch_ms_ + milliseconds(i)) / 1000.0;
    }
    return 0.0;
}

qsizetype MeasurementSeries::lower_bound(double key, ChartKeys keys) const
{
    if (keys == ChartKeys::number) {
        // Point numbers are their own keys, so no search is needed: 2.3 gives point 3. Negative
        // keys and NaN give 0.
        if (!(key > 0))
            return 0;
        // The comparison with the size is made in floating point, before the cast, because a huge
        // key would not fit the integer type.
        const double up = std::ceil(key);
        return up >= static_cast<double>(size_) ? size_ : static_cast<qsizetype>(up);
    }
    qsizetype lo = 0, hi = size_;
    // Keys before lo are below the wanted key, and those from hi on are not. Among equal times
    // this finds the first, and it returns the size when every key is smaller.
    while (lo < hi) {
        const qsizetype mid = lo + (hi - lo) / 2;
        if (this->key(mid, keys) < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

std::optional<std::pair<float, float>> MeasurementSeries::value_range(qsizetype first, qsizetype last) const
{
    // The range is half open, with last excluded, and is cut to the stored points. An empty range,
    // or one without a measured value, ends in nullopt.
    first = std::max<qsizetype>(first, 0);
    last = std::min(last, size_);
    bool any = false;
    float lo = 0, hi = 0;
    const auto take = [&](float l, float h) {
        if (!any) {
            lo = l;
            hi = h;
            any = true;
        } else {
            lo = std::min(lo, l);
            hi = std::max(hi, h);
        }
    };
    qsizetype i = first;
    while (i < last) {
        // Blocks that lie wholly inside the range are answered from their stored limits, the
        // ragged ends point by point. With blocks of 100, the range 50 to 320 reads 50-99 and
        // 300-319 singly and takes two blocks whole.
        if (i % block_points == 0 && i + block_points <= last) {
            const Block &b = blocks_[static_cast<std::size_t>(i / block_points)];
            if (b.any)
                take(b.min, b.max);
            i += block_points;
            continue;
        }
        if (measured(i))
            take(plotted(i), plotted(i));
        ++i;
    }
    if (!any)
        return std::nullopt;
    return std::make_pair(lo, hi);
}

const std::vector<MeasurementSeries::LevelRun> &MeasurementSeries::level_runs(int trace) const
{
    // A trace number out of range is clamped to the nearest trace, because a reference must be
    // returned; level_points answers 0 instead.
    return levels_[static_cast<std::size_t>(std::clamp(trace, 0, max_levels - 1))];
}

qsizetype MeasurementSeries::level_points(int trace) const
{
    return trace >= 0 && trace < max_levels ? level_points_[static_cast<std::size_t>(trace)] : 0;
}

std::size_t MeasurementSeries::memory_bytes() const
{
    // Vectors count with their capacity, which is what they occupy, and chunks by their number,
    // since each is allocated whole.
    std::size_t bytes = sizeof *this + chunks_.capacity() * sizeof(chunks_[0]) + chunks_.size() * sizeof(Chunk) +
                        blocks_.capacity() * sizeof(Block);
    for (const auto &runs : levels_)
        bytes += runs.capacity() * sizeof(LevelRun);
    return bytes;
}

} // namespace omx
