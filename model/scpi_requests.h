// What a network client of our SCPI server sends, read without sockets: its
// bytes split into bounded lines, each line split into its program message
// units (at ';' outside quotes), and each line told apart as a command or
// query for the instrument, or one of the server's own under
// SYSTem:PROGram: (answered from the program's memory) and SYSTem:ERRor?.
// Every header is read by the one SCPI matcher (driver/scpi): a header ends
// at any white space; a unit after ';' without a leading ':' or '*' continues
// the path of the one before, as SCPI has it.
#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <vector>

namespace omx::scpi {

// The longest line a client may send (its line end not counted).
inline constexpr int max_line_bytes = 1024;

class LineReader {
public:
    struct Line {
        QByteArray text;       // without its line end (and a CR before it)
        bool too_long = false; // the line was longer than max_line_bytes: its text is dropped
    };
    // The lines the bytes complete; a part of a line waits for the rest.
    std::vector<Line> feed(QByteArrayView bytes);
    // Bytes of a line begun and not yet ended.
    bool inside_line() const { return !partial_.isEmpty() || dropping_; }

private:
    QByteArray partial_;
    bool dropping_ = false; // inside a line too long: until its end
};

enum class Kind {
    empty,
    syntax_error,       // a control byte, or the server's own unit among others: -102, nothing sent
    instrument_query,   // passed to the instrument, its reply returned (every unit a query)
    instrument_command, // passed to the instrument; changes it (needs the lock)
    error_query,        // SYSTem:ERRor[:NEXT]?  the client's own queue
    newest_value,       // SYSTem:PROGram:VALue?
    statistics,         // SYSTem:PROGram:STATistics?
    link_state,         // SYSTem:PROGram:LINK?
    authenticate,       // SYSTem:PROGram:AUTHenticate "token"
    unlock,             // SYSTem:PROGram:UNLock  gives the lock back
    lock_query,         // SYSTem:PROGram:LOCK?   1 when this client holds it
};

// What a unit for the instrument does to a measurement under way (the
// program's or the log's, which reads the instrument's values and status).
enum class WhileMeasuring {
    passes,           // nothing it needs: passed to the instrument
    conflicts,        // would end or change it, or clear a status it reads: -221, nothing sent
    value,            // FE?: answered from the newest reading
    operation_status, // STATus:OPERation[:EVENt]?: answered from the measurement's state
};

struct Unit {
    QByteArray text;   // as sent, trimmed
    QByteArray header; // its full path, without ':' and '?'
    bool query = false;
    WhileMeasuring while_measuring = WhileMeasuring::passes;
};

struct Request {
    Kind kind = Kind::empty;
    QByteArray text;         // the line as sent (trimmed)
    QByteArray argument;     // authenticate: the token without its quotes
    std::vector<Unit> units; // for the instrument: its units in order
    // For the instrument: the one answer a measurement under way gives in
    // its place, or conflicts when a unit conflicts (or, among others, one
    // answered from memory); passes when every unit passes.
    WhileMeasuring while_measuring = WhileMeasuring::passes;
};

Request request_of(QByteArrayView line);

} // namespace omx::scpi
