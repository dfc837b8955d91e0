// Numbers in instrument texts do not depend on the C locale; the test runs
// under a German locale, where printf writes a decimal comma.
#include <clocale>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>

#include "number_text.h"

using namespace qv4710;

TEST(NumberText, TheTestRunsUnderALocaleWithDecimalComma)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%.1f", 1.5);
    // Where printf writes a point, the check of fixed() below would pass without proving anything
    // about the locale, so the test is skipped.
    if (std::strcmp(buf, "1,5") != 0)
        GTEST_SKIP() << "no German locale on this machine (printf gives " << buf << ")";
    EXPECT_EQ(fixed(1.5, 1), "1.5");
}

TEST(NumberText, FixedPointWithSixDecimals)
{
    struct Case {
        double value;
        const char *text;
    };
    // The seventh and later decimals are rounded: 9999.900390625 ends in .900391, and 1e-7 becomes
    // zero. Large values are written out without an exponent.
    const Case cases[] = {{0.5, "0.500000"},           {-5.5, "-5.500000"},  {1999.987, "1999.987000"},
                          {9999.900390625, "9999.900391"}, {1e-7, "0.000000"}, {123456789.0, "123456789.000000"}};
    for (const Case &c : cases)
        EXPECT_EQ(fixed(c.value), c.text);
    // The width is a minimum: 7 gets a leading zero, while 123 keeps all three digits.
    EXPECT_EQ(two_digits(7), "07");
    EXPECT_EQ(two_digits(59), "59");
    EXPECT_EQ(two_digits(123), "123");
}

TEST(NumberText, LeadingNumbers)
{
    struct Case {
        const char *text;
        double value;
        bool ok;
    };
    // Reading stops at the first character that cannot continue the number, so "1,5" gives 1 even
    // where the locale has a decimal comma.
    const Case cases[] = {
        {"12.3456MOHM", 12.3456, true}, {"  -3e2 OHM", -300, true}, {"+.5", 0.5, true}, {"1.", 1.0, true},
        {"OHM", 0.0, false},            {"", 0.0, false},          {"1,5", 1.0, true},  {"2.5e-3x", 0.0025, true},
    };
    for (const Case &c : cases) {
        // The flag starts as the opposite of the expected result, so a call that does not set it
        // fails the check.
        bool ok = !c.ok;
        EXPECT_DOUBLE_EQ(leading_number(c.text, nullptr, &ok), c.value) << c.text;
        EXPECT_EQ(ok, c.ok) << c.text;
    }
    EXPECT_EQ(leading_number("1e999"), HUGE_VAL);
    EXPECT_EQ(leading_number("1e-999"), 0.0);
    EXPECT_EQ(leading_int(" 272 "), 272);
    EXPECT_EQ(leading_int("-113,\"x\""), -113);
    EXPECT_EQ(leading_int("C3", 16), 0xC3);
    EXPECT_EQ(leading_int("0x1f", 16), 0x1f);
    // A caller that passes no flag cannot tell this 0 from a real one.
    EXPECT_EQ(leading_int("99999999999"), 0) << "out of range reads as no number";
}
