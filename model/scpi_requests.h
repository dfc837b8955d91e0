// What a network client of our SCPI server sends, read without sockets: its
// bytes split into bounded lines, and each line told apart as a command or
// query for the instrument, or one of the server's own under
// SYSTem:PROGram: (answered from the program's memory) and SYSTem:ERRor?.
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

private:
    QByteArray partial_;
    bool dropping_ = false; // inside a line too long: until its end
};

enum class Kind {
    empty,
    instrument_query,   // passed to the instrument, its reply returned
    instrument_command, // passed to the instrument; changes it (needs the lock)
    error_query,        // SYSTem:ERRor[:NEXT]?  the client's own queue
    newest_value,       // SYSTem:PROGram:VALue?
    statistics,         // SYSTem:PROGram:STATistics?
    link_state,         // SYSTem:PROGram:LINK?
    authenticate,       // SYSTem:PROGram:AUTHenticate "token"
    unlock,             // SYSTem:PROGram:UNLock  gives the lock back
    lock_query,         // SYSTem:PROGram:LOCK?   1 when this client holds it
};

struct Request {
    Kind kind = Kind::empty;
    QByteArray text;     // the line as sent (trimmed)
    QByteArray argument; // authenticate: the token without its quotes
};

Request request_of(QByteArrayView line);

} // namespace omx::scpi
