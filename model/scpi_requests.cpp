/*
 * Cuts an incoming byte stream into lines and sorts each line by its SCPI header. LineReader keeps
 * the unfinished line between calls, so a request may arrive in pieces. request_of compares the
 * header with the program's own commands, node by node in short or long form, and classes
 * everything else as an instrument query or command by the question mark at the header's end.
 */
#include "scpi_requests.h"

#include <QList>

namespace omx::scpi {

std::vector<LineReader::Line> LineReader::feed(QByteArrayView bytes)
{
    std::vector<Line> lines;
    for (char c : bytes) {
        if (c == '\n') {
            if (dropping_) {
                // An overlong line still gives one entry, empty and flagged, once its line end
                // arrives, so the lines after it keep their order.
                lines.push_back({{}, true});
                dropping_ = false;
            } else {
                if (partial_.endsWith('\r'))
                    partial_.chop(1);
                lines.push_back({partial_, false});
            }
            partial_.clear();
            continue;
        }
        if (dropping_)
            continue;
        partial_.append(c);
        if (partial_.size() > max_line_bytes + 1) { // one more for a CR before the line end
            partial_.clear();
            dropping_ = true;
        }
    }
    return lines;
}

namespace {

// One node: its short form is its capitals (and digits), its long form all of it.
bool node_matches(QByteArrayView word, QByteArrayView node)
{
    // SYSTem gives SYST and ERRor? gives ERR?; the question mark is kept, so a query pattern never
    // matches a header without it.
    QByteArray short_form;
    for (char c : node)
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '?' || c == '*')
            short_form.append(c);
    const QByteArray w = word.toByteArray().toUpper();
    // For SYSTem, both "syst" and "System" match, but "syste" does not.
    return w == node.toByteArray().toUpper() || w == short_form;
}

} // namespace

bool header_matches(QByteArrayView header, QByteArrayView pattern)
{
    // A leading colon only marks the SCPI root; left in, it would split off an empty first word
    // and the counts would differ.
    if (header.startsWith(':'))
        header = header.sliced(1);
    const QList<QByteArray> words = header.toByteArray().split(':');
    const QList<QByteArray> nodes = pattern.toByteArray().split(':');
    if (words.size() != nodes.size())
        return false;
    for (qsizetype i = 0; i < words.size(); ++i)
        if (!node_matches(words[i], nodes[i]))
            return false;
    return true;
}

Request request_of(QByteArrayView line)
{
    Request r;
    r.text = line.toByteArray().trimmed();
    if (r.text.isEmpty())
        return r;
    const qsizetype space = r.text.indexOf(' ');
    const QByteArray header = space < 0 ? r.text : r.text.left(space);
    const QByteArray argument = space < 0 ? QByteArray() : r.text.mid(space + 1).trimmed();
    const struct {
        const char *pattern;
        Kind kind;
    } own[] = {
        {"SYSTem:ERRor?", Kind::error_query},          {"SYSTem:ERRor:NEXT?", Kind::error_query},
        {"SYSTem:PROGram:VALue?", Kind::newest_value}, {"SYSTem:PROGram:STATistics?", Kind::statistics},
        {"SYSTem:PROGram:LINK?", Kind::link_state},    {"SYSTem:PROGram:AUTHenticate", Kind::authenticate},
        {"SYSTem:PROGram:UNLock", Kind::unlock},       {"SYSTem:PROGram:LOCK?", Kind::lock_query},
    };
    for (const auto &o : own)
        if (header_matches(header, o.pattern)) {
            r.kind = o.kind;
            if (o.kind == Kind::authenticate) {
                r.argument = argument;
                // Only a matching pair of quotes comes off: 'abc' becomes abc, while a lone quote
                // mark stays because it is shorter than two characters.
                if (r.argument.size() >= 2 && (r.argument.front() == '"' || r.argument.front() == '\'') &&
                    r.argument.back() == r.argument.front())
                    r.argument = r.argument.mid(1, r.argument.size() - 2);
            }
            return r;
        }
    // The argument is not split off here; r.text still holds the whole trimmed line.
    r.kind = header.endsWith('?') ? Kind::instrument_query : Kind::instrument_command;
    return r;
}

} // namespace omx::scpi
