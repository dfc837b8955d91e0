// Parts in the fixture: arrival, a settled reading, a part that does not
// settle in time, and its removal.
#include <gtest/gtest.h>

#include <cmath>

#include "part_detector.h"
#include "value_script.h"

using omx::PartDetector;
using Event = PartDetector::Event;

namespace {

// A reading without a resistance: nothing is in the fixture.
constexpr std::optional<double> open = std::nullopt;

struct Seen {
    std::size_t index;
    Event event;
    double ohm;
};

// Feeds the readings at a fixed period, with times counted from 0, and keeps only the steps that
// brought an event. The index tells at which reading it came; times the period it gives the time
// in milliseconds.
std::vector<Seen> feed_all(PartDetector &d, const std::vector<std::optional<double>> &readings, int period_ms = 100)
{
    std::vector<Seen> seen;
    for (std::size_t i = 0; i < readings.size(); ++i) {
        const PartDetector::Step s = d.feed(readings[i], static_cast<std::int64_t>(i) * period_ms);
        if (s.event != Event::none)
            seen.push_back({i, s.event, s.ohm});
    }
    return seen;
}

} // namespace

// Parts as the virtual instrument puts them into its fixture (each settles
// from 20 % high), read every 100 ms: one settled value per part, near its
// resistance, and each removal seen.
TEST(PartDetector, PartsOfTheVirtualFixtureSettleOneByOne)
{
    const std::vector<omx::sim::PartStep> parts{{10, 1.5, 0.5}, {20, 1.5, 0.5}, {0.0125, 1.5, 0.5}};
    std::vector<std::optional<double>> readings;
    for (int i = 0; i < 60; ++i) // 6 s: all three parts
        readings.push_back(omx::sim::part_resistance(parts, i * 0.1));
    // The rule holds the number of values that must agree, the relative band, the absolute band
    // and the time limit in seconds.
    PartDetector d({5, 1e-4, 0, 5});
    const std::vector<Seen> seen = feed_all(d, readings);
    // Three events for each of three parts. This has to stop the test on failure, because the loop
    // below indexes up to seen[8].
    ASSERT_EQ(seen.size(), 9u);
    for (std::size_t p = 0; p < 3; ++p) {
        EXPECT_EQ(seen[3 * p].event, Event::arrived) << p;
        EXPECT_EQ(seen[3 * p + 1].event, Event::settled) << p;
        EXPECT_NEAR(seen[3 * p + 1].ohm, parts[p].ohm, 2e-4 * parts[p].ohm) << p;
        EXPECT_LT(seen[3 * p + 1].index - seen[3 * p].index, 15u) << "settled while in the fixture";
        EXPECT_EQ(seen[3 * p + 2].event, Event::left) << p;
    }
}

TEST(PartDetector, HandMadeSequences)
{
    struct Case {
        const char *name;
        omx::SettleRule rule;
        std::vector<std::optional<double>> readings;
        std::vector<std::pair<std::size_t, Event>> expected;
    };
    // The values alternate between 11 and 10 at readings 1 to 60, so two in a row never agree; the
    // fixture is empty at readings 0 and 61.
    std::vector<std::optional<double>> restless{open};
    for (int i = 0; i < 60; ++i)
        restless.push_back(i % 2 ? 10.0 : 11.0);
    restless.push_back(open);
    // In the restless case the part arrives at 100 ms. Reading 51 is exactly 5000 ms later and
    // still within the limit; reading 52 is past it. Its removal is then reported as left, as
    // after settling, while removed_unsettled is for a part taken out before either outcome. In
    // the case with the absolute band the values differ by up to 0.0005, within 0.001 but far
    // outside 1e-4 of the value.
    const Case cases[] = {
        {"taken out while settling", {}, {open, 10.0, 12.0, 11.0, open, open},
         {{1, Event::arrived}, {4, Event::removed_unsettled}}},
        {"exactly count values", {3, 1e-4, 0, 5}, {open, 5.0, 5.0, 5.0, 5.0, open},
         {{1, Event::arrived}, {3, Event::settled}, {5, Event::left}}},
        {"a value outside the band starts the count again", {3, 1e-4, 0, 5}, {5.0, 5.0, 6.0, 5.0, 5.0, 5.0},
         {{0, Event::arrived}, {5, Event::settled}}},
        {"the absolute band for small values", {3, 1e-4, 1e-3, 5}, {0.0100, 0.0105, 0.0102},
         {{0, Event::arrived}, {2, Event::settled}}},
        {"not settled within the time limit", {}, restless,
         {{1, Event::arrived}, {52, Event::not_settled}, {61, Event::left}}},
        {"values after settling wait for the removal", {2, 1e-4, 0, 5}, {7.0, 7.0, 9.0, 7.0, open, 8.0},
         {{0, Event::arrived}, {1, Event::settled}, {4, Event::left}, {5, Event::arrived}}},
    };
    for (const Case &c : cases) {
        PartDetector d(c.rule);
        std::vector<std::pair<std::size_t, Event>> got;
        for (const Seen &s : feed_all(d, c.readings))
            got.emplace_back(s.index, s.event);
        EXPECT_EQ(got, c.expected) << c.name;
    }
    PartDetector d({3, 1e-4, 0, 5});
    feed_all(d, {5.0, 5.0, 5.0});
    EXPECT_EQ(d.state(), PartDetector::State::waiting_for_leave);
    // The first value only announces the part, however wide the band.
    const PartDetector::Step settled_mean = PartDetector({2, 0.1, 0, 5}).feed(4.0, 0);
    EXPECT_EQ(settled_mean.event, Event::arrived);
    PartDetector mean_of_band({2, 0.1, 0, 5});
    mean_of_band.feed(4.0, 0);
    // The relative band of 0.1 allows about 0.4 around 4.0, so 4.2 agrees and completes the count
    // of two.
    const PartDetector::Step s = mean_of_band.feed(4.2, 100);
    EXPECT_EQ(s.event, Event::settled);
    EXPECT_DOUBLE_EQ(s.ohm, 4.1) << "the mean of the values in the band";
}

// The values were not read for a while (a dialog open, the program held up):
// that time does not count against a part still settling.
TEST(PartDetector, AGapInTheReadingsDoesNotCountAgainstASettlingPart)
{
    struct Case {
        const char *name;
        std::int64_t longest_gap_ms;
        std::vector<std::pair<std::int64_t, std::optional<double>>> readings; // (ms, reading)
        std::vector<std::pair<std::int64_t, Event>> expected;
    };
    // The pause from 100 to 11000 ms is far longer than the limit of 2 s. Leaving it out, the
    // three equal values from 11000 ms on settle the part at 11200. Counting it, the time has run
    // out at the first reading after the pause.
    const std::vector<std::pair<std::int64_t, std::optional<double>>> still_in{
        {0, 10.5}, {100, 10.4}, {11000, 10.3}, {11100, 10.3}, {11200, 10.3}};
    // A longest gap of 0 turns the allowance off. In the last case the steps of 900 ms stay below
    // 1000 and all count, so the limit of 2000 ms is passed at 2700.
    const Case cases[] = {
        {"still in the fixture: settles after the gap", 1000, still_in, {{0, Event::arrived}, {11200, Event::settled}}},
        {"without the rule the gap ran out its time", 0, still_in, {{0, Event::arrived}, {11000, Event::not_settled}}},
        {"taken out meanwhile", 1000, {{0, 10.5}, {100, 10.4}, {11000, open}},
         {{0, Event::arrived}, {11000, Event::removed_unsettled}}},
        {"settled before the gap: recorded once", 1000, {{0, 10.3}, {100, 10.3}, {200, 10.3}, {11000, 10.3}, {11100, open}},
         {{0, Event::arrived}, {200, Event::settled}, {11100, Event::left}}},
        {"a gap shorter than the longest one counts", 1000,
         {{0, 10.5}, {900, 10.4}, {1800, 10.3}, {2700, 10.5}, {3600, 10.4}},
         {{0, Event::arrived}, {2700, Event::not_settled}}},
    };
    for (const Case &c : cases) {
        omx::SettleRule rule{3, 1e-4, 0, 2};
        rule.longest_gap_ms = c.longest_gap_ms;
        PartDetector d(rule);
        std::vector<std::pair<std::int64_t, Event>> got;
        for (const auto &[ms, reading] : c.readings)
            if (const PartDetector::Step s = d.feed(reading, ms); s.event != Event::none)
                got.emplace_back(ms, s.event);
        EXPECT_EQ(got, c.expected) << c.name;
    }
}
