/*
 * Checks the conversions between resistance values and the texts shown for them. Replies are
 * rewritten in place with a blank and a readable unit while the value comes back in Ohm, and
 * limits go the other way, from Ohm to text. The limit fields are formatted through the shared
 * object compare: its numbers have to be set before the formatting call fills its texts.
 */
#include <cstring>
#include <gtest/gtest.h>

#include "comparator_limits.h"
#include "model.h"
#include "value_format.h"

using namespace omx;

TEST(ValueFormat, TextAndValueInOhm)
{
    struct Case {
        const char *in, *out;
        float value;
    };
    // M is milli and K is kilo, in either case. Text without a decimal point stays as it is and
    // counts as 0. An unknown unit is put in lower case, cut to ten letters, and leaves the number
    // unscaled.
    const Case cases[] = {
        {"12.3456MOHM", "12.3456 mOhm", 0.0123456f}, {"1.5KOHM", "1.5 kOhm", 1500.0f},
        {"0.5OHM", "0.5 Ohm", 0.5f},                 {"2.0 OHM", "2.0  Ohm", 2.0f},
        {"Ab12", "Ab12", 0.0f},                      {"12345", "12345", 0.0f},
        {"-3.25kohm", "-3.25 kOhm", -3250.0f},       {"1.0ABCDEFGHIJKL", "1.0 abcdefghij", 1.0f},
        {"+0.0120MOHM", "+0.0120 mOhm", 0.000012f},  {"", "", 0.0f},
    };
    for (const Case &c : cases) {
        // A writable copy, because the function changes the text itself; the blank it inserts
        // needs room.
        char text[40];
        std::strcpy(text, c.in);
        EXPECT_FLOAT_EQ(format_for_display(text), c.value) << c.in;
        EXPECT_STREQ(text, c.out) << c.in;
    }
}

TEST(ValueFormat, NeverWritesBeyondItsBuffer)
{
    // Eleven characters and the terminator fill the array, so the added blank pushes out the last
    // letter.
    char text[12] = "12.3456MOHM";
    format_for_display(text);
    EXPECT_STREQ(text, "12.3456 mOh");
}

TEST(LimitTexts, TheMeasurementWindowShowsEveryDigitALimitWasSetWith)
{
    struct Case {
        double ohm;
        const char *text;
    };
    // Decimals are added only where needed: 12.35 keeps two and 12.348 gets three.
    const Case cases[] = {
        {12.348, "12.348 Ohm"},      {12.342, "12.342 Ohm"},        {12.35, "12.35 Ohm"},
        {2500, "2.5000 kOhm"},       {12345.678, "12.345678 kOhm"}, {199999.999999, "199.999999999 kOhm"},
        {0.0125, "12.50 mOhm"},      {0.012346, "12.346 mOhm"},     {1.0000005, "1.000001 Ohm"},
        {10, "10.00 Ohm"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(limit_display_text(c.ohm), c.text) << c.ohm;
}

TEST(LimitTexts, UnitAndDecimalsByMagnitude)
{
    struct Case {
        double ohm;
        const char *text;
    };
    // The unit changes at 1 and at 1000 Ohm, by magnitude without the sign: 0.999 is already in
    // mOhm, and so is -0.5.
    const Case cases[] = {
        {100000, "100.00 kOhm"}, {10000, "10.000 kOhm"}, {1000, "1.0000 kOhm"}, {100, "100.00 Ohm"},
        {10, "10.00 Ohm"},       {1, "1.0000 Ohm"},      {0.999, "999.00 mOhm"}, {0, "0.00 mOhm"},
        {0.0125, "12.50 mOhm"},  {2500, "2.5000 kOhm"},  {-0.5, "-500.00 mOhm"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(limit_number_text(c.ohm), c.text) << c.ohm;

    compare.limit[0] = 190.0;
    compare.limit[1] = 2500.0;
    compare.limit[2] = 0.0125;
    compare.limit[3] = 50.0;
    format_limit_for_display();
    EXPECT_STREQ(compare.limit_text[1], "R>2.5000 kOhm");
    EXPECT_STREQ(compare.limit_text[2], "R<12.50 mOhm");
    EXPECT_STREQ(compare.limit_text[3], "R<50.00 Ohm");
    // That is 1000000000000 kOhm, thirteen digits before decimals, unit and prefix, which is more
    // than the field holds.
    compare.limit[0] = 1e15;
    format_limit_for_display();
    EXPECT_EQ(std::strlen(compare.limit_text[0]), 19u) << "cut to its field";
}
