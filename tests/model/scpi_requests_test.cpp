// What a network client sends, read without sockets: lines bounded, and each
// told apart as the instrument's or the server's own.
#include <gtest/gtest.h>

#include "scpi_requests.h"

using namespace omx::scpi;

TEST(ScpiRequests, EachLineToldApart)
{
    // Keywords match in any case, in their short or full form, with or without a leading colon.
    // The question mark matters too: without it the request for the newest value is no longer the
    // server's and goes to the instrument as a command.
    const struct {
        const char *line;
        Kind kind;
    } cases[] = {
        {"*IDN?", Kind::instrument_query},
        {"MEAS:RES?", Kind::instrument_query},
        {"CALC:LIM:UPP 12.4", Kind::instrument_command},
        {"  ", Kind::empty},
        {"SYST:ERR?", Kind::error_query},
        {":system:error:next?", Kind::error_query},
        {"SYSTem:PROGram:VALue?", Kind::newest_value},
        {"syst:prog:val?", Kind::newest_value},
        {"SYST:PROG:STAT?", Kind::statistics},
        {"SYST:PROG:LINK?", Kind::link_state},
        {"SYST:PROG:UNL", Kind::unlock},
        {"SYST:PROG:LOCK?", Kind::lock_query},
        {"SYST:PROG:VALU?", Kind::instrument_query}, // neither form: the instrument's (and its error)
        {"SYST:PROG:VAL", Kind::instrument_command},
    };
    for (const auto &c : cases)
        EXPECT_EQ(request_of(c.line).kind, c.kind) << c.line;
    // Quotes around the argument are removed and the space inside is kept; an argument without
    // quotes is accepted as well.
    const Request auth = request_of("SYST:PROG:AUTH \"a b\"");
    EXPECT_EQ(auth.kind, Kind::authenticate);
    EXPECT_EQ(auth.argument, "a b");
    EXPECT_EQ(request_of("syst:prog:auth plain").argument, "plain");
}

TEST(ScpiRequests, LinesAreBoundedAndMayComeInPieces)
{
    // One reader serves the whole test, since it keeps an unfinished line between calls: "*ID"
    // waits until "N?" and the line end arrive. The carriage return is not part of the text.
    LineReader r;
    EXPECT_TRUE(r.feed("*ID").empty());
    std::vector<LineReader::Line> lines = r.feed("N?\r\nSYST:ERR?\n");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "*IDN?");
    EXPECT_EQ(lines[1].text, "SYST:ERR?");
    lines = r.feed(QByteArray(max_line_bytes, 'A') + "\n");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_FALSE(lines[0].too_long) << "as long as allowed";
    // An overlong line yields nothing until its newline. "tail" still belongs to it and is
    // dropped, not taken for a new request.
    lines = r.feed(QByteArray(5 * max_line_bytes, 'A'));
    EXPECT_TRUE(lines.empty());
    lines = r.feed("tail\n*IDN?\n");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].too_long) << "once, at its end";
    EXPECT_TRUE(lines[0].text.isEmpty());
    EXPECT_EQ(lines[1].text, "*IDN?") << "the next line is read again";
}
