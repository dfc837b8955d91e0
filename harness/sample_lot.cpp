#include "sample_lot.h"

#include <cmath>

#include <QDateTime>
#include <QDir>
#include <random>

#include "ascii_export.h"
#include "lot_run.h"

namespace omx {

QString write_sample_lot(const QString &folder, const QString &name, const SampleLot &sample, QString &error)
{
    LotSettings s;
    s.lot = name;
    s.product = QStringLiteral("Shunt, Typ SH-10");
    s.operator_name = QStringLiteral("M. Keller");
    s.equipment = QStringLiteral("PM-0815");
    s.calibration_due = sample.calibration_due;
    s.planned_parts = sample.planned > 0 ? sample.planned : sample.parts;
    s.nominal = sample.nominal;
    if (!sample.upper_only)
        s.lower = sample.nominal * (1 - sample.tolerance);
    s.upper = sample.nominal * (1 + sample.tolerance);
    s.subgroup = sample.subgroup;
    s.rules = sample.rules;
    s.baseline = 20;
    const QString path = QDir(folder).filePath(name + QStringLiteral(".csv"));
    LotFile file;
    const QList<CsvHead::Field> instrument{{QStringLiteral("Angelegt"), QStringLiteral("2026-12-14T08:00:00.000+01:00"), false},
                                           {QStringLiteral("Gerät"), QStringLiteral("Ohmsentrix,4710,47100815,2.14"), false},
                                           {QStringLiteral("Bereich"), QStringLiteral("Auto"), false},
                                           {QStringLiteral("Temperaturkompensation"), QStringLiteral("aus"), false}};
    if (!file.create(path, s, error, instrument))
        return {};
    std::mt19937 random(sample.seed);
    // a spread of 0.35 and a later shift of 0.4 of the tolerance
    const double sigma = 0.35 * sample.tolerance * sample.nominal, shift_by = 0.4 * sample.tolerance * sample.nominal;
    std::normal_distribution<double> spread(0.0, sigma);
    const QDateTime start = QDateTime::fromString(QStringLiteral("2026-12-14T08:00:00.000+01:00"), Qt::ISODateWithMs);
    // the instrument's digits: six significant ones of the nominal value
    const double step = std::pow(10.0, std::floor(std::log10(sample.nominal)) - 5);
    const auto shown = [step](double ohm) { return std::round(ohm / step) * step; };
    for (int i = 0; i < sample.parts; ++i) {
        const double shift = i >= sample.parts * 3 / 5 ? shift_by : 0.0; // the process moves
        const double ohm = shown(sample.nominal + shift + spread(random));
        MeasuredRow row;
        row.part = QStringLiteral("SH-%1").arg(i + 1, 5, 10, QLatin1Char('0'));
        row.ohm = QString::number(ohm, 'g', 10);
        row.display = row.ohm;
        row.unit = QStringLiteral("Ohm");
        row.cls = lot_class(ohm, s);
        row.range = QStringLiteral("Auto"); // as the lot's head says
        row.time = iso_time(start.addMSecs(static_cast<qint64>(i) * 6500));
        row.seconds = static_cast<double>(i) * 6.5;
        if (!file.append(row, error))
            return {};
        if (row.cls != QLatin1String("GO")) { // measured again: the contact was cleaned
            row.ohm = QString::number(shown(sample.nominal + spread(random) / 2), 'g', 10);
            row.cls = lot_class(row.ohm.toDouble(), s);
            row.time = iso_time(start.addMSecs(static_cast<qint64>(i) * 6500 + 3000));
            row.seconds = static_cast<double>(i) * 6.5 + 3.0;
            if (!file.append(row, error))
                return {};
        }
    }
    return path;
}

} // namespace omx
