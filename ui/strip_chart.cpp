#include "strip_chart.h"

#include <QVBoxLayout>
#include <qcustomplot.h>

namespace omx::ui {

StripChart::StripChart(QWidget *parent) : QWidget(parent), plot_(new QCustomPlot(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(plot_);
    plot_->plotLayout()->insertRow(0);
    plot_->plotLayout()->addElement(0, 0, new QCPTextElement(plot_, QString()));
    plot_->xAxis->setRange(0, visible_points);
    plot_->xAxis->setLabel(QStringLiteral("Messung"));
    setMinimumHeight(220);
}

void StripChart::set_traces(const std::vector<TraceStyle> &styles)
{
    plot_->clearGraphs();
    next_x_ = 0;
    for (const TraceStyle &s : styles) {
        QCPGraph *g = plot_->addGraph();
        if (s.markers) {
            g->setPen(QPen(s.colour, 1));
            g->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCross, s.colour, 5));
        } else {
            g->setPen(QPen(s.colour, 1, Qt::SolidLine));
        }
    }
    plot_->xAxis->setRange(0, visible_points);
    plot_->replot();
}

int StripChart::traces() const
{
    return plot_->graphCount();
}

void StripChart::set_y_name(const QString &name)
{
    plot_->yAxis->setLabel(name);
    plot_->replot();
}

QString StripChart::y_name() const
{
    return plot_->yAxis->label();
}

void StripChart::set_y_range(double min, double max)
{
    plot_->yAxis->setRange(min, max);
    plot_->replot();
}

double StripChart::y_min() const
{
    return plot_->yAxis->range().lower;
}

double StripChart::y_max() const
{
    return plot_->yAxis->range().upper;
}

void StripChart::set_label(const QString &label)
{
    if (auto *title = qobject_cast<QCPTextElement *>(plot_->plotLayout()->element(0, 0)))
        title->setText(label);
    plot_->replot();
}

QString StripChart::label() const
{
    if (auto *title = qobject_cast<QCPTextElement *>(plot_->plotLayout()->element(0, 0)))
        return title->text();
    return {};
}

void StripChart::plot(const std::vector<double> &values)
{
    const int n = std::min<int>(plot_->graphCount(), static_cast<int>(values.size()));
    for (int i = 0; i < n; ++i) {
        QCPGraph *g = plot_->graph(i);
        g->addData(next_x_, values[static_cast<std::size_t>(i)]);
        g->data()->removeBefore(next_x_ - 5 * visible_points);
    }
    if (next_x_ > visible_points)
        plot_->xAxis->setRange(next_x_ - visible_points, next_x_);
    next_x_ += 1;
    plot_->replot(QCustomPlot::rpQueuedReplot);
}

int StripChart::points(int trace) const
{
    return trace < plot_->graphCount() ? plot_->graph(trace)->dataCount() : 0;
}

double StripChart::last_value(int trace) const
{
    if (trace >= plot_->graphCount() || plot_->graph(trace)->dataCount() == 0)
        return 0.0;
    return (plot_->graph(trace)->data()->constEnd() - 1)->value;
}

} // namespace omx::ui
