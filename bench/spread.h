// The figures every benchmark prints: the smallest, middle and largest of
// a few rounds (the machine is shared; one round says little).
#pragma once

#include <algorithm>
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
