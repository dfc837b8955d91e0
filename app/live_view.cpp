#include "live_view.h"

#include <QComboBox>
#include <QDateTime>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QTabWidget>
#include <cmath>
#include <limits>

#include "callbacks.h"
#include "command_tables.h"
#include "fit_label.h"
#include "histogram_chart.h"
#include "measure_display.h"
#include "measure_panel.h"
#include "measure_panel_state.h"
#include "model.h"
#include "popups.h"
#include "read_pacing.h"
#include "setting_combo.h"
#include "strip_chart.h"

namespace omx {

MeasurementSession live_session;
LiveViewChoices live_view;

namespace {

QElapsedTimer session_clock;
QElapsedTimer histogram_drawn; // the histogram is drawn at most a few times a second

constexpr int histogram_interval_ms = 250;

ComparatorSettings comparator_settings()
{
    ComparatorSettings c;
    c.on = compare.state == 1;
    c.limit_count = compare.limit_count;
    c.relative_mode = compare.relative_mode;
    c.fault_mode = compare.fault_mode;
    for (int i = 0; i < 4; ++i)
        c.limits[i] = compare.limit[i];
    c.reference = measurement_configuration.reference_value;
    return c;
}

// The factor from Ohm to the chart's unit (the unit of the fixed range).
double chart_factor()
{
    return to_range_unit(1.0f, measurement_configuration.range);
}

ui::XAxisKind axis_kind(ChartKeys keys)
{
    switch (keys) {
    case ChartKeys::seconds:
        return ui::XAxisKind::seconds;
    case ChartKeys::clock:
        return ui::XAxisKind::clock;
    default:
        return ui::XAxisKind::number;
    }
}

QString axis_caption(ChartKeys keys)
{
    switch (keys) {
    case ChartKeys::seconds:
        return QStringLiteral("Zeit seit Start (s)");
    case ChartKeys::clock:
        return QStringLiteral("Uhrzeit");
    default:
        return QStringLiteral("Messung");
    }
}

// The view of the x axis for a session that has just begun.
void start_view(MeasurePanel *p)
{
    const MeasurementConfiguration &m = measurement_configuration;
    const double width_s = ui::StripChart::visible_points *
                           value_period_ms(m.nplc, m.average_type, m.average_count) / 1000.0;
    switch (live_view.keys) {
    case ChartKeys::number:
        p->chart->set_x_view(0, ui::StripChart::visible_points);
        break;
    case ChartKeys::seconds:
        p->chart->set_x_view(0, width_s);
        break;
    case ChartKeys::clock: {
        const double start = static_cast<double>(live_session.series().start_epoch_ms()) / 1000.0;
        p->chart->set_x_view(start, start + width_s);
        break;
    }
    }
}

void set_follow(MeasurePanel *p, bool on)
{
    p->chart->set_follow(on);
    const QSignalBlocker quiet(p->follow_button);
    p->follow_button->setChecked(on);
}

// The limits (Ohm) of the comparator that the chart draws, by trace.
std::vector<double> limit_levels()
{
    const int n = chart_traces(compare.state, compare.limit_count);
    const double in_trace_order[4] = {compare.limit[2], compare.limit[1], compare.limit[3], compare.limit[0]};
    return std::vector<double>(in_trace_order, in_trace_order + (n - 1));
}

std::vector<ui::Band> class_bands()
{
    if (compare.state != 1)
        return {};
    const double f = chart_factor();
    const double inf = std::numeric_limits<double>::infinity();
    const double above_outer = compare.limit[0] * f, above = compare.limit[1] * f, below = compare.limit[2] * f,
                 below_outer = compare.limit[3] * f;
    const auto tint = [](int cls, int count) {
        QColor c = class_colour(cls, count);
        c.setAlpha(cls == class_go ? 38 : 46);
        return c;
    };
    if (compare.limit_count == 4)
        return {{-inf, below_outer, tint(4, 4)}, {below_outer, below, tint(3, 4)}, {below, above, tint(2, 4)},
                {above, above_outer, tint(1, 4)}, {above_outer, inf, tint(0, 4)}};
    return {{-inf, below, tint(3, 2)}, {below, above, tint(2, 2)}, {above, inf, tint(1, 2)}};
}

void show_statistics(MeasurePanel *p)
{
    const SessionStatistics &s = live_session.statistics();
    QLabel *const *f = p->statistics;
    f[STAT_READS]->setText(QString::number(live_session.reads()));
    f[STAT_N]->setText(QString::number(s.count()));
    const QString none = QStringLiteral("–");
    if (s.count() == 0) {
        for (int i = STAT_MEAN; i < STAT_FIELDS; ++i)
            f[i]->setText(none);
        return;
    }
    const ShownUnit u = statistics_unit(measurement_configuration.range, s.mean());
    const auto value = [&](double ohm) { return number_text(ohm * u.per_ohm, 7) + QLatin1Char(' ') + u.name; };
    const auto spread = [&](double ohm) { return number_text(ohm * u.per_ohm, 3) + QLatin1Char(' ') + u.name; };
    f[STAT_MEAN]->setText(value(s.mean()));
    f[STAT_MIN]->setText(value(s.minimum()));
    f[STAT_MAX]->setText(value(s.maximum()));
    f[STAT_DEVIATION]->setText(s.count() > 1 ? spread(s.standard_deviation()) : none);
    f[STAT_SPAN]->setText(spread(s.span()));
    std::optional<double> cp, cpk;
    if (compare.state == 1) {
        const ComparatorSettings c = comparator_settings();
        const double lower = compare.limit[2], upper = compare.limit[1];
        cp = s.cp(lower, upper);
        cpk = s.cpk(lower, upper, comparison_offset(measurement_configuration.display_mode, c));
    }
    f[STAT_CP]->setText(cp ? QString::number(*cp, 'f', 2) : none);
    f[STAT_CPK]->setText(cpk ? QString::number(*cpk, 'f', 2) : none);
}

void show_counts(MeasurePanel *p)
{
    const SessionStatistics &s = live_session.statistics();
    for (int i = 0; i < comparator_classes; ++i) {
        const std::int64_t n = s.class_count(i);
        p->pc_class_counters[i]->setText(
            s.classified() == 0 ? QString::number(n)
                                : QStringLiteral("%1 (%2 %)").arg(n).arg(s.class_share(i) * 100.0, 0, 'f', 1));
    }
    p->pc_total->setText(QString::number(s.classified()));
    long long instrument = 0;
    for (int i = 0; i < comparator_classes; ++i)
        instrument += compare.class_count[i];
    p->instrument_total->setText(QString::number(instrument));
    // stale while measuring, as the counters it adds up
    p->instrument_total->setEnabled(p->class_counters[class_go]->isEnabled());
}

void show_class(MeasurePanel *p)
{
    const int cls = live_session.last_class();
    p->class_display->setText(cls >= 0 ? QString::fromLatin1(comparator_class_word(cls)) : QStringLiteral("–"));
    QPalette palette = p->class_display->palette();
    const QColor background = class_colour(cls, compare.limit_count);
    palette.setColor(QPalette::Window, background);
    palette.setColor(QPalette::WindowText, background.lightness() > 150 ? Qt::black : Qt::white);
    p->class_display->setPalette(palette);
}

void draw_histogram(MeasurePanel *p)
{
    histogram_drawn.start();
    const SessionHistogram &h = live_session.histogram();
    const double f = chart_factor();
    const ShownUnit u = statistics_unit(measurement_configuration.range, live_session.statistics().mean());
    const bool fixed = qv4710::is_fixed_range(measurement_configuration.range);
    // in the chart's unit with a fixed range; in Ohm with automatic ranging
    const double factor = fixed ? f : 1.0;
    p->histogram->set_x_name(fixed ? u.name : QStringLiteral("Ohm"));
    p->histogram->set_bins(h.layout().first_edge * factor, h.layout().width * factor, h.counts());
    std::vector<ui::Marker> markers;
    double lower = h.layout().first_edge * factor, upper = h.layout().last_edge() * factor;
    if (compare.state == 1) {
        const bool four = compare.limit_count == 4;
        const struct {
            int limit;
            int cls;
            const char *name;
        } limits[4] = {{2, 3, "<"}, {1, 1, ">"}, {3, 4, "<<"}, {0, 0, ">>"}};
        for (int i = 0; i < (four ? 4 : 2); ++i) {
            const double x = compare.limit[limits[i].limit] * factor;
            markers.push_back({x, class_colour(limits[i].cls, compare.limit_count),
                               QString::fromLatin1(limits[i].name)});
            if (live_view.scaling == ValueScaling::data_and_limits) {
                lower = std::min(lower, x);
                upper = std::max(upper, x);
            }
        }
    }
    if (live_session.statistics().count() > 0)
        markers.push_back({live_session.statistics().mean() * factor, QColor(0x1f, 0x3a, 0x5f), QStringLiteral("x̄")});
    p->histogram->set_markers(markers);
    if (h.layout().bins > 0) {
        const auto [a, b] = value_view(lower, upper);
        p->histogram->set_x_view(a, b);
    }
}

bool histogram_in_view(MeasurePanel *p)
{
    return graphic_ctrl_loaded == 1 && p->chart_tabs->currentWidget() == p->histogram;
}

void apply_value_scaling(MeasurePanel *p)
{
    p->chart->set_fixed_scale(live_view.scaling == ValueScaling::range);
    fit_value_axis(p);
    if (histogram_in_view(p))
        draw_histogram(p);
}

} // namespace

QColor class_colour(int cls, int limit_count)
{
    if (cls == class_go)
        return {0x1e, 0x7b, 0x34};
    if ((cls == 1 || cls == 3) && limit_count == 4)
        return {0xf2, 0xa9, 0x00};
    if (cls >= 0 && cls < comparator_classes)
        return {0xc6, 0x28, 0x28};
    return {0x5f, 0x63, 0x68};
}

void begin_live_session(MeasurePanel *p)
{
    live_session.restart(QDateTime::currentMSecsSinceEpoch());
    session_clock.start();
    if (!p)
        return;
    p->chart->clear();
    start_view(p);
    set_follow(p, true);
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
    for (double l : limit_levels())
        levels.push_back(static_cast<float>(l));
    return levels;
}

void add_live_reading(const QByteArray &reply)
{
    if (!session_clock.isValid())
        session_clock.start();
    const SessionReading r = reading_of_reply(reply, measurement_configuration.display_mode, comparator_settings());
    const std::vector<float> levels = chart_levels();
    live_session.add(session_clock.elapsed(), r, levels);
}

double newest_chart_key()
{
    const MeasurementSeries &s = live_session.series();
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
    show_statistics(p);
    show_counts(p);
    show_class(p);
    if (histogram_in_view(p) && (!histogram_drawn.isValid() || histogram_drawn.elapsed() >= histogram_interval_ms))
        draw_histogram(p);
}

void redraw_chart(MeasurePanel *p)
{
    if (!p)
        return;
    const MeasurementSeries &s = live_session.series();
    const ChartKeys keys = live_view.keys;
    const int range = measurement_configuration.range;
    p->chart->set_x_axis(axis_kind(keys), axis_caption(keys));
    p->chart->set_points(
        0, s.size(), [&](qsizetype i) { return std::make_pair(s.key(i, keys), double(to_range_unit(s.plotted(i), range))); },
        s.size());
    for (int t = 1; t < p->chart->traces(); ++t) {
        const auto &runs = s.level_runs(t - 1);
        // each run by its two ends
        std::vector<std::pair<double, double>> ends;
        ends.reserve(runs.size() * 2);
        for (const MeasurementSeries::LevelRun &r : runs) {
            const double level = to_range_unit(r.level, range);
            ends.emplace_back(s.key(r.first, keys), level);
            if (r.last > r.first)
                ends.emplace_back(s.key(r.last, keys), level);
        }
        p->chart->set_points(
            t, static_cast<qsizetype>(ends.size()), [&](qsizetype i) { return ends[static_cast<std::size_t>(i)]; },
            s.level_points(t - 1));
    }
    p->chart->set_bands(class_bands());
    if (s.empty())
        start_view(p);
    set_follow(p, p->follow_button->isChecked());
    apply_value_scaling(p);
}

void show_comparator_view(MeasurePanel *p)
{
    if (!p)
        return;
    const bool four = compare.limit_count == 4;
    for (int i : {0, 4}) {
        p->pc_class_counters[i]->setVisible(four);
        p->class_names[i]->setVisible(four);
    }
    p->class_display->setVisible(measurement_configuration.display_mode == 2 || compare.state == 1);
    p->chart->set_bands(class_bands());
    show_live_session(p);
}

void fit_value_axis(MeasurePanel *p)
{
    if (!p || live_view.scaling == ValueScaling::range)
        return;
    const MeasurementSeries &s = live_session.series();
    const ChartKeys keys = live_view.keys;
    const qsizetype first = s.lower_bound(p->chart->x_lower(), keys);
    const qsizetype last = std::min(s.size(), s.lower_bound(p->chart->x_upper(), keys) + 1);
    std::optional<std::pair<float, float>> in_view = s.value_range(first, last);
    double lo = 0, hi = 0;
    bool any = in_view.has_value();
    if (any) {
        lo = in_view->first;
        hi = in_view->second;
    }
    if (live_view.scaling == ValueScaling::data_and_limits)
        for (double l : limit_levels()) {
            lo = any ? std::min(lo, l) : l;
            hi = any ? std::max(hi, l) : l;
            any = true;
        }
    if (!any)
        return;
    const double f = chart_factor();
    const auto [a, b] = value_view(lo * f, hi * f);
    p->chart->set_y_view(a, b);
}

void choose_chart_keys(MeasurePanel *p, ChartKeys keys)
{
    const ChartKeys before = live_view.keys;
    live_view.keys = keys;
    if (!p)
        return;
    ui::select_setting(p->x_axis_choice, static_cast<int>(keys));
    const MeasurementSeries &s = live_session.series();
    // the same points stay in view
    const qsizetype first = s.lower_bound(p->chart->x_lower(), before);
    const qsizetype last = std::min(s.size(), s.lower_bound(p->chart->x_upper(), before));
    const bool follow = p->chart->following();
    redraw_chart(p);
    if (last - first >= 2)
        p->chart->set_x_view(s.key(first, keys), s.key(last - 1, keys));
    else
        start_view(p);
    set_follow(p, follow);
    fit_value_axis(p);
}

void choose_value_scaling(MeasurePanel *p, ValueScaling scaling)
{
    live_view.scaling = scaling;
    if (!p)
        return;
    ui::select_setting(p->value_scaling, static_cast<int>(scaling));
    apply_value_scaling(p);
}

void wire_live_controls(MeasurePanel *p)
{
    ui::select_setting(p->x_axis_choice, static_cast<int>(live_view.keys));
    ui::select_setting(p->value_scaling, static_cast<int>(live_view.scaling));
    p->chart->set_x_axis(axis_kind(live_view.keys), axis_caption(live_view.keys));
    p->chart->set_fixed_scale(live_view.scaling == ValueScaling::range);
    p->chart_tabs->setCurrentIndex(live_view.tab);

    QObject::connect(p->follow_button, &QPushButton::toggled, p, [p](bool on) {
        p->chart->set_follow(on);
        fit_value_axis(p);
    });
    QObject::connect(p->show_all_button, &QPushButton::clicked, p, [p] {
        p->chart->show_all();
        set_follow(p, false);
    });
    QObject::connect(p->x_axis_choice, &QComboBox::activated, p,
                     [p] { choose_chart_keys(p, static_cast<ChartKeys>(p->x_axis_choice->currentData().toInt())); });
    QObject::connect(p->value_scaling, &QComboBox::activated, p, [p] {
        choose_value_scaling(p, static_cast<ValueScaling>(p->value_scaling->currentData().toInt()));
    });
    QObject::connect(p->clear_session_button, &QPushButton::clicked, p, [p] {
        ui::CallbackScope scope;
        if (LG_ConfirmPopup(ui::confirm_delete_title,
                            QStringLiteral("Verlauf, Histogramm und Statistik dieser Messung löschen?")) == 1)
            clear_live_session(p);
    });
    QObject::connect(p->chart_tabs, &QTabWidget::currentChanged, p, [p](int tab) {
        live_view.tab = tab;
        if (histogram_in_view(p))
            draw_histogram(p);
    });
    p->chart->on_user_x_view = [p] {
        const QSignalBlocker quiet(p->follow_button);
        p->follow_button->setChecked(false);
    };
    p->chart->on_x_view = [p] { fit_value_axis(p); };
    // the user's zoom of the value axis is a fixed scale of his own
    p->chart->on_user_y_view = [p] {
        live_view.scaling = ValueScaling::range;
        ui::select_setting(p->value_scaling, static_cast<int>(ValueScaling::range));
        p->axis_min->setValue(p->chart->y_min());
        p->axis_max->setValue(p->chart->y_max());
    };
}

} // namespace omx
