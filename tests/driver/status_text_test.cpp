// The German names of the driver's status codes.
#include <QString>
#include <cstring>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <utility>

#include "qv4710.h"

namespace {

// Bytes that are not UTF-8 decode to the replacement character, which encodes to three bytes, so
// the round trip differs: a Latin-1 ü (one byte, FC) comes back as EF BF BD. The second condition
// rejects a text that already contains a correctly encoded replacement character, which the round
// trip alone would let through.
bool valid_utf8(const char *text)
{
    const QByteArray bytes(text);
    return QString::fromUtf8(bytes).toUtf8() == bytes && !QString::fromUtf8(bytes).contains(QChar::ReplacementCharacter);
}

// The text of a code without a meaning, kept as a string of its own. The tests below compare
// against it to tell a specific text from the fallback.
const std::string generic = qv4710_status_text(12345);

} // namespace

TEST(DriverStatusText, EveryCodeTheDriverReturnsHasATextOfItsOwn)
{
    struct Case {
        int code;
        const char *text; // exact text where the program shows it as such, else null
    };
    const Case cases[] = {
        {QV4710_OK, nullptr},
        {QV4710_SERIAL_TIMEOUT, nullptr},
        {QV4710_NO_SLOT, nullptr},
        {QV4710_CLOSE_NO_PORT, nullptr},
        {QV4710_GPIB_CLEAR_FAILED, nullptr},
        {QV4710_WRITE_FAILED, nullptr},
        {QV4710_READ_FAILED, "Fehler oder Zeitüberschreitung beim Lesen"},
        {QV4710_GPIB_NO_DEVICE, nullptr},
        {QV4710_GPIB_ADDRESS_FAILED, nullptr},
        {QV4710_GPIB_LOCAL_FAILED, nullptr},
        {QV4710_PROTOCOL_ERROR, nullptr},
        {QV4710_REPLY_TOO_LONG, nullptr},
        {QV4710_GPIB_EOS_FAILED, nullptr},
        {QV4710_REPLY_UNREADABLE, nullptr},
        {QV4710_BUSY, nullptr},
        {QV4710_REFUSED, nullptr},
        {QV4710_NO_REPLY, nullptr},
        {QV4710_NOT_MEASURING, nullptr},
        {QV4710_SRQ_WAIT_FAILED, nullptr},
        {QV4710_POLL_FAILED, nullptr},
        {310, "T-Komp.Error"},
        {311, "U-KabelError"},
        {312, "I-Osiz.Error"},
        {313, "Untersteuert"},
        {314, "Übersteuert"},
        {315, "I-Over"},
        {316, "Mess I-Over"},
        {317, "Mess U-Over"},
        {QV4710_OVER_RANGE, nullptr},
        {QV4710_LIMITS_NOT_ACKNOWLEDGED, nullptr},
    };
    // Collects the texts met so far; an insert that adds nothing reveals two codes with the same
    // text.
    std::set<std::string> seen;
    for (const Case &c : cases) {
        const char *text = qv4710_status_text(c.code);
        // This one stops the test, because strlen and the string comparisons below may not be
        // given a null pointer.
        ASSERT_NE(text, nullptr) << c.code;
        EXPECT_GT(std::strlen(text), 0u) << c.code;
        // The comparison with a std::string compares characters, not addresses.
        EXPECT_NE(text, generic) << c.code << " has no text of its own";
        EXPECT_TRUE(valid_utf8(text)) << c.code;
        EXPECT_TRUE(seen.insert(text).second) << c.code << " shares its text: " << text;
        if (c.text) {
            EXPECT_STREQ(text, c.text) << c.code;
        }
    }
}

TEST(DriverStatusText, ArgumentCodesNameTheirPosition)
{
    for (int n = 1; n <= 20; ++n) {
        const std::string text = qv4710_status_text(QV4710_BAD_ARGUMENT(n));
        // The space after the number matters: without it the text for argument 12 would also
        // satisfy the search for argument 1.
        EXPECT_NE(text.find("Argument " + std::to_string(n) + " "), std::string::npos) << text;
        EXPECT_NE(text.find("außerhalb des gültigen Bereichs"), std::string::npos) << text;
        EXPECT_TRUE(valid_utf8(text.c_str())) << n;
    }
    // A serial-line error with the number of an argument code is named as well.
    EXPECT_NE(std::string(qv4710_status_text(QV4710_SERIAL_NO_DEVICE)).find("nicht vorhanden"), std::string::npos);
}

TEST(DriverStatusText, UnknownCodesShareOneGenericText)
{
    EXPECT_FALSE(generic.empty());
    EXPECT_TRUE(valid_utf8(generic.c_str()));
    // These values lie in gaps between the known codes or just outside them: -21 follows the last
    // argument code, and 319 comes after 318. -113 is an error number of the instrument, which the
    // driver passes on but does not name.
    for (int code : {1, 6, 219, 222, 239, 241, 299, 305, 319, 329, 331, -21, -98, -113, 1 << 30})
        EXPECT_EQ(qv4710_status_text(code), generic) << code;
}

TEST(DriverStatusName, EveryCodeIsNamedAsTheHeaderSpellsIt)
{
    // A value shared by two meanings is given both names, joined by a slash; a code without a
    // meaning gets QV4710_UNKNOWN.
    const std::pair<int, const char *> cases[] = {
        {QV4710_OK, "QV4710_OK"},
        {QV4710_READ_FAILED, "QV4710_READ_FAILED"},
        {QV4710_PROTOCOL_ERROR, "QV4710_PROTOCOL_ERROR"},
        {QV4710_NO_REPLY, "QV4710_NO_REPLY"},
        {QV4710_FRES_MEAS_VOLTAGE_OVER, "QV4710_FRES_MEAS_VOLTAGE_OVER"},
        {QV4710_LIMITS_NOT_ACKNOWLEDGED, "QV4710_LIMITS_NOT_ACKNOWLEDGED"},
        {QV4710_SERIAL_TIMEOUT, "QV4710_SERIAL_TIMEOUT"},
        {QV4710_BAD_ARGUMENT(1), "QV4710_BAD_ARGUMENT(1)"},
        {QV4710_BAD_ARGUMENT(7), "QV4710_BAD_ARGUMENT(7)"},
        {QV4710_SERIAL_NO_DEVICE, "QV4710_BAD_ARGUMENT(6) / QV4710_SERIAL_NO_DEVICE"},
        {12345, "QV4710_UNKNOWN"},
    };
    for (const auto &[code, name] : cases)
        EXPECT_STREQ(qv4710_status_name(code), name) << code;
    // Every code with a text of its own has a name of its own.
    for (int code = -20; code <= 400; ++code)
        if (qv4710_status_text(code) != generic && code != QV4710_NO_VALUE)
            EXPECT_STRNE(qv4710_status_name(code), "QV4710_UNKNOWN") << code;
}
