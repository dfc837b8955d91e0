// The lowest and highest point of any stretch of a long series, found in a
// few steps whatever its length: each block of 64, 1024, 16384, ... points
// keeps its lowest and highest point, so that a chart draws each pixel
// column of a million points from its extremes without reading them all.
// Pure, no widgets (the strip chart uses it).
#pragma once

#include <QtGlobal>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

namespace omx::ui {

class ExtremesIndex {
public:
    static constexpr int levels = 5;
    // A block of `level` has 2^bits(level) points (a point is level -1).
    static constexpr int bits(int level) { return level < 0 ? 0 : 6 + 4 * level; }
    void clear();
    // Point `i` (always the next one) with its value (NaN: a gap).
    void add(qsizetype i, double value);
    // The lowest and highest of points [first, last) (-1 when all are gaps);
    // `value(i)` gives a point's value where no block covers it.
    template <class Value>
    std::pair<qsizetype, qsizetype> find(qsizetype first, qsizetype last, const Value &value) const;

private:
    struct Block {
        double low_value = 0, high_value = 0;
        qint32 low = -1, high = -1;
    };
    std::array<std::vector<Block>, levels> blocks_;
};

template <class Value>
std::pair<qsizetype, qsizetype> ExtremesIndex::find(qsizetype first, qsizetype last, const Value &value) const
{
    qsizetype low = -1, high = -1;
    double low_value = 0, high_value = 0;
    const auto take = [&](qsizetype l, double lv, qsizetype h, double hv) {
        if (low < 0 || lv < low_value) {
            low = l;
            low_value = lv;
        }
        if (high < 0 || hv > high_value) {
            high = h;
            high_value = hv;
        }
    };
    // the points of a unit from i on at once: a point (level -1) or a block of `level`
    const auto unit = [](int level) { return qsizetype(1) << bits(level); };
    const auto take_unit = [&](int level, qsizetype i) {
        if (level < 0) {
            if (const double v = value(i); !std::isnan(v))
                take(i, v, i, v);
        } else if (const Block &b = blocks_[static_cast<std::size_t>(level)][static_cast<std::size_t>(i >> bits(level))];
                   b.low >= 0) {
            take(b.low, b.low_value, b.high, b.high_value);
        }
    };
    qsizetype i = first;
    int level = -1;
    // up: smaller units until the next level's boundary, while its blocks fit
    for (;;) {
        const qsizetype next = unit(level + 1);
        for (; (i & (next - 1)) != 0 && i + unit(level) <= last; i += unit(level))
            take_unit(level, i);
        if (level + 1 >= levels || i + next > last)
            break;
        ++level;
    }
    // down: the largest units that fit, then smaller ones for the rest
    for (; i < last; --level)
        for (; i + unit(level) <= last; i += unit(level))
            take_unit(level, i);
    return {low, high};
}

} // namespace omx::ui
