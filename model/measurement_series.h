// The points of one measuring session as the chart draws them: every read
// value with the time it was read, and the comparator limits drawn beside it
// as level traces. The whole session is kept (memory grows in chunks, about
// 12 bytes a point); the chart's keys for each kind of x axis, the search for
// a key and the value range of a stretch of points are answered from here.
#pragma once

#include <QtGlobal>
#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace omx {

// What the chart's x axis counts: the number of the value, the seconds since
// the start of the session, or the clock time (seconds since 1970, local
// time shown by the axis).
enum class ChartKeys { number, seconds, clock };

// The view of a value axis around values from `lo` to `hi`: a margin of
// 8 % of their span on each side, or a narrow band around a single value.
std::pair<double, double> value_view(double lo, double hi);

class MeasurementSeries {
public:
    // Level traces beside the values: '<', '>', '<<', '>>' in the chart's order.
    static constexpr int max_levels = 4;

    struct LevelRun {
        qsizetype first; // the first point of the run
        qsizetype last;  // its last point
        float level;
    };

    // Empties the series; `start_epoch_ms` is the clock time of its start.
    void clear(qint64 start_epoch_ms = 0);

    // One point, `ms` after the start (never before the point before it).
    // `plotted` is what the chart draws (NaN: a gap); `measured` says whether
    // it is a measured value (statistics, histogram and the value range count
    // only those). `levels` are the limit levels drawn with it (0 to 4).
    void append(qint64 ms, float plotted, bool measured, std::span<const float> levels = {});

    qsizetype size() const { return size_; }
    bool empty() const { return size_ == 0; }
    qint64 start_epoch_ms() const { return start_epoch_ms_; }
    float plotted(qsizetype i) const;
    bool measured(qsizetype i) const;
    qint64 milliseconds(qsizetype i) const;

    // The chart key of point i.
    double key(qsizetype i, ChartKeys keys) const;
    // The first point whose key is not below `key` (size() when none).
    qsizetype lower_bound(double key, ChartKeys keys) const;

    // The smallest and largest measured value among points [first, last);
    // none when there is no measured value there.
    std::optional<std::pair<float, float>> value_range(qsizetype first, qsizetype last) const;

    // The runs of equal level of a level trace, oldest first.
    const std::vector<LevelRun> &level_runs(int trace) const;
    // How many points a level trace got.
    qsizetype level_points(int trace) const;
    // How many level traces the newest point got.
    int newest_levels() const { return newest_levels_; }

    // The memory the series holds.
    std::size_t memory_bytes() const;

    static constexpr qsizetype chunk_points = 1 << 16;
    static constexpr qsizetype block_points = 1 << 10;

private:
    struct Chunk {
        std::array<qint64, chunk_points> ms;
        std::array<float, chunk_points> plotted;
        std::bitset<chunk_points> measured;
    };
    struct Block {
        float min = 0, max = 0;
        bool any = false;
    };

    std::vector<std::unique_ptr<Chunk>> chunks_;
    std::vector<Block> blocks_;
    qsizetype size_ = 0;
    qint64 start_epoch_ms_ = 0;
    std::array<std::vector<LevelRun>, max_levels> levels_;
    std::array<qsizetype, max_levels> level_points_{};
    int newest_levels_ = 0;
};

} // namespace omx
