// The strip chart of the measurement panel: up to five traces that keep
// every point they get (drawing stays cheap through QCustomPlot's adaptive
// sampling, and with very many points in view through a copy that keeps the
// lowest and highest of each run of points), coloured horizontal bands behind them, zoom with the wheel and
// pan by dragging on the chart itself, and a follow mode that keeps the
// newest points in view. The value axis either shows a fixed scale or a view
// its owner fits to the data.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <functional>
#include <utility>
#include <vector>

class QCustomPlot;
class QCPGraph;
class QCPItemRect;
class QCPAbstractItem;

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
    // The view of the value axis while it is not fixed.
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
    // The widget that takes the mouse (tests send it wheel and drag events).
    QWidget *canvas() const;

    // Points kept in view at the start.
    static constexpr int visible_points = 200;
    // A trace's outline shows while no more points than these are in view.
    static constexpr int outline_points = 4000;
    // With more points of a marked trace in view, its coarse copy is drawn:
    // the lowest and highest of each run of `coarse_run` points.
    static constexpr int fine_points = 20000;
    static constexpr int coarse_run = 256;
    // Whether a trace is drawn from its coarse copy now, and the points of that copy.
    bool drawn_coarse(int trace) const;
    int coarse_points(int trace) const;

private:
    void add_point(int trace, double key, double value);
    void place_bands();
    void show_outlines();
    void fold_into_coarse(std::size_t trace, double key, double value);
    void choose_detail();

    // The coarse copy of a marked trace: finished runs as their lowest and
    // highest point, the run under way as its provisional pair.
    struct Coarse {
        QCPGraph *graph = nullptr;
        int in_run = 0;
        double low_key = 0, low = 0, high_key = 0, high = 0;
        bool any = false;           // the run has a value (not only gaps)
        double finished_to = -1e300; // the last key of the finished runs
    };
    std::vector<Coarse> coarse_;
    void change_x(double lower, double upper);

    QCustomPlot *plot_;
    std::vector<QCPGraph *> graphs_;   // one per trace
    std::vector<QCPGraph *> outlines_; // beneath a trace, sharing its points (or null)
    double next_x_ = 0;
    std::vector<qsizetype> plotted_;
    std::vector<bool> line_only_;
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
