// What a network client sends, read without sockets: lines bounded, and each
// told apart as the instrument's or the server's own.
#include <gtest/gtest.h>

#include <QByteArray>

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

// A line's units, each by its full path: a control byte or the server's own
// unit among the instrument's is a syntax error; a line is a query only when
// every unit is one; what each does to a measurement under way.
TEST(ScpiRequests, UnitsAndWhatTheyDoToAMeasurement)
{
    using W = WhileMeasuring;
    const struct {
        QByteArray line;
        Kind kind;
        W while_measuring;
    } cases[] = {
        {"*IDN?", Kind::instrument_query, W::passes},
        {"*IDN?;SENS:FRES:NPLC?", Kind::instrument_query, W::passes},
        {"*IDN?;AB", Kind::instrument_command, W::conflicts},
        {"sens:fres:nplc\tmax;*IDN?", Kind::instrument_command, W::conflicts},
        {"SENS:FRES:NPLC MAX", Kind::instrument_command, W::conflicts},
        {"SENS:FRES:NPLC MAX;RANG:AUTO 1", Kind::instrument_command, W::conflicts},
        {"DISP:CONT 0.5", Kind::instrument_command, W::passes},
        {"DISP:CONT 0.5;RANG 2", Kind::instrument_command, W::conflicts}, // DISP:RANG, but an instrument reading it alone: RANG
        {":DISP:CONT 0.5;:HCOP:ABOR;*SAV 3", Kind::instrument_command, W::passes},
        {"DATa:STATe 1", Kind::instrument_command, W::passes},
        {"AB", Kind::instrument_command, W::conflicts},
        {"IN", Kind::instrument_command, W::conflicts},
        {"*RST", Kind::instrument_command, W::conflicts},
        {"*RCL 2", Kind::instrument_command, W::conflicts},
        {"*CLS", Kind::instrument_command, W::conflicts},
        {"CALC:LIM:UPP 12.4", Kind::instrument_command, W::conflicts},
        {"FE?", Kind::instrument_query, W::value},
        {"STAT:OPER?", Kind::instrument_query, W::operation_status},
        {"stat:oper:even?", Kind::instrument_query, W::operation_status},
        {"S:O:C?", Kind::instrument_query, W::operation_status},
        {"STAT:OPER:COND?", Kind::instrument_query, W::passes},
        {"*ESR?", Kind::instrument_query, W::conflicts},
        {"STAT:QUES?", Kind::instrument_query, W::conflicts},
        {"STAT:QUES:FRES?", Kind::instrument_query, W::conflicts},
        {"FE?;*IDN?", Kind::instrument_query, W::conflicts}, // answered from memory only alone
        {"CALC:LIM:COMM \"a;b\"", Kind::instrument_command, W::conflicts},
        {QByteArray("sens:fres:nplc\tmed\0?", 20), Kind::syntax_error, W::passes},
        {"*IDN?\x7f", Kind::syntax_error, W::passes},
        {"*IDN?\rAB", Kind::syntax_error, W::passes},
        {"SYST:PROG:VAL?;*IDN?", Kind::syntax_error, W::passes},
        {"SYST:ERR?;", Kind::error_query, W::passes},
        {";", Kind::empty, W::passes},
    };
    for (const auto &c : cases) {
        const Request r = request_of(c.line);
        EXPECT_EQ(r.kind, c.kind) << c.line.toStdString();
        EXPECT_EQ(r.while_measuring, c.while_measuring) << c.line.toStdString();
    }
    const Request quoted = request_of("CALC:LIM:COMM \"a;b\";*IDN?");
    ASSERT_EQ(quoted.units.size(), 2u) << "a ';' inside quotes does not split";
    EXPECT_EQ(quoted.units[0].text, "CALC:LIM:COMM \"a;b\"");
    const Request relative = request_of("SENS:FRES:NPLC MAX;RANG:AUTO 1;:CALC:LIM:STAT 1;UPP 3");
    ASSERT_EQ(relative.units.size(), 4u);
    EXPECT_EQ(relative.units[1].header, "SENS:FRES:RANG:AUTO");
    EXPECT_EQ(relative.units[2].header, "CALC:LIM:STAT");
    EXPECT_EQ(relative.units[3].header, "CALC:LIM:UPP");
}
