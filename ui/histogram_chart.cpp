/*
 * Shows bin counts as bars, with named vertical marker lines over them, on a QCustomPlot. Bins,
 * markers and the x view can be set in any order: new counts rescale only the y axis, and the
 * visible x range is left to set_x_view. These changes end in a queued replot, so several in a row
 * are drawn together once control is back in the event loop.
 */
#include "histogram_chart.h"

#include <QVBoxLayout>
#include <algorithm>
#include <qcustomplot.h>

namespace omx::ui {

HistogramChart::HistogramChart(QWidget *parent) : QWidget(parent), plot_(new QCustomPlot(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(plot_);
    bars_ = new QCPBars(plot_->xAxis, plot_->yAxis);
    bars_->setPen(QPen(QColor(0x1f, 0x3a, 0x5f)));
    bars_->setBrush(QColor(0x4a, 0x7a, 0xb0));
    // The bar width is in x axis units, so bars as wide as their bins touch each other at every
    // zoom.
    bars_->setWidthType(QCPBars::wtPlotCoords);
    plot_->yAxis->setLabel(QStringLiteral("Anzahl"));
    setMinimumHeight(220);
}

void HistogramChart::set_bins(double first_edge, double width, const std::vector<std::int64_t> &counts)
{
    QVector<double> keys, values;
    keys.reserve(static_cast<qsizetype>(counts.size()));
    values.reserve(static_cast<qsizetype>(counts.size()));
    std::int64_t top = 0;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        // Bars are centred on their key, hence the half bin: with a first edge of 10 and a width
        // of 2 the keys are 11, 13, 15.
        keys.append(first_edge + width * (static_cast<double>(i) + 0.5));
        values.append(static_cast<double>(counts[i]));
        top = std::max(top, counts[i]);
    }
    bars_->setWidth(width);
    // The last argument promises keys in ascending order, which holds for a positive width.
    bars_->setData(keys, values, true);
    // Leaves a tenth of headroom above the tallest bar: 200 gives 220. Empty or all-zero counts
    // still get a range of 0 to 1.
    plot_->yAxis->setRange(0, std::max<double>(1.0, static_cast<double>(top) * 1.1));
    plot_->replot(QCustomPlot::rpQueuedReplot);
}

int HistogramChart::bins() const
{
    return bars_->dataCount();
}

std::int64_t HistogramChart::count(int bin) const
{
    if (bin < 0 || bin >= bars_->dataCount())
        return 0;
    return static_cast<std::int64_t>((bars_->data()->constBegin() + bin)->value);
}

void HistogramChart::set_markers(const std::vector<Marker> &markers)
{
    // Deletes the lines and texts of the previous markers, which the plot owns; the bars are no
    // items and stay.
    plot_->clearItems();
    markers_ = markers;
    for (const Marker &m : markers_) {
        auto *line = new QCPItemStraightLine(plot_);
        line->setPen(QPen(m.colour, 2));
        // Only y is a fraction of the axis rectangle, 0 at the top and 1 at the bottom, so markers
        // keep their height when the counts rescale the axis, while x still follows the data.
        line->point1->setTypeY(QCPItemPosition::ptAxisRectRatio);
        line->point2->setTypeY(QCPItemPosition::ptAxisRectRatio);
        line->point1->setCoords(m.x, 0.0);
        line->point2->setCoords(m.x, 1.0);
        auto *text = new QCPItemText(plot_);
        text->setText(m.name);
        text->setColor(m.colour.darker(130));
        text->position->setTypeY(QCPItemPosition::ptAxisRectRatio);
        text->position->setCoords(m.x, 0.0);
        text->setPositionAlignment(Qt::AlignHCenter | Qt::AlignTop);
        text->setClipToAxisRect(true);
    }
    plot_->replot(QCustomPlot::rpQueuedReplot);
}

void HistogramChart::set_x_name(const QString &name)
{
    // Asks for no replot; the name appears with the next one.
    plot_->xAxis->setLabel(name);
}

QString HistogramChart::x_name() const
{
    return plot_->xAxis->label();
}

void HistogramChart::set_x_view(double lower, double upper)
{
    // An empty or reversed range is ignored and the view stays as it was.
    if (lower < upper)
        plot_->xAxis->setRange(lower, upper);
    plot_->replot(QCustomPlot::rpQueuedReplot);
}

double HistogramChart::x_lower() const
{
    return plot_->xAxis->range().lower;
}

double HistogramChart::x_upper() const
{
    return plot_->xAxis->range().upper;
}

void HistogramChart::replot_later()
{
    plot_->replot(QCustomPlot::rpQueuedReplot);
}

} // namespace omx::ui
