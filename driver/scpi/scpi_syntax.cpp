#include "scpi_syntax.h"

#include <cctype>
#include <cmath>

#include "number_text.h"

namespace omx::scpi {

Message parse_message(const QByteArray &text)
{
    Message m;
    QByteArray t = text.trimmed();
    qsizetype space = 0;
    while (space < t.size() && !std::isspace(static_cast<unsigned char>(t[space])))
        ++space;
    QByteArray header = t.left(space);
    m.raw_params = t.mid(space).trimmed();
    if (header.startsWith(':'))
        header.remove(0, 1);
    if (header.endsWith('?')) {
        m.query = true;
        header.chop(1);
    }
    m.header = header;
    if (!m.raw_params.isEmpty())
        for (const QByteArray &p : m.raw_params.split(','))
            m.params.append(p.trimmed());
    return m;
}

Pattern::Pattern(const char *pattern)
{
    const char *p = pattern;
    if (*p == ':')
        ++p;
    while (*p) {
        const char *end = p;
        while (*end && *end != ':')
            ++end;
        Node node;
        node.optional = *p == '[';
        const char *start = node.optional ? p + 1 : p;
        const char *stop = (node.optional && end[-1] == ']') ? end - 1 : end;
        QByteArray name(start, stop - start);
        node.numbered = name.endsWith('#');
        if (node.numbered)
            name.chop(1);
        // The short form: the node's upper-case letters and digits.
        for (char c : name)
            if (std::isupper(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c)) || c == '*')
                node.short_form.append(c);
        node.long_form = name.toUpper();
        nodes_.push_back(std::move(node));
        p = *end ? end + 1 : end;
    }
}

bool Pattern::node_matches(const Node &node, const QByteArray &word, QList<int> &suffixes) const
{
    QByteArrayView w(word);
    if (node.numbered) {
        qsizetype digits = w.size();
        while (digits > 0 && std::isdigit(static_cast<unsigned char>(w[digits - 1])))
            --digits;
        if (digits == w.size())
            return false;
        suffixes.append(w.sliced(digits).toInt());
        w.truncate(digits);
    }
    return w == node.long_form || w == node.short_form;
}

bool Pattern::matches(const Header &header, QList<int> *suffixes) const
{
    const QList<QByteArray> &words = header.words();
    QList<int> found;
    qsizetype w = 0;
    for (const Node &node : nodes_) {
        if (w < words.size() && node_matches(node, words[w], found))
            ++w;
        else if (!node.optional)
            return false;
    }
    if (w != words.size())
        return false;
    if (suffixes)
        *suffixes = found;
    return true;
}

bool header_matches(const QByteArray &header, const char *pattern, QList<int> *suffixes)
{
    return Pattern(pattern).matches(Header(header), suffixes);
}

std::optional<double> number_param(const QByteArray &param)
{
    bool ok = false;
    const char *end = nullptr;
    const double v = qv4710::leading_number(param.constData(), &end, &ok);
    if (!ok || std::isnan(v))
        return std::nullopt;
    QByteArray unit = QByteArray(end).trimmed().toUpper();
    // Units the instrument accepts after a number.
    if (unit.isEmpty() || unit == "OHM" || unit == "V" || unit == "MA" || unit == "A" || unit == "C")
        return v;
    if (unit == "MOHM")
        return v / 1000.0;
    if (unit == "KOHM")
        return v * 1000.0;
    return std::nullopt;
}

std::optional<int> integer_param(const QByteArray &param)
{
    const std::optional<double> v = number_param(param);
    if (!v || *v != std::floor(*v) || std::fabs(*v) > 2147483647.0)
        return std::nullopt;
    return static_cast<int>(*v);
}

std::optional<bool> boolean_param(const QByteArray &param)
{
    const QByteArray p = param.toUpper();
    if (p == "ON" || p == "1")
        return true;
    if (p == "OFF" || p == "0")
        return false;
    return std::nullopt;
}

} // namespace omx::scpi
