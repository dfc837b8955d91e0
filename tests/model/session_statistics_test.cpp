// Session statistics, comparator classes and what a reply adds to a session.
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

#include "measurement_session.h"
#include "session_statistics.h"

using namespace omx;

namespace {

// Feeds the values one at a time through add, in the order given, so the tests below exercise the
// running update. An empty list yields a statistics object that has never seen a value.
SessionStatistics of(const std::vector<double> &values)
{
    SessionStatistics s;
    for (double v : values)
        s.add(v);
    return s;
}

} // namespace

TEST(SessionStatistics, MomentsAndExtremes)
{
    struct Case {
        std::vector<double> values;
        double mean, deviation, min, max;
    };
    // The third row by hand: the sum is 40, so the mean is 5, and the squared distances 9, 1, 1,
    // 1, 0, 0, 4 and 16 add up to 32. Dividing by n - 1 = 7 makes it the sample deviation. No
    // values and a single value must both give 0, where that division would have nothing to work
    // with.
    const Case cases[] = {
        {{}, 0, 0, 0, 0},
        {{5.0}, 5.0, 0.0, 5.0, 5.0},
        {{2, 4, 4, 4, 5, 5, 7, 9}, 5.0, std::sqrt(32.0 / 7.0), 2, 9},
        {{-1.5, 1.5}, 0.0, std::sqrt(4.5), -1.5, 1.5},
        {{3, 3, 3}, 3.0, 0.0, 3, 3},
    };
    for (const Case &c : cases) {
        const SessionStatistics s = of(c.values);
        EXPECT_EQ(s.count(), static_cast<std::int64_t>(c.values.size()));
        EXPECT_DOUBLE_EQ(s.mean(), c.mean);
        EXPECT_NEAR(s.standard_deviation(), c.deviation, 1e-12);
        // The extremes are inputs handed back unchanged, so they are compared exactly; the
        // deviation goes through a division and a root and gets a tolerance.
        EXPECT_EQ(s.minimum(), c.min);
        EXPECT_EQ(s.maximum(), c.max);
        EXPECT_EQ(s.span(), c.max - c.min);
    }
}

TEST(SessionStatistics, NonFiniteValuesAreNotCounted)
{
    // A single NaN or infinity taken into a running mean would spoil every later result. The mean
    // of 2 is that of 1 and 3 alone, which shows that values after the skipped ones still count.
    const SessionStatistics s = of({1.0, std::numeric_limits<double>::quiet_NaN(),
                                    std::numeric_limits<double>::infinity(), 3.0});
    EXPECT_EQ(s.count(), 2);
    EXPECT_DOUBLE_EQ(s.mean(), 2.0);
}

// Ten million values a billion away from zero with a spread of one: summing
// squares would lose every digit of the spread.
TEST(SessionStatistics, StableForTenMillionValuesFarFromZero)
{
    SessionStatistics s;
    const double offset = 1e9;
    // The count is even, so the +1 and -1 cancel and the true mean is the offset itself. Squares
    // here are near 1e18, where neighbouring doubles lie 128 apart, so a deviation of 1 could not
    // be recovered from their sum.
    for (int i = 0; i < 10'000'000; ++i)
        s.add(offset + (i % 2 == 0 ? 1.0 : -1.0));
    EXPECT_EQ(s.count(), 10'000'000);
    EXPECT_NEAR(s.mean(), offset, 1e-6);
    // the sample deviation of +-1 alternating: sqrt(n / (n - 1))
    EXPECT_NEAR(s.standard_deviation(), std::sqrt(1e7 / (1e7 - 1)), 1e-6);
    // Exact, because 1e9 + 1 and 1e9 - 1 are both whole numbers that a double holds without
    // rounding.
    EXPECT_EQ(s.span(), 2.0);
}

TEST(SessionStatistics, ResetForgetsEverything)
{
    // Both kinds of content are filled first, the values and a class count, since reset has to
    // clear the two together.
    SessionStatistics s = of({1, 2, 3});
    s.add_class(class_go);
    s.reset();
    EXPECT_EQ(s.count(), 0);
    EXPECT_EQ(s.classified(), 0);
    EXPECT_EQ(s.span(), 0.0);
    // 7 lies above the old minimum of 1 and above 0, so neither a leftover extreme nor one merely
    // set to zero would pass.
    s.add(7.0);
    EXPECT_EQ(s.minimum(), 7.0) << "the extremes start again from the first new value";
}

TEST(SessionStatistics, ProcessCapability)
{
    // mean 10, s = 0.1 (values 9.9 and 10.1 alternating, many of them)
    SessionStatistics s;
    for (int i = 0; i < 100000; ++i)
        s.add(i % 2 ? 9.9 : 10.1);
    // The expected figures use the deviation as measured: for n = 100000 it is 0.1 * sqrt(n / (n -
    // 1)), a little over 0.1, which would show at the tolerance of 1e-9.
    const double sd = s.standard_deviation();
    struct Case {
        double lower, upper, offset;
        std::optional<double> cp, cpk;
    };
    // Cp is the width between the limits over six deviations, Cpk the distance from the mean to
    // the nearer limit over three. In the first row that is 1.2 / 0.6 and 0.6 / 0.3, both about 2.
    // The offset is added to the mean before the comparison: 10 - 10 = 0 sits in the middle of
    // -0.6..0.6.
    const Case cases[] = {
        {9.4, 10.6, 0.0, 1.2 / (6 * sd), 0.6 / (3 * sd)},
        {9.7, 10.6, 0.0, 0.9 / (6 * sd), 0.3 / (3 * sd)},      // off centre: Cpk by the nearer limit
        {10.5, 11.0, 0.0, 0.5 / (6 * sd), -0.5 / (3 * sd)},    // mean outside: negative Cpk
        {-0.6, 0.6, -10.0, 1.2 / (6 * sd), 0.6 / (3 * sd)},    // relative limits
        {10.6, 9.4, 0.0, std::nullopt, std::nullopt},          // limits in the wrong order
        {10.0, 10.0, 0.0, std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        // Only cpk takes the offset: moving the mean changes its distance to the limits but not
        // the width that cp measures.
        const std::optional<double> cp = s.cp(c.lower, c.upper), cpk = s.cpk(c.lower, c.upper, c.offset);
        // These stop the test on a mismatch, so that the values below are not read from an empty
        // optional.
        ASSERT_EQ(cp.has_value(), c.cp.has_value()) << c.lower << ".." << c.upper;
        ASSERT_EQ(cpk.has_value(), c.cpk.has_value());
        if (c.cp) {
            EXPECT_NEAR(*cp, *c.cp, 1e-9);
            EXPECT_NEAR(*cpk, *c.cpk, 1e-9);
        }
    }
    EXPECT_FALSE(of({5.0}).cp(4, 6)) << "one value has no spread";
    EXPECT_FALSE(of({5.0, 5.0, 5.0}).cpk(4, 6)) << "equal values have no spread";
}

TEST(SessionStatistics, ClassCountsAndShares)
{
    SessionStatistics s;
    // Classes run from 0 to 4, so 7 and -1 drop out and five remain. The shares are taken of those
    // five: 3 / 5 = 0.6 for class 2.
    for (int c : {2, 2, 2, 1, 3, 7, -1})
        s.add_class(c);
    EXPECT_EQ(s.classified(), 5) << "numbers that are no class are ignored";
    EXPECT_EQ(s.class_count(2), 3);
    EXPECT_DOUBLE_EQ(s.class_share(2), 0.6);
    EXPECT_DOUBLE_EQ(s.class_share(1), 0.2);
    EXPECT_DOUBLE_EQ(s.class_share(0), 0.0);
    // With nothing classified the share is 0 and not the NaN of 0 / 0.
    EXPECT_DOUBLE_EQ(SessionStatistics().class_share(2), 0.0);
}

TEST(ComparatorClass, SortedAsTheInstrumentSortsWithTheLimitsInside)
{
    const double four[4] = {20.0, 15.0, 10.0, 8.0}; // '>>', '>', '<', '<<'
    // With two limits only the middle entries apply. The outer zeros would show if they were used:
    // 1000 would land in class 0 and -5 in class 4, where 1 and 3 are expected.
    const double two[4] = {0.0, 15.0, 10.0, 0.0};
    struct Case {
        double value;
        int limit_count;
        int cls;
    };
    // A value equal to a limit belongs to the inner class: 15.0 is still class 2 and 15.01 is
    // class 1, while 8.0 is class 3 and 7.99 class 4.
    const Case cases[] = {
        {7.99, 4, 4}, {8.0, 4, 3},   {9.99, 4, 3}, {10.0, 4, 2}, {15.0, 4, 2},
        {15.01, 4, 1}, {20.0, 4, 1}, {20.01, 4, 0},
        {9.99, 2, 3},  {10.0, 2, 2}, {15.0, 2, 2}, {15.01, 2, 1}, {1000.0, 2, 1}, {-5.0, 2, 3},
    };
    for (const Case &c : cases)
        EXPECT_EQ(comparator_class(c.value, c.limit_count, c.limit_count == 4 ? four : two), c.cls)
            << c.value << " with " << c.limit_count << " limits";
}

TEST(ComparatorClass, WordsOfTheLimitDisplay)
{
    // Word and number must be inverse to each other for each class, or a reply would be counted
    // under another class than the one shown.
    for (int c = 0; c < comparator_classes; ++c)
        EXPECT_EQ(comparator_class_of_word(comparator_class_word(c)), c);
    // Leading blanks are skipped, but case matters: the lower-case word below is no class and
    // gives -1.
    EXPECT_EQ(comparator_class_of_word("          GO"), class_go);
    EXPECT_EQ(comparator_class_of_word("HIHI"), 0);
    EXPECT_EQ(comparator_class_of_word("-----"), -1);
    EXPECT_EQ(comparator_class_of_word("go"), -1);
    EXPECT_STREQ(comparator_class_word(5), "");
}

TEST(Reading, RepliesByDisplayMode)
{
    ComparatorSettings on;
    on.on = true;
    on.limits[0] = 0;
    on.limits[1] = 15;
    on.limits[2] = 10;
    ComparatorSettings relative = on;
    relative.relative_mode = 1;
    relative.reference = 12.0;
    relative.limits[1] = 0.5;
    relative.limits[2] = -0.5;
    ComparatorSettings faults = on;
    faults.fault_mode = 1;
    const ComparatorSettings off;
    constexpr float gap = std::numeric_limits<float>::quiet_NaN();

    struct Case {
        const char *reply;
        int mode;
        const ComparatorSettings &comparator;
        float plotted;
        bool measured;
        int cls;
    };
    const Case cases[] = {
        {"12.3456OHM", 0, off, 12.3456f, true, -1},
        {"12.3456OHM", 0, on, 12.3456f, true, 2},
        {"16.0000OHM", 0, on, 16.0f, true, 1},
        {"150.000MOHM", 0, on, 0.15f, true, 3},
        {"12.3456OHM", 0, relative, 12.3456f, true, 2}, // 0.3456 from the reference
        {"13.0000OHM", 0, relative, 13.0f, true, 1},
        {"+0.7000OHM", 1, relative, 0.7f, true, 1},     // DELTA values are differences already
        {"+0.7000OHM", 1, on, 0.7f, true, 3},           // absolute limits: reference 0 plus 0.7
        {"000", 0, on, 0.0f, false, -1},                // the reference measurement
        {"000", 1, on, gap, false, -1},
        {">>>", 0, on, gap, false, -1},
        {">>>", 0, faults, gap, false, 1},              // counted on top with the fault mode
        {"          GO", 2, on, gap, false, 2},
        {"LOLO", 2, on, gap, false, 4},
        {"GO", 2, off, gap, false, 2},                  // the LIMIT display's class is the instrument's
        {"12", 0, on, 0.0f, false, -1},                 // no unit: no value
    };
    for (const Case &c : cases) {
        const Reading r = reading_of(0, c.reply, ReadingSettings{c.mode, c.comparator, 3, std::nullopt});
        if (std::isnan(c.plotted))
            EXPECT_TRUE(std::isnan(r.plotted)) << c.reply << " " << c.mode;
        else
            EXPECT_FLOAT_EQ(r.plotted, c.plotted) << c.reply << " " << c.mode;
        EXPECT_EQ(r.measured, c.measured) << c.reply << " " << c.mode;
        EXPECT_EQ(r.cls, c.cls) << c.reply << " " << c.mode;
    }
}

// A number no double holds is no value in Ohm (not 0, not infinity); one
// that is long but in range keeps its value.
TEST(Reading, ANumberNoDoubleHoldsIsNoValue)
{
    const QByteArray huge = "1" + QByteArray(420, '0') + "OHM";
    const Reading r = reading_of(0, huge, ReadingSettings{0, {}, 3, std::nullopt});
    EXPECT_FALSE(r.ohm.has_value());
    EXPECT_TRUE(r.ohm_text.isEmpty());
    const Reading fine = reading_of(0, "0000000000000000000000000012.5OHM", ReadingSettings{0, {}, 3, std::nullopt});
    ASSERT_TRUE(fine.ohm.has_value());
    EXPECT_EQ(*fine.ohm, 12.5);
}

TEST(MeasurementSession, CountsReadsValuesAndClassesAndRestartsEmpty)
{
    ComparatorSettings c;
    c.on = true;
    c.limits[1] = 15;
    c.limits[2] = 10;
    MeasurementSession s;
    s.restart(1000);
    const float levels[2] = {10, 15};
    int ms = 0;
    for (const char *reply : {"000", "12.0OHM", "14.0OHM", "16.0OHM", ">>>"})
        s.add(ms += 100, reading_of(0, reply, ReadingSettings{0, c, 3, std::nullopt}), levels);
    EXPECT_EQ(s.reads(), 5);
    EXPECT_EQ(s.statistics().count(), 3);
    EXPECT_DOUBLE_EQ(s.statistics().mean(), 14.0);
    EXPECT_EQ(s.statistics().classified(), 3);
    EXPECT_EQ(s.last_class(), 1);
    EXPECT_EQ(s.histogram().total(), 3);
    EXPECT_EQ(s.series().level_points(0), 5);
    EXPECT_EQ(s.series().start_epoch_ms(), 1000);

    s.restart(5000);
    EXPECT_EQ(s.reads(), 0);
    EXPECT_EQ(s.statistics().count(), 0);
    EXPECT_EQ(s.histogram().total(), 0);
    EXPECT_EQ(s.last_class(), -1);
    EXPECT_EQ(s.series().level_points(0), 0);
}

// The class from the reply's decimal digits: exact at a limit (no binary
// fraction), and undecided when a limit lies less than one step of the last
// shown digit from the value.
TEST(Reading, TheClassIsDecidedOnTheShownDigits)
{
    ComparatorSettings two;
    two.on = true;
    two.limits[1] = 12.3; // '>'
    two.limits[2] = 12.2; // '<'
    ComparatorSettings four = two;
    four.limit_count = 4;
    four.limits[0] = 12.5;
    four.limits[3] = 0.1;
    ComparatorSettings relative = two;
    relative.relative_mode = 1;
    relative.reference = 12.0;
    relative.limits[1] = 0.3;
    relative.limits[2] = 0.2;
    struct Case {
        const char *reply;
        int mode;
        const ComparatorSettings &comparator;
        const char *cls; // as written
    };
    const Case cases[] = {
        {"0.0121KOHM", 0, two, "LO"},      // 12.1 Ohm: a whole step below
        {"0.0122KOHM", 0, two, "GO?"},     // on the limit, in 0.1 Ohm steps
        {"12.2000OHM", 0, two, "GO?"},     // on the limit in 0.0001 Ohm steps as well
        {"12.2001OHM", 0, two, "GO"},
        {"12.1999OHM", 0, two, "LO"},
        {"12.3001OHM", 0, two, "HI"},
        {"12300.0MOHM", 0, two, "GO?"},
        {"12299.9MOHM", 0, two, "GO"},
        {"0.0125KOHM", 0, four, "HI?"},    // on '>>'
        {"0.0126KOHM", 0, four, "HIHI"},
        {"99.9MOHM", 0, four, "LOLO"},     // 0.0999 Ohm: a whole step of 0.0001 Ohm below '<<' at 0.1
        {"100.0MOHM", 0, four, "LO?"},     // on '<<'
        {"12.2500OHM", 0, relative, "GO"}, // 0.25 above the reference
        {"12.3000OHM", 0, relative, "GO?"},
        {"+0.3000OHM", 1, two, "LO"},      // DELTA: 0.3 plus the reference 0, far below 12.2
        {"+0.2500OHM", 1, relative, "GO"}, // DELTA against relative limits: the difference itself
        {"-0.0000OHM", 1, relative, "LO"},
    };
    for (const Case &c : cases) {
        const Reading r = reading_of(0, c.reply, ReadingSettings{c.mode, c.comparator, 0, std::nullopt});
        EXPECT_EQ(r.class_text(), QString::fromLatin1(c.cls)) << c.reply;
        EXPECT_EQ(class_of_text(r.class_text().toLatin1()).cls, r.cls) << c.reply;
        EXPECT_EQ(class_of_text(r.class_text().toLatin1()).undecided, r.undecided) << c.reply;
    }
    // a limit on the display's steps or finer than them
    EXPECT_TRUE(limit_on_steps(12.2, *display_step_ohm(5, 1)));
    EXPECT_FALSE(limit_on_steps(12.34567, *display_step_ohm(5, 1)));
    EXPECT_TRUE(limit_on_steps(12.3456, *display_step_ohm(3, 1)));
    EXPECT_FALSE(limit_on_steps(12.3456, *display_step_ohm(3, 0))); // one decimal fewer
    EXPECT_TRUE(limit_on_steps(0.123456, *display_step_ohm(1, 1))); // 200 mOhm shows finer than a limit is set
    EXPECT_FALSE(display_step_ohm(0, 1).has_value());
}
