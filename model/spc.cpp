#include "spc.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>
#include <unordered_map>

namespace omx::spc {

namespace {

// n, d2, D3, D4, A2, c4, B3, B4, A3
constexpr ChartConstants constants[] = {
    {2, 1.128, 0.0, 3.267, 1.880, 0.7979, 0.0, 3.267, 2.659},
    {3, 1.693, 0.0, 2.574, 1.023, 0.8862, 0.0, 2.568, 1.954},
    {4, 2.059, 0.0, 2.282, 0.729, 0.9213, 0.0, 2.266, 1.628},
    {5, 2.326, 0.0, 2.114, 0.577, 0.9400, 0.0, 2.089, 1.427},
    {6, 2.534, 0.0, 2.004, 0.483, 0.9515, 0.030, 1.970, 1.287},
    {7, 2.704, 0.076, 1.924, 0.419, 0.9594, 0.118, 1.882, 1.182},
    {8, 2.847, 0.136, 1.864, 0.373, 0.9650, 0.185, 1.815, 1.099},
    {9, 2.970, 0.184, 1.816, 0.337, 0.9693, 0.239, 1.761, 1.032},
    {10, 3.078, 0.223, 1.777, 0.308, 0.9727, 0.284, 1.716, 0.975},
};

// The mean from the deviations of the first value, so that equal values give
// exactly that value (no float noise from a plain sum).
double mean_of(const std::vector<double> &v)
{
    const double origin = v.front();
    double deviations = 0;
    for (double x : v)
        deviations += x - origin;
    return origin + deviations / static_cast<double>(v.size());
}

// Sample standard deviation (n - 1), from the deviations of the first value
// (equal values give exactly 0).
double sd_of(const std::vector<double> &v)
{
    const double origin = v.front();
    double sum = 0, squares = 0;
    for (double x : v) {
        sum += x - origin;
        squares += (x - origin) * (x - origin);
    }
    const double n = static_cast<double>(v.size());
    return std::sqrt(std::max(0.0, (squares - sum * sum / n) / (n - 1)));
}

double range_of(const std::vector<double> &v)
{
    // The vector must not be empty, since both iterators would then be end() and could not be
    // dereferenced.
    const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    return *hi - *lo;
}

double normal_cdf(double z)
{
    // Using erfc keeps the digits of very small shares, which 1 minus a number close to 1 would
    // lose. z = 0 gives 0.5, z = -3 about 0.00135.
    return 0.5 * std::erfc(-z / std::sqrt(2.0));
}

// The share of a normal distribution outside the limits.
double outside_share(double mean, double sigma, const ToleranceLimits &tolerance)
{
    // Without spread the whole distribution sits at the mean, so the share is either 1 or 0 and
    // the division by sigma is avoided.
    if (!(sigma > 0))
        return (tolerance.lower && mean < *tolerance.lower) || (tolerance.upper && mean > *tolerance.upper) ? 1.0 : 0.0;
    double share = 0;
    if (tolerance.lower)
        share += normal_cdf((*tolerance.lower - mean) / sigma);
    // The upper tail is taken as the mirrored lower tail. With mean 10, sigma 1 and limits 7 and
    // 13, both sides add 0.00135, together 0.0027.
    if (tolerance.upper)
        share += normal_cdf((mean - *tolerance.upper) / sigma);
    return share;
}

// both stays empty unless two limits are given; nearest needs only one.
struct Indices {
    std::optional<double> both, nearest;
};

// Cp/Pp (both limits) and Cpk/Ppk (the nearer side) for a sigma.
Indices indices(double mean, double sigma, const ToleranceLimits &tolerance)
{
    Indices out;
    if (!(sigma > 0))
        return out;
    if (tolerance.lower && tolerance.upper)
        out.both = (*tolerance.upper - *tolerance.lower) / (6 * sigma);
    std::optional<double> k;
    if (tolerance.upper)
        k = (*tolerance.upper - mean) / (3 * sigma);
    if (tolerance.lower) {
        const double lower = (mean - *tolerance.lower) / (3 * sigma);
        // Mean 11, sigma 1 and limits 4 and 16 give both = 12 / 6 = 2; the upper side gives 5 / 3
        // = 1.67, the lower 7 / 3 = 2.33, so nearest is 1.67.
        k = k ? std::min(*k, lower) : lower;
    }
    out.nearest = k;
    return out;
}

// Whether at least `count` of the `window` points ending at i lie beyond
// `zone` sigmas on the side of point i, point i among them.
// At the start the window holds the points there are.
bool beyond_in_window(const std::vector<double> &z, std::size_t i, std::size_t window, std::size_t count,
                      double zone)
{
    if (i + 1 < count)
        return false;
    const double side = z[i] > 0 ? 1.0 : -1.0;
    if (!(z[i] * side > zone))
        return false;
    std::size_t beyond = 0;
    for (std::size_t j = i + 1 >= window ? i + 1 - window : 0; j <= i; ++j)
        if (z[j] * side > zone)
            ++beyond;
    return beyond >= count;
}

// The length of the run ending at each point for which `holds(j)` holds.
std::vector<std::size_t> run_lengths(std::size_t size, const std::function<bool(std::size_t)> &holds)
{
    std::vector<std::size_t> runs(size, 0);
    // A point that fails resets the count: true, true, false, true gives 1, 2, 0, 1. The rules
    // then need only compare the length at a point with a threshold.
    for (std::size_t j = 0; j < size; ++j)
        runs[j] = holds(j) ? (j > 0 ? runs[j - 1] : 0) + 1 : 0;
    return runs;
}

} // namespace

std::optional<ChartConstants> chart_constants(int n)
{
    for (const ChartConstants &c : constants)
        if (c.n == n)
            return c;
    return std::nullopt;
}

std::vector<std::vector<double>> subgroups_of(const std::vector<double> &values, int n)
{
    std::vector<std::vector<double>> groups;
    // A size of zero would never advance the loop below.
    if (n < 1)
        return groups;
    const std::size_t size = static_cast<std::size_t>(n);
    // Seven values with n = 3 give two groups; the seventh value is dropped.
    for (std::size_t i = 0; i + size <= values.size(); i += size)
        groups.emplace_back(values.begin() + static_cast<std::ptrdiff_t>(i),
                            values.begin() + static_cast<std::ptrdiff_t>(i + size));
    return groups;
}

ChartPoints chart_points(const std::vector<std::vector<double>> &subgroups, ChartKind kind)
{
    ChartPoints points;
    for (std::size_t i = 0; i < subgroups.size(); ++i) {
        const std::vector<double> &g = subgroups[i];
        if (kind == ChartKind::individuals) {
            points.location.push_back(g.front());
            // The first point gets an empty entry instead of none, so that location and spread
            // keep the same index for the same subgroup.
            points.spread.push_back(i == 0 ? std::nullopt
                                           : std::optional<double>(std::fabs(g.front() - subgroups[i - 1].front())));
        } else {
            points.location.push_back(mean_of(g));
            points.spread.push_back(kind == ChartKind::xbar_r ? range_of(g) : sd_of(g));
        }
    }
    return points;
}

std::optional<ChartLimits> baseline_limits(const std::vector<std::vector<double>> &subgroups, ChartKind kind,
                                           std::size_t baseline)
{
    if (subgroups.empty())
        return std::nullopt;
    const std::size_t n = subgroups.front().size();
    for (const std::vector<double> &g : subgroups)
        if (g.size() != n)
            return std::nullopt;
    // Individuals need groups of one, and the means charts refuse them, because a single value has
    // no range or sample deviation.
    if ((kind == ChartKind::individuals) != (n == 1))
        return std::nullopt;
    const std::size_t used = baseline == 0 || baseline > subgroups.size() ? subgroups.size() : baseline;
    const std::vector<std::vector<double>> base(subgroups.begin(), subgroups.begin() + static_cast<std::ptrdiff_t>(used));
    // Only the baseline groups enter the limits, so later points are judged against them without
    // shifting them.
    const ChartPoints points = chart_points(base, kind);

    ChartLimits limits;
    limits.kind = kind;
    limits.n = static_cast<int>(n);
    const double centre = mean_of(points.location);
    std::vector<double> spreads;
    for (const std::optional<double> &s : points.spread)
        if (s)
            spreads.push_back(*s);
    // Happens for individuals with a baseline of one value, whose only moving range is empty.
    if (spreads.empty())
        return std::nullopt;
    const double spread = mean_of(spreads);
    // A moving range spans two neighbouring values, so individuals take the constants for 2
    // although their n is 1. Groups of more than ten have no constants and so no limits.
    const std::optional<ChartConstants> c = chart_constants(kind == ChartKind::individuals ? 2 : limits.n);
    if (!c)
        return std::nullopt;
    switch (kind) {
    case ChartKind::individuals:
        limits.sigma_within = spread / c->d2;
        // Values 10, 12, 11 have moving ranges 2 and 1, mean 1.5. Sigma is 1.5 / 1.128 = 1.33, so
        // the limits are 11 ± 3.99, that is 7.01 and 14.99.
        limits.location = {centre, centre - 3 * limits.sigma_within, centre + 3 * limits.sigma_within};
        limits.spread = {spread, c->D3 * spread, c->D4 * spread};
        break;
    case ChartKind::xbar_r:
        limits.sigma_within = spread / c->d2;
        // A2 already contains the three sigmas and the root of n: for n = 5, 3 / (2.326 * 2.236) =
        // 0.577. The limits are therefore those of means, narrower than three times sigma_within.
        limits.location = {centre, centre - c->A2 * spread, centre + c->A2 * spread};
        limits.spread = {spread, c->D3 * spread, c->D4 * spread};
        break;
    case ChartKind::xbar_s:
        limits.sigma_within = spread / c->c4;
        // A3 plays the part of A2 for deviations: for n = 5, 3 / (0.94 * 2.236) = 1.427.
        limits.location = {centre, centre - c->A3 * spread, centre + c->A3 * spread};
        limits.spread = {spread, c->B3 * spread, c->B4 * spread};
        break;
    }
    return limits;
}

std::vector<Violation> rule_violations(const std::vector<double> &points, const Line &line, RuleSet set, double tie)
{
    std::vector<Violation> found;
    const double sigma = (line.upper - line.centre) / 3;
    if (!(sigma > 0))
        return found;
    std::vector<double> z;
    for (double x : points)
        z.push_back((x - line.centre) / sigma);
    const std::size_t size = z.size();
    // -1, 0 or 1: a difference within the tie is none
    const auto sign = [tie](double d) { return d > tie ? 1 : d < -tie ? -1 : 0; };
    const auto step = [&](std::size_t j) { return sign(points[j] - points[j - 1]); };
    const auto above = run_lengths(size, [&](std::size_t j) { return sign(points[j] - line.centre) > 0; });
    const auto below = run_lengths(size, [&](std::size_t j) { return sign(points[j] - line.centre) < 0; });
    const auto rising = run_lengths(size, [&](std::size_t j) { return j > 0 && step(j) > 0; });
    const auto falling = run_lengths(size, [&](std::size_t j) { return j > 0 && step(j) < 0; });
    const auto alternating = run_lengths(size, [&](std::size_t j) { return j > 1 && step(j) * step(j - 1) < 0; });
    const auto inside = run_lengths(size, [&](std::size_t j) { return std::fabs(z[j]) < 1; });
    const auto outside = run_lengths(size, [&](std::size_t j) { return std::fabs(z[j]) > 1; });

    for (std::size_t i = 0; i < size; ++i) {
        const bool beyond3 = std::fabs(z[i]) > 3;
        const bool two_of_three = beyond_in_window(z, i, 3, 2, 2);
        const bool four_of_five = beyond_in_window(z, i, 5, 4, 1);
        auto add = [&](int rule, bool broken) {
            if (broken)
                found.push_back({i, rule});
        };
        if (set == RuleSet::western_electric) {
            add(1, beyond3);
            add(2, two_of_three);
            add(3, four_of_five);
            add(4, above[i] >= 8 || below[i] >= 8);
        } else {
            add(1, beyond3);
            add(2, above[i] >= 9 || below[i] >= 9);
            add(3, rising[i] >= 5 || falling[i] >= 5); // six points, five steps
            add(4, alternating[i] >= 12);              // fourteen points, thirteen steps
            add(5, two_of_three);
            add(6, four_of_five);
            add(7, inside[i] >= 15);
            add(8, outside[i] >= 8);
        }
    }
    return found;
}

std::vector<Violation> spread_violations(const std::vector<std::optional<double>> &points, const Line &line)
{
    std::vector<Violation> found;
    for (std::size_t i = 0; i < points.size(); ++i)
        if (points[i] && (*points[i] > line.upper || (line.lower > 0 && *points[i] < line.lower)))
            found.push_back({i, 1, true});
    return found;
}

double value_resolution(const std::vector<double> &values)
{
    double step = 1;
    for (int decimals = 0; decimals <= 12; ++decimals, step /= 10) {
        const bool fits = std::all_of(values.begin(), values.end(), [step](double x) {
            const double units = x / step; // a whole number, but for the float's last bits
            return std::isfinite(units) && std::fabs(units - std::round(units)) <= 1e-9 * std::max(1.0, std::fabs(units));
        });
        if (fits)
            return step;
    }
    return 0;
}

std::string violation_name(const Violation &v)
{
    return v.spread ? std::string("Streuungskarte") : "Regel " + std::to_string(v.rule);
}

std::string violation_text(RuleSet set, const Violation &v)
{
    return v.spread ? std::string("Punkt außerhalb der Eingriffsgrenzen") : rule_text(set, v.rule);
}

std::string rule_text(RuleSet set, int rule)
{
    static const char *const western[] = {
        "1 Punkt außerhalb 3 Sigma",
        "2 von 3 Punkten außerhalb 2 Sigma auf einer Seite",
        "4 von 5 Punkten außerhalb 1 Sigma auf einer Seite",
        "8 Punkte in Folge auf einer Seite der Mittellinie",
    };
    static const char *const nelson[] = {
        "1 Punkt außerhalb 3 Sigma",
        "9 Punkte in Folge auf einer Seite der Mittellinie",
        "6 Punkte in Folge steigend oder fallend",
        "14 Punkte in Folge abwechselnd steigend und fallend",
        "2 von 3 Punkten außerhalb 2 Sigma auf einer Seite",
        "4 von 5 Punkten außerhalb 1 Sigma auf einer Seite",
        "15 Punkte in Folge innerhalb 1 Sigma",
        "8 Punkte in Folge außerhalb 1 Sigma, beidseitig",
    };
    if (set == RuleSet::western_electric && rule >= 1 && rule <= 4)
        return western[rule - 1];
    if (set == RuleSet::nelson && rule >= 1 && rule <= 8)
        return nelson[rule - 1];
    return {};
}

std::optional<Normality> anderson_darling(const std::vector<double> &values)
{
    const std::size_t n = values.size();
    if (n < 8)
        return std::nullopt;
    const double mean = mean_of(values), sd = sd_of(values);
    if (!(sd > 0))
        return std::nullopt;
    std::vector<double> z;
    z.reserve(n);
    for (double x : values)
        z.push_back((x - mean) / sd);
    std::sort(z.begin(), z.end());
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // ln(1 - Phi(z)) as ln Phi(-z), which keeps its digits far out
        const double low = std::max(normal_cdf(z[i]), 1e-300), high = std::max(normal_cdf(-z[n - 1 - i]), 1e-300);
        sum += (2.0 * static_cast<double>(i) + 1.0) * (std::log(low) + std::log(high));
    }
    const double size = static_cast<double>(n);
    const double a2 = (-size - sum / size) * (1.0 + 0.75 / size + 2.25 / (size * size));
    double p = 0;
    if (a2 >= 0.6)
        p = std::exp(1.2937 - 5.709 * a2 + 0.0186 * a2 * a2);
    else if (a2 >= 0.34)
        p = std::exp(0.9177 - 4.279 * a2 - 1.38 * a2 * a2);
    else if (a2 >= 0.2)
        p = 1.0 - std::exp(-8.318 + 42.796 * a2 - 59.938 * a2 * a2);
    else
        p = 1.0 - std::exp(-13.436 + 101.14 * a2 - 223.73 * a2 * a2);
    return Normality{a2, std::clamp(p, 0.0, 1.0)};
}

namespace {

constexpr double z95 = 1.959963984540054; // the normal quantile of 97.5 %

std::optional<Interval> both_sides_interval(std::optional<double> c, std::size_t n)
{
    if (!c || n < 2)
        return std::nullopt;
    const double half = z95 * *c / std::sqrt(2.0 * static_cast<double>(n - 1));
    return Interval{*c - half, *c + half};
}

std::optional<Interval> nearer_side_interval(std::optional<double> c, std::size_t n)
{
    if (!c || n < 2)
        return std::nullopt;
    const double size = static_cast<double>(n);
    const double half = z95 * std::sqrt(1.0 / (9.0 * size) + *c * *c / (2.0 * (size - 1.0)));
    return Interval{*c - half, *c + half};
}

} // namespace

std::optional<Capability> capability(const std::vector<double> &values, double sigma_within, const ToleranceLimits &tolerance)
{
    if (values.size() < 2 || (!tolerance.lower && !tolerance.upper))
        return std::nullopt;
    Capability c;
    c.mean = mean_of(values);
    c.sigma_within = sigma_within;
    c.sigma_overall = sd_of(values);
    const Indices within = indices(c.mean, sigma_within, tolerance);
    const Indices overall = indices(c.mean, c.sigma_overall, tolerance);
    c.cp = within.both;
    c.cpk = within.nearest;
    c.pp = overall.both;
    c.ppk = overall.nearest;
    c.cp_ci = both_sides_interval(c.cp, values.size());
    c.pp_ci = both_sides_interval(c.pp, values.size());
    c.cpk_ci = nearer_side_interval(c.cpk, values.size());
    c.ppk_ci = nearer_side_interval(c.ppk, values.size());
    c.normality = anderson_darling(values);
    c.expected_outside_within = outside_share(c.mean, sigma_within, tolerance);
    c.expected_outside_overall = outside_share(c.mean, c.sigma_overall, tolerance);
    std::size_t out = 0;
    for (double x : values)
        if ((tolerance.lower && x < *tolerance.lower) || (tolerance.upper && x > *tolerance.upper))
            ++out;
    c.observed_outside = static_cast<double>(out) / static_cast<double>(values.size());
    return c;
}

YieldFigures yield_of(const std::vector<PartResult> &results, const std::string &pass_class)
{
    YieldFigures y;
    y.measurements = results.size();
    struct Part {
        std::string id;
        std::string first, last;
    };
    std::vector<Part> parts; // in the order first measured
    std::unordered_map<std::string, std::size_t> index;
    for (const PartResult &r : results) {
        const auto [it, added] = index.try_emplace(r.id, parts.size());
        if (added)
            parts.push_back({r.id, r.cls, r.cls});
        else
            parts[it->second].last = r.cls;
    }
    y.parts = parts.size();
    std::size_t first_pass = 0, final_pass = 0;
    for (const Part &p : parts) {
        first_pass += p.first == pass_class;
        final_pass += p.last == pass_class;
        auto it = std::find_if(y.per_class.begin(), y.per_class.end(), [&](const auto &c) { return c.first == p.last; });
        if (it == y.per_class.end())
            y.per_class.emplace_back(p.last, 1);
        else
            ++it->second;
    }
    if (!parts.empty()) {
        y.first_pass = static_cast<double>(first_pass) / static_cast<double>(parts.size());
        y.final = static_cast<double>(final_pass) / static_cast<double>(parts.size());
    }
    if (results.size() >= 2) {
        std::vector<std::int64_t> times;
        for (const PartResult &r : results)
            times.push_back(r.ms);
        std::sort(times.begin(), times.end());
        std::vector<std::int64_t> pauses;
        for (std::size_t i = 1; i < times.size(); ++i)
            pauses.push_back(times[i] - times[i - 1]);
        std::vector<std::int64_t> sorted = pauses;
        std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2), sorted.end());
        const std::int64_t stop = std::max<std::int64_t>(60'000, 10 * sorted[sorted.size() / 2]);
        std::int64_t measuring = 0;
        std::size_t counted = 0;
        for (const std::int64_t p : pauses)
            if (p <= stop) {
                measuring += p;
                ++counted;
            }
        if (measuring > 0)
            y.per_hour = static_cast<double>(counted) * 3'600'000.0 / static_cast<double>(measuring) *
                         static_cast<double>(parts.size()) / static_cast<double>(results.size());
    }
    return y;
}

ChartKind chart_kind_for(int subgroup, ChartKind asked)
{
    if (subgroup <= 1)
        return ChartKind::individuals;
    return asked == ChartKind::xbar_s ? ChartKind::xbar_s : ChartKind::xbar_r;
}

Figures figures_of(const std::vector<double> &values, const FigureRequest &request)
{
    Figures f;
    const ChartKind kind = chart_kind_for(request.subgroup, request.chart);
    f.groups = subgroups_of(values, request.subgroup);
    f.limits = baseline_limits(f.groups, kind, request.baseline);
    if (!f.limits)
        return f;
    f.baseline = request.baseline == 0 || request.baseline > f.groups.size() ? f.groups.size() : request.baseline;
    f.points = chart_points(f.groups, kind);
    // means of n values given to a resolution differ by a multiple of resolution / n, or tie
    const double tie = value_resolution(values) / (2.0 * static_cast<double>(f.limits->n));
    f.violations = rule_violations(f.points.location, f.limits->location, request.rules, tie);
    for (const Violation &v : spread_violations(f.points.spread, f.limits->spread))
        f.violations.push_back(v);
    std::stable_sort(f.violations.begin(), f.violations.end(), [](const Violation &a, const Violation &b) {
        return a.point != b.point ? a.point < b.point : a.spread < b.spread;
    });
    f.capability = capability(values, f.limits->sigma_within, request.tolerance);
    return f;
}

} // namespace omx::spc
