// A file of values for the virtual instrument to measure in turn (--script):
// one value in Ohm a line; lines that hold no finite number are skipped.
#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

namespace omx::sim {

// The largest script read (some hundred thousand values).
inline constexpr qint64 max_script_size = 16 * 1024 * 1024;

// The values of a script's bytes, in order.
std::vector<double> script_values(const QByteArray &bytes);

// Reads a script file: its values, or an error (not a regular file, larger
// than max_script_size, unreadable, or no value in it) in `error`.
std::vector<double> read_script(const QString &path, QString &error);

} // namespace omx::sim
