#include "scpi_requests.h"

#include <QList>

#include "scpi_syntax.h"

namespace omx::scpi {

std::vector<LineReader::Line> LineReader::feed(QByteArrayView bytes)
{
    std::vector<Line> lines;
    for (char c : bytes) {
        if (c == '\n') {
            if (dropping_) {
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

Request request_of(QByteArrayView line)
{
    Request r;
    r.text = line.toByteArray().trimmed();
    if (r.text.isEmpty())
        return r;
    const Message m = parse_message(r.text);
    const Header header(m.header);
    static const struct {
        Pattern pattern;
        bool query;
        Kind kind;
    } own[] = {
        {Pattern("SYSTem:ERRor"), true, Kind::error_query},
        {Pattern("SYSTem:ERRor:NEXT"), true, Kind::error_query},
        {Pattern("SYSTem:PROGram:VALue"), true, Kind::newest_value},
        {Pattern("SYSTem:PROGram:STATistics"), true, Kind::statistics},
        {Pattern("SYSTem:PROGram:LINK"), true, Kind::link_state},
        {Pattern("SYSTem:PROGram:AUTHenticate"), false, Kind::authenticate},
        {Pattern("SYSTem:PROGram:UNLock"), false, Kind::unlock},
        {Pattern("SYSTem:PROGram:LOCK"), true, Kind::lock_query},
    };
    for (const auto &o : own)
        if (o.query == m.query && o.pattern.matches(header)) {
            r.kind = o.kind;
            if (o.kind == Kind::authenticate) {
                r.argument = m.raw_params;
                if (r.argument.size() >= 2 && (r.argument.front() == '"' || r.argument.front() == '\'') &&
                    r.argument.back() == r.argument.front())
                    r.argument = r.argument.mid(1, r.argument.size() - 2);
            }
            return r;
        }
    r.kind = m.query ? Kind::instrument_query : Kind::instrument_command;
    return r;
}

} // namespace omx::scpi
