// The strip chart of the measurement panel: up to five traces, one new point
// per trace per call, the newest points in view.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <vector>

class QCustomPlot;

namespace omx::ui {

struct TraceStyle {
    QColor colour;
    bool markers; // x-shaped markers on connected points; else a thin solid line
};

class StripChart : public QWidget {
public:
    explicit StripChart(QWidget *parent = nullptr);

    // Replaces the traces (and their points) with these.
    void set_traces(const std::vector<TraceStyle> &styles);
    int traces() const;
    void set_y_name(const QString &name);
    QString y_name() const;
    void set_y_range(double min, double max);
    double y_min() const;
    double y_max() const;
    void set_label(const QString &label);
    QString label() const;
    // One point per trace, in the order of the traces (extra values ignored).
    void plot(const std::vector<double> &values);
    int points(int trace) const;
    double last_value(int trace) const;

    // Points kept in view.
    static constexpr int visible_points = 200;

private:
    QCustomPlot *plot_;
    double next_x_ = 0;
};

} // namespace omx::ui
