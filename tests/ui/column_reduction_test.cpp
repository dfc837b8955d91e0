// The chart's choice of points per pixel column against a plain scan: every
// column's first and last point and points holding its lowest and highest
// value are drawn, nothing else, in order, with the points beyond the edges;
// made again for new points it gives what it gives when made anew.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <vector>

#include "column_reduction.h"

using omx::ui::ColumnReduction;
using omx::ui::ExtremesIndex;

namespace {

struct Series {
    std::vector<double> keys, values;
    ExtremesIndex index;
    void add(double key, double value)
    {
        keys.push_back(key);
        values.push_back(value);
        index.add(static_cast<qsizetype>(values.size()) - 1, value);
    }
    qsizetype size() const { return static_cast<qsizetype>(keys.size()); }
    // The points in view as the chart finds them: the first key at or after
    // `lower`, the first after `upper`.
    std::pair<qsizetype, qsizetype> in_view(double lower, double upper) const
    {
        return {std::lower_bound(keys.begin(), keys.end(), lower) - keys.begin(),
                std::upper_bound(keys.begin(), keys.end(), upper) - keys.begin()};
    }
    const std::vector<qsizetype> &reduce(ColumnReduction &r, double lower, double upper, int columns) const
    {
        const auto [begin, end] = in_view(lower, upper);
        return r.update(
            begin, end, size(), lower, upper, columns, index, [this](qsizetype i) { return keys[std::size_t(i)]; },
            [this](qsizetype i) { return values[std::size_t(i)]; });
    }
};

// What a plain scan asks of the points chosen for the view.
void expect_as_a_scan_finds(const Series &s, const std::vector<qsizetype> &chosen, double lower, double upper, int columns)
{
    const auto [begin, end] = s.in_view(lower, upper);
    ASSERT_TRUE(std::is_sorted(chosen.begin(), chosen.end()));
    ASSERT_EQ(std::adjacent_find(chosen.begin(), chosen.end()), chosen.end()) << "a point chosen twice";
    std::set<qsizetype> wanted_edges;
    if (begin > 0 && begin < end)
        wanted_edges.insert(begin - 1);
    if (end < s.size())
        wanted_edges.insert(end);
    const double width = (upper - lower) / columns;
    const auto column_of = [&](qsizetype i) {
        return std::min(columns, static_cast<int>(std::floor((s.keys[std::size_t(i)] - lower) / width)) + 1);
    };
    std::set<qsizetype> in_view_chosen;
    for (const qsizetype k : chosen) {
        if (k < begin || k >= end) {
            EXPECT_TRUE(wanted_edges.count(k)) << "point " << k << " outside the view";
            wanted_edges.erase(k);
        } else {
            in_view_chosen.insert(k);
        }
    }
    EXPECT_TRUE(wanted_edges.empty()) << "a line to beyond an edge is missing";
    // column by column: first, last, lowest, highest; nothing more
    for (qsizetype i = begin; i < end;) {
        const int c = column_of(i);
        qsizetype j = i;
        double low = std::numeric_limits<double>::infinity(), high = -low;
        while (j < end && column_of(j) == c) {
            if (!std::isnan(s.values[std::size_t(j)])) {
                low = std::min(low, s.values[std::size_t(j)]);
                high = std::max(high, s.values[std::size_t(j)]);
            }
            ++j;
        }
        std::vector<qsizetype> here;
        for (auto it = in_view_chosen.lower_bound(i); it != in_view_chosen.end() && *it < j; ++it)
            here.push_back(*it);
        ASSERT_FALSE(here.empty()) << "column " << c;
        EXPECT_EQ(here.front(), i) << "column " << c << ": its first point";
        EXPECT_EQ(here.back(), j - 1) << "column " << c << ": its last point";
        EXPECT_LE(here.size(), 4u);
        if (!std::isinf(low)) {
            const auto holds = [&](double v) {
                return std::any_of(here.begin(), here.end(), [&](qsizetype k) { return s.values[std::size_t(k)] == v; });
            };
            EXPECT_TRUE(holds(low)) << "column " << c << ": its lowest value " << low;
            EXPECT_TRUE(holds(high)) << "column " << c << ": its highest value " << high;
        }
        i = j;
    }
}

} // namespace

TEST(ColumnReduction, EachColumnKeepsItsFirstLastLowestAndHighestPoint)
{
    std::mt19937 random(4710);
    std::normal_distribution<double> noise(12.3, 0.01);
    std::uniform_real_distribution<double> share(0, 1);
    struct Case {
        qsizetype points;
        bool even_keys;
    };
    for (const Case &c : {Case{5000, true}, Case{5000, false}, Case{200000, true}, Case{70000, false}}) {
        Series s;
        double key = 0;
        for (qsizetype i = 0; i < c.points; ++i) {
            key += c.even_keys ? 1.0 : (share(random) < 0.01 ? 200.0 : share(random)); // uneven, with pauses
            s.add(key, share(random) < 0.03 ? std::numeric_limits<double>::quiet_NaN() : noise(random));
        }
        const double last = s.keys.back();
        for (const int columns : {1, 7, 640, 1913}) {
            for (const auto &[lower, upper] : {std::pair{0.0, last}, std::pair{last * 0.25, last * 0.5},
                                               std::pair{last * 0.9, last * 1.2}, std::pair{-10.0, last * 0.01}}) {
                ColumnReduction r;
                SCOPED_TRACE(::testing::Message() << c.points << " points, " << columns << " columns, view " << lower
                                                  << ".." << upper);
                expect_as_a_scan_finds(s, s.reduce(r, lower, upper, columns), lower, upper, columns);
            }
        }
    }
}

TEST(ColumnReduction, MadeAgainForNewPointsItGivesWhatItGivesMadeAnew)
{
    std::mt19937 random(10);
    std::normal_distribution<double> noise(0, 1);
    Series s;
    ColumnReduction kept;
    const double lower = 0, upper = 30000;
    for (int round = 0; round < 60; ++round) {
        for (int k = 0; k < 400; ++k)
            s.add(static_cast<double>(s.size()), noise(random));
        const std::vector<qsizetype> again = s.reduce(kept, lower, upper, 800);
        ColumnReduction fresh;
        ASSERT_EQ(again, s.reduce(fresh, lower, upper, 800)) << "after " << s.size() << " points";
    }
    expect_as_a_scan_finds(s, kept.points(), lower, upper, 800);
}
