/*
 * Checks the date and time texts, the reading of the current time and the in-place string routines
 * against fixed results. The tm values here hold the full year, unlike the standard tm, which
 * counts from 1900.
 */
#include <cstring>
#include <ctime>
#include <gtest/gtest.h>

#include "common_text.h"

using namespace omx;

TEST(DateAndTimeTexts, FieldsAreZeroPaddedAndTheMonthCountsFromOne)
{
    struct Case {
        int day, month, year;
        const char *expected;
    };
    // Months count from 0, so 11 prints as 12. Days below 1 print as 01, and a five-digit year is
    // not cut.
    const Case cases[] = {
        {24, 11, 2012, "24.12.2012"}, {0, 0, 2009, "01.01.2009"}, {-3, 5, 1999, "01.06.1999"},
        {7, 8, 12345, "07.09.12345"},
    };
    for (const Case &c : cases) {
        std::tm t{};
        t.tm_mday = c.day;
        t.tm_mon = c.month;
        t.tm_year = c.year;
        EXPECT_STREQ(get_date(&t), c.expected);
    }
    std::tm t{};
    t.tm_hour = 9;
    t.tm_min = 5;
    t.tm_sec = 0;
    EXPECT_STREQ(get_time(&t), "09:05:00");
}

TEST(DateAndTimeTexts, NowCarriesTheFullYearAndCopiesAllNineFields)
{
    std::tm now{};
    ASSERT_EQ(t_now(&now), &now);
    EXPECT_GT(now.tm_year, 2000);
    EXPECT_EQ(t_now(nullptr), nullptr);

    std::tm copy{};
    EXPECT_EQ(tm_Copy(&copy, &now), &copy);
    // Compares just the nine standard int fields, since a platform's tm may hold more after them.
    EXPECT_EQ(std::memcmp(&copy, &now, 9 * sizeof(int)), 0);
    EXPECT_EQ(tm_Copy(nullptr, &now), nullptr);
    EXPECT_EQ(tm_Copy(&copy, nullptr), nullptr);
}

TEST(StringRoutines, KillSpaceTrimsBlanksOnly)
{
    struct Case {
        const char *in, *out;
    };
    // Inner blanks and tabs stay.
    const Case cases[] = {
        {"  ab c  ", "ab c"}, {"   ", ""}, {"", ""}, {"\tab\t", "\tab\t"}, {" x", "x"}, {"x ", "x"},
    };
    for (const Case &c : cases) {
        char buf[32];
        std::strcpy(buf, c.in);
        EXPECT_STREQ(str_kill_space(buf), c.out) << '"' << c.in << '"';
    }
}

TEST(StringRoutines, TransReplacesEveryOccurrenceInPlace)
{
    // An array, not a pointer to a literal, because strtrans writes into it.
    char text[] = "Serie A B";
    EXPECT_EQ(strtrans(text, ' ', '_'), text);
    EXPECT_STREQ(text, "Serie_A_B");
    strtrans(text, 'x', 'y');
    EXPECT_STREQ(text, "Serie_A_B");
}
