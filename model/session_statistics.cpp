#include "session_statistics.h"

#include <algorithm>
#include <cmath>

namespace omx {

namespace {

const char *const class_words[comparator_classes] = {"HIHI", "HI", "GO", "LO", "LOLO"};

} // namespace

int comparator_class(double value, int limit_count, const double limits[4])
{
    return comparator_class_of(value, limit_count, limits);
}

int comparator_class_of_word(QByteArrayView word)
{
    const QByteArrayView w = word.trimmed();
    for (int c = 0; c < comparator_classes; ++c)
        if (w == QByteArrayView(class_words[c]))
            return c;
    return -1;
}

const char *comparator_class_word(int cls)
{
    return cls >= 0 && cls < comparator_classes ? class_words[cls] : "";
}

const char *comparator_class_meaning(int cls)
{
    static const char *const meanings[comparator_classes] = {
        "Werte über '>>'", "Werte zwischen '>>' und '>' (2 Grenzen: über '>')", "Werte innerhalb der Grenzen",
        "Werte zwischen '<' und '<<' (2 Grenzen: unter '<')", "Werte unter '<<'"};
    return cls >= 0 && cls < comparator_classes ? meanings[cls] : "";
}

void SessionStatistics::reset()
{
    *this = SessionStatistics();
}

void SessionStatistics::add(double value)
{
    // A NaN or infinity would stay in the running mean for the rest of the session.
    if (!std::isfinite(value))
        return;
    ++n_;
    if (n_ == 1) {
        // The first value sets the extremes; the initial zeros would otherwise pass for measured
        // ones.
        mean_ = min_ = max_ = value;
        m2_ = 0.0;
        return;
    }
    const double delta = value - mean_;
    mean_ += delta / static_cast<double>(n_);
    // Needs the distance from the old mean and from the new one, so the mean is updated in
    // between. For 2, then 4: delta 2, mean 3, m2_ 2 * 1 = 2, deviation 1.414.
    m2_ += delta * (value - mean_);
    min_ = std::min(min_, value);
    max_ = std::max(max_, value);
}

void SessionStatistics::add_class(int cls, bool undecided)
{
    if (cls >= 0 && cls < comparator_classes)
        ++(undecided ? undecided_ : classes_)[static_cast<std::size_t>(cls)];
}

double SessionStatistics::standard_deviation() const
{
    return n_ < 2 ? 0.0 : std::sqrt(std::max(0.0, m2_) / static_cast<double>(n_ - 1));
}

std::optional<double> SessionStatistics::cp(double lower, double upper) const
{
    const double s = standard_deviation();
    // The negated comparisons also turn away NaN.
    if (n_ < 2 || !(s > 0.0) || !(lower < upper))
        return std::nullopt;
    return (upper - lower) / (6.0 * s);
}

std::optional<double> SessionStatistics::cpk(double lower, double upper, double offset) const
{
    const double s = standard_deviation();
    if (n_ < 2 || !(s > 0.0) || !(lower < upper))
        return std::nullopt;
    const double m = mean_ + offset;
    return std::min(upper - m, m - lower) / (3.0 * s);
}

std::int64_t SessionStatistics::class_count(int cls) const
{
    return cls >= 0 && cls < comparator_classes ? classes_[static_cast<std::size_t>(cls)] : 0;
}

std::int64_t SessionStatistics::undecided_count(int cls) const
{
    return cls >= 0 && cls < comparator_classes ? undecided_[static_cast<std::size_t>(cls)] : 0;
}

std::int64_t SessionStatistics::undecided() const
{
    std::int64_t sum = 0;
    for (std::int64_t c : undecided_)
        sum += c;
    return sum;
}

std::int64_t SessionStatistics::classified() const
{
    std::int64_t sum = undecided();
    for (std::int64_t c : classes_)
        sum += c;
    return sum;
}

double SessionStatistics::class_share(int cls) const
{
    const std::int64_t all = classified();
    return all > 0 ? static_cast<double>(class_count(cls)) / static_cast<double>(all) : 0.0;
}

} // namespace omx
