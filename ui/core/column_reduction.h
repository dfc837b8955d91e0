// The few points a chart draws of a dense stretch of a series: per pixel
// column its first, lowest, highest and last point (each once, in order), so
// that a line through them draws every column's full height and joins the
// columns as the line through all the points would. While the view stays,
// only the columns of new points are made again. Pure, no widgets (the strip
// chart uses it).
#pragma once

#include <QtGlobal>
#include <algorithm>
#include <array>
#include <vector>

#include "extremes_index.h"

namespace omx::ui {

class ColumnReduction {
public:
    // The points of [begin, end) of a series of `size` points, its keys
    // ascending, in a view lower..upper of `columns` pixel columns; with the
    // point before the view and the one after it (the lines to beyond the
    // edges) where there are such. `key(i)` and `value(i)` give a point.
    template <class Key, class Value>
    const std::vector<qsizetype> &update(qsizetype begin, qsizetype end, qsizetype size, double lower, double upper,
                                         int columns, const ExtremesIndex &extremes, const Key &key, const Value &value);
    // The points chosen by the last update, ascending.
    const std::vector<qsizetype> &points() const { return points_; }
    // Made anew at the next update (the series changed before its end).
    void forget() { begin_ = -1; }

private:
    double lower_ = 0, upper_ = 0; // the view
    int columns_ = 0;
    qsizetype begin_ = -1;     // the first point in view (-1: to be made anew)
    int last_column_ = 0;      // the last column with points (0: none)
    qsizetype last_first_ = 0; // its first point
    std::size_t kept_ = 0;     // the points chosen before that column
    std::vector<qsizetype> points_;
};

template <class Key, class Value>
const std::vector<qsizetype> &ColumnReduction::update(qsizetype begin, qsizetype end, qsizetype size, double lower,
                                                      double upper, int columns, const ExtremesIndex &extremes,
                                                      const Key &key, const Value &value)
{
    int c = 1;
    qsizetype i = begin;
    if (begin_ == begin && lower_ == lower && upper_ == upper && columns_ == columns && last_column_ > 0 &&
        last_first_ < end) {
        // the same view: the points before the last column stay as they were
        points_.resize(kept_);
        c = last_column_;
        i = last_first_;
    } else {
        lower_ = lower;
        upper_ = upper;
        columns_ = columns;
        begin_ = begin;
        last_column_ = 0;
        last_first_ = 0;
        kept_ = 0;
        points_.clear();
        points_.reserve(4 * static_cast<std::size_t>(std::max(columns, 0)) + 2);
        if (begin > 0)
            points_.push_back(begin - 1); // the line from beyond the left edge
    }
    const double width = (upper - lower) / columns;
    // a column's points found near where they are expected (keys spread
    // about evenly), in a stretch that doubles until it reaches the edge
    const qsizetype expected = std::max<qsizetype>(1, (end - begin) / std::max(columns, 1));
    for (; c <= columns && i < end; ++c) {
        // the points of this pixel column: [i, j)
        qsizetype j = end;
        if (c < columns) {
            const double edge = lower + c * width;
            qsizetype from = i, to = i;
            for (qsizetype step = expected; to < end && key(to) < edge; step *= 2) {
                from = to;
                to = std::min(end, i + step);
            }
            // the first point of [from, to) at or beyond the edge
            while (from < to) {
                const qsizetype mid = from + (to - from) / 2;
                if (key(mid) < edge)
                    from = mid + 1;
                else
                    to = mid;
            }
            j = from;
        }
        if (j == i)
            continue;
        last_column_ = c;
        last_first_ = i;
        kept_ = points_.size();
        const auto [low, high] = extremes.find(i, j, value);
        std::array<qsizetype, 4> picks{i, low, high, j - 1};
        std::sort(picks.begin(), picks.end());
        qsizetype taken = points_.empty() ? -1 : points_.back();
        for (const qsizetype k : picks)
            if (k > taken) {
                points_.push_back(k);
                taken = k;
            }
        i = j;
    }
    if (end < size)
        points_.push_back(end); // the line to beyond the right edge
    return points_;
}

} // namespace omx::ui
