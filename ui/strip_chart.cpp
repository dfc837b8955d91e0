#include "strip_chart.h"

#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <qcustomplot.h>

namespace omx::ui {

namespace {

const QString bands_layer = QStringLiteral("bands");
const QString outlines_layer = QStringLiteral("outlines");

} // namespace

StripChart::StripChart(QWidget *parent) : QWidget(parent), plot_(new QCustomPlot(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(plot_);
    plot_->setObjectName(QStringLiteral("chart_canvas"));
    plot_->plotLayout()->insertRow(0);
    plot_->plotLayout()->addElement(0, 0, new QCPTextElement(plot_, QString()));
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
        plot_->axisRect()->setRangeZoom(values ? Qt::Vertical : Qt::Horizontal);
    });
    connect(plot_->xAxis, qOverload<const QCPRange &>(&QCPAxis::rangeChanged), this, [this] {
        if (!changing_x_) {
            follow_ = false;
            if (on_user_x_view)
                on_user_x_view();
        }
        if (on_x_view)
            on_x_view();
    });
    connect(plot_->yAxis, qOverload<const QCPRange &>(&QCPAxis::rangeChanged), this, [this](const QCPRange &r) {
        if (changing_y_)
            return;
        // the user's zoom becomes the fixed scale
        fixed_scale_ = true;
        scale_min_ = r.lower;
        scale_max_ = r.upper;
        if (on_user_y_view)
            on_user_y_view();
    });
    connect(plot_, &QCustomPlot::beforeReplot, this, [this] {
        place_bands();
        choose_detail();
        show_outlines();
    });
    setMinimumHeight(220);
}

void StripChart::set_traces(const std::vector<TraceStyle> &styles)
{
    const auto drop_outline = [this](std::size_t i) {
        if (outlines_[i])
            plot_->removeGraph(outlines_[i]);
        outlines_[i] = nullptr;
    };
    while (graphs_.size() > styles.size()) {
        drop_outline(graphs_.size() - 1);
        if (coarse_.back().graph)
            plot_->removeGraph(coarse_.back().graph);
        coarse_.pop_back();
        plot_->removeGraph(graphs_.back());
        graphs_.pop_back();
        outlines_.pop_back();
    }
    while (graphs_.size() < styles.size()) {
        graphs_.push_back(plot_->addGraph());
        outlines_.push_back(nullptr);
        coarse_.push_back(Coarse());
    }
    plotted_.resize(styles.size(), 0);
    line_only_.resize(styles.size(), false);
    for (std::size_t i = 0; i < styles.size(); ++i) {
        const TraceStyle &s = styles[i];
        QCPGraph *g = graphs_[i];
        g->setAdaptiveSampling(true);
        if (s.markers) {
            g->setPen(QPen(s.colour, 1));
            g->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCross, s.colour, 5));
        } else {
            g->setPen(QPen(s.colour, 1, Qt::SolidLine));
            g->setScatterStyle(QCPScatterStyle());
        }
        line_only_[i] = !s.markers;
        if (s.markers && !coarse_[i].graph) {
            // Runs of a dense trace are drawn as a band from their lowest to their highest point.
            coarse_[i].graph = plot_->addGraph();
            coarse_[i].graph->setAdaptiveSampling(true);
            coarse_[i].graph->setVisible(false);
            // the copy gets the points the trace has so far
            const QSharedPointer<QCPGraphDataContainer> data = g->data();
            for (auto it = data->constBegin(); it != data->constEnd(); ++it)
                fold_into_coarse(i, it->key, it->value);
        } else if (!s.markers && coarse_[i].graph) {
            plot_->removeGraph(coarse_[i].graph);
            coarse_[i] = Coarse();
        }
        if (coarse_[i].graph)
            coarse_[i].graph->setPen(QPen(s.colour, 1, Qt::SolidLine));
        if (!s.outline.isValid()) {
            drop_outline(i);
            continue;
        }
        if (!outlines_[i]) {
            outlines_[i] = plot_->addGraph();
            outlines_[i]->setLayer(outlines_layer);
            outlines_[i]->setData(g->data());
            outlines_[i]->setAdaptiveSampling(true);
            outlines_[i]->setAntialiased(false);
            outlines_[i]->setAntialiasedScatters(false);
        }
        outlines_[i]->setPen(QPen(s.outline, 3));
        outlines_[i]->setScatterStyle(QCPScatterStyle());
    }
    plot_->replot(QCustomPlot::rpQueuedReplot);
}

int StripChart::traces() const
{
    return static_cast<int>(graphs_.size());
}

void StripChart::clear()
{
    for (QCPGraph *g : graphs_)
        g->data()->clear();
    for (Coarse &c : coarse_) {
        if (c.graph)
            c.graph->data()->clear();
        c = Coarse{c.graph};
    }
    std::fill(plotted_.begin(), plotted_.end(), 0);
    next_x_ = 0;
    if (x_kind_ == XAxisKind::number)
        change_x(0, visible_points);
    plot_->replot(QCustomPlot::rpQueuedReplot);
}

void StripChart::set_y_name(const QString &name)
{
    plot_->yAxis->setLabel(name);
    plot_->replot(QCustomPlot::rpQueuedReplot);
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
        plot_->replot(QCustomPlot::rpQueuedReplot);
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

void StripChart::set_fixed_scale(bool fixed)
{
    fixed_scale_ = fixed;
    if (fixed)
        set_y_range(scale_min_, scale_max_);
}

void StripChart::set_y_view(double min, double max)
{
    if (fixed_scale_ || !(min < max))
        return;
    changing_y_ = true;
    plot_->yAxis->setRange(min, max);
    changing_y_ = false;
    plot_->replot(QCustomPlot::rpQueuedReplot);
}

void StripChart::set_label(const QString &label)
{
    if (auto *title = qobject_cast<QCPTextElement *>(plot_->plotLayout()->element(0, 0)))
        title->setText(label);
    plot_->replot(QCustomPlot::rpQueuedReplot);
}

QString StripChart::label() const
{
    if (auto *title = qobject_cast<QCPTextElement *>(plot_->plotLayout()->element(0, 0)))
        return title->text();
    return {};
}

void StripChart::add_point(int trace, double key, double value)
{
    QCPGraph *g = graphs_[static_cast<std::size_t>(trace)];
    const QSharedPointer<QCPGraphDataContainer> data = g->data();
    ++plotted_[static_cast<std::size_t>(trace)];
    if (line_only_[static_cast<std::size_t>(trace)] && data->size() >= 2) {
        auto last = data->end() - 1;
        auto before = last - 1;
        if (last->value == value && before->value == value && key >= last->key) {
            last->key = key; // the level goes on: move the end of its stretch
            return;
        }
    }
    g->addData(key, value);
    if (coarse_[static_cast<std::size_t>(trace)].graph)
        fold_into_coarse(static_cast<std::size_t>(trace), key, value);
}

void StripChart::fold_into_coarse(std::size_t trace, double key, double value)
{
    Coarse &c = coarse_[trace];
    if (c.in_run == 0)
        c.any = false;
    if (!std::isnan(value)) {
        if (!c.any || value < c.low) {
            c.low = value;
            c.low_key = key;
        }
        if (!c.any || value > c.high) {
            c.high = value;
            c.high_key = key;
        }
        c.any = true;
    }
    ++c.in_run;
    // the run's provisional pair is replaced by its new one
    const QSharedPointer<QCPGraphDataContainer> data = c.graph->data();
    data->removeAfter(c.finished_to);
    double last_key = key;
    if (!c.any) {
        data->add(QCPGraphData(key, qQNaN())); // a run of gaps stays a gap
    } else if (c.low_key <= c.high_key) {
        data->add(QCPGraphData(c.low_key, c.low));
        if (c.high_key > c.low_key)
            data->add(QCPGraphData(c.high_key, c.high));
    } else {
        data->add(QCPGraphData(c.high_key, c.high));
        data->add(QCPGraphData(c.low_key, c.low));
    }
    if (c.in_run == coarse_run) {
        c.finished_to = std::max({last_key, c.low_key, c.high_key});
        c.in_run = 0;
    }
}

void StripChart::choose_detail()
{
    const QCPRange view = plot_->xAxis->range();
    for (std::size_t i = 0; i < coarse_.size(); ++i) {
        if (!coarse_[i].graph)
            continue;
        const QSharedPointer<QCPGraphDataContainer> data = graphs_[i]->data();
        const auto in_view = data->findEnd(view.upper, false) - data->findBegin(view.lower, false);
        const bool coarse = in_view > fine_points;
        graphs_[i]->setVisible(!coarse);
        coarse_[i].graph->setVisible(coarse);
        if (outlines_[i] && coarse)
            outlines_[i]->setVisible(false);
    }
}

bool StripChart::drawn_coarse(int trace) const
{
    return trace >= 0 && trace < traces() && coarse_[static_cast<std::size_t>(trace)].graph &&
           coarse_[static_cast<std::size_t>(trace)].graph->visible();
}

int StripChart::coarse_points(int trace) const
{
    if (trace < 0 || trace >= traces() || !coarse_[static_cast<std::size_t>(trace)].graph)
        return 0;
    return coarse_[static_cast<std::size_t>(trace)].graph->dataCount();
}

void StripChart::plot(const std::vector<double> &values)
{
    plot(next_x_, values);
}

void StripChart::plot(double key, const std::vector<double> &values)
{
    const int n = std::min<int>(traces(), static_cast<int>(values.size()));
    for (int i = 0; i < n; ++i)
        add_point(i, key, values[static_cast<std::size_t>(i)]);
    next_x_ = key + 1;
    if (follow_ && key > x_upper()) {
        const double width = x_upper() - x_lower();
        change_x(key - width, key);
    }
    plot_->replot(QCustomPlot::rpQueuedReplot);
}

int StripChart::points(int trace) const
{
    return trace >= 0 && trace < traces() ? static_cast<int>(plotted_[static_cast<std::size_t>(trace)]) : 0;
}

double StripChart::last_value(int trace) const
{
    if (trace < 0 || trace >= traces() || graphs_[static_cast<std::size_t>(trace)]->dataCount() == 0)
        return 0.0;
    return (graphs_[static_cast<std::size_t>(trace)]->data()->constEnd() - 1)->value;
}

void StripChart::set_points(int trace, qsizetype n,
                            const std::function<std::pair<double, double>(qsizetype)> &point, qsizetype plotted)
{
    if (trace < 0 || trace >= traces())
        return;
    QVector<QCPGraphData> data;
    data.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        const auto [key, value] = point(i);
        data.append(QCPGraphData(key, value));
    }
    graphs_[static_cast<std::size_t>(trace)]->data()->set(data, true);
    plotted_[static_cast<std::size_t>(trace)] = plotted;
    if (Coarse &c = coarse_[static_cast<std::size_t>(trace)]; c.graph) {
        // the finished runs at once, the run under way point by point
        QVector<QCPGraphData> runs;
        const qsizetype whole = data.size() / coarse_run * coarse_run;
        double finished_to = -1e300;
        for (qsizetype first = 0; first < whole; first += coarse_run) {
            const QCPGraphData *low = nullptr, *high = nullptr;
            for (qsizetype k = first; k < first + coarse_run; ++k) {
                const QCPGraphData &d = data[k];
                if (std::isnan(d.value))
                    continue;
                if (!low || d.value < low->value)
                    low = &d;
                if (!high || d.value > high->value)
                    high = &d;
            }
            if (!low) {
                runs.append(QCPGraphData(data[first].key, qQNaN()));
            } else {
                runs.append(low->key <= high->key ? *low : *high);
                if (high->key != low->key)
                    runs.append(low->key <= high->key ? *high : *low);
            }
            finished_to = data[first + coarse_run - 1].key;
        }
        c.graph->data()->set(runs, true);
        c = Coarse{c.graph};
        c.finished_to = finished_to;
        for (qsizetype k = whole; k < data.size(); ++k)
            fold_into_coarse(static_cast<std::size_t>(trace), data[k].key, data[k].value);
    }
    if (trace == 0 && n > 0)
        next_x_ = data.last().key + 1;
    plot_->replot(QCustomPlot::rpQueuedReplot);
}

void StripChart::set_x_axis(XAxisKind kind, const QString &caption)
{
    x_kind_ = kind;
    switch (kind) {
    case XAxisKind::number: {
        QSharedPointer<QCPAxisTickerFixed> ticker(new QCPAxisTickerFixed);
        ticker->setTickStep(1.0);
        ticker->setScaleStrategy(QCPAxisTickerFixed::ssMultiples);
        plot_->xAxis->setTicker(ticker);
        break;
    }
    case XAxisKind::seconds:
        plot_->xAxis->setTicker(QSharedPointer<QCPAxisTicker>(new QCPAxisTicker));
        break;
    case XAxisKind::clock: {
        QSharedPointer<QCPAxisTickerDateTime> ticker(new QCPAxisTickerDateTime);
        ticker->setDateTimeFormat(QStringLiteral("hh:mm:ss"));
        plot_->xAxis->setTicker(ticker);
        break;
    }
    }
    plot_->xAxis->setLabel(caption);
    plot_->replot(QCustomPlot::rpQueuedReplot);
}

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
    plot_->replot(QCustomPlot::rpQueuedReplot);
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
    if (graphs_.empty() || graphs_[0]->dataCount() == 0)
        return {0.0, 0.0};
    const auto data = graphs_[0]->data();
    return {data->constBegin()->key, (data->constEnd() - 1)->key};
}

void StripChart::show_all()
{
    follow_ = false;
    auto [first, last] = key_extent();
    if (!(last > first))
        last = first + 1;
    const double margin = (last - first) * 0.01;
    set_x_view(first - margin, last + margin);
}

void StripChart::set_follow(bool on)
{
    follow_ = on;
    if (!on || graphs_.empty() || graphs_[0]->dataCount() == 0)
        return;
    const double newest = key_extent().second;
    const double width = x_upper() - x_lower();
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
            p->setTypeX(QCPItemPosition::ptAxisRectRatio);
            p->setTypeY(QCPItemPosition::ptPlotCoords);
        }
        band_items_.push_back(item);
    }
    plot_->replot(QCustomPlot::rpQueuedReplot);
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
    plot_->replot(QCustomPlot::rpQueuedReplot);
}

void StripChart::place_bands()
{
    // An open end reaches just past the view.
    const QCPRange view = plot_->yAxis->range();
    const double reach = view.size() + 1.0;
    for (std::size_t i = 0; i < band_items_.size(); ++i) {
        const Band &b = bands_[i];
        const double lower = std::max(b.lower, view.lower - reach);
        const double upper = std::min(b.upper, view.upper + reach);
        band_items_[i]->setVisible(lower < upper);
        band_items_[i]->topLeft->setCoords(0.0, upper);
        band_items_[i]->bottomRight->setCoords(1.0, lower);
    }
}

void StripChart::show_outlines()
{
    // A wide line over many points costs much to draw, and a dense trace is a
    // band that needs no outline: outlines only while few points are in view.
    const QCPRange view = plot_->xAxis->range();
    for (std::size_t i = 0; i < outlines_.size(); ++i) {
        if (!outlines_[i])
            continue;
        const QSharedPointer<QCPGraphDataContainer> data = graphs_[i]->data();
        const auto in_view = data->findEnd(view.upper, false) - data->findBegin(view.lower, false);
        outlines_[i]->setVisible(in_view <= outline_points);
    }
}

void StripChart::replot_later()
{
    plot_->replot(QCustomPlot::rpQueuedReplot);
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
