// A file of values for the virtual instrument to measure in turn (--script):
// one value in Ohm a line; lines that hold no finite number are skipped.
// A file of parts put into the fixture one after the other (--parts): a line
// "OHM DWELL GAP" is a part of that resistance held for DWELL seconds, then
// GAP seconds of an open input before the next; the file is repeated.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

namespace omx::sim {

// The largest script read (some hundred thousand values).
inline constexpr qint64 max_script_size = 16 * 1024 * 1024;

// The values of a script's bytes, in order.
std::vector<double> script_values(const QByteArray &bytes);

// Reads a script file: its values, or an error (not a regular file, larger
// than max_script_size, unreadable, or no value in it) in `error`.
std::vector<double> read_script(const QString &path, QString &error);

struct PartStep {
    double ohm = 0;
    double dwell_s = 0;
    double gap_s = 0;
};

// The parts of a parts file's bytes, in order; a line that is not three
// finite numbers (resistance, dwell above 0, gap from 0) is skipped.
std::vector<PartStep> script_parts(const QByteArray &bytes);

// Reads a parts file, with the checks of read_script.
std::vector<PartStep> read_parts(const QString &path, QString &error);

// How long a part takes to settle in the fixture: its reading starts 20 %
// high and comes down with this time constant.
inline constexpr double part_settling_s = 0.1;

// What the input sees `seconds` after the parts began (repeated without
// end): the part's resistance as it settles, or none while the input is open.
std::optional<double> part_resistance(const std::vector<PartStep> &parts, double seconds);

} // namespace omx::sim
