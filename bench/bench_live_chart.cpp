// The measurement window's chart with a long session: the cost of one new
// value (into the session, statistics and histogram, onto the chart's three
// traces, the value axis fitted, the chart drawn at once) when the session
// holds a million values, as a ratio against the same with a thousand
// values, both in the follow view (the newest values in view); and the heap
// the session and the chart take for a million values, against a bare
// QCustomPlot trace of a million points. A few rounds give min/median/max.
// Beside it, for information: the cost of one value while the whole session
// is in view.
//
//   bench_live_chart [values per sample (300)] [rounds (5)]
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <qcustomplot.h>
#include <random>
#include <vector>

#include "live_view.h"
#include "measure_display.h"
#include "measure_panel.h"
#include "measure_panel_state.h"
#include "model.h"
#include "popups.h"
#include "setting_combo.h"
#include "strip_chart.h"
#include "spread.h"

using namespace omx;

namespace {

double heap_bytes()
{
    const struct mallinfo2 m = mallinfo2();
    return static_cast<double>(m.uordblks + m.hblkhd);
}

std::mt19937 random_source(4710);

QByteArray next_reply()
{
    static std::normal_distribution<double> noise(12.3456, 0.0025);
    return QByteArray::number(noise(random_source), 'f', 4) + "OHM";
}

// What a tick does with a good value, without the instrument.
void one_value(MeasurePanel *p)
{
    add_live_reading(next_reply());
    const MeasurementSeries &s = live_session.series();
    std::vector<double> points{to_range_unit(s.plotted(s.size() - 1), measurement_configuration.range)};
    for (float l : chart_levels())
        points.push_back(to_range_unit(l, measurement_configuration.range));
    p->chart->plot(newest_chart_key(), points);
    after_chart_point(p);
    show_live_session(p);
    p->chart->replot_now();
}

// A session of n values, drawn, following the newest.
void session_of(MeasurePanel *p, qsizetype n)
{
    begin_live_session(p);
    for (qsizetype i = 0; i < n; ++i)
        add_live_reading(next_reply());
    redraw_chart(p);
    p->follow_button->setChecked(true);
    p->chart->set_follow(true);
    p->chart->replot_now();
}

// Microseconds per value over `count` values.
double cost_per_value(MeasurePanel *p, int count)
{
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < count; ++i)
        one_value(p);
    return static_cast<double>(clock.nsecsElapsed()) / 1000.0 / count;
}

} // namespace

int main(int argc, char **argv)
{
    // drawn off-screen unless told otherwise: no window pops up, and the figures do not depend on a display
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::max(10, std::atoi(argv[1])) : 300;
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
    ui::select_setting(p->range_selector, 3);
    set_graphic(1);
    choose_value_scaling(p, ValueScaling::data);
    QApplication::processEvents();

    constexpr qsizetype small = 1'000, large = 1'000'000;
    std::vector<double> ratios, small_costs, large_costs, whole_costs, memory, memory_ratios;
    for (int r = 0; r < rounds; ++r) {
        session_of(p, small);
        const double small_cost = cost_per_value(p, count);
        begin_live_session(p);
        p->chart->replot_now();
        const double before = heap_bytes();
        session_of(p, large);
        const double session_bytes = heap_bytes() - before;
        const double large_cost = cost_per_value(p, count);
        p->chart->show_all();
        whole_costs.push_back(cost_per_value(p, std::max(10, count / 10)));
        ratios.push_back(large_cost / small_cost);
        small_costs.push_back(small_cost);
        large_costs.push_back(large_cost);
        memory.push_back(session_bytes / 1e6);

        // the reference: one bare trace of a million points
        begin_live_session(p);
        const double bare_before = heap_bytes();
        {
            QCPGraphDataContainer bare;
            QVector<QCPGraphData> points(large);
            for (qsizetype i = 0; i < large; ++i)
                points[i] = QCPGraphData(static_cast<double>(i), 12.0);
            bare.set(points, true);
            points.clear();
            points.squeeze();
            memory_ratios.push_back(session_bytes / (heap_bytes() - bare_before));
        }
    }
    const Spread ratio = spread(ratios), mem = spread(memory), mem_ratio = spread(memory_ratios);
    const Spread s1 = spread(small_costs), s2 = spread(large_costs), whole = spread(whole_costs);
    std::printf("one new value onto the chart and drawn at once, follow view, %d values per sample, %d rounds\n", count,
                rounds);
    std::printf("                                              min   median      max\n");
    std::printf("  cost at 10^6 values / cost at 10^3     %9.2f %8.2f %8.2f   (goal <= 1.5)\n", ratio.min,
                ratio.median, ratio.max);
    std::printf("  microseconds per value at 10^3         %9.0f %8.0f %8.0f\n", s1.min, s1.median, s1.max);
    std::printf("  microseconds per value at 10^6         %9.0f %8.0f %8.0f\n", s2.min, s2.median, s2.max);
    std::printf("  the same, whole session in view        %9.0f %8.0f %8.0f   (for information)\n", whole.min,
                whole.median, whole.max);
    std::printf("heap for a session of 10^6 values with its chart\n");
    std::printf("  megabytes                              %9.1f %8.1f %8.1f   (goal <= 100)\n", mem.min, mem.median,
                mem.max);
    std::printf("  / a bare QCustomPlot trace of 10^6     %9.2f %8.2f %8.2f\n", mem_ratio.min, mem_ratio.median,
                mem_ratio.max);
    measure_panel = nullptr;
    delete p;
    return 0;
}
