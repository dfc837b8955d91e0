// Control charts, their rules, capability and yield of a lot.
#include <gtest/gtest.h>

#include <cmath>

#include "spc.h"

using namespace omx::spc;

namespace {

// c4 from its definition, sqrt(2 / (n - 1)) * Γ(n / 2) / Γ((n - 1) / 2).
double c4_exact(int n)
{
    // Works with logarithms of the gamma function and takes the exponential of their difference,
    // so large gamma values never appear. For n = 2 it gives sqrt(2) * 1 / 1.77245 = 0.7979.
    return std::sqrt(2.0 / (n - 1)) * std::exp(std::lgamma(n / 2.0) - std::lgamma((n - 1) / 2.0));
}

} // namespace

// The table is the published one; its derived constants agree with their
// definitions to the table's rounding.
TEST(ChartConstants, AgreeWithTheirDefinitions)
{
    for (int n = 2; n <= 10; ++n) {
        const std::optional<ChartConstants> c = chart_constants(n);
        ASSERT_TRUE(c) << n;
        // Four decimals in the table allow a rounding error of 5e-5, so the tolerance is just
        // above that.
        EXPECT_NEAR(c->c4, c4_exact(n), 6e-5) << n;
        // For n = 2 this is 3 / (1.128 * 1.4142) = 1.881 against 1.880 in the table; the rounded
        // d2 is why the tolerance is wider than for c4.
        EXPECT_NEAR(c->A2, 3 / (c->d2 * std::sqrt(n)), 1e-3) << n;
        EXPECT_NEAR(c->A3, 3 / (c->c4 * std::sqrt(n)), 1e-3) << n;
        // The half width of the s chart relative to its centre. For n = 2 it is about 2.27, so 1 -
        // s is negative and B3 is cut off at 0.
        const double s = 3 * std::sqrt(1 - c->c4 * c->c4) / c->c4;
        EXPECT_NEAR(c->B4, 1 + s, 2e-3) << n;
        EXPECT_NEAR(c->B3, std::max(0.0, 1 - s), 2e-3) << n;
        EXPECT_NEAR(c->D3 + c->D4, c->D3 > 0 ? 2.0 : c->D4, 1e-3) << n; // symmetric about 1 once D3 > 0
    }
    // The sizes just outside 2..10 have no constants and give an empty result.
    EXPECT_FALSE(chart_constants(1));
    EXPECT_FALSE(chart_constants(11));
}

TEST(ChartLimits, FromTheBaselineOnly)
{
    // Individuals 10, 12, 11, 13: moving ranges 2, 1, 2, mean 5/3.
    const auto groups = subgroups_of({10, 12, 11, 13, 50, 90}, 1);
    // A baseline of 4 keeps 50 and 90 out of the limits: the centre is 46 / 4 = 11.5, where all
    // six values would give 31.
    const std::optional<ChartLimits> l = baseline_limits(groups, ChartKind::individuals, 4);
    ASSERT_TRUE(l);
    // A moving range spans two neighbours, so its divisor 1.128 is d2 for n = 2. Sigma is about
    // 1.478 and the limits are about 7.07 and 15.93.
    const double mr = 5.0 / 3.0, sigma = mr / 1.128;
    EXPECT_DOUBLE_EQ(l->location.centre, 11.5);
    EXPECT_DOUBLE_EQ(l->sigma_within, sigma);
    EXPECT_DOUBLE_EQ(l->location.upper, 11.5 + 3 * sigma);
    EXPECT_DOUBLE_EQ(l->location.lower, 11.5 - 3 * sigma);
    EXPECT_DOUBLE_EQ(l->spread.centre, mr);
    EXPECT_DOUBLE_EQ(l->spread.upper, 3.267 * mr);
    EXPECT_DOUBLE_EQ(l->spread.lower, 0);

    // Subgroups of 2: (1, 3) and (2, 2): means 2 and 2, ranges 2 and 0, s sqrt(2) and 0.
    const auto pairs = subgroups_of({1, 3, 2, 2, 7}, 2);
    ASSERT_EQ(pairs.size(), 2u) << "the value that fills no subgroup is left out";
    // Without a baseline count both subgroups are used: the mean range is (2 + 0) / 2 = 1, and
    // with A2 = 1.880 the upper limit is 3.88.
    const std::optional<ChartLimits> r = baseline_limits(pairs, ChartKind::xbar_r);
    ASSERT_TRUE(r);
    EXPECT_DOUBLE_EQ(r->location.upper, 2 + 1.880 * 1);
    EXPECT_DOUBLE_EQ(r->spread.upper, 3.267 * 1);
    EXPECT_DOUBLE_EQ(r->sigma_within, 1 / 1.128);
    const std::optional<ChartLimits> s = baseline_limits(pairs, ChartKind::xbar_s);
    ASSERT_TRUE(s);
    // The mean of sqrt(2) and 0. Sigma divides it by c4 instead of d2, so the same data give 0.886
    // here as well, and A3 = 2.659 puts the lower limit near 0.12.
    EXPECT_DOUBLE_EQ(s->spread.centre, std::sqrt(2.0) / 2);
    EXPECT_DOUBLE_EQ(s->sigma_within, std::sqrt(2.0) / 2 / 0.7979);
    EXPECT_DOUBLE_EQ(s->location.lower, 2 - 2.659 * std::sqrt(2.0) / 2);

    // Kind and subgroup size have to match, and the spread must be computable; otherwise there are
    // no limits at all.
    EXPECT_FALSE(baseline_limits(pairs, ChartKind::individuals)) << "individuals need subgroups of one";
    EXPECT_FALSE(baseline_limits(groups, ChartKind::xbar_r)) << "ranges need subgroups of two or more";
    EXPECT_FALSE(baseline_limits(subgroups_of({5}, 1), ChartKind::individuals)) << "no moving range of one value";
    EXPECT_FALSE(baseline_limits({{1, 2}, {3}}, ChartKind::xbar_r)) << "subgroups of unequal size";
}

// One hand-made sequence per rule, in sigmas about a centre line of 0: it
// breaks exactly that rule at exactly that point, and no other.
TEST(Rules, EachSequenceBreaksOnlyItsRuleAtItsPoint)
{
    struct Case {
        RuleSet set;
        std::vector<double> z;
        std::vector<Violation> expected;
    };
    // The first -0.5 lies on the other side, so the run starts at index 1 and its eighth point is
    // index 8.
    std::vector<double> eight_above{-0.5}, nine_above{-0.5}, alternating, inside, outside;
    for (int i = 0; i < 9; ++i)
        eight_above.push_back(0.5);
    for (int i = 0; i < 9; ++i)
        nine_above.push_back(i % 2 ? 0.6 : 0.2);
    // Fourteen alternating points complete the rule at index 13. All of them lie within one sigma,
    // but the rule for that needs fifteen and stays silent.
    for (int i = 0; i < 14; ++i)
        alternating.push_back(i % 2 ? -0.3 : 0.3);
    // Fifteen points within one sigma. Two up, two down keeps the wave from alternating and from
    // staying on one side, so no other rule joins in.
    const double wave[] = {0.2, 0.4, -0.2, -0.4};
    for (int i = 0; i < 15; ++i)
        inside.push_back(wave[i % 4]);
    // Eight points beyond one sigma on changing sides. At most three of five share a side, too few
    // for the rule that needs four.
    for (int i = 0; i < 8; ++i)
        outside.push_back(i % 2 ? -1.5 : 1.5);
    const RuleSet we = RuleSet::western_electric, nelson = RuleSet::nelson;
    // Each expected pair is a point's index from 0 and a rule number, given for the point that
    // completes the pattern. In 0.5, -0.5, 2.5, -0.5, 2.5 the second point beyond two sigmas
    // within three is index 4. In the rising sequence the step to -0.6 goes down, so the six
    // rising points are indices 1 to 6.
    const Case cases[] = {
        {we, {0.5, -0.5, 3.5}, {{2, 1}}},
        {we, {0.5, -0.5, 2.5, -0.5, 2.5}, {{4, 2}}},
        {we, {1.5, 1.5, -0.5, 1.5, 1.5}, {{4, 3}}},
        {we, eight_above, {{8, 4}, {9, 4}}}, // the run goes on: listed again
        {nelson, {0.5, -0.5, -3.5}, {{2, 1}}},
        {nelson, nine_above, {{9, 2}}},
        {nelson, {0.0, -0.6, -0.4, -0.2, 0.0, 0.2, 0.4}, {{6, 3}}},
        {nelson, alternating, {{13, 4}}},
        {nelson, {0.5, -0.5, 2.5, -0.5, 2.5}, {{4, 5}}},
        {nelson, {1.5, 1.5, -0.5, 1.5, 1.5}, {{4, 6}}},
        {nelson, inside, {{14, 7}}},
        {nelson, outside, {{7, 8}}},
        {we, {0.0, 3.0, -3.0, 2.0, 0.0, 2.0}, {}}, // on a zone's border is not beyond it
    };
    // A chart with centre 10 and sigma 0.5, so that the rules work in sigmas.
    const Line line{10, 8.5, 11.5};
    for (const Case &c : cases) {
        // Scales sigmas to the chart: 3.5 becomes 11.75, beyond the limit of 11.5. Whole sigmas
        // such as 3.0 convert without rounding, which the border case relies on.
        std::vector<double> points;
        for (double z : c.z)
            points.push_back(10 + 0.5 * z);
        const std::vector<Violation> found = rule_violations(points, line, c.set);
        // Only for the message, so that a failure shows what was found.
        std::string seen;
        for (const Violation &v : found)
            seen += " (" + std::to_string(v.point) + ", rule " + std::to_string(v.rule) + ")";
        EXPECT_EQ(found, c.expected) << (c.set == we ? "WE" : "Nelson") << " found:" << seen;
    }
    // Limits that coincide with the centre mean a sigma of 0, and then even 3 above a limit of 1
    // is not reported.
    EXPECT_TRUE(rule_violations({1, 2, 3}, Line{1, 1, 1}, nelson).empty()) << "no sigma, no rule";
    EXPECT_EQ(rule_text(nelson, 3), "6 Punkte in Folge steigend oder fallend");
    // A number the rule set does not have gives an empty text.
    EXPECT_EQ(rule_text(we, 5), "");
}

TEST(Capability, BothSidesOneSideAndTheNormalModel)
{
    // Mean 10, overall s = 1 (values 9, 10, 11), within sigma 0.5.
    const std::vector<double> values{9, 10, 11};
    // The limits lie 3 below and 6 above the mean. Cp and Cpk divide by the within sigma of 0.5,
    // Pp and Ppk by the overall one of 1.
    const std::optional<Capability> both = capability(values, 0.5, {7, 16});
    ASSERT_TRUE(both);
    EXPECT_DOUBLE_EQ(both->mean, 10);
    EXPECT_DOUBLE_EQ(both->sigma_overall, 1);
    EXPECT_DOUBLE_EQ(*both->cp, 9 / 3.0);
    EXPECT_DOUBLE_EQ(*both->cpk, 3 / 1.5);     // the lower side is nearer
    EXPECT_DOUBLE_EQ(*both->pp, 9 / 6.0);
    EXPECT_DOUBLE_EQ(*both->ppk, 3 / 3.0);
    // The share of a normal distribution beyond z sigmas is 0.5 * erfc(z / sqrt(2)). Both tails
    // are added, z = 3 below and z = 6 above.
    EXPECT_NEAR(both->expected_outside_overall, 0.5 * std::erfc(3 / std::sqrt(2.0)) + 0.5 * std::erfc(6 / std::sqrt(2.0)),
                1e-15);
    EXPECT_DOUBLE_EQ(both->observed_outside, 0);

    // With one limit the indices use that side only. Of the three values just 11 exceeds 10.5,
    // hence 1 / 3 observed outside, and the within sigma puts the limit at z = 1.
    const std::optional<Capability> upper = capability(values, 0.5, {std::nullopt, 10.5});
    ASSERT_TRUE(upper);
    EXPECT_FALSE(upper->cp) << "Cp needs both limits";
    EXPECT_FALSE(upper->pp);
    EXPECT_DOUBLE_EQ(*upper->cpk, 0.5 / 1.5);
    EXPECT_DOUBLE_EQ(*upper->ppk, 0.5 / 3);
    EXPECT_DOUBLE_EQ(upper->observed_outside, 1 / 3.0);
    EXPECT_NEAR(upper->expected_outside_within, 0.5 * std::erfc(1 / std::sqrt(2.0)), 1e-15);

    const std::optional<Capability> lower = capability(values, 0.5, {8.5, std::nullopt});
    ASSERT_TRUE(lower);
    EXPECT_DOUBLE_EQ(*lower->cpk, 1.5 / 1.5);

    EXPECT_FALSE(capability(values, 0.5, {})) << "no limit, no capability";
    EXPECT_FALSE(capability({10}, 0.5, {9, 11})) << "one value has no spread";
    // The result exists although sigma is 0; only its indices are empty. The mean lies inside the
    // limits, so the expected share outside is 0.
    const std::optional<Capability> flat = capability({10, 10}, 0, {9, 11});
    ASSERT_TRUE(flat);
    EXPECT_FALSE(flat->cpk) << "no spread: no index rather than an infinite one";
    EXPECT_DOUBLE_EQ(flat->expected_outside_overall, 0);
}

TEST(Yield, RetestsCountForFirstPassAndFinal)
{
    const std::vector<PartResult> results{
        {"A1", "GO", 0},        {"A2", "HI", 60'000},  {"A3", "LO", 120'000},
        {"A2", "GO", 180'000},  {"A4", "GO", 240'000}, {"A3", "LO", 300'000},
    };
    const YieldFigures y = yield_of(results);
    EXPECT_EQ(y.parts, 4u);
    EXPECT_EQ(y.measurements, 6u);
    EXPECT_DOUBLE_EQ(y.first_pass, 2 / 4.0);
    EXPECT_DOUBLE_EQ(y.final, 3 / 4.0);
    ASSERT_TRUE(y.per_hour);
    EXPECT_DOUBLE_EQ(*y.per_hour, 5 * 12.0 * 4 / 6) << "five intervals in five minutes; 4 of the 6 first measurements";
    std::vector<PartResult> with_a_stop = results;
    for (std::size_t i = 4; i < with_a_stop.size(); ++i)
        with_a_stop[i].ms += 2 * 3'600'000; // two hours' lunch before A4
    ASSERT_TRUE(yield_of(with_a_stop).per_hour);
    EXPECT_DOUBLE_EQ(*yield_of(with_a_stop).per_hour, *y.per_hour) << "the stop left out: four intervals in four minutes, the same pace";
    const std::vector<std::pair<std::string, std::size_t>> classes{{"GO", 3}, {"LO", 1}};
    EXPECT_EQ(y.per_class, classes) << "by each part's last measurement";
    EXPECT_FALSE(yield_of({{"A", "GO", 5}}).per_hour);
}
