// SCPI headers and parameters as the virtual instrument and the program's
// SCPI server read them.
// Patterns are written as in instrument manuals: nodes separated by ':',
// the upper-case letters of a node are its short form, the whole node its
// long form; a node ending in '#' takes a numeric suffix; a leading '*'
// marks a common command. Headers match ignoring letter case.
#pragma once

#include <QByteArray>
#include <QList>
#include <optional>
#include <vector>

namespace omx::scpi {

struct Message {
    QByteArray header;        // without a leading ':' and without '?'
    bool query = false;
    QList<QByteArray> params; // split at commas, blanks around them removed
    QByteArray raw_params;    // everything after the header, trimmed
};

// Splits a message into header, query mark and parameters.
Message parse_message(const QByteArray &text);

// A header split at ':' into its words in upper case, once for all the
// patterns it is compared with.
class Header {
public:
    explicit Header(const QByteArray &header) : words_(header.toUpper().split(':')) {}
    const QList<QByteArray> &words() const { return words_; }

private:
    QList<QByteArray> words_;
};

// A pattern read once: the long and short form of each node in upper case,
// so that matching a header compares words and builds nothing.
class Pattern {
public:
    explicit Pattern(const char *pattern);

    // Whether the header matches; numeric suffixes are appended to
    // `suffixes` in order.
    bool matches(const Header &header, QList<int> *suffixes = nullptr) const;

private:
    struct Node {
        QByteArray long_form, short_form;
        bool optional = false, numbered = false;
    };
    bool node_matches(const Node &node, const QByteArray &word, QList<int> &suffixes) const;

    std::vector<Node> nodes_;
};

// Whether the header matches the pattern; numeric suffixes are appended to
// `suffixes` in order. For one comparison; a pattern used again and again
// is read once as a Pattern.
bool header_matches(const QByteArray &header, const char *pattern, QList<int> *suffixes = nullptr);

// Parameter readers. std::nullopt when the parameter is not of the type.
std::optional<double> number_param(const QByteArray &param);       // also with a unit suffix
std::optional<int> integer_param(const QByteArray &param);
std::optional<bool> boolean_param(const QByteArray &param);        // 0, 1, ON, OFF

} // namespace omx::scpi
