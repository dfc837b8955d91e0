// Statistical process control of a lot of parts: control charts with limits
// from a baseline, the rules that read them, capability and yield. Pure
// functions over numbers; no files, no widgets.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace omx::spc {

// The constants of control charts for subgroups of n = 2 to 10, as the
// standard tables give them.
struct ChartConstants {
    int n;
    double d2, D3, D4, A2, c4, B3, B4, A3;
};
// The constants for a subgroup size of 2 to 10; none otherwise.
std::optional<ChartConstants> chart_constants(int n);

enum class ChartKind {
    individuals, // n = 1: individual values and their moving range of two
    xbar_r,      // means and ranges of subgroups
    xbar_s,      // means and standard deviations of subgroups
};

struct Line {
    double centre = 0;
    double lower = 0; // lower control limit
    double upper = 0; // upper control limit
};

// The limits of a chart pair, computed from a baseline and then kept.
struct ChartLimits {
    ChartKind kind = ChartKind::individuals;
    int n = 1;
    Line location;              // individuals or subgroup means
    Line spread;                // moving ranges, ranges or standard deviations
    double sigma_within = 0;    // moving range / d2, mean range / d2 or mean s / c4
};

// The points of a chart pair: one per subgroup (per value for n = 1; the
// first value has no moving range).
struct ChartPoints {
    std::vector<double> location;
    std::vector<std::optional<double>> spread;
};

// Subgroups of equal size n (1 to 10); the last values that do not fill a
// subgroup are left out.
std::vector<std::vector<double>> subgroups_of(const std::vector<double> &values, int n);

ChartPoints chart_points(const std::vector<std::vector<double>> &subgroups, ChartKind kind);

// The limits from the first `baseline` subgroups (all when 0 or more than
// there are). None when the baseline is too short for the chart (fewer than
// two values for individuals), or the subgroups are not all of one size
// fitting the kind.
std::optional<ChartLimits> baseline_limits(const std::vector<std::vector<double>> &subgroups, ChartKind kind,
                                           std::size_t baseline = 0);

enum class RuleSet { western_electric, nelson };

// A rule broken at a point (0-based index of the subgroup completing the
// pattern); rules are numbered as in their set (Western Electric 1-4,
// Nelson 1-8). On the spread chart (moving ranges, ranges or standard
// deviations) the one rule is 1, a point beyond a control limit.
struct Violation {
    std::size_t point;
    int rule;
    bool spread = false;
    bool operator==(const Violation &) const = default;
};

// The rules of the set applied to a chart's points with its centre line and
// the sigma of the plotted statistic ((upper - centre) / 3). Every point at
// which a rule's pattern is complete is listed (a pattern that goes on is
// listed again at each further point), ordered by point, then rule; at the
// start a window of the "2 of 3" and "4 of 5" rules is judged with the
// points there are. Points closer than `tie` to each other or to the centre
// line count as equal to it (a tie breaks a trend and lies on no side).
std::vector<Violation> rule_violations(const std::vector<double> &points, const Line &line, RuleSet set,
                                       double tie = 0);

// The spread chart's points beyond its control limits (below the lower one
// only where it is above 0).
std::vector<Violation> spread_violations(const std::vector<std::optional<double>> &points, const Line &line);

// The step of the values' last decimal (0.01 for values given to two
// decimals), at most 12 decimals; 0 when none fits.
double value_resolution(const std::vector<double> &values);

// A short German text of a rule, for lists and reports.
std::string rule_text(RuleSet set, int rule);
// A violation named for lists: "Regel 2", or "Streuungskarte"; and its text:
// its rule's, or the spread chart's "Punkt außerhalb der Eingriffsgrenzen".
std::string violation_name(const Violation &violation);
std::string violation_text(RuleSet set, const Violation &violation);

struct ToleranceLimits {
    std::optional<double> lower, upper;
};

// A 95 % confidence interval.
struct Interval {
    double lower = 0, upper = 0;
    bool operator==(const Interval &) const = default;
};

// The Anderson-Darling test of the values against a normal distribution with
// their own mean and standard deviation: A² adjusted for the sample size
// (A*² = A² (1 + 0.75/n + 2.25/n²)) and its p-value by D'Agostino and
// Stephens' approximation. None with fewer than 8 values or no spread.
struct Normality {
    double a2 = 0; // adjusted
    double p = 0;
    bool rejected() const { return p < 0.05; }
};
std::optional<Normality> anderson_darling(const std::vector<double> &values);

struct Capability {
    double mean = 0;
    double sigma_within = 0;
    double sigma_overall = 0; // sample standard deviation of all values
    std::optional<double> cp, cpk, pp, ppk; // cp, pp only with both limits
    // 95 % confidence intervals by Bissell's normal approximation (n the
    // number of values): Cp, Pp ± 1.96 C / sqrt(2 (n - 1));
    // Cpk, Ppk ± 1.96 sqrt(1 / (9 n) + C² / (2 (n - 1))).
    std::optional<Interval> cp_ci, cpk_ci, pp_ci, ppk_ci;
    double expected_outside_within = 0;  // share outside by the normal model
    double expected_outside_overall = 0;
    double observed_outside = 0;         // share of values outside the limits
    std::optional<Normality> normality;  // whether the normal model holds
};

// Capability of all values against the limits, with the within-subgroup
// sigma of the chart. None without a limit or with fewer than two values.
std::optional<Capability> capability(const std::vector<double> &values, double sigma_within, const ToleranceLimits &tolerance);

// Everything a chart pair and its report show of a series of values: the
// subgroups, the limits from the baseline (then kept), the points, the rules
// broken and the capability against the tolerance.
struct FigureRequest {
    int subgroup = 1;           // 1 to 10
    ChartKind chart = ChartKind::individuals; // individuals for 1, else xbar_r or xbar_s
    RuleSet rules = RuleSet::western_electric;
    std::size_t baseline = 0;   // subgroups the limits come from; 0: all
    ToleranceLimits tolerance;
};

struct Figures {
    std::vector<std::vector<double>> groups;
    std::optional<ChartLimits> limits; // none: too few values for the chart
    std::size_t baseline = 0;          // subgroups the limits came from
    ChartPoints points;
    // both charts' violations, ordered by point, the location chart's first
    std::vector<Violation> violations;
    std::optional<Capability> capability;
};

// The chart kind for a subgroup size: individuals for 1, else the one asked
// for (means and ranges unless means and standard deviations).
ChartKind chart_kind_for(int subgroup, ChartKind asked);

Figures figures_of(const std::vector<double> &values, const FigureRequest &request);

// One measurement of a part in a lot.
struct PartResult {
    std::string id;
    std::string cls; // the comparator class ("GO", "HI", ...); "GO" passes
    std::int64_t ms = 0; // time, ms since any fixed moment
};

struct YieldFigures {
    std::size_t parts = 0;        // distinct parts
    std::size_t measurements = 0; // with retests
    std::vector<std::pair<std::string, std::size_t>> per_class; // by the part's last measurement, in first-seen order
    double first_pass = 0; // share of parts passing at their first measurement
    double final = 0;      // share of parts passing at their last
    // Parts (first measurements) per hour of measuring: the measurements'
    // pace over the time between them, stops left out (a pause longer than
    // ten times the usual one, and at least a minute), times the share of
    // first measurements among them.
    std::optional<double> per_hour;
};

YieldFigures yield_of(const std::vector<PartResult> &results, const std::string &pass_class = "GO");

} // namespace omx::spc
