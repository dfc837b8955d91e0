#include "spc_painting.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <map>

#include "histogram.h"

namespace omx {

namespace {

// The colours mean the same in both pictures: green for centre line and nominal value, red for
// control limits and rule marks, blue for tolerance limits.
const QColor centre_colour(0x2e, 0x7d, 0x32);
const QColor control_colour(0xc6, 0x28, 0x28);
const QColor tolerance_colour(0x15, 0x65, 0xc0);
const QColor trace_colour(0x26, 0x32, 0x38);
const QColor grid_colour(0xe0, 0xe0, 0xe0);

QFont font_of(const QPainter &p, double size, bool bold = false)
{
    QFont f = p.font();
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
    f.setBold(bold);
    return f;
}

// Tick positions at 1, 2 or 5 times a power of ten, about `count` of them.
std::vector<double> ticks(double lo, double hi, int count)
{
    std::vector<double> t;
    // Written as a negation so that NaN bounds also end here, before the logarithm.
    if (!(hi > lo))
        return t;
    // The wanted step is rounded up to the next 1, 2, 5 or 10 times its power of ten. From 9.7 to
    // 10.3 with count 5 it is 0.12, the power 0.1 and the step 0.2, which gives ticks at 9.8, 10.0
    // and 10.2.
    const double raw = (hi - lo) / count;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    double step = power;
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * power >= raw) {
            step = m * power;
            break;
        }
    // Repeated adding gathers rounding errors. The small allowance keeps a tick that should fall
    // on `hi`, and a value that is nearly 0 becomes 0 so that its label does not read like 1e-17.
    for (double v = std::ceil(lo / step) * step; v <= hi + step * 1e-9; v += step)
        t.push_back(std::fabs(v) < step * 1e-9 ? 0.0 : v);
    return t;
}

// The value range and the rectangle it is drawn in. `lo` and `hi` must differ before y() is used,
// since it divides by their difference.
struct Axis {
    double lo = 0, hi = 1;
    QRectF plot;
    // Painter coordinates grow downwards, so larger values get a smaller y: with a range of 0 to
    // 10 on a plot 300 high whose bottom is at 400, the value 2.5 lies at 325.
    double y(double v) const { return plot.bottom() - (v - lo) / (hi - lo) * plot.height(); }
};

// Here y is a painter coordinate, no longer a measured value.
struct LineLabel {
    double y;
    QString text;
    QColor colour;
};

// A horizontal line across the plot; its label is drawn later beside it.
void horizontal(QPainter &p, const Axis &a, double v, const QColor &colour, Qt::PenStyle style, const QString &label,
                double text_size, std::vector<LineLabel> &labels)
{
    // A line outside the axis range gets neither stroke nor label. This is also how a tolerance
    // too far away to widen the axis stays out of the chart.
    if (!std::isfinite(v) || v < a.lo || v > a.hi)
        return;
    QPen pen(colour, std::max(1.0, text_size / 8), style);
    p.setPen(pen);
    const double y = a.y(v);
    p.drawLine(QPointF(a.plot.left(), y), QPointF(a.plot.right(), y));
    labels.push_back({y, label, colour});
}

// The lines' labels right of the plot, moved apart where lines lie close.
void draw_labels(QPainter &p, const Axis &a, std::vector<LineLabel> labels, double text_size)
{
    // The list is taken by value because it is sorted and shifted here. Sorting from top to bottom
    // is what lets the single pass below work.
    std::sort(labels.begin(), labels.end(), [](const LineLabel &l, const LineLabel &r) { return l.y < r.y; });
    const double gap = text_size * 0.95;
    // Labels move down only, and each sees the already shifted one above it. With text_size 32 the
    // gap is 30.4, so labels at 100, 105 and 200 end up at 100, 130.4 and 200. The lines
    // themselves stay where they are.
    for (std::size_t i = 1; i < labels.size(); ++i)
        labels[i].y = std::max(labels[i].y, labels[i - 1].y + gap);
    p.setFont(font_of(p, text_size * 0.8));
    for (const LineLabel &l : labels) {
        p.setPen(l.colour);
        p.drawText(QRectF(a.plot.right() + text_size * 0.3, l.y - text_size, text_size * 8, text_size * 2),
                   Qt::AlignLeft | Qt::AlignVCenter, l.text);
    }
}

} // namespace

// `digits` counts significant digits. Trailing zeros are dropped, and a number with more places
// before the point than `digits` switches to exponent form: 123456 with 4 digits gives
// "1.235e+05".
QString figure_text(double value, int digits)
{
    if (!std::isfinite(value))
        return QStringLiteral("–");
    return QString::number(value, 'g', digits);
}

namespace {

// As figure_text, with `decimal` as the separator.
QString figure_in(double value, int digits, QChar decimal)
{
    return figure_text(value, digits).replace(QLatin1Char('.'), decimal);
}

} // namespace

// The factor multiplies a value in Ohm to give the named unit: 0.0047 gets 1000 and "mOhm", so it
// reads 4.7. The sign does not matter, and each range includes its lower bound, so 1000 is already
// in kOhm.
OhmUnit ohm_unit(double magnitude)
{
    const double m = std::fabs(magnitude);
    // Zero and non-finite values are settled first; zero would otherwise match the test for µOhm
    // below.
    if (!std::isfinite(m) || m == 0 || (m >= 1 && m < 1e3))
        return {1, QStringLiteral("Ohm")};
    if (m < 1e-3)
        return {1e6, QStringLiteral("µOhm")};
    if (m < 1)
        return {1e3, QStringLiteral("mOhm")};
    if (m < 1e6)
        return {1e-3, QStringLiteral("kOhm")};
    return {1e-6, QStringLiteral("MOhm")};
}

QString ohm_text(double ohm, int digits)
{
    const OhmUnit u = ohm_unit(ohm);
    return figure_text(ohm * u.factor, digits) + QLatin1Char(' ') + u.name;
}

std::pair<ChartPicture, ChartPicture> chart_pictures(const LotFigures &f, const LotSettings &s)
{
    ChartPicture location, spread;
    const bool individuals = s.subgroup <= 1;
    const OhmUnit u = ohm_unit(f.figures.limits ? f.figures.limits->location.centre : s.nominal.value_or(1));
    location.title = (individuals ? QStringLiteral("Einzelwerte (%1)") : QStringLiteral("Mittelwerte x̄ (%1)")).arg(u.name);
    spread.title = (individuals ? QStringLiteral("Gleitende Spannweite (%1)") : QStringLiteral("Spannweiten R (%1)")).arg(u.name);
    if (!f.figures.limits)
        return {location, spread};
    const auto scaled = [&](spc::Line l) { return spc::Line{l.centre * u.factor, l.lower * u.factor, l.upper * u.factor}; };
    location.line = scaled(f.figures.limits->location);
    spread.line = scaled(f.figures.limits->spread);
    location.baseline = spread.baseline = f.figures.baseline;
    for (double v : f.figures.points.location)
        location.points.push_back(v * u.factor);
    for (const std::optional<double> &v : f.figures.points.spread)
        spread.points.push_back(v ? std::optional<double>(*v * u.factor) : std::nullopt);
    if (individuals) {
        if (s.lower)
            location.lower_tolerance = *s.lower * u.factor;
        if (s.upper)
            location.upper_tolerance = *s.upper * u.factor;
    }
    // each chart's violations marked on it, the rules of a point together
    std::map<std::size_t, QString> rules[2]; // location, spread
    for (const spc::Violation &v : f.figures.violations) {
        QString &text = rules[v.spread ? 1 : 0][v.point];
        if (!text.isEmpty())
            text += QStringLiteral(",");
        text += QString::number(v.rule);
    }
    for (const auto &[point, text] : rules[0])
        location.marks.emplace_back(point, text);
    for (const auto &[point, text] : rules[1])
        spread.marks.emplace_back(point, text);
    if (individuals) // each point named by its part's row, also where a part before it was not charted
        location.keys = spread.keys = f.numbers;
    return {location, spread};
}

void paint_chart(QPainter &p, const QRectF &area, const ChartPicture &c, double text_size, QChar decimal)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(trace_colour, std::max(1.0, text_size / 12)));
    p.setFont(font_of(p, text_size, true));
    p.drawText(QRectF(area.left(), area.top(), area.width(), text_size * 1.5), Qt::AlignLeft | Qt::AlignVCenter, c.title);
    const QRectF plot(area.left() + text_size * 5.5, area.top() + text_size * 2, area.width() - text_size * 14.5,
                      area.height() - text_size * 4);
    Axis a;
    a.plot = plot;
    std::vector<double> seen;
    for (const std::optional<double> &v : c.points)
        if (v && std::isfinite(*v))
            seen.push_back(*v);
    if (seen.empty()) {
        p.setFont(font_of(p, text_size));
        p.drawRect(plot);
        p.drawText(plot, Qt::AlignCenter, QStringLiteral("Noch zu wenige Werte für Eingriffsgrenzen"));
        p.restore();
        return;
    }
    const auto [mn, mx] = std::minmax_element(seen.begin(), seen.end());
    a.lo = std::min({*mn, c.line.lower, c.line.centre});
    a.hi = std::max({*mx, c.line.upper, c.line.centre});
    // the tolerance only when it does not squeeze the chart
    const double span = a.hi - a.lo;
    for (const std::optional<double> &t : {c.lower_tolerance, c.upper_tolerance})
        if (t && std::isfinite(*t) && *t > a.lo - 2 * span && *t < a.hi + 2 * span) {
            a.lo = std::min(a.lo, *t);
            a.hi = std::max(a.hi, *t);
        }
    if (!(a.hi > a.lo)) {
        a.lo -= std::max(std::fabs(a.lo) * 1e-3, 1e-12);
        a.hi += std::max(std::fabs(a.hi) * 1e-3, 1e-12);
    }
    const double pad = (a.hi - a.lo) * 0.06;
    a.lo -= pad;
    a.hi += pad;

    p.setFont(font_of(p, text_size * 0.8));
    for (double t : ticks(a.lo, a.hi, 5)) {
        const double y = a.y(t);
        p.setPen(QPen(grid_colour, std::max(1.0, text_size / 14)));
        p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        p.setPen(trace_colour);
        p.drawText(QRectF(area.left(), y - text_size, text_size * 5.2, text_size * 2), Qt::AlignRight | Qt::AlignVCenter,
                   figure_in(t, 6, decimal));
    }
    const std::size_t n = c.points.size();
    const auto x = [&](std::size_t i) {
        return n <= 1 ? plot.center().x() : plot.left() + plot.width() * static_cast<double>(i) / static_cast<double>(n - 1);
    };
    for (double t : ticks(1, static_cast<double>(std::max<std::size_t>(n, 2)), 8)) {
        const std::size_t i = static_cast<std::size_t>(std::lround(t)) - 1;
        if (std::fabs(t - std::round(t)) > 1e-9 || i >= n)
            continue;
        p.drawText(QRectF(x(i) - text_size * 3, plot.bottom() + text_size * 0.2, text_size * 6, text_size * 1.5),
                   Qt::AlignHCenter | Qt::AlignTop, QString::number(i < c.keys.size() ? c.keys[i] : static_cast<int>(i) + 1));
    }
    if (c.baseline > 0 && c.baseline < n) {
        const double bx = (x(c.baseline - 1) + x(c.baseline)) / 2;
        p.setPen(QPen(Qt::gray, std::max(1.0, text_size / 10), Qt::DotLine));
        p.drawLine(QPointF(bx, plot.top()), QPointF(bx, plot.bottom()));
        // left of its mark, or right of it where the axis's numbers would be
        const QString name = QStringLiteral("Grundlage");
        const double width = QFontMetricsF(p.font()).horizontalAdvance(name) * 1.1;
        const bool before = bx - width - text_size * 0.2 >= plot.left();
        p.drawText(QRectF(before ? bx - text_size * 0.2 - width : bx + text_size * 0.2, plot.top(), width, text_size * 1.3),
                   (before ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop, name);
    }
    std::vector<LineLabel> labels;
    horizontal(p, a, c.line.centre, centre_colour, Qt::SolidLine, QStringLiteral("M ") + figure_in(c.line.centre, 5, decimal), text_size,
               labels);
    horizontal(p, a, c.line.upper, control_colour, Qt::DashLine, QStringLiteral("OEG ") + figure_in(c.line.upper, 5, decimal), text_size,
               labels);
    if (c.line.lower > 0 || c.lower_tolerance || c.line.lower < 0)
        horizontal(p, a, c.line.lower, control_colour, Qt::DashLine, QStringLiteral("UEG ") + figure_in(c.line.lower, 5, decimal),
                   text_size, labels);
    if (c.upper_tolerance)
        horizontal(p, a, *c.upper_tolerance, tolerance_colour, Qt::DashDotLine,
                   QStringLiteral("OTG ") + figure_in(*c.upper_tolerance, 5, decimal), text_size, labels);
    if (c.lower_tolerance)
        horizontal(p, a, *c.lower_tolerance, tolerance_colour, Qt::DashDotLine,
                   QStringLiteral("UTG ") + figure_in(*c.lower_tolerance, 5, decimal), text_size, labels);
    draw_labels(p, a, labels, text_size);

    p.setPen(QPen(trace_colour, std::max(1.0, text_size / 10)));
    const int columns = std::max(1, static_cast<int>(plot.width()));
    if (n > static_cast<std::size_t>(2 * columns)) {
        // more points than the width shows: each column's lowest to highest
        // point, joined to the next column (what a line through all would cover)
        p.setRenderHint(QPainter::Antialiasing, false);
        std::vector<QPointF> trace;
        trace.reserve(static_cast<std::size_t>(2 * columns));
        for (int col = 0; col < columns; ++col) {
            const std::size_t from = n * static_cast<std::size_t>(col) / static_cast<std::size_t>(columns);
            const std::size_t to = n * static_cast<std::size_t>(col + 1) / static_cast<std::size_t>(columns);
            std::optional<double> lo, hi;
            for (std::size_t i = from; i < to; ++i)
                if (c.points[i] && std::isfinite(*c.points[i])) {
                    lo = std::min(lo.value_or(*c.points[i]), *c.points[i]);
                    hi = std::max(hi.value_or(*c.points[i]), *c.points[i]);
                }
            if (!lo)
                continue;
            const double cx = plot.left() + plot.width() * (col + 0.5) / columns;
            trace.emplace_back(cx, a.y(*lo));
            trace.emplace_back(cx, a.y(*hi));
        }
        p.drawPolyline(trace.data(), static_cast<int>(trace.size()));
        p.setRenderHint(QPainter::Antialiasing, true);
    } else {
        QPainterPath path;
        bool open = false;
        for (std::size_t i = 0; i < n; ++i) {
            if (!c.points[i] || !std::isfinite(*c.points[i])) {
                open = false;
                continue;
            }
            const QPointF pt(x(i), a.y(*c.points[i]));
            if (open)
                path.lineTo(pt);
            else
                path.moveTo(pt);
            open = true;
        }
        p.drawPath(path);
    }
    const double dot = std::max(1.5, text_size / 4);
    if (n <= 150) {
        p.setBrush(trace_colour);
        for (std::size_t i = 0; i < n; ++i)
            if (c.points[i] && std::isfinite(*c.points[i]))
                p.drawEllipse(QPointF(x(i), a.y(*c.points[i])), dot * 0.7, dot * 0.7);
    }
    p.setBrush(control_colour);
    p.setFont(font_of(p, text_size * 0.75, true));
    const bool labelled = c.marks.size() <= 40;
    for (const auto &[i, rules] : c.marks) {
        if (i >= n || !c.points[i])
            continue;
        const QPointF pt(x(i), a.y(*c.points[i]));
        p.setPen(control_colour);
        p.drawEllipse(pt, dot * 1.3, dot * 1.3);
        if (labelled)
            p.drawText(QRectF(pt.x() - text_size * 3, pt.y() - text_size * 1.9, text_size * 6, text_size * 1.3),
                       Qt::AlignHCenter | Qt::AlignBottom, rules);
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(trace_colour, std::max(1.0, text_size / 12)));
    p.drawRect(plot);
    p.restore();
}

void paint_histogram(QPainter &p, const QRectF &area, const std::vector<double> &values, const LotSettings &s, double text_size,
                     QChar decimal)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(trace_colour);
    p.setFont(font_of(p, text_size, true));
    const OhmUnit u = ohm_unit(s.nominal.value_or(values.empty() ? 1.0 : values.front()));
    p.drawText(QRectF(area.left(), area.top(), area.width(), text_size * 1.5), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Verteilung der Werte (%1)").arg(u.name));
    const QRectF plot(area.left() + text_size * 3.5, area.top() + text_size * 3, area.width() - text_size * 4.5,
                      area.height() - text_size * 5);
    p.setPen(QPen(trace_colour, std::max(1.0, text_size / 12)));
    p.drawRect(plot);
    if (values.size() < 2) {
        p.setFont(font_of(p, text_size));
        p.drawText(plot, Qt::AlignCenter, QStringLiteral("Noch zu wenige Werte"));
        p.restore();
        return;
    }
    double mean = 0;
    for (double v : values)
        mean += v;
    mean /= static_cast<double>(values.size());
    double ss = 0;
    for (double v : values)
        ss += (v - mean) * (v - mean);
    const double sigma = std::sqrt(ss / static_cast<double>(values.size() - 1));
    const auto [mn, mx] = std::minmax_element(values.begin(), values.end());
    const HistogramLayout layout =
        histogram_layout(*mn, *mx, sigma, static_cast<std::int64_t>(values.size()), 40, spc::value_resolution(values));
    std::vector<std::int64_t> counts(static_cast<std::size_t>(layout.bins), 0);
    for (double v : values) {
        int b = layout.bin_of(v);
        if (b < 0)
            b = v < layout.first_edge ? 0 : layout.bins - 1;
        ++counts[static_cast<std::size_t>(b)];
    }
    // the tolerance limits and the nominal value always in view
    double lo = layout.first_edge, hi = layout.last_edge();
    for (const std::optional<double> &t : {s.lower, s.upper, s.nominal})
        if (t && std::isfinite(*t)) {
            lo = std::min(lo, *t);
            hi = std::max(hi, *t);
        }
    const double pad = (hi - lo) * 0.05;
    lo -= pad;
    hi += pad;
    const auto x = [&](double v) { return plot.left() + (v - lo) / (hi - lo) * plot.width(); };
    const std::int64_t top = *std::max_element(counts.begin(), counts.end());
    // the count axis: whole numbers up to the highest bar
    const double count_top = static_cast<double>(top) / 0.92;
    const auto y = [&](double count) { return plot.bottom() - count / count_top * plot.height(); };
    p.setFont(font_of(p, text_size * 0.8));
    for (double c : ticks(0, static_cast<double>(top), 4)) {
        if (c != std::floor(c))
            continue;
        p.setPen(QPen(QColor(0xe0, 0xe0, 0xe0), std::max(1.0, text_size / 16)));
        p.drawLine(QPointF(plot.left(), y(c)), QPointF(plot.right(), y(c)));
        p.setPen(trace_colour);
        p.drawText(QRectF(area.left(), y(c) - text_size * 0.7, text_size * 3.2, text_size * 1.4), Qt::AlignRight | Qt::AlignVCenter,
                   QString::number(static_cast<qint64>(c)));
    }
    p.setBrush(QColor(0x90, 0xa4, 0xae));
    p.setPen(QPen(Qt::white, std::max(1.0, text_size / 14)));
    for (int b = 0; b < layout.bins; ++b) {
        const double h = plot.height() * 0.92 * static_cast<double>(counts[static_cast<std::size_t>(b)]) / static_cast<double>(top);
        p.drawRect(QRectF(QPointF(x(layout.edge(b)), plot.bottom() - h), QPointF(x(layout.edge(b + 1)), plot.bottom())));
    }
    p.setBrush(Qt::NoBrush);
    p.setFont(font_of(p, text_size * 0.8));
    const struct {
        std::optional<double> v;
        QColor colour;
        const char *name;
    } marks[] = {{s.lower, tolerance_colour, "UTG"}, {s.upper, tolerance_colour, "OTG"}, {s.nominal, centre_colour, "Nenn"}};
    for (const auto &m : marks) {
        if (!m.v || *m.v < lo || *m.v > hi)
            continue;
        p.setPen(QPen(m.colour, std::max(1.0, text_size / 8), Qt::DashLine));
        p.drawLine(QPointF(x(*m.v), plot.top()), QPointF(x(*m.v), plot.bottom()));
        p.drawText(QRectF(x(*m.v) - text_size * 3, plot.top() - text_size * 1.3, text_size * 6, text_size * 1.2),
                   Qt::AlignHCenter | Qt::AlignTop, QString::fromLatin1(m.name));
    }
    p.setPen(trace_colour);
    for (double t : ticks(lo, hi, 5))
        p.drawText(QRectF(x(t) - text_size * 4, plot.bottom() + text_size * 0.2, text_size * 8, text_size * 1.5),
                   Qt::AlignHCenter | Qt::AlignTop, figure_in(t * u.factor, 6, decimal));
    p.restore();
}

} // namespace omx
