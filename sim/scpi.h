// SCPI headers and parameters as the virtual instrument reads them.
// Patterns are written as in instrument manuals: nodes separated by ':',
// the upper-case letters of a node are its short form, the whole node its
// long form; a node ending in '#' takes a numeric suffix; a leading '*'
// marks a common command. Headers match ignoring letter case.
#pragma once

#include <QByteArray>
#include <QList>
#include <optional>

namespace omx::sim {

struct Message {
    QByteArray header;        // without a leading ':' and without '?'
    bool query = false;
    QList<QByteArray> params; // split at commas, blanks around them removed
    QByteArray raw_params;    // everything after the header, trimmed
};

// Splits a message into header, query mark and parameters.
Message parse_message(const QByteArray &text);

// Whether the header matches the pattern; numeric suffixes are appended to
// `suffixes` in order.
bool header_matches(const QByteArray &header, const char *pattern, QList<int> *suffixes = nullptr);

// Parameter readers. std::nullopt when the parameter is not of the type.
std::optional<double> number_param(const QByteArray &param);       // also with a unit suffix
std::optional<int> integer_param(const QByteArray &param);
std::optional<bool> boolean_param(const QByteArray &param);        // 0, 1, ON, OFF

} // namespace omx::sim
