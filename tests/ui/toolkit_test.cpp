// The toolkit layer: pauses, timers that wait for the running callback,
// the progress window, and the real pop-up windows' keys.
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QImage>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "callbacks.h"
#include "cancel.h"
#include "pause.h"
#include "popups.h"
#include "progress_window.h"
#include "remaining_time.h"
#include "strip_chart.h"
#include "support/popup_script.h"
#include <qcustomplot.h>
#include "timer.h"
#include "number_field.h"

using namespace omx;

// Exercises the toolkit against the real clock and the real Qt event loop: a test starts
// something, lets a pause or processEvents run, and then looks at counters, widgets or the drawn
// graph. Scope objects set the state that pauses and timers obey, such as a running callback, a
// transfer that can be cancelled or a modal dialog, and the end of a callback's scope releases
// held ticks and commands. Chart tests read back the data and pixels of the QCustomPlot canvas.
// Pop-up tests press keys in the dialogs or put a scripted answer in their place.
TEST(Pause, LastsItsLengthAndKeepsThePainting)
{
    for (double seconds : {0.01, 0.05}) {
        QElapsedTimer t;
        t.start();
        ui::pause(seconds);
        // Taken in nanoseconds, as whole milliseconds would round away an early return. For 0.01 s
        // the result has to lie from 10,000,000 up to 110,000,000 ns.
        const qint64 ns = t.nsecsElapsed();
        EXPECT_GE(ns, static_cast<qint64>(seconds * 1e9)) << seconds;
        EXPECT_LT(ns, static_cast<qint64>((seconds + 0.1) * 1e9)) << seconds;
    }
    // a queued repaint happens during the pause
    ui::ProgressWindow window;
    window.show();
    ui::pause(0.02);
    window.set_value(1);
    bool painted = false;
    // A zero timer fires only when the event loop runs, so the flag shows that the pause processes
    // events.
    QTimer::singleShot(0, [&] { painted = true; });
    ui::pause(0.02);
    EXPECT_TRUE(painted);
}

TEST(Pause, NoTimerTickRunsInTheMiddleOfACallbackNorIsItLost)
{
    int ticks = 0, inside = 0;
    bool in_callback = false;
    ui::Timer timer(5, [&] {
        ++ticks;
        // Counts a tick as inside when the flag is up, which the test raises around each pause.
        inside += in_callback;
    });
    timer.enable(true);
    {
        ui::CallbackScope running;
        in_callback = true;
        // 60 ms cover about twelve intervals of 5 ms, yet they are merged into the one tick that
        // the end of the scope delivers.
        ui::pause(0.06);
        in_callback = false;
    }
    EXPECT_EQ(inside, 0);
    EXPECT_EQ(ticks, 1) << "the ticks that fell inside the callback come once, right after it";
    in_callback = true;
    ui::pause(0.06); // a pause of its own holds the ticks too
    in_callback = false;
    EXPECT_EQ(inside, 0);
    QElapsedTimer t;
    t.start();
    while (ticks < 3 && t.elapsed() < 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_GE(ticks, 3) << "between callbacks the timer ticks";
}

TEST(Callbacks, ACommandGivenDuringACallbackRunsRightAfterItInOrder)
{
    std::vector<int> order;
    QObject gone_window;
    auto *gone = new QObject;
    {
        ui::CallbackScope running;
        ui::command(nullptr, [&] { order.push_back(1); });
        ui::command(gone, [&] { order.push_back(99); });
        // A held tick joins the same queue as the commands, which is why 2 runs between 1 and 3.
        ui::tick_after_callback(nullptr, [&] { order.push_back(2); });
        EXPECT_TRUE(ui::commands_waiting());
        // Its owner outlives the scope, so this one does run. The command it gives goes to the end
        // of the queue and has also run by the time the scope has ended, giving 4 after 3.
        ui::command(&gone_window, [&] {
            order.push_back(3);
            ui::command(nullptr, [&] { order.push_back(4); }); // given while this one runs
        });
        delete gone; // its window closed meanwhile: its command is dropped
        // Runs first although it is written last: everything given above waits for the scope to
        // end.
        order.push_back(0);
    }
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_FALSE(ui::commands_waiting());
    ui::command(nullptr, [&] { order.push_back(5); });
    EXPECT_EQ(order.back(), 5) << "with no callback running a command runs at once";
}

TEST(Callbacks, PausesServeInputOnlyWhileACallbackRunsOutsideModalDialogs)
{
    EXPECT_FALSE(ui::listening()) << "a sequence outside callbacks (the start-up) takes no input";
    ui::CallbackScope running;
    EXPECT_TRUE(ui::listening());
    {
        ui::DeafScope dialog;
        EXPECT_FALSE(ui::listening()) << "a modal dialog's controls are served by its own loop";
    }
    EXPECT_TRUE(ui::listening());
}

TEST(Pause, APacedTimerTicksWhenItsTickSaysAndRetriesSoonWhenBusy)
{
    int ticks = 0;
    // The callback has to reach the timer it belongs to, which does not exist yet when the lambda
    // is written; the pointer must be set before the timer is enabled.
    ui::Timer *self = nullptr;
    ui::Timer timer(10'000, [&] {
        // Ticks 1, 2 and 3 each ask for another in 10 ms and the fourth does not, so the chain
        // stops at 4. The interval of 10 s lies beyond the 3 s waited below.
        if (++ticks < 4)
            self->next_in(10);
    });
    self = &timer;
    timer.set_paced(true);
    timer.enable(true);
    timer.next_in(0);
    QElapsedTimer t;
    t.start();
    while (ticks < 4 && t.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(ticks, 4) << "each tick chose the next; the interval alone would give none";

    // due while another callback runs: retried right after it, not an interval later
    timer.next_in(5);
    {
        ui::CallbackScope running;
        ui::pause(0.05);
    }
    EXPECT_EQ(ticks, 4);
    t.restart();
    while (ticks == 4 && t.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(ticks, 5);
    // Far below the interval of 10 s, so the tick can only have come from the retry.
    EXPECT_LT(t.elapsed(), 2000);
}

TEST(StripChart, TracesKeepTheirPointsAndTheFixedScaleWaitsWhileTheViewIsFitted)
{
    ui::StripChart chart;
    chart.set_traces({{Qt::green, true, QColor(0, 90, 0)}});
    // Without a key the values are numbered from 0; the five plots here give the key extent 0 to
    // 4.
    chart.plot({1.0});
    chart.plot({2.0});
    chart.set_traces({{Qt::green, true, QColor(0, 90, 0)}, {Qt::black, false, QColor()}});
    EXPECT_EQ(chart.points(0), 2) << "a trace that stays keeps its points";
    EXPECT_EQ(chart.points(1), 0);
    // The second trace joins at the third plot and so gets three points against five of the first.
    for (double v : {3.0, 4.0, 5.0})
        chart.plot({v, 10.0});
    EXPECT_EQ(chart.points(1), 3);
    EXPECT_EQ(chart.last_value(1), 10.0);
    EXPECT_EQ(chart.key_extent(), std::make_pair(0.0, 4.0));

    chart.set_y_range(0, 20);
    EXPECT_EQ(chart.y_max(), 20.0);
    // With the scale released, set_y_view decides what is shown, while set_y_range only stores its
    // limits until the scale is fixed again: 2 to 6 now, 0 to 200 afterwards.
    chart.set_fixed_scale(false);
    chart.set_y_view(2, 6);
    chart.set_y_range(0, 200); // kept for later
    EXPECT_EQ(chart.y_min(), 2.0);
    EXPECT_EQ(chart.y_max(), 6.0);
    chart.set_fixed_scale(true);
    EXPECT_EQ(chart.y_max(), 200.0);
    chart.set_y_view(2, 6); // a fixed scale is not fitted
    EXPECT_EQ(chart.y_max(), 200.0);

    // following moves the view along; without it the view stays
    chart.set_x_view(0, 10);
    chart.set_follow(true);
    // The view keeps its width of 10 and ends at the newest key: 0 to 10 becomes 5 to 15.
    chart.plot(15.0, {1.0, 10.0});
    EXPECT_EQ(chart.x_upper(), 15.0);
    EXPECT_EQ(chart.x_lower(), 5.0);
    chart.set_follow(false);
    chart.plot(30.0, {1.0, 10.0});
    EXPECT_EQ(chart.x_upper(), 15.0);
    chart.show_all();
    EXPECT_LE(chart.x_lower(), 0.0);
    EXPECT_GE(chart.x_upper(), 30.0);

    chart.clear();
    EXPECT_EQ(chart.points(0), 0);
    EXPECT_EQ(chart.points(1), 0);
    const double inf = std::numeric_limits<double>::infinity();
    chart.set_bands({{-inf, 10, Qt::red}, {10, 15, Qt::green}, {15, inf, Qt::red}});
    EXPECT_EQ(chart.bands(), 3);
    chart.replot_now(); // open ends are drawn to just past the view
    chart.set_bands({});
    EXPECT_EQ(chart.bands(), 0);
}

namespace {

// The points the chart hands to QCustomPlot for the trace drawn in `colour`
// in the view: those of its visible graph in that colour (not the outline
// beneath), in view and one beyond each side.
std::vector<QCPGraphData> handed_over(ui::StripChart &chart, const QColor &colour)
{
    auto *plot = static_cast<QCustomPlot *>(chart.canvas());
    std::vector<QCPGraphData> points;
    int graphs = 0;
    for (int g = 0; g < plot->graphCount(); ++g) {
        QCPGraph *graph = plot->graph(g);
        // A pen wider than 1 is taken for the outline, whose points would otherwise be counted as
        // a second graph.
        if (!graph->visible() || graph->pen().color() != colour || graph->pen().widthF() > 1)
            continue;
        ++graphs;
        const QCPRange view = plot->xAxis->range();
        const auto data = graph->data();
        // With true the search includes one point outside each edge, so a line leaving the view is
        // still counted.
        for (auto it = data->findBegin(view.lower, true); it != data->findEnd(view.upper, true); ++it)
            points.push_back(*it);
    }
    EXPECT_EQ(graphs, 1) << "one graph draws the trace";
    return points;
}

// The plot area's pixel columns.
int pixel_columns(ui::StripChart &chart)
{
    return static_cast<QCustomPlot *>(chart.canvas())->axisRect()->width();
}

QCPRange x_view(ui::StripChart &chart)
{
    return static_cast<QCustomPlot *>(chart.canvas())->xAxis->range();
}

// Pans by sending press, move and release in that order, starting in the middle of the widget;
// sendEvent delivers at once and does not take ownership, so the events can live on the stack.
void drag(QWidget *w, int dx)
{
    const QPointF from(w->width() / 2.0, w->height() / 2.0), to = from + QPointF(dx, 0);
    QMouseEvent press(QEvent::MouseButtonPress, from, w->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent move(QEvent::MouseMove, to, w->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, to, w->mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    for (QMouseEvent *e : {&press, &move, &release})
        QApplication::sendEvent(w, e);
}

} // namespace

// With more points in view than pixel columns, each column hands over its
// first, lowest, highest and last point: no spike is lost and the line
// looks the same (with fewer, every point); a close look hands over every
// point again.
TEST(StripChart, ManyPointsInViewAreDrawnPerPixelColumnWithEverySpike)
{
    const QColor colour(0, 255, 0);
    const struct {
        const char *name;
        qsizetype n;
        double first_key, step; // keys as value numbers, or as clock times in seconds
        bool at_once;           // the trace set at once (a review), else point by point
    } cases[] = {
        {"fewer than the pixel columns, too close for markers", 400, 0.0, 1.0, false},
        {"a few thousand", 5'000, 0.0, 1.0, false},
        {"a few thousand, clock time", 5'000, 1.78e9, 0.1, false},
        {"many, set at once", 200'000, 0.0, 1.0, true},
        {"many, point by point", 200'000, 0.0, 1.0, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Two spikes at fixed fractions of the trace: for 5000 points at 2777 and 3888. The noise
        // stays between 0 and 1, so 9.0 and -3.0 are the extremes.
        const qsizetype high_at = c.n * 5 / 9, low_at = c.n * 7 / 9;
        std::vector<double> values;
        // A fixed seed gives the same noise on every run, so a failure can be repeated.
        std::mt19937 random(4710);
        std::uniform_real_distribution<double> noise(0.0, 1.0);
        const auto next_value = [&] {
            const auto i = static_cast<qsizetype>(values.size());
            // The spikes are tested first, so neither can turn into a gap; otherwise every seventh
            // value, from index 3, is NaN.
            values.push_back(i == high_at ? 9.0 : i == low_at ? -3.0 : i % 7 == 3 ? qQNaN() : noise(random));
        };
        while (static_cast<qsizetype>(values.size()) < c.n)
            next_value();
        // Keys are computed by the same expression for plotting and for checking, which lets the
        // comparisons below be exact.
        const auto key = [&](qsizetype i) { return c.first_key + c.step * static_cast<double>(i); };
        const auto value = [&](qsizetype i) { return values[static_cast<std::size_t>(i)]; };

        ui::StripChart chart;
        chart.resize(700, 300);
        chart.show();
        chart.set_traces({{colour, true, QColor(0, 90, 0)}, {Qt::black, false, QColor()}});
        if (c.at_once) {
            chart.set_points(0, c.n, [&](qsizetype i) { return std::make_pair(key(i), value(i)); }, c.n);
        } else {
            // Only this branch fills the second trace here, with a constant 5.0; the level-line
            // check below is therefore limited to it.
            for (qsizetype i = 0; i < c.n; ++i)
                chart.plot(key(i), {value(i), 5.0});
        }
        const int columns = pixel_columns(chart);
        ASSERT_GT(columns, 100);

        // per pixel column of the view exactly its first, lowest, highest and
        // last point, and the points just beyond the edges
        std::vector<QCPGraphData> drawn;
        // Works out the expected points by brute force from values and the current view, then
        // compares them one by one with what the plot holds. It reads the view anew on each call,
        // so the caller has to replot first.
        const auto check_columns = [&](const char *when) {
            SCOPED_TRACE(when);
            drawn = handed_over(chart, colour);
            const auto n = static_cast<qsizetype>(values.size());
            const QCPRange view = x_view(chart);
            std::vector<qsizetype> expected;
            qsizetype i = 0;
            while (i < n && key(i) < view.lower)
                ++i;
            // The line from the last hidden point into the view needs that point too.
            if (i > 0)
                expected.push_back(i - 1);
            qsizetype end = i;
            while (end < n && key(end) <= view.upper)
                ++end;
            // Each pass takes the points i to j - 1 of one column and moves i on, so a point
            // belongs to exactly one column and empty columns add nothing.
            for (int column = 1; column <= columns && i < end; ++column) {
                const double edge = view.lower + column * (view.size() / columns);
                qsizetype j = i;
                // The last column takes all that remain, because its computed edge can miss the
                // view's end by rounding, and a key equal to the upper end is in view.
                while (j < end && (column == columns || key(j) < edge))
                    ++j;
                if (j == i)
                    continue;
                // A set sorts the indices and drops repeats: if points 10 to 15 fall in a column
                // with the lowest at 10 and the highest at 13, it holds 10, 13 and 15.
                std::set<qsizetype> picks{i, j - 1};
                qsizetype low = -1, high = -1;
                for (qsizetype k = i; k < j; ++k) {
                    if (std::isnan(value(k)))
                        continue;
                    // Strictly less keeps the first of equal values; the comparison for the
                    // highest does the same.
                    if (low < 0 || value(k) < value(low))
                        low = k;
                    if (high < 0 || value(k) > value(high))
                        high = k;
                }
                // A column of NaN alone has no lowest or highest and keeps just its first and last
                // point.
                if (low >= 0)
                    picks.insert({low, high});
                expected.insert(expected.end(), picks.begin(), picks.end());
                i = j;
            }
            if (end < n)
                expected.push_back(end);
            EXPECT_LE(drawn.size(), static_cast<std::size_t>(4 * columns + 2));
            ASSERT_EQ(drawn.size(), expected.size());
            for (std::size_t d = 0; d < drawn.size(); ++d) {
                const qsizetype k = expected[d];
                ASSERT_EQ(drawn[d].key, key(k)) << "point " << k;
                if (std::isnan(value(k)))
                    EXPECT_TRUE(std::isnan(drawn[d].value)) << "a gap stays a gap";
                else
                    EXPECT_EQ(drawn[d].value, value(k)) << "point " << k;
            }
        };
        chart.show_all();
        chart.replot_now();
        check_columns("the whole trace");
        const auto drawn_at = [&](qsizetype k) {
            return std::any_of(drawn.begin(), drawn.end(),
                               [&](const QCPGraphData &p) { return p.key == key(k) && p.value == value(k); });
        };
        EXPECT_TRUE(drawn_at(high_at)) << "the single high value";
        EXPECT_TRUE(drawn_at(low_at)) << "the single low value";
        if (!c.at_once) {
            EXPECT_EQ(handed_over(chart, Qt::black).size(), 2u) << "a level line has its two ends";
        }

        // new points in a view that stays, one of them a spike, and some beyond it
        chart.set_x_view(x_view(chart).lower, key(c.n + 30));
        chart.replot_now();
        // Of these 40 points 31, with keys c.n to c.n + 30, fall in the view just set; of the
        // other nine only the nearest is handed over.
        for (int k = 0; k < 40; ++k) {
            next_value();
            if (k == 10)
                values.back() = 20.0;
            chart.plot(key(static_cast<qsizetype>(values.size()) - 1), {values.back(), 5.0});
            // Redraws after points 0, 8, 16, 24 and 32, so the spike at 10 arrives in a trace that
            // has already been drawn in part.
            if (k % 8 == 0)
                chart.replot_now();
        }
        chart.replot_now();
        check_columns("new points");
        values.resize(static_cast<std::size_t>(c.n)); // the close looks below are inside the first points

        // a close look, by the program and by the user's wheel, draws every point again
        for (int look = 0; look < 2; ++look) {
            if (look == 0) {
                chart.set_x_view(key(high_at - 100), key(high_at + 100));
            } else {
                chart.show_all();
                // Zooms in until at most columns / (2 * marker_spacing) points are in view, which
                // leaves each at least twice the marker spacing in pixels.
                while (x_view(chart).size() > c.step * columns / (2 * ui::StripChart::marker_spacing)) {
                    const QPointF at(chart.canvas()->width() / 2.0, chart.canvas()->height() / 2.0);
                    // An angle delta of 120 is one notch of an ordinary wheel.
                    QWheelEvent e(at, chart.canvas()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                                  Qt::NoModifier, Qt::NoScrollPhase, false);
                    QApplication::sendEvent(chart.canvas(), &e);
                }
                drag(chart.canvas(), 40); // and a pan
            }
            chart.replot_now();
            const std::vector<QCPGraphData> close = handed_over(chart, colour);
            const QCPRange near = x_view(chart);
            qsizetype k = 0; // the point before the left edge
            while (k < c.n && key(k) < near.lower)
                ++k;
            k = std::max<qsizetype>(0, k - 1);
            ASSERT_FALSE(close.empty());
            for (const QCPGraphData &p : close) {
                // Consecutive keys, with none left out, are the proof that nothing is thinned.
                EXPECT_EQ(p.key, key(k)) << "look " << look;
                ++k;
            }
            EXPECT_GE(close.back().key, near.upper) << "every point to the right edge and one beyond";
        }
        chart.clear();
        chart.replot_now();
        EXPECT_TRUE(handed_over(chart, colour).empty());
    }
}

// A point with a key before others (never so while measuring) is drawn in its place.
TEST(StripChart, APointBeforeOthersIsDrawnInItsPlace)
{
    const QColor colour(0, 255, 0);
    ui::StripChart chart;
    chart.resize(700, 300);
    chart.show();
    chart.set_traces({{colour, true, QColor()}});
    const qsizetype n = 100'000;
    chart.set_points(0, n, [](qsizetype i) { return std::make_pair(double(i), (i % 3) * 0.5); }, n);
    // Key 50000.5 falls between two existing points. Its 7.0 tops the other values, which are 0,
    // 0.5 and 1, so it must be its column's highest.
    chart.plot(n / 2 + 0.5, {7.0});
    chart.show_all();
    chart.replot_now();
    const std::vector<QCPGraphData> drawn = handed_over(chart, colour);
    EXPECT_TRUE(std::any_of(drawn.begin(), drawn.end(), [&](const QCPGraphData &p) {
        return p.key == n / 2 + 0.5 && p.value == 7.0;
    }));
    EXPECT_LE(drawn.size(), static_cast<std::size_t>(4 * pixel_columns(chart) + 2));
}

// A burst of new points is drawn a few times a second, each point soon; the
// first point and a change of the view are drawn at once.
TEST(StripChart, NewPointsShareDrawingsAndEachIsDrawnSoon)
{
    ui::StripChart chart;
    chart.resize(700, 300);
    chart.show();
    chart.set_traces({{Qt::green, true, QColor(0, 90, 0)}});
    chart.set_fixed_scale(false); // fitted to the points, as they come
    // Lets the drawings caused by showing the window happen before they are counted.
    QCoreApplication::processEvents();
    QElapsedTimer clock;
    clock.start();
    std::vector<qint64> drawings;
    // Records the time of each finished drawing; everything below is judged from this list.
    QObject::connect(static_cast<QCustomPlot *>(chart.canvas()), &QCustomPlot::afterReplot,
                     [&] { drawings.push_back(clock.elapsed()); });
    const auto drawn_since = [&](qint64 ms) {
        return std::count_if(drawings.begin(), drawings.end(), [ms](qint64 d) { return d >= ms; });
    };
    const auto run_events = [](int ms) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    };

    chart.plot({1.0});
    QCoreApplication::processEvents();
    EXPECT_EQ(drawn_since(0), 1) << "the first point at once";

    // a point every 5 ms for 900 ms
    const int interval = ui::StripChart::redraw_interval_ms;
    const qint64 burst = clock.elapsed();
    std::vector<qint64> arrived;
    while (clock.elapsed() - burst < 900) {
        const double v = std::sin(static_cast<double>(arrived.size()));
        chart.plot({v});
        // Fits the view to each point; this must not cause a drawing of its own, or the count
        // would follow the points instead of the interval.
        chart.set_y_view(-1.1 - v, 1.1 + v);
        arrived.push_back(clock.elapsed());
        run_events(5);
    }
    run_events(interval + 200);
    const auto during = drawn_since(burst);
    EXPECT_LE(during, 900 / interval + 3) << arrived.size() << " points";
    EXPECT_GE(during, 900 / interval - 1) << "drawn while the points come";
    // each point, the newest too, drawn within the interval (and the drawing
    // itself, on a busy machine)
    for (qint64 at : arrived) {
        // The times are in rising order, so this finds the first drawing at or after the point's
        // arrival.
        const auto next = std::lower_bound(drawings.begin(), drawings.end(), at);
        ASSERT_NE(next, drawings.end());
        EXPECT_LE(*next - at, interval + 100) << "point at " << at << " ms";
    }

    // a view the user or the program sets is drawn at once, a point waiting or not
    const auto drawn_at_once = [&](const std::function<void()> &change) {
        // Drawing now starts a fresh interval, so the point plotted next would have to wait; a
        // drawing right after the change is due to the change.
        chart.replot_now();
        chart.plot({0.5}); // waits for the interval
        const qint64 changed = clock.elapsed();
        change();
        QCoreApplication::processEvents();
        return drawn_since(changed) >= 1;
    };
    EXPECT_TRUE(drawn_at_once([&] { chart.show_all(); })) << "Alles";
    EXPECT_TRUE(drawn_at_once([&] { chart.set_x_view(0, 10); })) << "a view";
    EXPECT_TRUE(drawn_at_once([&] { chart.set_follow(true); })) << "following";
}

// The named lines of the logger graph: drawn across the chart at their
// values, whatever the view was when they were set.
TEST(StripChart, LevelsAreDrawnAcrossTheChartAtTheirValues)
{
    ui::StripChart chart;
    chart.resize(600, 400);
    chart.set_traces({{Qt::green, false, QColor()}});
    // Set before the range and the view, so the lines must follow later changes of the axes.
    chart.set_levels({{7.5, QColor(255, 0, 0), "oben"}, {2.5, QColor(255, 0, 0), "unten"}});
    EXPECT_EQ(chart.levels(), 2);
    EXPECT_EQ(chart.level(1).name, "unten");
    chart.set_y_range(0, 10);
    chart.set_x_view(0, 100);
    chart.replot_now();
    const QImage image = chart.canvas()->grab().toImage();
    // rows that are red over most of the width
    QList<int> red_rows;
    for (int y = 0; y < image.height(); ++y) {
        int red = 0;
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            red += c.red() > 200 && c.green() < 80 && c.blue() < 80;
        }
        // A red row directly below a counted one belongs to the same line, so a line two pixels
        // thick counts once.
        if (red > image.width() / 2 && (red_rows.isEmpty() || red_rows.last() != y - 1))
            red_rows << y;
    }
    ASSERT_EQ(red_rows.size(), 2) << "two lines across the chart";
    // 7.5 a quarter from the top of the value axis, 2.5 a quarter from its bottom
    EXPECT_NEAR(red_rows[1] - red_rows[0], image.height() / 2.0, image.height() / 4.0);
}

TEST(ProgressWindow, ValuesBeyondTheMaximumShowTheMaximum)
{
    ui::ProgressWindow w;
    w.set_label("Übertragen");
    w.set_maximum(89);
    w.set_value(90);
    // The window remembers the value it was given, and only the bar is held at 89.
    EXPECT_EQ(w.value(), 90);
    EXPECT_EQ(w.findChild<QProgressBar *>()->value(), 89);
}

TEST(RemainingTime, FromTheMedianTimeOfTheUnitsDone)
{
    const struct {
        std::vector<qint64> unit_ms;
        int total;
        const char *text;
    } cases[] = {
        {{}, 32, ""},                                 // no rate yet
        {{1000, 1000}, 32, ""},                       // too few units yet
        {std::vector<qint64>(32, 1000), 32, ""},      // finished
        {{1000, 1000, 1000}, 32, "noch etwa 29 s"},   // 1 s per slot
        {{1200, 1200, 1200}, 32, "noch etwa 35 s"},   // 34.8 s, rounded up
        {{1000, 134000, 1000}, 32, "noch etwa 29 s"}, // a question open 2 min during one slot
        {{60000, 1000, 1000}, 4, "noch etwa 1 s"},    // a slow first unit
        {{10, 10, 10}, 100, "noch etwa 1 s"},         // never "0 s" while some is left
        {{2000, 2000, 2000}, 34, "noch etwa 1:02 min"},
        {{36000, 36000, 36000}, 103, "noch etwa 1:00 h"},
        {{1000, 1000, 1000}, 8002, "noch etwa 2:13 h"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ui::remaining_time_text(c.unit_ms, c.total), QString::fromUtf8(c.text)) << c.unit_ms.size() << "/" << c.total;
}

namespace {
// A click posted so that it arrives inside the next pause.
void post_user_click(QWidget *w)
{
    const QPointF at = QRectF(w->rect()).center();
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        // Allocated with new because postEvent takes ownership and deletes the event after
        // delivery.
        auto *e = new QMouseEvent(type, at, w->mapToGlobal(at), Qt::LeftButton,
                                  type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QCoreApplication::postEvent(w, e);
    }
}
} // namespace

TEST(Cancel, APauseAfterTheUsersCancelThrowsAndTheCleanUpIsNotCancelled)
{
    ui::ProgressWindow window;
    window.start_overall(QStringLiteral("Speicher"), 32, true);
    window.set_cancellable(true);
    window.show();
    QPushButton other(QStringLiteral("anderes Fenster"));
    other.show();
    int other_clicked = 0;
    QObject::connect(&other, &QPushButton::clicked, [&] { ++other_clicked; });

    // No CancelScope exists yet, and the request must not be kept for the one opened later.
    ui::request_cancel();
    EXPECT_FALSE(ui::cancel_requested()) << "outside a transfer a request is ignored";
    ui::pause(0.01);

    int pauses_done = 0;
    try {
        // Lives inside the try block, so it has ended by the time of the checks after the catch.
        const ui::CancelScope scope(&window);
        ui::pause(0.01);
        ++pauses_done;
        post_user_click(&other); // input to any other window is dropped meanwhile
        ui::pause(0.03);
        ++pauses_done;
        post_user_click(window.cancel_button());
        ui::pause(0.03); // the click is served in this pause, which still lasts its length
        // Not reached: the third pause throws once its time is up, which leaves the count at 2.
        ++pauses_done;
        ui::pause(0.01);
        ADD_FAILURE() << "no pause after the cancel";
    } catch (const ui::Cancelled &) {
    }
    EXPECT_EQ(pauses_done, 2);
    EXPECT_EQ(other_clicked, 0);
    EXPECT_FALSE(window.cancel_button()->isEnabled()) << "the button says it is cancelling";
    EXPECT_FALSE(ui::cancellable());
    ui::pause(0.01); // after the transfer pauses do not throw

    const ui::CancelScope scope(&window);
    // While this exists cancelling is off, and the inner CancelScope does not turn it on again.
    const ui::CleanupScope cleanup;
    const ui::CancelScope inner(&window); // a transfer inside the clean-up
    // The first cancel left the button disabled, and click() does nothing on a disabled button.
    window.cancel_button()->setEnabled(true);
    window.cancel_button()->click();
    EXPECT_NO_THROW(ui::pause(0.01));
    EXPECT_FALSE(ui::cancellable());
}

TEST(Cancel, WithoutTheWindowShownNoInputIsServed)
{
    ui::ProgressWindow window;
    window.set_cancellable(true);
    QPushButton other(QStringLiteral("anderes Fenster"));
    other.show();
    // Scope and cancellable are both in place; only show() is missing, so the hidden window alone
    // decides.
    const ui::CancelScope scope(&window);
    ui::InputGate gate;
    EXPECT_FALSE(gate.admits_input());
}

TEST(ProgressWindow, OverallProgressCountsUnitsAndTheButtonComesWithIt)
{
    ui::ProgressWindow window;
    window.start_overall(QStringLiteral("Wert"), 500, false);
    EXPECT_EQ(window.overall_text(), "Wert 0 von 500");
    window.set_overall(600);
    EXPECT_TRUE(window.overall_text().startsWith("Wert 500 von 500")) << window.overall_text().toStdString();
    window.set_cancellable(true);
    window.show();
    EXPECT_TRUE(window.cancel_button()->isVisible());
    window.end_overall();
    EXPECT_EQ(window.overall_text(), "");
    EXPECT_FALSE(window.cancel_button()->isVisible());
}

TEST(PopupWindows, EnterAndEscapeAnswerTheirButtons)
{
    struct Case {
        const char *name;
        // Button numbers count from 1, and 0 means there is none.
        int enter, escape, focus;
        Qt::Key key;
        int expected;
    };
    const Case cases[] = {
        {"Enter on Ja", 1, 2, 1, Qt::Key_Return, 1},
        {"Escape on Nein", 1, 2, 1, Qt::Key_Escape, 2},
        {"Escape on Abbrechen", 0, 3, 0, Qt::Key_Escape, 3},
        {"no Enter button: Enter answers nothing", 0, 3, 2, Qt::Key_Return, 0},
        {"no Enter button: Space takes the focused one", 0, 3, 2, Qt::Key_Space, 2},
    };
    for (const Case &c : cases) {
        ui::PopupRequest req;
        req.kind = ui::PopupKind::Buttons;
        req.title = "Frage :";
        req.text = "?";
        req.buttons = {"Ja", "Nein", "Abbrechen"};
        req.enter_button = c.enter;
        req.escape_button = c.escape;
        req.focus_button = c.focus;
        std::unique_ptr<QDialog> d(ui::create_popup_dialog(req));
        d->show();
        if (c.focus)
            d->findChildren<QPushButton *>()[c.focus - 1]->setFocus();
        // QTest delivers the key to the widget it is given, so Space goes to the focused button
        // itself; Return and Escape go to the dialog.
        QWidget *target = c.key == Qt::Key_Space ? d->findChildren<QPushButton *>()[c.focus - 1] : static_cast<QWidget *>(d.get());
        QTest::keyClick(target, c.key);
        // An open dialog still has the result 0, so 0 together with being visible means the key
        // was not taken.
        EXPECT_EQ(d->result(), c.expected) << c.name;
        EXPECT_EQ(d->isVisible(), c.expected == 0) << c.name;
    }
}

TEST(PopupWindows, QtsOwnButtonsSpeakGerman)
{
    // Called before the box is built, so its buttons are created with the German texts already in
    // place.
    ASSERT_TRUE(ui::use_german_toolkit_texts());
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text().remove(QLatin1Char('&')), "Abbrechen");
}

TEST(PopupWindows, NumberFieldsShowTheDecimalPointUnderAGermanLocale)
{
    // A widget takes the default locale when it is created, so both calls come before the field;
    // German alone would show 12,50. The default is process-wide and outlasts this test.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    ui::use_decimal_point();
    QDoubleSpinBox field;
    field.setDecimals(2);
    field.setValue(12.5);
    EXPECT_EQ(field.text(), "12.50");
}

TEST(PopupWindows, PromptTakesAtMostItsLength)
{
    ui::PopupRequest req;
    req.kind = ui::PopupKind::Prompt;
    req.title = "Eingabe Kommentar";
    req.text = "Geben Sie bitte den Kommentar ein";
    req.max_length = 10;
    std::unique_ptr<QDialog> d(ui::create_popup_dialog(req));
    d->show();
    auto *edit = d->findChild<QLineEdit *>();
    QTest::keyClicks(edit, "ABCDEFGHIJKLMN");
    EXPECT_EQ(edit->text(), "ABCDEFGHIJ");
}

TEST(PopupWindows, FileSelectionKeepsToThePatternsExtension)
{
    // Answers in place of the window: a name without extension for saving, a .txt file for
    // loading.
    ui::set_popup_responder([](const ui::PopupRequest &r) { return ui::PopupAnswer{0, r.save ? "/tmp/a" : "/tmp/b.txt", false}; });
    QString path;
    EXPECT_TRUE(ui::file_select_popup("/tmp", "*.cfg", "Speichern der Konfiguration", true, path));
    EXPECT_EQ(path, "/tmp/a.cfg");
    // b.txt does not match *.cfg and counts as no selection.
    EXPECT_FALSE(ui::file_select_popup("/tmp", "*.cfg", "Laden der Konfiguration", false, path));
    // The responder is shared by the whole program, so it is taken out before other tests open
    // pop-ups.
    ui::set_popup_responder({});
}

TEST(NumberField, ACommaIsTheDecimalSeparatorNeverAGroupSeparator)
{
    struct Case {
        const char *typed;
        double value;
    };
    const Case cases[] = {{"12,342", 12.342}, {"12.342", 12.342}, {"-0,5", -0.5}, {"12342", 12342.0}, {"0,000125", 0.000125}};
    for (const Case &c : cases) {
        ui::NumberField field;
        field.setRange(-1e6, 1e6);
        field.setDecimals(6);
        field.clear();
        QTest::keyClicks(&field, QString::fromLatin1(c.typed));
        // Turns the typed text into the value now, without waiting for Enter or a loss of focus.
        field.interpretText();
        EXPECT_DOUBLE_EQ(field.value(), c.value) << c.typed;
        EXPECT_FALSE(field.text().contains(',')) << c.typed;
    }
    // Both separators at once are no number: the second is refused as it is typed.
    ui::NumberField field;
    field.setRange(-1e6, 1e6);
    field.setDecimals(3);
    field.clear();
    QTest::keyClicks(&field, QStringLiteral("1.234,5"));
    field.interpretText();
    EXPECT_NE(field.value(), 1234.5);
}

TEST(ConfirmPopup, AsksJaNeinWithEnterOnJaAndEscapeOnNein)
{
    test::PopupScript popups;
    // Answers are used up in this order: Nein for the first question, Ja for the second.
    popups.button(2).button(1);
    EXPECT_EQ(LG_ConfirmPopup("Frage :", "Wollen Sie das Programm beenden"), 2);
    EXPECT_EQ(LG_ConfirmPopup("Frage :", "Noch einmal?"), 1);
    const ui::PopupRequest &r = popups.asked()[0];
    EXPECT_EQ(r.title, "Frage :");
    EXPECT_EQ(r.text, "Wollen Sie das Programm beenden");
    EXPECT_EQ(r.buttons, QStringList({"Ja", "Nein"}));
    EXPECT_EQ(r.enter_button, 1);
    EXPECT_EQ(r.escape_button, 2);
    EXPECT_EQ(r.focus_button, 1);
}
