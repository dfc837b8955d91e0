// Durations, counts and settings as the command line writes them.
#include <cmath>
#include <gtest/gtest.h>

#include "command_words.h"

using namespace omx;

// An empty optional stands for a refused text. Blanks around the number and before the unit are
// accepted and an exponent is read, but a decimal comma, a sign below zero, "nan" and a bare "5m"
// are refused.
TEST(CommandWords, DurationsWithTheirUnits)
{
    const std::pair<const char *, std::optional<double>> cases[] = {
        {"90", 90.0},     {"2s", 2.0},       {"250ms", 0.25},       {"5min", 300.0},     {"1.5h", 5400.0},
        {"2d", 172800.0}, {" 5 min ", 300.0}, {"0.5", 0.5},         {"1e3", 1000.0},
        {"", {}},         {"s", {}},         {"5m", {}},            {"5 minutes", {}},   {"nan", {}},
        {"inf", {}},      {"-1s", {}},       {"2,5s", {}},          {"5sec", {}},        {"h1", {}},
    };
    for (const auto &[text, seconds] : cases) {
        const std::optional<double> got = duration_seconds(QString::fromLatin1(text), 0.0, 1e9);
        // Stops the test on a mismatch, so that *got below is never read from an empty optional.
        ASSERT_EQ(got.has_value(), seconds.has_value()) << text;
        if (seconds)
            EXPECT_DOUBLE_EQ(*got, *seconds) << text;
    }
    // The limits apply to the seconds after the unit is worked in: 2h is 7200, above 3600.
    EXPECT_FALSE(duration_seconds("2h", 0.0, 3600.0)) << "beyond the highest";
    EXPECT_FALSE(duration_seconds("0", 0.001, 10.0)) << "below the lowest";
}

TEST(CommandWords, CountsWithTheirFactors)
{
    // The number must be whole after its factor, not before: "1.5k" gives 1500 while "1.5" is
    // refused. The k may be in either case, but "2m" is not taken for "2M".
    const std::pair<const char *, std::optional<long long>> cases[] = {
        {"500", 500}, {"3k", 3000}, {"2M", 2000000}, {"1.5k", 1500}, {"1", 1},
        {"3K", 3000}, {"0", {}},    {"1.5", {}},      {"k", {}},      {"-3k", {}}, {"nan", {}}, {"2m", {}},
    };
    // Two empty optionals compare equal, so this line checks the refusals as well.
    for (const auto &[text, count] : cases)
        EXPECT_EQ(count_of(QString::fromLatin1(text), 1, 1000000000), count) << text;
    EXPECT_FALSE(count_of("2M", 1, 1000000)) << "beyond the highest";
}

TEST(CommandWords, SettingsTakenOrRefusedByName)
{
    const SettingWords all = setting_changes({"range=20", "nplc=standard", "average=16", "continuous=on",
                                              "comparator=off", "limits=10,15.5"});
    ASSERT_EQ(all.problem, QString());
    EXPECT_EQ(all.changes.range, 3);
    EXPECT_EQ(all.changes.integration_time, 3);
    EXPECT_EQ(all.changes.average_count, 16);
    EXPECT_EQ(all.changes.continuous, true);
    EXPECT_EQ(all.changes.comparator, false);
    EXPECT_EQ(all.changes.limits, std::pair(10.0, 15.5));

    // The expected numbers are range indexes, not ohms. An m or M means milliohm here, so
    // "200MOHM" is 1 like "200m", while a plain "200" is 4.
    const std::pair<const char *, std::optional<int>> ranges[] = {
        {"auto", 0}, {"200m", 1}, {"200MOHM", 1}, {"2", 2}, {"20ohm", 3}, {"200", 4},
        {"2k", 5},   {"20K", 6},  {"200kohm", 7}, {"2000", {}}, {"20 Ohm", {}}, {"", {}},
    };
    for (const auto &[word, range] : ranges)
        EXPECT_EQ(setting_changes({QStringLiteral("range=") + word}).changes.range, range) << word;
    const std::pair<const char *, int> times[] = {{"short", 0}, {"kurz", 0}, {"MIN", 0}, {"medium", 1},
                                                  {"mittel", 1}, {"long", 2}, {"lang", 2}, {"Standard", 3}};
    for (const auto &[word, value] : times)
        EXPECT_EQ(setting_changes({QStringLiteral("nplc=") + word}).changes.integration_time, value) << word;

    for (const char *bad : {"range=3k", "nplc=fast", "average=101", "average=-1", "continuous=maybe",
                            "limits=15,10", "limits=10", "limits=10,15,20", "limits=1e10,2e10", "limits=nan,1",
                            "colour=red", "range", "=20"}) {
        // The valid range word comes first, so an empty range afterwards shows that a later bad
        // word discards what was already read.
        const SettingWords w = setting_changes({"range=20", QString::fromLatin1(bad)});
        EXPECT_TRUE(w.problem.startsWith(QString::fromLatin1(bad) + ": ")) << bad << ": " << w.problem.toStdString();
        EXPECT_FALSE(w.changes.range) << "nothing is taken from a line with a word refused: " << bad;
    }
    // An empty list of words counts as a problem too.
    EXPECT_FALSE(setting_changes({}).problem.isEmpty());
}
