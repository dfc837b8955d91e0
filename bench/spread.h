// The figures every benchmark prints: the smallest, middle and largest of
// a few rounds (the machine is shared; one round says little).
#pragma once

#include <algorithm>
#include <cstdio>
#include <vector>

struct Spread {
    double min, median, max;
};

inline Spread spread(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    const double median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    return {v.front(), median, v.back()};
}

// One row of figures: the name in a column of `width`, then the smallest,
// middle and largest value, each printed with `format` (" %10.0f"); nothing
// for no values.
inline void print_spread_row(const char *name, const std::vector<double> &v, const char *format, int width)
{
    if (v.empty())
        return;
    const Spread s = spread(v);
    std::printf("  %-*s", width, name);
    std::printf(format, s.min);
    std::printf(format, s.median);
    std::printf(format, s.max);
    std::printf("\n");
}
