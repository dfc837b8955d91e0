/*
 * Turns text files into the resistances a virtual instrument sees. The two readers fetch the bytes
 * through one helper that checks the file, pass them to a parser that needs no file, and set an
 * error when nothing usable came out. Lines that do not fit are dropped without notice. The timed
 * parts are then looked up by elapsed seconds, with no state kept between calls.
 */
#include "value_script.h"

#include <QFile>
#include <QFileInfo>
#include <cmath>

namespace omx::sim {

std::vector<double> script_values(const QByteArray &bytes)
{
    std::vector<double> values;
    for (const QByteArray &line : bytes.split('\n')) {
        bool ok = false;
        const double v = line.trimmed().toDouble(&ok);
        if (ok && std::isfinite(v)) // "nan" and "inf" are no resistance
            values.push_back(v);
    }
    return values;
}

namespace {

// The bytes of a script file, or an error: only a regular file is read (a
// pipe or a device would block or never end), and no more than it held.
QByteArray script_bytes(const QString &path, QString &error)
{
    const QFileInfo info(path);
    if (!info.isFile()) {
        error = QStringLiteral("%1 is no file").arg(path);
        return {};
    }
    if (info.size() > max_script_size) {
        error = QStringLiteral("%1 is larger than %2 bytes").arg(path).arg(max_script_size);
        return {};
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read %1").arg(path);
        return {};
    }
    return file.read(info.size());
}

} // namespace

std::vector<double> read_script(const QString &path, QString &error)
{
    const std::vector<double> values = script_values(script_bytes(path, error));
    // A failed read also ends in an empty list, so an error already set is kept. Nothing here
    // clears it: the caller passes it in empty.
    if (values.empty() && error.isEmpty())
        error = QStringLiteral("no values in %1").arg(path);
    return values;
}

std::vector<PartStep> script_parts(const QByteArray &bytes)
{
    std::vector<PartStep> parts;
    for (const QByteArray &line : bytes.split('\n')) {
        // simplified() folds tabs and runs of blanks into one space, so that split gives one field
        // per word.
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() != 3)
            continue;
        bool ok[3] = {};
        const PartStep p{fields[0].toDouble(&ok[0]), fields[1].toDouble(&ok[1]), fields[2].toDouble(&ok[2])};
        // A dwell above zero makes the sum in part_resistance positive, as its fmod needs.
        if (ok[0] && ok[1] && ok[2] && std::isfinite(p.ohm) && std::isfinite(p.dwell_s) && std::isfinite(p.gap_s) &&
            p.dwell_s > 0 && p.gap_s >= 0)
            parts.push_back(p);
    }
    return parts;
}

std::vector<PartStep> read_parts(const QString &path, QString &error)
{
    const std::vector<PartStep> parts = script_parts(script_bytes(path, error));
    if (parts.empty() && error.isEmpty())
        error = QStringLiteral("no parts in %1 (a line: OHM DWELL GAP)").arg(path);
    return parts;
}

std::optional<double> part_resistance(const std::vector<PartStep> &parts, double seconds)
{
    double cycle = 0;
    for (const PartStep &p : parts)
        cycle += p.dwell_s + p.gap_s;
    // The negated comparisons also turn NaN away.
    if (parts.empty() || !(cycle > 0) || !(seconds >= 0))
        return std::nullopt;
    // With parts "100 2 1" and "200 3 0" the cycle is 6 s. At 8.5 s t is 2.5, past the dwell of 2
    // and 0.5 s into the gap: open. At 10 s t is 4, which is 1 s into the second part.
    double t = std::fmod(seconds, cycle);
    for (const PartStep &p : parts) {
        if (t < p.dwell_s)
            return p.ohm * (1.0 + 0.2 * std::exp(-t / part_settling_s));
        t -= p.dwell_s;
        if (t < p.gap_s)
            return std::nullopt;
        t -= p.gap_s;
    }
    return std::nullopt; // rounding at the cycle's end: the input is open
}

} // namespace omx::sim
