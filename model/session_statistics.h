// Statistics of the values of one measuring session, updated value by value:
// count, mean and spread by Welford's method (stable over long sessions and
// for values far from zero), extremes, the process capability against the
// comparator limits, and how many values fell into each comparator class.
#pragma once

#include <QByteArrayView>
#include <array>
#include <cstdint>
#include <optional>

namespace omx {

// The comparator classes, numbered as compare.class_count: 0 above '>>',
// 1 between '>' and '>>' (with two limits: above '>'), 2 within the limits,
// 3 between '<<' and '<' (with two limits: below '<'), 4 below '<<'.
inline constexpr int comparator_classes = 5;
inline constexpr int class_go = 2;

// The class of a value, sorted as the instrument sorts it: `limits` holds
// '>>', '>', '<', '<<' (as compare.limit); the limits themselves belong to
// the class inside them. With two limits only '>' and '<' count.
int comparator_class(double value, int limit_count, const double limits[4]);
// The same for any kind of number (the exact decimal values of readings).
template <class Number>
int comparator_class_of(Number value, int limit_count, const Number limits[4])
{
    const Number above_outer = limits[0], above = limits[1], below = limits[2], below_outer = limits[3];
    if (limit_count == 4) {
        if (value < below_outer)
            return 4;
        if (value < below)
            return 3;
        if (value <= above)
            return 2;
        return value <= above_outer ? 1 : 0;
    }
    if (value < below)
        return 3;
    return value <= above ? 2 : 1;
}

// The class a word of the LIMIT display names ("HIHI", "HI", "GO", "LO",
// "LOLO", blanks around it ignored), or -1.
int comparator_class_of_word(QByteArrayView word);

// The word the instrument shows for a class ("GO", ...), or "" for none.
const char *comparator_class_word(int cls);
// Which values a class counts, for the counters' tips (UTF-8), or "".
const char *comparator_class_meaning(int cls);

class SessionStatistics {
public:
    void reset();
    // One measured value.
    void add(double value);
    // One value sorted into a comparator class (0..4; others are ignored);
    // undecided: its digits could not tell the class (counted apart).
    void add_class(int cls, bool undecided = false);

    std::int64_t count() const { return n_; }
    double mean() const { return mean_; }
    // The sample standard deviation (divisor n - 1); 0 below two values.
    double standard_deviation() const;
    double minimum() const { return min_; }
    double maximum() const { return max_; }
    double span() const { return n_ > 0 ? max_ - min_ : 0.0; }

    // Process capability against the GO class between `lower` and `upper`:
    // Cp = (upper - lower) / 6s, Cpk = min(upper - m, m - lower) / 3s, where
    // m is the mean plus `offset` (the values compared with the limits may
    // differ from the values counted here by a reference). None below two
    // values, without spread, or when lower is not below upper.
    std::optional<double> cp(double lower, double upper) const;
    std::optional<double> cpk(double lower, double upper, double offset = 0.0) const;

    // Values sorted into a class for certain.
    std::int64_t class_count(int cls) const;
    // Values whose digits put them into a class that they could not tell for
    // certain (within a display step of a limit finer than the digits).
    std::int64_t undecided_count(int cls) const;
    std::int64_t undecided() const;
    // Values sorted into any class, undecided ones too.
    std::int64_t classified() const;
    // The share of a class (its certain values) among the sorted values (0..1; 0 while none).
    double class_share(int cls) const;

private:
    std::int64_t n_ = 0;
    double mean_ = 0.0;
    double m2_ = 0.0; // sum of squared deviations from the mean
    double min_ = 0.0;
    double max_ = 0.0;
    std::array<std::int64_t, comparator_classes> classes_{};
    std::array<std::int64_t, comparator_classes> undecided_{};
};

} // namespace omx
