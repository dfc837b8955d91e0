#include "live_view.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <cmath>
#include <limits>

#include "callbacks.h"
#include "command_tables.h"
#include "comparator_limits.h"
#include "measure_display.h"
#include "measure_panel.h"
#include "measure_panel_state.h"
#include "model.h"
#include "popups.h"
#include "read_pacing.h"
#include "strip_chart.h"

namespace omx {

// Restarting the session leaves live_view alone, so axis and scaling choices carry over to the
// next measurement.
MeasurementSession live_session;
LiveViewChoices live_view;

namespace {

QElapsedTimer histogram_drawn; // the histogram is drawn at most a few times a second

constexpr int histogram_interval_ms = 250;

// How the live session is shown: the settings of the model now.
SessionLook live_look()
{
    // Built afresh for each use, so a changed range or comparator shows at the next drawing, for
    // earlier readings too.
    SessionLook look;
    look.range = measurement_configuration.range;
    look.comparator = comparator_in_force();
    look.display_mode = measurement_configuration.display_mode;
    return look;
}

// The view of the x axis for a session that has just begun.
void start_view(MeasurePanel *p)
{
    // The width of a full view in seconds: 100 visible points at a period of 500 ms would give 50
    // s.
    const double width_s = ui::StripChart::visible_points * value_period_ms() / 1000.0;
    switch (live_view.keys) {
    case ChartKeys::number:
        p->set_x_view(0, ui::StripChart::visible_points);
        break;
    case ChartKeys::seconds:
        p->set_x_view(0, width_s);
        break;
    case ChartKeys::clock: {
        // Clock keys are seconds since the epoch; dividing as double keeps the milliseconds.
        const double start = static_cast<double>(live_session.series().start_epoch_ms()) / 1000.0;
        p->set_x_view(start, start + width_s);
        break;
    }
    }
}

void draw_histogram(MeasurePanel *p)
{
    // Restarted by any drawing, so one caused by the user also postpones the next periodic one.
    histogram_drawn.start();
    p->draw_histogram(live_session, live_look(), live_view.scaling);
}

bool histogram_in_view(MeasurePanel *p)
{
    return graphic_ctrl_loaded == 1 && p->histogram_shown();
}

void apply_value_scaling(MeasurePanel *p)
{
    // The panel learns the kind of scale first, then the axis is fitted, and the histogram follows
    // because it depends on the scaling too.
    p->set_fixed_value_scale(live_view.scaling == ValueScaling::range);
    fit_value_axis(p);
    if (histogram_in_view(p))
        draw_histogram(p);
}

} // namespace

void begin_live_session(MeasurePanel *p)
{
    live_session.restart(QDateTime::currentMSecsSinceEpoch());
    if (!p)
        return;
    p->clear_chart();
    start_view(p);
    p->set_following(true);
    draw_histogram(p);
    show_live_session(p);
}

void clear_live_session(MeasurePanel *p)
{
    begin_live_session(p);
}

std::vector<float> chart_levels()
{
    std::vector<float> levels;
    for (double l : limit_levels(live_look()))
        levels.push_back(static_cast<float>(l));
    return levels;
}

void add_live_reading(const Reading &reading)
{
    // at the reading's own time (never before the one before it, should the clock be set back)
    const MeasurementSeries &s = live_session.series();
    qint64 ms = reading.epoch_ms - s.start_epoch_ms();
    if (!s.empty())
        ms = std::max(ms, s.milliseconds(s.size() - 1));
    live_session.add(std::max<qint64>(0, ms), reading, chart_levels());
}

double newest_chart_key()
{
    const MeasurementSeries &s = live_session.series();
    // The key is in the unit of the chosen axis, and 0 stands for a session without readings.
    return s.empty() ? 0.0 : s.key(s.size() - 1, live_view.keys);
}

void after_chart_point(MeasurePanel *p)
{
    fit_value_axis(p);
}

void show_live_session(MeasurePanel *p)
{
    if (!p)
        return;
    const SessionLook look = live_look();
    p->show_statistics(live_session, look);
    p->show_pc_counts(live_session.statistics());
    p->show_class(live_session.last_class(), live_session.last_undecided());
    if (histogram_in_view(p) && (!histogram_drawn.isValid() || histogram_drawn.elapsed() >= histogram_interval_ms))
        draw_histogram(p);
}

void redraw_chart(MeasurePanel *p)
{
    if (!p)
        return;
    const MeasurementSeries &s = live_session.series();
    p->draw_session(live_session, live_look(), live_view.keys);
    // Without points there is nothing to place the x axis by, so it gets the view of a new
    // session.
    if (s.empty())
        start_view(p);
    p->set_following(p->follow_switched_on());
    apply_value_scaling(p);
}

void show_comparator_view(MeasurePanel *p)
{
    if (!p)
        return;
    p->show_class_layout(compare.limit_count == 4, measurement_configuration.display_mode == 2 || compare.state == 1);
    p->show_class_bands(live_look());
    show_live_session(p);
}

void fit_value_axis(MeasurePanel *p)
{
    if (p)
        p->fit_values(live_session, live_look(), live_view.keys, live_view.scaling);
}

void choose_chart_keys(MeasurePanel *p, ChartKeys keys)
{
    // The panel's x view is still in the old unit, so the old kind of key is needed to turn its
    // edges into point indexes.
    const ChartKeys before = live_view.keys;
    live_view.keys = keys;
    if (!p)
        return;
    p->show_chart_keys(keys);
    const MeasurementSeries &s = live_session.series();
    // the same points stay in view
    const auto [lower, upper] = p->x_view();
    // The indexes are independent of the unit. With points at 0, 0.5, 1, 1.5 and 2 s and a view
    // from 0.4 to 1.8 s, first is 1 and last is 4, so points 1 to 3 set the new view.
    const qsizetype first = s.lower_bound(lower, before);
    const qsizetype last = std::min(s.size(), s.lower_bound(upper, before));
    // Read before the redraw and set again at the end, so that setting the view in between does
    // not change the user's choice.
    const bool follow = p->follow_switched_on();
    redraw_chart(p);
    // A single point would give a view of no width.
    if (last - first >= 2)
        p->set_x_view(s.key(first, keys), s.key(last - 1, keys));
    else
        start_view(p);
    p->set_following(follow);
    fit_value_axis(p);
}

void choose_value_scaling(MeasurePanel *p, ValueScaling scaling)
{
    live_view.scaling = scaling;
    if (!p)
        return;
    p->show_value_scaling(scaling);
    apply_value_scaling(p);
}

ChartHandlers live_view_handlers()
{
    ChartHandlers h;
    h.choices = live_view;
    h.follow = [](MeasurePanel *p) { fit_value_axis(p); };
    h.keys = [](MeasurePanel *p, ChartKeys keys) { choose_chart_keys(p, keys); };
    h.scaling = [](MeasurePanel *p, ValueScaling scaling) { choose_value_scaling(p, scaling); };
    h.clear = [](MeasurePanel *p) {
        // Only the answer 1 clears; "Nein" returns 2 and leaves the session untouched.
        if (LG_ConfirmPopup(ui::confirm_delete_title,
                            QStringLiteral("Verlauf, Histogramm und Statistik dieser Messung löschen?")) == 1)
            clear_live_session(p);
    };
    h.tab = [](MeasurePanel *p, int tab) {
        live_view.tab = tab;
        // A hidden histogram is not kept up to date, so it is drawn as soon as its tab is chosen.
        if (histogram_in_view(p))
            draw_histogram(p);
    };
    h.x_view = [](MeasurePanel *p) { fit_value_axis(p); };
    // Only the choice is stored; going through choose_value_scaling would refit the axis the user
    // has just moved.
    h.user_y_view = [](MeasurePanel *) { live_view.scaling = ValueScaling::range; };
    h.redraw = [](MeasurePanel *p) { redraw_chart(p); };
    h.comparator_view = [](MeasurePanel *p) { show_comparator_view(p); };
    return h;
}

} // namespace omx
