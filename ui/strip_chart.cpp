#include "strip_chart.h"

#include <QImage>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <qcustomplot.h>

namespace omx::ui {

namespace {

const QString bands_layer = QStringLiteral("bands");
const QString outlines_layer = QStringLiteral("outlines");

bool gap(const QPointF &p)
{
    // A missing value reaches the drawing code as a pixel point with NaN in it, so either
    // coordinate being NaN breaks the line here.
    return std::isnan(p.x()) || std::isnan(p.y());
}

// A wide line drawn segment by segment: as one path through many points it
// costs far more (the filling of that path grows with the square of its points).
class OutlineGraph : public QCPGraph {
public:
    using QCPGraph::QCPGraph;

protected:
    void drawLinePlot(QCPPainter *painter, const QVector<QPointF> &lines) const override
    {
        if (painter->pen().style() == Qt::NoPen || lines.size() < 2)
            return;
        applyDefaultAntialiasingHint(painter);
        QPen pen = painter->pen();
        pen.setCapStyle(Qt::SquareCap); // the joints closed
        painter->setPen(pen);
        QVector<QLineF> segments;
        segments.reserve(lines.size() - 1);
        // A segment needs both its ends, so one gap point removes the segments on both sides of it
        // and leaves the line open there.
        for (qsizetype i = 1; i < lines.size(); ++i)
            if (!gap(lines[i - 1]) && !gap(lines[i]))
                segments.append(QLineF(lines[i - 1], lines[i]));
        painter->drawLines(segments);
    }
};

// A trace with a few points per pixel column (its first, lowest, highest
// and last), drawn as it looks: a bar one pixel wide from the lowest to the
// highest in each column, joined to the next column's bar as a line from
// this column's last point to that one's first would join them. A line
// through all the points in turn would draw each column over two or three
// times; on screen the bars are set into an image of the plot area that is
// drawn at once, several times faster than as many small rectangles.
class ColumnGraph : public QCPGraph {
public:
    using QCPGraph::QCPGraph;
    // The image is let go while the trace is drawn from all its points.
    void drop_image() { image_ = QImage(); }

protected:
    // Works in three steps: the pixel points are grouped into one bar per run in the same column,
    // neighbouring bars are stretched to meet, and the bars are then painted as rectangles or into
    // the image. Points must come ordered along x, as reduce() leaves them, since a column ends
    // where the next point falls into another.
    void drawLinePlot(QCPPainter *painter, const QVector<QPointF> &lines) const override
    {
        if (painter->pen().style() == Qt::NoPen || lines.isEmpty())
            return;
        struct Bar {
            double x;            // pixel column
            double top, bottom;  // pixel rows
            QPointF first, last; // the column's first and last point
        };
        std::vector<Bar> bars;
        bars.reserve(static_cast<std::size_t>(lines.size() / 2 + 1));
        QVector<QLineF> joins; // between columns that are not neighbours
        qsizetype i = 0;
        // Starts true because the first bar has nothing to join. It turns false only after a bar
        // was stored, so bars.back() below is not reached while bars is empty.
        bool after_gap = true;
        while (i < lines.size()) {
            if (gap(lines[i])) {
                after_gap = true;
                ++i;
                continue;
            }
            // the points of one pixel column: [i, j)
            Bar b{std::floor(lines[i].x()), lines[i].y(), lines[i].y(), lines[i], lines[i]};
            qsizetype j = i + 1;
            for (; j < lines.size() && !gap(lines[j]) && std::floor(lines[j].x()) == b.x; ++j) {
                b.top = std::min(b.top, lines[j].y());
                b.bottom = std::max(b.bottom, lines[j].y());
            }
            b.last = lines[j - 1];
            if (!after_gap) {
                Bar &before = bars.back();
                // Neighbouring columns meet without a separate line. If the column before ends at
                // row 40 and this one starts at row 50, the middle is 45: the one before reaches
                // down to 45 and this one up to 45, so no hole shows between them.
                if (b.x == before.x + 1) {
                    // each bar reaches halfway to the other's end
                    const double middle = (before.last.y() + b.first.y()) / 2;
                    before.top = std::min(before.top, middle);
                    before.bottom = std::max(before.bottom, middle);
                    b.top = std::min(b.top, middle);
                    b.bottom = std::max(b.bottom, middle);
                } else {
                    // With empty columns in between, stretching the bars could not close the
                    // distance, so a real line is drawn from point to point.
                    joins.append(QLineF(before.last, b.first));
                }
            }
            bars.push_back(b);
            after_gap = false;
            i = j;
        }
        const QColor colour = painter->pen().color();
        applyDefaultAntialiasingHint(painter);
        painter->drawLines(joins);
        const QRect area = clipRect();
        // Vector output such as PDF gets rectangles, which stay sharp at any scale, where an image
        // would fix the resolution. An empty plot area cannot hold an image and takes this way
        // too. The added 1.0 counts the last row: a bar from 10.2 to 12.7 covers rows 10 to 12, a
        // height of 3.
        if (painter->modes().testFlag(QCPPainter::pmVectorized) || area.isEmpty()) {
            QVector<QRectF> rects;
            rects.reserve(static_cast<qsizetype>(bars.size()));
            for (const Bar &b : bars)
                rects.append(QRectF(b.x, std::floor(b.top), 1.0, std::floor(b.bottom) - std::floor(b.top) + 1.0));
            painter->setPen(Qt::NoPen);
            painter->setBrush(colour);
            painter->drawRects(rects);
            return;
        }
        if (image_.size() != area.size())
            image_ = QImage(area.size(), QImage::Format_ARGB32_Premultiplied);
        // The image is reused from one drawing to the next, and a new one has undefined content,
        // so it must be emptied before the bars go in.
        image_.fill(Qt::transparent);
        // The bytes are written directly, so the colour has to be in the image's premultiplied
        // form already. Storing instead of blending also keeps a translucent colour even where a
        // gap splits one column into two bars.
        const QRgb pixel = qPremultiply(colour.rgba());
        uchar *const bits = image_.bits();
        const qsizetype line = image_.bytesPerLine();
        for (const Bar &b : bars) {
            // in the image's pixels, cut to it
            const double x = b.x - area.left();
            // Rows are cut to the image. With the area starting at row 20 and 100 rows high, a bar
            // over rows 5 to 30 becomes 0 to 10.
            const double top = std::max(0.0, std::floor(b.top) - area.top());
            const double bottom = std::min(area.height() - 1.0, std::floor(b.bottom) - area.top());
            // A bar wholly above or below the area ends up with top greater than bottom. The
            // pointer arithmetic that follows relies on this check, as nothing after it tests the
            // bounds.
            if (x < 0 || x >= area.width() || top > bottom)
                continue;
            // A pixel takes 4 bytes in this format, and going down one row means adding
            // bytesPerLine(), not the width.
            uchar *p = bits + static_cast<qsizetype>(top) * line + static_cast<qsizetype>(x) * 4;
            for (int y = static_cast<int>(top); y <= static_cast<int>(bottom); ++y, p += line)
                *reinterpret_cast<QRgb *>(p) = pixel;
        }
        painter->drawImage(area.topLeft(), image_);
    }

private:
    // Mutable because drawing is const; it is kept between drawings so that an unchanged plot size
    // needs no new allocation.
    mutable QImage image_;
};

} // namespace


StripChart::StripChart(QWidget *parent)
    : QWidget(parent), plot_(new QCustomPlot(this)), redraw_timer_(new QTimer(this))
{
    redraw_timer_->setSingleShot(true);
    connect(redraw_timer_, &QTimer::timeout, this, [this] { draw_soon(); });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(plot_);
    plot_->setObjectName(QStringLiteral("chart_canvas"));
    plot_->plotLayout()->insertRow(0);
    plot_->plotLayout()->addElement(0, 0, new QCPTextElement(plot_, QString()));
    // Bands go below the grid so that the grid lines stay visible over them. The outlines get
    // their own layer below the traces, so one trace's outline does not cover another trace.
    plot_->addLayer(bands_layer, plot_->layer(QStringLiteral("grid")), QCustomPlot::limBelow);
    plot_->addLayer(outlines_layer, plot_->layer(QStringLiteral("main")), QCustomPlot::limBelow);
    plot_->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    plot_->axisRect()->setRangeDrag(Qt::Horizontal);
    plot_->axisRect()->setRangeZoom(Qt::Horizontal);
    plot_->setNoAntialiasingOnDrag(true);
    set_x_axis(XAxisKind::number, QStringLiteral("Messung"));
    change_x(0, visible_points);
    plot_->yAxis->setRange(scale_min_, scale_max_);

    // Ctrl and the wheel zoom the value axis, the wheel alone the x axis.
    connect(plot_, &QCustomPlot::mouseWheel, this, [this](QWheelEvent *event) {
        const bool values = event->modifiers() & Qt::ControlModifier;
        // The plot emits this signal before it handles the wheel itself, so the direction chosen
        // here already holds for the same wheel step.
        plot_->axisRect()->setRangeZoom(values ? Qt::Vertical : Qt::Horizontal);
    });
    connect(plot_->xAxis, qOverload<const QCPRange &>(&QCPAxis::rangeChanged), this, [this] {
        // Following and the setters move the axis through change_x(), which sets the flag. Without
        // this test the first shift made by following would switch following off.
        if (!changing_x_) {
            follow_ = false;
            if (on_user_x_view)
                on_user_x_view();
        }
        if (on_x_view)
            on_x_view();
    });
    connect(plot_->yAxis, qOverload<const QCPRange &>(&QCPAxis::rangeChanged), this, [this](const QCPRange &r) {
        // Otherwise a view fitted by set_y_view() would come back as a user's zoom, and the scale
        // would become fixed.
        if (changing_y_)
            return;
        // the user's zoom becomes the fixed scale
        fixed_scale_ = true;
        scale_min_ = r.lower;
        scale_max_ = r.upper;
        if (on_user_y_view)
            on_user_y_view();
    });
    // The drawn ends of open bands depend on the value axis, which may have moved since the last
    // drawing, so they are set anew each time.
    connect(plot_, &QCustomPlot::beforeReplot, this, [this] { place_bands(); });
    // the plot area's size is known once the layout is done
    connect(plot_, &QCustomPlot::afterLayout, this, [this] { choose_detail(); });
    connect(plot_, &QCustomPlot::afterReplot, this, [this] {
        // Runs after every drawing whatever caused it, so a redraw from dragging or zooming also
        // restarts the wait for new points.
        drawn_.start();
        redraw_timer_->stop(); // this drawing showed the new points
    });
    setMinimumHeight(220);
}

// Defined here, where QCPGraphData is a complete type; the header only declares it, and destroying
// the traces' point copies needs the full type.
StripChart::~StripChart() = default;

// Surplus traces go from the end, missing ones are added, then all are styled, so a trace keeps
// its points by its position in the list, not by its colour.
void StripChart::set_traces(const std::vector<TraceStyle> &styles)
{
    while (traces_.size() > styles.size()) {
        const Trace &t = traces_.back();
        for (QCPGraph *g : {t.outline, t.reduced, t.graph})
            if (g)
                plot_->removeGraph(g);
        traces_.pop_back();
    }
    while (traces_.size() < styles.size()) {
        Trace t;
        t.graph = plot_->addGraph();
        // The constructor registers the graph with the plot of its axes, and the plot owns it from
        // then on. It must therefore be taken away with removeGraph().
        t.reduced = new ColumnGraph(plot_->xAxis, plot_->yAxis);
        t.reduced->setVisible(false);
        // already a few points per pixel column: drawn as they are, and
        // without smoothing (a band of vertical lines looks no different)
        t.reduced->setAdaptiveSampling(false);
        t.reduced->setAntialiased(false);
        traces_.push_back(std::move(t));
    }
    for (std::size_t i = 0; i < styles.size(); ++i) {
        const TraceStyle &s = styles[i];
        Trace &t = traces_[i];
        t.graph->setAdaptiveSampling(true);
        if (s.markers) {
            t.graph->setPen(QPen(s.colour, 1));
            t.graph->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCross, s.colour, 5));
        } else {
            t.graph->setPen(QPen(s.colour, 1, Qt::SolidLine));
            t.graph->setScatterStyle(QCPScatterStyle());
        }
        // Allows add_point() to merge level stretches. With markers the merged points would be
        // missed, as each point shows its own cross.
        t.line_only = !s.markers;
        t.reduced->setPen(QPen(s.colour, 1, Qt::SolidLine));
        if (!s.outline.isValid()) {
            if (t.outline)
                plot_->removeGraph(t.outline);
            t.outline = nullptr;
            continue;
        }
        if (!t.outline) {
            t.outline = new OutlineGraph(plot_->xAxis, plot_->yAxis);
            t.outline->setLayer(outlines_layer);
            // Shares the container rather than copying it, so new points appear in the outline by
            // themselves. This holds as long as the trace's container is refilled in place, as
            // clear() and set_points() do, and not exchanged.
            t.outline->setData(t.graph->data());
            t.outline->setAdaptiveSampling(true);
            t.outline->setAntialiased(false);
            t.outline->setAntialiasedScatters(false);
        }
        t.outline->setPen(QPen(s.outline, 3));
        t.outline->setScatterStyle(QCPScatterStyle());
    }
    draw_soon();
}

int StripChart::traces() const
{
    return static_cast<int>(traces_.size());
}

void StripChart::clear()
{
    for (Trace &t : traces_) {
        t.graph->data()->set(QVector<QCPGraphData>()); // the memory too, not only the points
        t.reduced->data()->clear();
        t.extremes.clear();
        t.made.forget();
        t.plotted = 0;
    }
    next_x_ = 0;
    if (x_kind_ == XAxisKind::number)
        change_x(0, visible_points);
    draw_soon();
}

void StripChart::set_y_name(const QString &name)
{
    plot_->yAxis->setLabel(name);
    draw_soon();
}

QString StripChart::y_name() const
{
    return plot_->yAxis->label();
}

void StripChart::set_y_range(double min, double max)
{
    scale_min_ = min;
    scale_max_ = max;
    if (fixed_scale_) {
        changing_y_ = true;
        plot_->yAxis->setRange(min, max);
        changing_y_ = false;
        draw_soon();
    }
}

double StripChart::y_min() const
{
    return plot_->yAxis->range().lower;
}

double StripChart::y_max() const
{
    return plot_->yAxis->range().upper;
}

// Switching to fixed brings back the stored scale, which is the last set_y_range() or the user's
// last zoom. Switching away leaves the axis unchanged until set_y_view() is called.
void StripChart::set_fixed_scale(bool fixed)
{
    fixed_scale_ = fixed;
    if (fixed)
        set_y_range(scale_min_, scale_max_);
    else
        draw_soon(); // with the view its owner fits now
}

void StripChart::set_y_view(double min, double max)
{
    // Written as a negation so that NaN limits are turned away as well as empty or reversed ones.
    if (fixed_scale_ || !(min < max))
        return;
    const QCPRange before = plot_->yAxis->range();
    if (before.lower == min && before.upper == max)
        return;
    changing_y_ = true;
    plot_->yAxis->setRange(min, max);
    changing_y_ = false;
    // fitted to the points: drawn with them (a change of the view is drawn at once anyway)
    draw_new_points();
}

void StripChart::set_label(const QString &label)
{
    if (auto *title = qobject_cast<QCPTextElement *>(plot_->plotLayout()->element(0, 0)))
        title->setText(label);
    draw_soon();
}

QString StripChart::label() const
{
    if (auto *title = qobject_cast<QCPTextElement *>(plot_->plotLayout()->element(0, 0)))
        return title->text();
    return {};
}

// Stores one value and keeps the block index in step with the container. Its count of plotted
// points rises even when the point is merged, so it can exceed the number stored.
void StripChart::add_point(Trace &t, double key, double value)
{
    const QSharedPointer<QCPGraphDataContainer> data = t.graph->data();
    ++t.plotted;
    if (t.line_only && data->size() >= 2) {
        auto last = data->end() - 1;
        auto before = last - 1;
        // After (1, 5) and (2, 5) a new (3, 5) only moves the end, leaving (1, 5) and (3, 5).
        // Neither index nor value changes, so the block index stays valid. NaN is not equal to
        // itself, so gaps are not merged.
        if (last->value == value && before->value == value && key >= last->key) {
            last->key = key; // the level goes on: move the end of its stretch
            return;
        }
    }
    // Must be found out before the point is added. A point placed between others shifts the
    // indices of all that follow, and the blocks hold indices.
    const bool in_order = data->isEmpty() || key >= (data->constEnd() - 1)->key;
    t.graph->addData(key, value);
    if (in_order)
        t.extremes.add(data->size() - 1, value);
    else
        index_extremes(t); // a point before others (never so while measuring): the blocks anew
}

void StripChart::index_extremes(Trace &t)
{
    t.extremes.clear();
    qsizetype i = 0;
    for (const QCPGraphData &d : *t.graph->data())
        t.extremes.add(i++, d.value);
    t.made.forget();
}

void StripChart::choose_detail()
{
    const QCPRange view = plot_->xAxis->range();
    for (Trace &t : traces_) {
        const QSharedPointer<QCPGraphDataContainer> data = t.graph->data();
        const int begin = static_cast<int>(data->findBegin(view.lower, false) - data->constBegin());
        const int end = static_cast<int>(data->findEnd(view.upper, false) - data->constBegin());
        const int columns = plot_->axisRect()->width();
        const bool dense = columns > 0 && qsizetype(end - begin) * marker_spacing > columns;
        if (dense) {
            reduce(t, begin, end);
        } else {
            t.reduced->data()->clear();
            t.copy.clear();
            t.made.forget();
            static_cast<ColumnGraph *>(t.reduced)->drop_image();
        }
        t.graph->setVisible(!dense);
        t.reduced->setVisible(dense);
        if (t.outline)
            t.outline->setVisible(!dense);
    }
}

void StripChart::reduce(Trace &t, int begin, int end)
{
    const QSharedPointer<QCPGraphDataContainer> data = t.graph->data();
    const auto first = data->constBegin();
    const QCPRange view = plot_->xAxis->range();
    const std::vector<qsizetype> &points =
        t.made.update(begin, end, data->size(), view.lower, view.upper, plot_->axisRect()->width(), t.extremes,
                      [first](qsizetype i) { return (first + i)->key; }, [first](qsizetype i) { return (first + i)->value; });
    t.copy.resize(0);
    t.copy.reserve(static_cast<qsizetype>(points.size()));
    for (const qsizetype k : points)
        t.copy.append(*(first + k));
    t.reduced->data()->set(t.copy, true);
}

void StripChart::plot(const std::vector<double> &values)
{
    plot(next_x_, values);
}

void StripChart::plot(double key, const std::vector<double> &values)
{
    // Read before the points go in, as afterwards the chart is no longer empty. It decides whether
    // the drawing is queued at once or may wait.
    const bool first = traces_.empty() || traces_[0].graph->dataCount() == 0;
    // With fewer values than traces, the remaining traces get no point.
    const int n = std::min<int>(traces(), static_cast<int>(values.size()));
    for (int i = 0; i < n; ++i)
        add_point(traces_[static_cast<std::size_t>(i)], key, values[static_cast<std::size_t>(i)]);
    // Numbering goes on from a given key, so calls with and without a key can be mixed.
    next_x_ = key + 1;
    if (follow_ && key > x_upper()) {
        // The width is kept and the new point sits on the right edge: a view of 0 to 200 becomes 1
        // to 201 for key 201. Nothing is drawn here, so following keeps to the same interval as
        // the points.
        const double width = x_upper() - x_lower();
        change_x(key - width, key);
    }
    if (first)
        draw_soon();
    else
        draw_new_points();
}

int StripChart::points(int trace) const
{
    return trace >= 0 && trace < traces() ? static_cast<int>(traces_[static_cast<std::size_t>(trace)].plotted) : 0;
}

double StripChart::last_value(int trace) const
{
    if (trace < 0 || trace >= traces() || traces_[static_cast<std::size_t>(trace)].graph->dataCount() == 0)
        return 0.0;
    return (traces_[static_cast<std::size_t>(trace)].graph->data()->constEnd() - 1)->value;
}

// The points must come in rising order of key, because the container is told they are sorted.
// `plotted` is separate from `n` so that a trace given in fewer points can still report its full
// count.
void StripChart::set_points(int trace, qsizetype n,
                            const std::function<std::pair<double, double>(qsizetype)> &point, qsizetype plotted)
{
    if (trace < 0 || trace >= traces())
        return;
    Trace &t = traces_[static_cast<std::size_t>(trace)];
    QVector<QCPGraphData> data;
    data.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        const auto [key, value] = point(i);
        data.append(QCPGraphData(key, value));
    }
    // The first trace alone decides where numbering goes on; an empty one leaves the next number
    // as it was.
    if (trace == 0 && n > 0)
        next_x_ = data.last().key + 1;
    t.graph->data()->set(data, true);
    index_extremes(t);
    t.plotted = plotted;
    draw_soon();
}

void StripChart::set_x_axis(XAxisKind kind, const QString &caption)
{
    x_kind_ = kind;
    switch (kind) {
    case XAxisKind::number: {
        QSharedPointer<QCPAxisTickerFixed> ticker(new QCPAxisTickerFixed);
        // Together with the multiples strategy this keeps the ticks on whole numbers, however far
        // the view is zoomed in or out.
        ticker->setTickStep(1.0);
        ticker->setScaleStrategy(QCPAxisTickerFixed::ssMultiples);
        plot_->xAxis->setTicker(ticker);
        break;
    }
    case XAxisKind::seconds:
        plot_->xAxis->setTicker(QSharedPointer<QCPAxisTicker>(new QCPAxisTicker));
        break;
    case XAxisKind::clock: {
        // This ticker reads keys as seconds since the epoch, so traces on a clock axis need such
        // keys.
        QSharedPointer<QCPAxisTickerDateTime> ticker(new QCPAxisTickerDateTime);
        ticker->setDateTimeFormat(QStringLiteral("hh:mm:ss"));
        plot_->xAxis->setTicker(ticker);
        break;
    }
    }
    plot_->xAxis->setLabel(caption);
    draw_soon();
}

// The range handler runs inside setRange(), so the flag is up exactly while it is called. Drawing
// is left to the caller.
void StripChart::change_x(double lower, double upper)
{
    changing_x_ = true;
    plot_->xAxis->setRange(lower, upper);
    changing_x_ = false;
}

void StripChart::set_x_view(double lower, double upper)
{
    if (!(lower < upper))
        return;
    change_x(lower, upper);
    draw_soon();
}

double StripChart::x_lower() const
{
    return plot_->xAxis->range().lower;
}

double StripChart::x_upper() const
{
    return plot_->xAxis->range().upper;
}

std::pair<double, double> StripChart::key_extent() const
{
    if (traces_.empty() || traces_[0].graph->dataCount() == 0)
        return {0.0, 0.0};
    const auto data = traces_[0].graph->data();
    return {data->constBegin()->key, (data->constEnd() - 1)->key};
}

void StripChart::show_all()
{
    follow_ = false;
    auto [first, last] = key_extent();
    // A single point, or none, would give a view without width. One point at key 10 is shown from
    // 9.99 to 11.01, and an empty chart from -0.01 to 1.01.
    if (!(last > first))
        last = first + 1;
    const double margin = (last - first) * 0.01;
    set_x_view(first - margin, last + margin);
}

void StripChart::set_follow(bool on)
{
    follow_ = on;
    if (!on || traces_.empty() || traces_[0].graph->dataCount() == 0)
        return;
    const double newest = key_extent().second;
    const double width = x_upper() - x_lower();
    // Switching on moves the view only if the newest point lies outside it, and keeps the zoom.
    if (newest > x_upper() || newest < x_lower())
        set_x_view(newest - width, newest);
}

void StripChart::set_bands(const std::vector<Band> &bands)
{
    for (QCPItemRect *item : band_items_)
        plot_->removeItem(item);
    band_items_.clear();
    bands_ = bands;
    for (const Band &b : bands_) {
        auto *item = new QCPItemRect(plot_);
        item->setLayer(bands_layer);
        item->setPen(Qt::NoPen);
        item->setBrush(b.colour);
        item->setSelectable(false);
        for (QCPItemPosition *p : {item->topLeft, item->bottomRight}) {
            // Across, the corners are fractions of the plot area, so a band spans the full width
            // whatever the x view. Up and down they are values, which place_bands() fills in
            // before the next drawing.
            p->setTypeX(QCPItemPosition::ptAxisRectRatio);
            p->setTypeY(QCPItemPosition::ptPlotCoords);
        }
        band_items_.push_back(item);
    }
    draw_soon();
}

void StripChart::set_levels(const std::vector<Level> &levels)
{
    for (QCPAbstractItem *item : level_items_)
        plot_->removeItem(item);
    level_items_.clear();
    levels_ = levels;
    for (const Level &l : levels_) {
        auto *line = new QCPItemStraightLine(plot_);
        line->setPen(QPen(l.colour, 1));
        line->setSelectable(false);
        // the type first: changing it afterwards would keep the pixel place, not the coordinates
        line->point1->setTypeX(QCPItemPosition::ptAxisRectRatio);
        line->point2->setTypeX(QCPItemPosition::ptAxisRectRatio);
        // The vertical type is left at plot coordinates, so the line moves with the value axis
        // while it spans the whole width.
        line->point1->setCoords(0.0, l.value);
        line->point2->setCoords(1.0, l.value);
        auto *text = new QCPItemText(plot_);
        text->setText(l.name);
        text->setColor(l.colour);
        text->setSelectable(false);
        text->setPositionAlignment(Qt::AlignLeft | Qt::AlignBottom);
        text->position->setTypeX(QCPItemPosition::ptAxisRectRatio);
        text->position->setCoords(0.005, l.value);
        level_items_.push_back(line);
        level_items_.push_back(text);
    }
    draw_soon();
}

// Relies on bands_ and band_items_ having the same length and order, as set_bands() builds them.
void StripChart::place_bands()
{
    // An open end reaches just past the view.
    const QCPRange view = plot_->yAxis->range();
    // Infinite limits have no pixel place, so they are cut to a finite distance outside the view.
    // For a view of 0 to 10 the reach is 11, and a band from 8 upwards ends at 21, its edge out of
    // sight.
    const double reach = view.size() + 1.0;
    for (std::size_t i = 0; i < band_items_.size(); ++i) {
        const Band &b = bands_[i];
        const double lower = std::max(b.lower, view.lower - reach);
        const double upper = std::min(b.upper, view.upper + reach);
        // A band wholly outside the reach comes out reversed, such as 50 to 21 in that view, and
        // is hidden instead of drawn upside down.
        band_items_[i]->setVisible(lower < upper);
        band_items_[i]->topLeft->setCoords(0.0, upper);
        band_items_[i]->bottomRight->setCoords(1.0, lower);
    }
}

// Queued drawings are merged by the plot until the event loop runs, so setters can call this
// freely one after another.
void StripChart::draw_soon()
{
    plot_->replot(QCustomPlot::rpQueuedReplot);
}

void StripChart::draw_new_points()
{
    if (redraw_timer_->isActive())
        return; // the drawing already due shows them
    // If the last drawing was 100 ms ago, the timer waits the other 50. Before the first drawing
    // the clock is not valid, and nothing is waited for.
    const qint64 left = drawn_.isValid() ? redraw_interval_ms - drawn_.elapsed() : 0;
    if (left <= 0)
        draw_soon();
    else
        redraw_timer_->start(static_cast<int>(left));
}

void StripChart::replot_later()
{
    draw_soon();
}

void StripChart::replot_now()
{
    plot_->replot(QCustomPlot::rpImmediateRefresh);
}

QWidget *StripChart::canvas() const
{
    return plot_;
}

} // namespace omx::ui
