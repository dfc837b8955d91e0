// Control charts and the histogram of a lot drawn with a QPainter, the same on
// the screen and in the lot report. Sizes are in the painter's units; the
// text size is given, so that one drawing serves a window and a page.
#pragma once
#include <QRectF>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

#include "lot_run.h"
#include "spc.h"

class QPainter;

namespace omx {

struct ChartPicture {
    QString title;  // e.g. "Einzelwerte"
    std::vector<std::optional<double>> points;
    spc::Line line; // centre line and control limits
    std::optional<double> lower_tolerance, upper_tolerance; // drawn dashed
    std::size_t baseline = 0; // a mark after the baseline's last point
    // Rules broken at a point: the point and the rules' numbers ("1, 5").
    std::vector<std::pair<std::size_t, QString>> marks;
    // The x axis's name of each point (the parts' numbers of single values);
    // without them the points count from 1.
    std::vector<int> keys;
};

// The location chart and the spread chart of a lot's figures (empty pictures
// when there are too few values for limits).
std::pair<ChartPicture, ChartPicture> chart_pictures(const LotFigures &figures, const LotSettings &settings);

// `decimal`: the separator of the numbers (the screen's point, a German
// document's comma).
void paint_chart(QPainter &p, const QRectF &area, const ChartPicture &chart, double text_size,
                 QChar decimal = QLatin1Char('.'));

// The values' histogram with the tolerance limits and the nominal value.
void paint_histogram(QPainter &p, const QRectF &area, const std::vector<double> &values, const LotSettings &settings,
                     double text_size, QChar decimal = QLatin1Char('.'));

// A number with `digits` significant digits and the program's one decimal
// separator, the point (as on the instrument and everywhere on the screen).
QString figure_text(double value, int digits = 6);

// The unit that shows values of about `magnitude` Ohm without an exponent:
// µOhm, mOhm, Ohm, kOhm or MOhm, and what a value in Ohm is multiplied by.
struct OhmUnit {
    double factor;
    QString name;
};
OhmUnit ohm_unit(double magnitude);
// A resistance in the unit that fits it: "10.002585 mOhm".
QString ohm_text(double ohm, int digits = 8);

} // namespace omx
