// The strip chart of the measurement panel: up to five traces that keep
// every point they get, coloured horizontal bands behind them, zoom with the
// wheel and pan by dragging on the chart itself, and a follow mode that keeps
// the newest points in view. The value axis either shows a fixed scale or a
// view its owner fits to the data.
//
// Drawing has a bounded cost whatever the view. Points closer than a few
// pixels are drawn as a plain line (markers and outline would only blot each
// other out) from a copy that keeps, per pixel column of the plot area, the
// column's first, lowest, highest and last point: every point while there
// are fewer points than columns, and with more so that no spike is lost and
// the line looks the same. The lowest and highest of a column are found in a
// few steps from those of blocks of points, and while the view stays only the
// columns of new points are made again. New points are drawn a few times a
// second at most (a burst shares one drawing); the first point and every
// change of the view are drawn at once.
#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QString>
#include <QVector>
#include <QWidget>
#include <array>
#include <functional>
#include <utility>
#include <vector>

#include "column_reduction.h"
#include "extremes_index.h"

class QCustomPlot;
class QCPGraph;
class QCPItemRect;
class QCPAbstractItem;
class QCPGraphData;
class QTimer;

namespace omx::ui {

struct TraceStyle {
    QColor colour;
    bool markers;   // x-shaped markers on connected points; else a thin solid line
    QColor outline; // drawn wider beneath the trace for contrast (none when invalid)
};

// A horizontal band between two levels (either may be infinite).
struct Band {
    double lower;
    double upper;
    QColor colour;
};

// A horizontal line across the chart with its name at the left edge.
struct Level {
    double value;
    QColor colour;
    QString name;
};

// What the x axis counts.
enum class XAxisKind { number, seconds, clock };

class StripChart : public QWidget {
public:
    explicit StripChart(QWidget *parent = nullptr);
    ~StripChart() override;

    // Sets the traces' styles. The points of traces that stay are kept;
    // added traces start empty.
    void set_traces(const std::vector<TraceStyle> &styles);
    int traces() const;
    // Removes every point of every trace and shows the start of the x axis.
    void clear();

    void set_y_name(const QString &name);
    QString y_name() const;
    // The fixed scale of the value axis: shown at once while the scale is
    // fixed, kept for later while the owner fits the view.
    void set_y_range(double min, double max);
    // The value axis as shown now.
    double y_min() const;
    double y_max() const;
    // Fixed scale (true) or a view the owner fits (false, see set_y_view).
    void set_fixed_scale(bool fixed);
    bool fixed_scale() const { return fixed_scale_; }
    // The view of the value axis while it is not fixed (drawn with the new
    // points it was fitted to).
    void set_y_view(double min, double max);

    void set_label(const QString &label);
    QString label() const;

    // One point per trace, in the order of the traces (extra values
    // ignored): at the next number, or at `key`. A line trace that stays at
    // one level keeps only the ends of that stretch.
    void plot(const std::vector<double> &values);
    void plot(double key, const std::vector<double> &values);
    // How many points a trace got.
    int points(int trace) const;
    double last_value(int trace) const;
    // The whole trace at once: `n` points from `point(i)` (key, value); it
    // counts as `plotted` points.
    void set_points(int trace, qsizetype n, const std::function<std::pair<double, double>(qsizetype)> &point,
                    qsizetype plotted);

    // The x axis: what it counts, and its caption.
    void set_x_axis(XAxisKind kind, const QString &caption);
    XAxisKind x_axis() const { return x_kind_; }
    void set_x_view(double lower, double upper);
    double x_lower() const;
    double x_upper() const;
    // The keys of the first trace from its first to its last point.
    std::pair<double, double> key_extent() const;
    // Shows every point (and follows no longer).
    void show_all();

    // Follow: a new point beyond the right edge moves the view along.
    void set_follow(bool on);
    bool following() const { return follow_; }

    void set_bands(const std::vector<Band> &bands);
    int bands() const { return static_cast<int>(bands_.size()); }
    Band band(int i) const { return bands_[static_cast<std::size_t>(i)]; }

    // Named horizontal lines (replacing those before), drawn over the traces.
    void set_levels(const std::vector<Level> &levels);
    int levels() const { return static_cast<int>(levels_.size()); }
    Level level(int i) const { return levels_[static_cast<std::size_t>(i)]; }

    // The user zoomed or panned the x axis (follow is off then).
    std::function<void()> on_user_x_view;
    // The user zoomed the value axis (Ctrl and the wheel).
    std::function<void()> on_user_y_view;
    // The x view changed, by the user or by following.
    std::function<void()> on_x_view;

    // Draws again when the event loop comes round (many calls, one drawing).
    void replot_later();
    // Draws at once (benchmarks).
    void replot_now();
    // New points are drawn at most this often (and at the latest this long after they came).
    static constexpr int redraw_interval_ms = 150;
    // The widget that takes the mouse (tests send it wheel and drag events).
    QWidget *canvas() const;

    // Points kept in view at the start.
    static constexpr int visible_points = 200;
    // Points closer than this (pixels) are drawn without markers and outline,
    // from a copy of a few points per pixel column (every point while there
    // are fewer points than columns).
    static constexpr int marker_spacing = 3;

private:
    struct Trace {
        QCPGraph *graph = nullptr;   // every point, drawn while few are in view
        QCPGraph *reduced = nullptr; // a few points per pixel column, drawn while many are in view
        QCPGraph *outline = nullptr; // beneath the trace, sharing its points (or null)
        qsizetype plotted = 0;
        bool line_only = false;
        ExtremesIndex extremes;
        QVector<QCPGraphData> copy; // the points of `reduced`
        ColumnReduction made;       // which points the copy holds
    };

    void add_point(Trace &t, double key, double value);
    void index_extremes(Trace &t);
    void place_bands();
    void choose_detail();
    void reduce(Trace &t, int begin, int end);
    void change_x(double lower, double upper);
    // Draws when the event loop comes round, or (for new points) once the
    // drawing before is `redraw_interval_ms` old.
    void draw_soon();
    void draw_new_points();

    QCustomPlot *plot_;
    std::vector<Trace> traces_;
    double next_x_ = 0;
    QTimer *redraw_timer_;
    QElapsedTimer drawn_; // since the last drawing
    std::vector<Band> bands_;
    std::vector<QCPItemRect *> band_items_;
    std::vector<Level> levels_;
    std::vector<QCPAbstractItem *> level_items_;
    XAxisKind x_kind_ = XAxisKind::number;
    bool follow_ = true;
    bool fixed_scale_ = true;
    double scale_min_ = 0.0, scale_max_ = 1.0;
    bool changing_x_ = false; // the program, not the user, moves the x axis
    bool changing_y_ = false; // the same for the value axis
};

} // namespace omx::ui
