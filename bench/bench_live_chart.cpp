// The measurement window's chart with sessions of every size: the cost of
// one new value as the measurement tick has it (into the session, the
// statistics and the histogram, onto the chart's three traces, the value
// axis handled as the view wants it) and the chart drawn, in every view the
// user can choose: following the newest values or the whole session in view
// ("Alles"), the value axis by the range's scale or fitted to the values
// (with or without the limits), the x axis by value number, seconds or clock
// time, the window at its usual size (1100x720) and large (1920x1080). Each
// value is drawn at once (the draw a burst of values would share is forced),
// so the figure is an upper bound of what a value costs; it is processor time
// of the whole program (the machine is shared), the median of the values of
// a sample. Each figure is a ratio to
// the follow view by the range's scale with 10^3 values in the same window,
// measured just before the views of each size; a few rounds give
// min/median/max. Then the heap the session and the chart take for a million
// values, against a bare QCustomPlot trace of a million points; and the
// reference view's cost per value against a bare QCustomPlot drawing the
// same points in a widget of the chart's size.
//
//   bench_live_chart [values per sample (100)] [rounds (5)]
#include <QApplication>
#include <QPushButton>
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <qcustomplot.h>
#include <random>
#include <time.h>
#include <vector>

#include "ascii_export.h"
#include "comparator_limits.h"
#include "live_view.h"
#include "measure_display.h"
#include "measure_panel.h"
#include "measure_panel_state.h"
#include "model.h"
#include "panel_widget.h"
#include "popups.h"
#include "setting_combo.h"
#include "spread.h"
#include "strip_chart.h"

using namespace omx;

namespace {

double heap_bytes()
{
    const struct mallinfo2 m = mallinfo2();
    return static_cast<double>(m.uordblks + m.hblkhd);
}

std::mt19937 random_source(4710);

// The values come at a steady pace (the keys in seconds and clock time
// spread as in a real session).
constexpr qint64 value_period_ms = 100;
qint64 next_ms = 0;

QByteArray next_reply()
{
    static std::normal_distribution<double> noise(12.3456, 0.0025);
    return QByteArray::number(noise(random_source), 'f', 4) + "OHM";
}

// A good reply into the session, as add_live_reading does, at the next time of the pace.
void add_reading()
{
    const Reading r = reading_of(0, next_reply(), reading_settings());
    const std::vector<float> levels = chart_levels();
    live_session.add(next_ms, r, levels);
    next_ms += value_period_ms;
}

// The window's chart, drawn at once after each value.
ui::StripChart *chart = nullptr;

// What a tick does with a good value, without the instrument, and the chart drawn.
void one_value(MeasurePanel *p)
{
    add_reading();
    const MeasurementSeries &s = live_session.series();
    std::vector<double> points{to_range_unit(s.plotted(s.size() - 1), measurement_configuration.range)};
    for (float l : chart_levels())
        points.push_back(to_range_unit(l, measurement_configuration.range));
    p->add_chart_point(newest_chart_key(), points);
    after_chart_point(p);
    show_live_session(p);
    chart->replot_now();
}

// A session of n values, drawn.
void session_of(MeasurePanel *p, qsizetype n)
{
    begin_live_session(p);
    next_ms = 0;
    for (qsizetype i = 0; i < n; ++i)
        add_reading();
    redraw_chart(p);
}

struct View {
    const char *name;
    bool whole; // the whole session in view, else following the newest
    ValueScaling scaling;
    ChartKeys keys;
    bool large; // 1920x1080, else 1100x720
};

const View views[] = {
    {"follow, value axis by range   ", false, ValueScaling::range, ChartKeys::number, false},
    {"follow, fitted to values      ", false, ValueScaling::data, ChartKeys::number, false},
    {"follow, fitted with limits    ", false, ValueScaling::data_and_limits, ChartKeys::number, false},
    {"whole, value axis by range    ", true, ValueScaling::range, ChartKeys::number, false},
    {"whole, fitted to values       ", true, ValueScaling::data, ChartKeys::number, false},
    {"whole, fitted with limits     ", true, ValueScaling::data_and_limits, ChartKeys::number, false},
    {"follow, fitted, x in seconds  ", false, ValueScaling::data, ChartKeys::seconds, false},
    {"whole, fitted, x in seconds   ", true, ValueScaling::data, ChartKeys::seconds, false},
    {"follow, fitted, x clock time  ", false, ValueScaling::data, ChartKeys::clock, false},
    {"whole, fitted, x clock time   ", true, ValueScaling::data, ChartKeys::clock, false},
    {"follow, value axis by range   ", false, ValueScaling::range, ChartKeys::number, true},
    {"whole, fitted with limits     ", true, ValueScaling::data_and_limits, ChartKeys::number, true},
};
constexpr std::size_t view_count = std::size(views);

constexpr std::array<qsizetype, 5> sizes{1'000, 3'000, 10'000, 100'000, 1'000'000};
const char *const size_names[] = {"10^3", "3*10^3", "10^4", "10^5", "10^6"};

// Puts the chart into a view for `count` values to come.
void choose_view(MeasurePanel *p, const View &v, int count)
{
    p->resize(v.large ? QSize(1920, 1080) : QSize(1100, 720));
    choose_chart_keys(p, v.keys);
    choose_value_scaling(p, v.scaling);
    const MeasurementSeries &s = live_session.series();
    if (v.whole) {
        harness::panel_widget<QPushButton>(p, "show_all")->click();
        // the values to come land in view too
        const double step = s.key(s.size() - 1, v.keys) - s.key(s.size() - 2, v.keys);
        const auto [lower, upper] = p->x_view();
        p->set_x_view(lower, upper + step * (count + 1));
    } else {
        // the newest points in view, as at the start
        const qsizetype first = std::max<qsizetype>(0, s.size() - ui::StripChart::visible_points);
        p->set_x_view(s.key(first, v.keys), s.key(s.size() - 1, v.keys));
        auto *follow = harness::panel_widget<QPushButton>(p, "follow");
        if (!follow->isChecked())
            follow->click();
    }
    QApplication::processEvents();
    chart->replot_now();
}

// The processor time of this program (all its threads) in microseconds:
// what drawing costs, not how long others held the shared processor.
double processor_us()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// Processor microseconds of a value: the median of `count` values (each
// does the same work; the median leaves out a value that others' work on
// the shared machine made dearer).
double cost_per_value(MeasurePanel *p, int count)
{
    std::vector<double> each;
    for (int i = 0; i < count; ++i) {
        const double start = processor_us();
        one_value(p);
        each.push_back(processor_us() - start);
    }
    return spread(each).median;
}

// Processor microseconds of a value drawn by a bare QCustomPlot of the
// chart's size: three graphs (the value and two limits) holding `held`
// points, the newest visible_points in view, each value appended to all
// three and drawn at once; the median of `count` values.
// `styled`: drawn as the chart draws them (the value with crosses and a dark
// outline 3 pixels wide beneath, the limits black), else plain lines.
double bare_plot_cost_per_value(QSize size, qsizetype held, int count, bool styled)
{
    QCustomPlot plot;
    plot.resize(size);
    plot.show();
    std::normal_distribution<double> noise(12.3456, 0.0025);
    for (int g = 0; g < 3; ++g)
        plot.addGraph();
    QCPGraph *outline = nullptr;
    if (styled) {
        plot.graph(0)->setPen(QPen(QColor(0, 255, 0), 1));
        plot.graph(0)->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCross, QColor(0, 255, 0), 5));
        plot.graph(1)->setPen(QPen(Qt::black, 1));
        plot.graph(2)->setPen(QPen(Qt::black, 1));
        outline = plot.addGraph();
        outline->setPen(QPen(QColor(0, 90, 0), 3));
        outline->setAntialiased(false);
        outline->setData(plot.graph(0)->data());
        outline->setLayer(plot.layer(QStringLiteral("grid")));
    }
    plot.yAxis->setRange(0, 20);
    for (qsizetype i = 0; i < held; ++i) {
        plot.graph(0)->addData(static_cast<double>(i), noise(random_source));
        plot.graph(1)->addData(static_cast<double>(i), 15.0);
        plot.graph(2)->addData(static_cast<double>(i), 10.0);
    }
    QApplication::processEvents();
    plot.replot(QCustomPlot::rpImmediateRefresh);
    std::vector<double> each;
    for (int i = 0; i < count; ++i) {
        const double start = processor_us();
        const double key = static_cast<double>(held + i);
        plot.graph(0)->addData(key, noise(random_source));
        plot.graph(1)->addData(key, 15.0);
        plot.graph(2)->addData(key, 10.0);
        plot.xAxis->setRange(key - ui::StripChart::visible_points, key);
        plot.replot(QCustomPlot::rpImmediateRefresh);
        each.push_back(processor_us() - start);
    }
    return spread(each).median;
}

} // namespace

int main(int argc, char **argv)
{
    // drawn off-screen unless told otherwise: no window pops up, and the figures do not depend on a display
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::max(10, std::atoi(argv[1])) : 100;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    ui::use_decimal_point();

    measurement_configuration.range = 3; // 20 Ohm
    measurement_configuration.nplc = 3;
    compare.state = 1;
    compare.limit_count = 2;
    compare.limit[1] = 15.0;
    compare.limit[2] = 10.0;
    auto *p = new MeasurePanel;
    measure_panel = p;
    p->resize(1100, 720);
    p->show();
    p->show_value(PANEL_RANGE, 3);
    p->show_chart(true);
    chart = harness::panel_widget<ui::StripChart>(p, "chart");
    QApplication::processEvents();

    // ratios[view][size]: one per round, against the reference of the same
    // window size measured just before the views of that size
    std::vector<std::vector<std::vector<double>>> ratios(view_count, std::vector<std::vector<double>>(sizes.size()));
    std::vector<double> references[2], memory, memory_ratios, bare_plot, against_bare, styled_plot, against_styled;
    const auto reference_view = [](bool large) {
        return std::find_if(std::begin(views), std::end(views), [large](const View &v) {
            return v.large == large && !v.whole && v.scaling == ValueScaling::range && v.keys == ChartKeys::number;
        });
    };
    // not counted: the first drawings of a window cost more
    session_of(p, sizes[0]);
    choose_view(p, views[0], count);
    cost_per_value(p, count);
    for (int r = 0; r < rounds; ++r) {
        {
            // the heap of a session of a million values with its chart, from a clean start
            constexpr qsizetype n = 1'000'000;
            p->resize(1100, 720);
            begin_live_session(p);
            chart->replot_now();
            const double before = heap_bytes();
            session_of(p, n);
            chart->replot_now();
            const double session_bytes = heap_bytes() - before;
            memory.push_back(session_bytes / 1e6);
            // against one bare QCustomPlot trace of a million points
            begin_live_session(p);
            const double bare_before = heap_bytes();
            QCPGraphDataContainer bare;
            QVector<QCPGraphData> points(n);
            for (qsizetype i = 0; i < n; ++i)
                points[i] = QCPGraphData(static_cast<double>(i), 12.0);
            bare.set(points, true);
            points.clear();
            points.squeeze();
            memory_ratios.push_back(session_bytes / (heap_bytes() - bare_before));
        }
        {
            // the reference view against a bare QCustomPlot drawing the same points
            session_of(p, sizes[0]);
            choose_view(p, *reference_view(false), count);
            const double ours = cost_per_value(p, count);
            bare_plot.push_back(bare_plot_cost_per_value(chart->size(), sizes[0], count, false));
            against_bare.push_back(ours / bare_plot.back());
            styled_plot.push_back(bare_plot_cost_per_value(chart->size(), sizes[0], count, true));
            against_styled.push_back(ours / styled_plot.back());
        }
        for (std::size_t z = 0; z < sizes.size(); ++z) {
            double reference[2];
            for (bool large : {false, true}) {
                session_of(p, sizes[0]);
                choose_view(p, *reference_view(large), count);
                reference[large] = cost_per_value(p, count);
                references[large].push_back(reference[large]);
            }
            const qsizetype n = sizes[z];
            // a large session is made once for all views (the values they add are few beside it)
            const bool once = n >= 100'000;
            if (once)
                session_of(p, n);
            for (std::size_t v = 0; v < view_count; ++v) {
                if (!once)
                    session_of(p, n);
                choose_view(p, views[v], count);
                ratios[v][z].push_back(cost_per_value(p, count) / reference[views[v].large]);
            }
        }
        std::fprintf(stderr, "round %d of %d done\n", r + 1, rounds);
    }

    std::printf("one new value into the session and onto the chart, drawn at once, %d values per sample, %d rounds\n",
                count, rounds);
    std::printf("processor time per value / the follow view by the range's scale at 10^3 in the same window,\n"
                "min median max (goal <= 1.5)\n");
    std::printf("%-38s", "view");
    for (const char *name : size_names)
        std::printf(" %-17s", name);
    std::printf("\n");
    double worst_median = 0, worst = 0;
    for (std::size_t v = 0; v < view_count; ++v) {
        std::printf("%s %-6s", views[v].name, views[v].large ? "large" : "");
        for (std::size_t z = 0; z < sizes.size(); ++z) {
            const Spread s = spread(ratios[v][z]);
            worst_median = std::max(worst_median, s.median);
            worst = std::max(worst, s.max);
            std::printf(" %4.2f %5.2f %5.2f", s.min, s.median, s.max);
        }
        std::printf("\n");
    }
    std::printf("largest median %.2f, largest of all %.2f (goal <= 1.5)\n", worst_median, worst);
    for (bool large : {false, true}) {
        const Spread s = spread(references[large]);
        std::printf("the reference, processor microseconds per value, %s window: %.0f %.0f %.0f\n",
                    large ? "1920x1080" : "1100x720", s.min, s.median, s.max);
    }
    const Spread bare = spread(bare_plot), against = spread(against_bare), styled = spread(styled_plot),
                 against_s = spread(against_styled);
    std::printf("a bare QCustomPlot of the chart's size, 3 traces of 10^3, the newest in view, drawn at once:\n"
                "  plain lines:              processor microseconds per value %.0f %.0f %.0f; the reference view / it %.2f %.2f %.2f\n"
                "  as the chart draws them:  processor microseconds per value %.0f %.0f %.0f; the reference view / it %.2f %.2f %.2f\n",
                bare.min, bare.median, bare.max, against.min, against.median, against.max, styled.min, styled.median,
                styled.max, against_s.min, against_s.median, against_s.max);
    const Spread mem = spread(memory), mem_ratio = spread(memory_ratios);
    std::printf("heap for a session of 10^6 values with its chart\n");
    std::printf("  megabytes                              %9.1f %8.1f %8.1f   (goal <= 100)\n", mem.min, mem.median,
                mem.max);
    std::printf("  / a bare QCustomPlot trace of 10^6     %9.2f %8.2f %8.2f\n", mem_ratio.min, mem_ratio.median,
                mem_ratio.max);
    measure_panel = nullptr;
    delete p;
    return 0;
}
