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

// A byte no SCPI message holds: a control byte other than the tab, DEL.
bool control_byte(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return (u < 0x20 && c != '\t') || u == 0x7f;
}

// The line's units: split at ';' outside quoted strings.
QList<QByteArray> units_of(const QByteArray &line)
{
    QList<QByteArray> units;
    QByteArray unit;
    char quote = 0;
    for (const char c : line) {
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == ';') {
            units.append(unit.trimmed());
            unit.clear();
            continue;
        }
        unit.append(c);
    }
    units.append(unit.trimmed());
    return units;
}

struct Own {
    Pattern pattern;
    bool query;
    Kind kind;
};

const Own own_requests[] = {
    {Pattern("SYSTem:ERRor"), true, Kind::error_query},
    {Pattern("SYSTem:ERRor:NEXT"), true, Kind::error_query},
    {Pattern("SYSTem:PROGram:VALue"), true, Kind::newest_value},
    {Pattern("SYSTem:PROGram:STATistics"), true, Kind::statistics},
    {Pattern("SYSTem:PROGram:LINK"), true, Kind::link_state},
    {Pattern("SYSTem:PROGram:AUTHenticate"), false, Kind::authenticate},
    {Pattern("SYSTem:PROGram:UNLock"), false, Kind::unlock},
    {Pattern("SYSTem:PROGram:LOCK"), true, Kind::lock_query},
};

const Own *own_of(const Message &m)
{
    const Header header(m.header);
    for (const Own &o : own_requests)
        if (o.query == m.query && o.pattern.matches(header))
            return &o;
    return nullptr;
}

// While a measurement runs, the commands that leave it as it is (the
// display, the printer, the front panel's access, the instrument's own data
// logger, storing the settings): every other command would end or change it
// (IN, AB, *RST, *RCL, range, integration time, comparator, temperature
// compensation, ...) or the status it is read by (*CLS, *SRE, enables).
const Pattern harmless_command_trees[] = {Pattern("DISPlay"), Pattern("HCOPy"), Pattern("ACCess"), Pattern("DATa")};
const Pattern harmless_commands[] = {Pattern("*SAV"), Pattern("*OPC"), Pattern("*WAI")};
// The queries that clear what the measurement is read by, and those answered
// in their place.
const Pattern clearing_queries[] = {Pattern("*ESR"), Pattern("STATus:QUEStionable:[EVENt]"),
                                    Pattern("STATus:QUEStionable:FRESistance:[EVENt]")};
const Pattern value_queries[] = {Pattern("FE")};
const Pattern operation_status_queries[] = {Pattern("STATus:OPERation:[EVENt]"), Pattern("S:O:C")};

template <std::size_t N>
bool any_matches(const Pattern (&patterns)[N], const Header &h)
{
    for (const Pattern &p : patterns)
        if (p.matches(h))
            return true;
    return false;
}

WhileMeasuring while_measuring_of(const QByteArray &header, bool query)
{
    const Header h(header);
    if (query) {
        if (any_matches(clearing_queries, h))
            return WhileMeasuring::conflicts;
        if (any_matches(value_queries, h))
            return WhileMeasuring::value;
        if (any_matches(operation_status_queries, h))
            return WhileMeasuring::operation_status;
        return WhileMeasuring::passes;
    }
    if (any_matches(harmless_commands, h))
        return WhileMeasuring::passes;
    if (!h.words().isEmpty() && any_matches(harmless_command_trees, Header(h.words().front())))
        return WhileMeasuring::passes;
    return WhileMeasuring::conflicts;
}

} // namespace

Request request_of(QByteArrayView line)
{
    Request r;
    r.text = line.toByteArray().trimmed();
    if (r.text.isEmpty())
        return r;
    for (const char c : line) // also where trimming would drop it (a form feed at the end)
        if (control_byte(c)) {
            r.kind = Kind::syntax_error;
            return r;
        }
    QList<QByteArray> texts = units_of(r.text);
    texts.removeIf([](const QByteArray &unit) { return unit.isEmpty(); });
    QByteArray path; // the path a relative header continues
    bool every_query = true;
    for (const QByteArray &text : texts) {
        const Message m = parse_message(text);
        if (const Own *o = own_of(m)) {
            if (texts.size() > 1) { // the server's own answer cannot be among the instrument's
                r = Request{Kind::syntax_error, r.text, {}, {}, WhileMeasuring::passes};
                return r;
            }
            r.kind = o->kind;
            if (o->kind == Kind::authenticate) {
                r.argument = m.raw_params;
                if (r.argument.size() >= 2 && (r.argument.front() == '"' || r.argument.front() == '\'') &&
                    r.argument.back() == r.argument.front())
                    r.argument = r.argument.mid(1, r.argument.size() - 2);
            }
            return r;
        }
        Unit u;
        u.text = text;
        u.query = m.query;
        const bool absolute = text.startsWith(':') || text.startsWith('*') || r.units.empty();
        u.header = absolute || path.isEmpty() ? m.header : path + ':' + m.header;
        u.while_measuring = while_measuring_of(m.header, m.query);
        // read as SCPI reads it, and as an instrument reading every unit on its own does
        if (u.header != m.header && while_measuring_of(u.header, m.query) == WhileMeasuring::conflicts)
            u.while_measuring = WhileMeasuring::conflicts;
        const qsizetype last = u.header.lastIndexOf(':');
        path = text.startsWith('*') ? path : last < 0 ? QByteArray() : u.header.left(last);
        every_query = every_query && m.query;
        r.units.push_back(std::move(u));
    }
    if (r.units.empty())
        return Request{};
    r.kind = every_query ? Kind::instrument_query : Kind::instrument_command;
    if (r.units.size() == 1) {
        r.while_measuring = r.units.front().while_measuring;
    } else {
        for (const Unit &u : r.units)
            if (u.while_measuring != WhileMeasuring::passes)
                r.while_measuring = WhileMeasuring::conflicts; // answered from memory only alone
    }
    return r;
}

} // namespace omx::scpi
