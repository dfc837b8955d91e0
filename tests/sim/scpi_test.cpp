// Headers in short and long form, and the RS-232 framing of the instrument's side.
#include <gtest/gtest.h>
#include <map>
#include <string>

#include "instrument.h"
#include "scpi_syntax.h"
#include "serial_link.h"

using namespace omx::sim;

// Checks the text side of the virtual instrument without a driver: how a header is matched to a
// pattern, how a message is taken apart, and how bytes on the serial line become frames and
// answers. Header matching is tested both in one call and with a Pattern that is read once and
// used again. The framing test feeds one link step by step, so its steps build on each other and
// their order matters.
TEST(Scpi, HeadersMatchShortAndLongFormsIgnoringCase)
{
    struct Case {
        const char *header, *pattern;
        bool match;
    };
    // In a pattern the capitals are the short form and the whole word is the long form; nothing
    // between is accepted, so AVERA fails. A node in brackets may be left out, and # demands a
    // number, so GW alone does not match.
    const Case cases[] = {
        {"SENSE:AVER:TCON", "[SENSe]:AVERage:TCONtrol", true},
        {"sens:aver:coun", "[SENSe]:AVERage:COUNt", true},
        {"AVER:COUN", "[SENSe]:AVERage:COUNt", true},
        {"SENS:AVERA:COUN", "[SENSe]:AVERage:COUNt", false},
        {"DAT:SEL:BLOC", "DATa:SELect:BLOCk", true},
        {"DAT:SEL:BLOCK", "DATa:SELect:BLOCk", true},
        {"CALC:LIM:ACKNOWLEDGE", "CALCulate:LIMit:ACKNowledge", true},
        {"CALC:LIM:GW3", "CALCulate:LIMit:GW#", true},
        {"CALC:LIM:GW", "CALCulate:LIMit:GW#", false},
        {"STAT:OPER", "STATus:OPERation:[EVENt]", true},
        {"STAT:OPER:EVEN", "STATus:OPERation:[EVENt]", true},
        {"STAT:OPER:COND", "STATus:OPERation:[EVENt]", false},
        {"SENSE:FRES:RANG:AUTO", "[SENSe]:FRESistance:RANGe", false},
        // an optional node inside, a pattern with a leading colon, common commands
        {"sour:volt:lim", "SOURce:VOLTage:LIMit:[STATe]", true},
        {"SOUR:VOLT:LIM:STAT", "SOURce:VOLTage:LIMit:[STATe]", true},
        {"SOUR:VOLT:STAT", "SOURce:VOLTage:LIMit:[STATe]", false},
        {"FRES:MODE", ":[SENSe]:FRESistance:MODE", true},
        {"*idn", "*IDN", true},
        {"*ID", "*IDN", false},
        {"IDN", "*IDN", false},
        // short forms keep their digits; neither form may be cut or run on
        {"CAL:20MV:LOW", "CALibration:20MV:LOWer", true},
        {"CAL:PT100", "CALibration:PT100", true},
        {"CAL:PT10", "CALibration:PT100", false},
        {"DAT:FILT:YTIMES", "DATa:FILTer:YTIMe", false},
        // empty words and extra words are not dropped
        {"DAT::SEL:BLOC", "DATa:SELect:BLOCk", false},
        {"DAT:SEL:BLOC:", "DATa:SELect:BLOCk", false},
        {"DAT:SEL:BLOC:NAME", "DATa:SELect:BLOCk", false},
        {"", "DATa", false},
        // a parameter keyword is matched as a one-node header
        {"nof", "NOFail", true},
        {"NOFAILURE", "NOFail", false},
        {"PT100", "PT100", true},
    };
    // The same pattern, read once, answers every header alike, in any order.
    std::map<std::string, Pattern> prepared;
    for (const Case &c : cases) {
        EXPECT_EQ(header_matches(c.header, c.pattern), c.match) << c.header << " / " << c.pattern;
        // try_emplace builds the Pattern at its first use and returns the same object for later
        // cases with that text, so anything a match left behind in it would show.
        const Pattern &p = prepared.try_emplace(c.pattern, c.pattern).first->second;
        EXPECT_EQ(p.matches(Header(c.header)), c.match) << c.header << " / " << c.pattern << " (read once)";
    }
    QList<int> n;
    ASSERT_TRUE(header_matches("CALC:LIM:GW4", "CALCulate:LIMit:GW#", &n));
    EXPECT_EQ(n, QList<int>{4});
}

TEST(Scpi, NumericSuffixesComeOnlyFromAMatch)
{
    const Pattern gw("CALCulate:LIMit:GW#");
    struct Case {
        const char *header;
        bool match;
        QList<int> suffixes;
    };
    const Case cases[] = {
        {"CALC:LIM:GW4", true, {4}},
        {"calc:limit:gw12", true, {12}},
        {"CALC:LIM:GW0", true, {0}},
        {"CALC:LIM:GW", false, {-1}},   // left as it was
        {"CALC:LIM:XW3", false, {-1}},
        {"CALC:LIM:GW2:X", false, {-1}},
        {"CALC:LIM:GW3", true, {3}},    // nothing left over from the failures before
    };
    for (const Case &c : cases) {
        // Starts with -1 to tell a list left untouched from one that was emptied: a failed match
        // must not write to it, even when GW2 was read before the extra word.
        QList<int> n{-1};
        EXPECT_EQ(gw.matches(Header(c.header), &n), c.match) << c.header;
        EXPECT_EQ(n, c.suffixes) << c.header;
    }
}

TEST(Scpi, MessagesSplitIntoHeaderQueryAndParameters)
{
    // The leading colon is dropped, and the two blanks before the parameter do not produce an
    // empty one.
    const Message m = parse_message(":sens:fres:ref  0.150000");
    EXPECT_EQ(m.header, "sens:fres:ref");
    EXPECT_FALSE(m.query);
    EXPECT_EQ(m.params, QList<QByteArray>{"0.150000"});
    const Message q = parse_message("DV? 3,15");
    EXPECT_TRUE(q.query);
    EXPECT_EQ(q.params, QList<QByteArray>({"3", "15"}));
    EXPECT_EQ(number_param("4.000000MA"), 4.0);
    // The M is milli and is worked in, so 150MOHM is 0.15 ohm, whereas a current keeps its
    // milliamperes: 4MA above is 4.0. An unknown unit gives no number at all.
    EXPECT_EQ(number_param("150MOHM"), 0.15);
    EXPECT_FALSE(number_param("4 furlongs"));
}

TEST(SerialLinkFraming, FramesRequestsAndHandshake)
{
    Instrument instrument;
    QByteArray out;
    // The link hands its answers to this function, which collects them in out for comparison.
    SerialLink link(instrument, [&](const QByteArray &b) { out += b; });
    struct Step {
        QByteArray in, expected;
    };
    // A frame runs from 02 to 03 and is answered by 06 if taken or 15 if refused. The PC then
    // polls with 04: it gets the waiting reply as a frame, or 04 when there is none. Its 06 for
    // the reply is answered by 04.
    const Step steps[] = {
        {"\x02*CLS\n\x03", "\x06"},
        {"\x04", "\x04"},                               // nothing to send
        {"\x02*IDN?\n\x03", "\x06"},
        {"\x04", "\x02quorvel,Ohmsentrix 4710,471012345,V1210,1.07\r\n\x03"},
        {"\x06", "\x04"},
        {"\x02*CLS\x03", "\x15"},                       // no line feed: refused
        {"noise", ""},                                  // between frames: ignored
        {"\x02" + QByteArray(SerialLink::max_frame + 5, 'A') + "\n\x03", "\x15"},
    };
    for (const Step &s : steps) {
        // Emptied before each step, so an answer is charged to the step that caused it.
        out.clear();
        link.feed(s.in);
        EXPECT_EQ(out, s.expected) << s.in.left(20).toHex().constData();
    }
}
