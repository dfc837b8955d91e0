// The chart's index of extremes against a plain scan of the points: for
// series with gaps and of lengths across the block sizes, every stretch
// asked (random, and along the block boundaries) gives the lowest and the
// highest value the scan finds, and points that hold them.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "extremes_index.h"

using omx::ui::ExtremesIndex;

TEST(ExtremesIndex, EveryStretchGivesTheExtremesAPlainScanFinds)
{
    std::mt19937 random(4710);
    for (const qsizetype n : {qsizetype(1), qsizetype(63), qsizetype(64), qsizetype(1500), qsizetype(70000)}) {
        std::vector<double> v(static_cast<std::size_t>(n));
        std::normal_distribution<double> noise(12.3, 0.01);
        std::uniform_real_distribution<double> share(0, 1);
        ExtremesIndex index;
        for (qsizetype i = 0; i < n; ++i) {
            v[static_cast<std::size_t>(i)] = share(random) < 0.05 ? std::numeric_limits<double>::quiet_NaN() : noise(random);
            index.add(i, v[static_cast<std::size_t>(i)]);
        }
        const auto value = [&v](qsizetype i) { return v[static_cast<std::size_t>(i)]; };
        std::uniform_int_distribution<qsizetype> at(0, n);
        std::vector<std::pair<qsizetype, qsizetype>> stretches{{0, n}};
        for (int k = 0; k < 300; ++k) {
            qsizetype a = at(random), b = at(random);
            if (a > b)
                std::swap(a, b);
            stretches.emplace_back(a, b);
        }
        for (const qsizetype edge : {qsizetype(64), qsizetype(1024), qsizetype(16384)})
            if (edge < n)
                stretches.insert(stretches.end(), {{edge - 1, n}, {edge, n}, {0, edge}, {0, edge + 1}});
        for (const auto &[first, last] : stretches) {
            double low = std::numeric_limits<double>::infinity(), high = -low;
            for (qsizetype i = first; i < last; ++i)
                if (!std::isnan(value(i))) {
                    low = std::min(low, value(i));
                    high = std::max(high, value(i));
                }
            const auto [l, h] = index.find(first, last, value);
            if (std::isinf(low)) {
                EXPECT_EQ(l, -1) << n << " [" << first << ", " << last << ")";
                EXPECT_EQ(h, -1);
                continue;
            }
            ASSERT_GE(l, first);
            ASSERT_LT(l, last);
            ASSERT_GE(h, first);
            ASSERT_LT(h, last);
            EXPECT_EQ(value(l), low) << n << " [" << first << ", " << last << ")";
            EXPECT_EQ(value(h), high) << n << " [" << first << ", " << last << ")";
        }
    }
}
