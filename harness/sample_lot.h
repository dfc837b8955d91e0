// A lot written as the program writes one, with made values: normal around a
// nominal with a shift after a while (so that rules fire), a few parts
// outside the limits and their retests; for the report's tests, its
// benchmark and the screenshots.
#pragma once
#include <QDate>
#include <QString>

#include "lot_file.h"

namespace omx {

struct SampleLot {
    int parts = 125;
    int subgroup = 5;
    unsigned seed = 4710;
    QString rules = QStringLiteral("nelson");
    double nominal = 0.010;      // Ohm
    double tolerance = 0.002;    // the limits, relative to the nominal value
    bool upper_only = false;     // a one-sided lot: the upper limit alone
    int planned = 0;             // the lot's size (0: the parts measured)
    QDate calibration_due = QDate(2027, 6, 30);
};

// Writes NAME.csv and NAME.json into `folder`; the CSV path, or empty with
// `error` when it could not be written.
QString write_sample_lot(const QString &folder, const QString &name, const SampleLot &sample, QString &error);

} // namespace omx
