// A histogram: bars of equal width from their counts, with vertical marker
// lines (limits, the mean) in colours of their own. Knows nothing of what
// is counted.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <vector>

class QCustomPlot;
class QCPBars;

namespace omx::ui {

struct Marker {
    double x;
    QColor colour;
    QString name;
};

class HistogramChart : public QWidget {
public:
    explicit HistogramChart(QWidget *parent = nullptr);

    // The bars: bin i spans first_edge + i * width to the next edge.
    void set_bins(double first_edge, double width, const std::vector<std::int64_t> &counts);
    int bins() const;
    std::int64_t count(int bin) const;
    void set_markers(const std::vector<Marker> &markers);
    int markers() const { return static_cast<int>(markers_.size()); }
    void set_x_name(const QString &name);
    QString x_name() const;
    // The x view (the owner chooses it: the bars, or the bars and the markers).
    void set_x_view(double lower, double upper);
    double x_lower() const;
    double x_upper() const;
    void replot_later();

private:
    QCustomPlot *plot_;
    QCPBars *bars_;
    std::vector<Marker> markers_;
};

} // namespace omx::ui
