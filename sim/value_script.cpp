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

std::vector<double> read_script(const QString &path, QString &error)
{
    // A pipe or a device would block or never end: only a file is read.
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
    std::vector<double> values = script_values(file.read(info.size())); // what was checked, no more
    if (values.empty())
        error = QStringLiteral("no values in %1").arg(path);
    return values;
}

} // namespace omx::sim
