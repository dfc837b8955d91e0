#include "session_view.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cmath>
#include <limits>

#include "command_tables.h"
#include "dialog_parts.h"
#include "histogram_chart.h"
#include "measure_display.h"
#include "setting_combo.h"

namespace omx {

namespace {

// Converts one Ohm and takes the result as a multiplier, which holds as long as to_range_unit is a
// plain proportion without an offset. If the range is shown in kOhm, the factor is 0.001 and a
// limit of 4700 Ohm lands at 4.7.
double chart_factor(const SessionLook &look)
{
    return to_range_unit(1.0f, look.range);
}

ui::XAxisKind axis_kind(ChartKeys keys)
{
    switch (keys) {
    case ChartKeys::seconds:
        return ui::XAxisKind::seconds;
    case ChartKeys::clock:
        return ui::XAxisKind::clock;
    // ChartKeys::number ends up here; axis_caption has the same fallback, so that axis kind and
    // caption agree.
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

// One value trace and one per comparator level: 3 with two levels, 5 with four, 1 with none.
int traces_of(const SessionLook &look)
{
    return 1 + static_cast<int>(comparator_levels(look.comparator).size());
}

} // namespace

QColor class_colour(int cls, int limit_count)
{
    if (cls == class_go)
        return {0x1e, 0x7b, 0x34};
    // Classes 1 and 3 lie between an inner and an outer limit only when there are four limits.
    // With two limits they are the outermost classes and fall through to the red below.
    if ((cls == 1 || cls == 3) && limit_count == 4)
        return {0xf2, 0xa9, 0x00};
    if (cls >= 0 && cls < comparator_classes)
        return {0xc6, 0x28, 0x28};
    // Grey for numbers outside 0 to comparator_classes - 1, so a value without a class can be
    // passed too.
    return {0x5f, 0x63, 0x68};
}

std::vector<ui::TraceStyle> session_traces(const SessionLook &look)
{
    // the value trace with a dark outline, so that it stands out on any band
    std::vector<ui::TraceStyle> traces{{QColor(0, 255, 0), true, QColor(0, 90, 0)}};
    // The limit traces are added in pairs in the order of limit_levels, since draw_session gives
    // trace t the level t - 1: black with two limits, red for the inner and blue for the outer
    // pair with four. For another count the value trace stays alone.
    const int n = traces_of(look);
    if (n == 3) {
        traces.push_back({Qt::black, false, QColor()});
        traces.push_back({Qt::black, false, QColor()});
    } else if (n == 5) {
        traces.push_back({QColor(255, 0, 0), false, QColor()});
        traces.push_back({QColor(255, 0, 0), false, QColor()});
        traces.push_back({QColor(0, 0, 255), false, QColor()});
        traces.push_back({QColor(0, 0, 255), false, QColor()});
    }
    return traces;
}

std::vector<double> limit_levels(const SessionLook &look)
{
    return comparator_levels(look.comparator);
}

// Splits the value axis into adjoining bands, from the lowest class to the highest, each starting
// where the one before ends. With limits of 95 and 105 Ohm and a factor of 1 the bands are -inf to
// 95, 95 to 105 and 105 to +inf.
std::vector<ui::Band> class_bands(const SessionLook &look)
{
    if (!look.comparator.on)
        return {};
    const double f = chart_factor(look);
    // The outermost bands are open-ended, so their tint covers the chart however far the user
    // zooms out or pans.
    const double inf = std::numeric_limits<double>::infinity();
    const double *l = look.comparator.limits;
    // The limits are stored from the highest to the lowest: 0 and 3 are the outer pair, 1 and 2
    // the inner. With two limits only 1 and 2 are used.
    const double above_outer = l[0] * f, above = l[1] * f, below = l[2] * f, below_outer = l[3] * f;
    // The class colour made mostly transparent (38 or 46 of 255), so that a band stays a
    // background tint. The count is passed on because it decides between amber and red.
    const auto tint = [](int cls, int count) {
        QColor c = class_colour(cls, count);
        c.setAlpha(cls == class_go ? 38 : 46);
        return c;
    };
    if (look.comparator.limit_count == 4)
        return {{-inf, below_outer, tint(4, 4)}, {below_outer, below, tint(3, 4)}, {below, above, tint(2, 4)},
                {above, above_outer, tint(1, 4)}, {above_outer, inf, tint(0, 4)}};
    return {{-inf, below, tint(3, 2)}, {below, above, tint(2, 2)}, {above, inf, tint(1, 2)}};
}

void set_chart_keys(ui::StripChart *chart, ChartKeys keys)
{
    chart->set_x_axis(axis_kind(keys), axis_caption(keys));
}

// Replaces the points of the traces and the bands with those of the whole session. The limit
// traces come from the levels the session recorded, the bands from the look, so the traces can
// step where limits changed during the session while the bands show one set of limits.
void draw_session(ui::StripChart *chart, const MeasurementSession &session, const SessionLook &look, ChartKeys keys)
{
    const MeasurementSeries &s = session.series();
    const int range = look.range;
    set_chart_keys(chart, keys);
    chart->set_points(
        0, s.size(), [&](qsizetype i) { return std::make_pair(s.key(i, keys), double(to_range_unit(s.plotted(i), range))); },
        s.size());
    // Trace 0 is the value, so limit trace t belongs to level t - 1. The bound is the chart's own
    // trace count, which therefore has to match the levels the session keeps.
    for (int t = 1; t < chart->traces(); ++t) {
        const auto &runs = s.level_runs(t - 1);
        // each run by its two ends
        std::vector<std::pair<double, double>> ends;
        // A level that stays the same is a horizontal line, for which two points do: a run from
        // index 0 to 999 becomes 2 points instead of 1000. A run of a single value has equal ends
        // and adds one point.
        ends.reserve(runs.size() * 2);
        for (const MeasurementSeries::LevelRun &r : runs) {
            const double level = to_range_unit(r.level, range);
            ends.emplace_back(s.key(r.first, keys), level);
            if (r.last > r.first)
                ends.emplace_back(s.key(r.last, keys), level);
        }
        chart->set_points(
            t, static_cast<qsizetype>(ends.size()), [&](qsizetype i) { return ends[static_cast<std::size_t>(i)]; },
            s.level_points(t - 1));
    }
    chart->set_bands(class_bands(look));
}

// Works in Ohm until the last step and sets only the value axis, reading the key span from the
// chart. The chart's x view must therefore be settled before the call.
void fit_session_values(ui::StripChart *chart, const MeasurementSession &session, const SessionLook &look,
                        ChartKeys keys, ValueScaling scaling)
{
    // On the range's scale the axis is left alone, which also keeps a zoom the user made by hand.
    if (scaling == ValueScaling::range)
        return;
    const MeasurementSeries &s = session.series();
    const qsizetype first = s.lower_bound(chart->x_lower(), keys);
    // Goes one index past the lower bound of the right edge, so that the value to which the line
    // runs at that edge counts too; the cap keeps this within the series when the view reaches
    // past its end.
    const qsizetype last = std::min(s.size(), s.lower_bound(chart->x_upper(), keys) + 1);
    std::optional<std::pair<float, float>> in_view = s.value_range(first, last);
    double lo = 0, hi = 0;
    // Tells whether lo and hi hold anything yet. Without it their initial 0 would be taken for a
    // value.
    bool any = in_view.has_value();
    if (any) {
        lo = in_view->first;
        hi = in_view->second;
    }
    if (scaling == ValueScaling::data_and_limits)
        for (double l : limit_levels(look)) {
            // The first limit sets both ends when no value is in view: limits of 95 and 105 then
            // give 95 to 105, not 0 to 105. With values from 99 to 101 in view the same limits
            // widen the span to 95 to 105.
            lo = any ? std::min(lo, l) : l;
            hi = any ? std::max(hi, l) : l;
            any = true;
        }
    // Neither values nor limits: the axis keeps its present view.
    if (!any)
        return;
    const double f = chart_factor(look);
    const auto [a, b] = value_view(lo * f, hi * f);
    chart->set_y_view(a, b);
}

void show_session_statistics(QLabel *const *f, const MeasurementSession &session, const SessionLook &look)
{
    const SessionStatistics &s = session.statistics();
    f[STAT_READS]->setText(QString::number(session.reads()));
    f[STAT_N]->setText(QString::number(s.count()));
    const QString none = QStringLiteral("–");
    if (s.count() == 0) {
        for (int i = STAT_MEAN; i < STAT_FIELDS; ++i)
            f[i]->setText(none);
        return;
    }
    const ShownUnit u = statistics_unit(look.range, s.mean());
    const auto value = [&](double ohm) { return number_text(ohm * u.per_ohm, 7) + QLatin1Char(' ') + u.name; };
    const auto spread = [&](double ohm) { return number_text(ohm * u.per_ohm, 3) + QLatin1Char(' ') + u.name; };
    f[STAT_MEAN]->setText(value(s.mean()));
    f[STAT_MIN]->setText(value(s.minimum()));
    f[STAT_MAX]->setText(value(s.maximum()));
    f[STAT_DEVIATION]->setText(s.count() > 1 ? spread(s.standard_deviation()) : none);
    f[STAT_SPAN]->setText(spread(s.span()));
    std::optional<double> cp, cpk;
    if (look.comparator.on) {
        const double lower = look.comparator.limits[2], upper = look.comparator.limits[1];
        cp = s.cp(lower, upper);
        cpk = s.cpk(lower, upper, comparison_offset(look.display_mode, look.comparator));
    }
    const auto index = [&none](std::optional<double> v) {
        return v ? QString::number(*v + 0.0, 'f', 2).replace(QStringLiteral("-0.00"), QStringLiteral("0.00")) : none;
    };
    f[STAT_CP]->setText(index(cp));
    f[STAT_CPK]->setText(index(cpk));
}

void draw_session_histogram(ui::HistogramChart *histogram, const MeasurementSession &session, const SessionLook &look,
                            ValueScaling scaling)
{
    const SessionHistogram &h = session.histogram();
    const double f = chart_factor(look);
    const ShownUnit u = statistics_unit(look.range, session.statistics().mean());
    const bool fixed = qv4710::is_fixed_range(look.range);
    // in the chart's unit with a fixed range; in Ohm with automatic ranging
    const double factor = fixed ? f : 1.0;
    histogram->set_x_name(fixed ? u.name : QStringLiteral("Ohm"));
    histogram->set_bins(h.layout().first_edge * factor, h.layout().width * factor, h.counts());
    std::vector<ui::Marker> markers;
    // The view starts as the span of the bins, already scaled; the markers below may widen it.
    double lower = h.layout().first_edge * factor, upper = h.layout().last_edge() * factor;
    if (look.comparator.on) {
        const int count = look.comparator.limit_count;
        // Limit index, class for the colour, and label. The inner pair stands first, so that a
        // comparator with two limits just takes the first two rows.
        const struct {
            int limit;
            int cls;
            const char *name;
        } limits[4] = {{2, 3, "<"}, {1, 1, ">"}, {3, 4, "<<"}, {0, 0, ">>"}};
        for (int i = 0; i < (count == 4 ? 4 : 2); ++i) {
            const double x = look.comparator.limits[limits[i].limit] * factor;
            markers.push_back({x, class_colour(limits[i].cls, count), QString::fromLatin1(limits[i].name)});
            // The limits are marked in every scaling, but only this one stretches the view to
            // them. Bins from 99 to 101 with limits of 95 and 105 give a view of 95 to 105 here,
            // and one of 99 to 101 otherwise, before value_view rounds it off.
            if (scaling == ValueScaling::data_and_limits) {
                lower = std::min(lower, x);
                upper = std::max(upper, x);
            }
        }
    }
    if (session.statistics().count() > 0)
        markers.push_back({session.statistics().mean() * factor, QColor(0x1f, 0x3a, 0x5f), QStringLiteral("x̄")});
    histogram->set_markers(markers);
    // Without bins there is no span to show, so the x view stays as it was.
    if (h.layout().bins > 0) {
        const auto [a, b] = value_view(lower, upper);
        histogram->set_x_view(a, b);
    }
}

namespace {

// The fields of the statistics strip: object name, caption, tooltip.
const struct {
    const char *name;
    const char *caption;
    const char *tip;
} statistic_fields[STAT_FIELDS] = {
    {"stat_reads", "gelesen", "Werte, die der PC in dieser Messung vom Gerät gelesen hat"},
    {"stat_n", "n", "Messwerte der Statistik (ohne Überlauf und Referenzmessung)"},
    {"stat_mean", "Mittelwert", "Mittelwert der Messwerte"},
    {"stat_deviation", "Std.-Abw.", "Standardabweichung der Messwerte (Stichprobe, n-1)"},
    {"stat_min", "Min", "Kleinster Messwert"},
    {"stat_max", "Max", "Größter Messwert"},
    {"stat_span", "Spanne", "Max - Min"},
    {"stat_cp", "Cp", "Prozessfähigkeit: Abstand der Grenzen '<' und '>' durch sechs Standardabweichungen"},
    {"stat_cpk", "Cpk", "Prozessfähigkeit mit Lage: Abstand des Mittelwerts zur näheren Grenze durch drei "
                        "Standardabweichungen"},
};

} // namespace

// The table is indexed by the enum, so its rows must keep the order of StatisticField. STAT_FIELDS
// itself is a count and not a valid argument.
const char *statistic_field_name(StatisticField field)
{
    return statistic_fields[field].name;
}

// Builds two rows, captions above values, and stores the value labels in the caller's array, which
// needs room for STAT_FIELDS pointers. The labels belong to owner; the layout has no parent until
// the caller adds it to one.
QGridLayout *statistics_strip(QWidget *owner, QLabel **statistics)
{
    auto *stats = new QGridLayout;
    stats->setHorizontalSpacing(14);
    stats->setVerticalSpacing(0);
    for (int i = 0; i < STAT_FIELDS; ++i) {
        auto *caption = new QLabel(QString::fromUtf8(statistic_fields[i].caption), owner);
        QFont small = caption->font();
        small.setPointSizeF(small.pointSizeF() * 0.85);
        caption->setFont(small);
        caption->setStyleSheet(QStringLiteral("color: palette(mid);"));
        statistics[i] = ui::named(new QLabel(QStringLiteral("–"), owner), statistic_fields[i].name);
        statistics[i]->setTextInteractionFlags(Qt::TextSelectableByMouse);
        statistics[i]->setToolTip(QString::fromUtf8(statistic_fields[i].tip));
        caption->setToolTip(statistics[i]->toolTip());
        stats->addWidget(caption, 0, i);
        stats->addWidget(statistics[i], 1, i);
    }
    // An empty column after the last field takes the spare width, which keeps the fields together
    // at the left.
    stats->setColumnStretch(STAT_FIELDS, 1);
    return stats;
}

// Each entry carries its ChartKeys value as item data. The handler casts that data back, so the
// entries can be reordered or renamed without touching it.
QComboBox *chart_keys_choice(QWidget *owner)
{
    auto *box = ui::named(new QComboBox(owner), "x_axis_choice");
    box->addItem(QStringLiteral("Messwert-Nr."), static_cast<int>(ChartKeys::number));
    box->addItem(QStringLiteral("Sekunden seit Start"), static_cast<int>(ChartKeys::seconds));
    box->addItem(QStringLiteral("Uhrzeit"), static_cast<int>(ChartKeys::clock));
    box->setToolTip(QStringLiteral(
        "Was die Zeitachse zählt: die Nummer des Wertes, die Sekunden seit dem Start oder die Uhrzeit"));
    return box;
}

QComboBox *value_scaling_choice(QWidget *owner)
{
    auto *box = ui::named(new QComboBox(owner), "value_scaling");
    box->addItem(QStringLiteral("Skala des Bereichs"), static_cast<int>(ValueScaling::range));
    box->addItem(QStringLiteral("an Werte anpassen"), static_cast<int>(ValueScaling::data));
    box->addItem(QStringLiteral("an Werte und Grenzen anpassen"), static_cast<int>(ValueScaling::data_and_limits));
    box->setToolTip(QStringLiteral("Werteachse: die Skala des Messbereichs (oder Min/Max), oder an die sichtbaren "
                                   "Werte angepasst, auf Wunsch mit den Grenzen des Komparators"));
    return box;
}

SessionView::SessionView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("session_view"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(statistics_strip(this, statistics));
    tabs = ui::named(new QTabWidget(this), "chart_tabs");
    auto *page = new QWidget(tabs);
    auto *page_layout = new QVBoxLayout(page);
    page_layout->setContentsMargins(0, 0, 0, 0);
    chart = ui::named(new ui::StripChart(page), "chart");
    chart->setToolTip(QStringLiteral("Verlauf der Messwerte. Mausrad: Zeitachse zoomen, Strg+Mausrad: Werteachse "
                                     "zoomen, Ziehen: verschieben. Die Bänder zeigen die Klassen des Komparators."));
    chart->set_follow(false);
    page_layout->addWidget(chart, 1);
    auto *tools = new QHBoxLayout;
    show_all_button = ui::named(new QPushButton(QStringLiteral("Alles"), page), "show_all");
    show_all_button->setToolTip(QStringLiteral("Alle Werte zeigen"));
    x_axis_choice = chart_keys_choice(page);
    value_scaling = value_scaling_choice(page);
    tools->addWidget(show_all_button);
    tools->addWidget(new QLabel(QStringLiteral("Zeitachse:"), page));
    tools->addWidget(x_axis_choice);
    tools->addWidget(new QLabel(QStringLiteral("Werteachse:"), page));
    tools->addWidget(value_scaling);
    tools->addStretch();
    page_layout->addLayout(tools);
    tabs->addTab(page, QStringLiteral("Verlauf"));
    histogram = ui::named(new ui::HistogramChart(tabs), "histogram");
    histogram->setToolTip(QStringLiteral("Verteilung der Messwerte mit den Grenzen des Komparators und dem Mittelwert"));
    tabs->addTab(histogram, QStringLiteral("Histogramm"));
    layout->addWidget(tabs, 1);
    // The box starts on its first entry, the range's scale, while scaling_ starts as data. The x
    // axis box needs no such step, as its first entry is already the initial keys_.
    ui::select_setting(value_scaling, static_cast<int>(scaling_));

    connect(show_all_button, &QPushButton::clicked, this, [this] { chart->show_all(); });
    // The activated signal comes only from a choice by the user, so choose_keys and choose_scaling
    // can set the boxes without being called again.
    connect(x_axis_choice, &QComboBox::activated, this,
            [this] { choose_keys(static_cast<ChartKeys>(x_axis_choice->currentData().toInt())); });
    connect(value_scaling, &QComboBox::activated, this,
            [this] { choose_scaling(static_cast<ValueScaling>(value_scaling->currentData().toInt())); });
    connect(tabs, &QTabWidget::currentChanged, this, [this] {
        if (session_)
            draw_session_histogram(histogram, *session_, look_, scaling_);
    });
    // Zooming or panning along x changes which values are in view, so the value axis is fitted
    // again.
    chart->on_x_view = [this] {
        if (session_)
            fit_session_values(chart, *session_, look_, keys_, scaling_);
    };
    // the user's zoom of the value axis is a fixed scale of his own
    chart->on_user_y_view = [this] {
        // With the range setting fit_session_values returns at once, so later panning leaves the
        // user's zoom in place. It is set here directly because choose_scaling would also call
        // set_fixed_scale and redraw statistics and histogram.
        scaling_ = ValueScaling::range;
        ui::select_setting(value_scaling, static_cast<int>(scaling_));
    };
}

// Keeps the pointer but copies the look, so the session must outlive its display here. Null is
// accepted: redraw and the handlers then skip the session.
void SessionView::show_session(const MeasurementSession *session, const SessionLook &look)
{
    session_ = session;
    look_ = look;
    // Must come before redraw, since draw_session loops over the traces the chart has.
    chart->set_traces(session_traces(look));
    if (const std::optional<ChartAxis> axis = axis_for_range(look.range)) {
        chart->set_y_name(axis->unit);
        chart->set_y_range(axis->min, axis->max);
    } else {
        chart->set_y_name(QStringLiteral("Ohm"));
    }
    redraw();
}

// The order matters: show_all sets the x view over the new points, and choose_scaling then fits
// the value axis to that view. Passing the current scaling again also brings statistics and
// histogram up to date.
void SessionView::redraw()
{
    if (!session_)
        return;
    draw_session(chart, *session_, look_, keys_);
    chart->show_all();
    choose_scaling(scaling_);
}

// Changes the meaning of every x position, so the old zoom can't be kept; redraw shows the whole
// session in the new keys.
void SessionView::choose_keys(ChartKeys keys)
{
    keys_ = keys;
    ui::select_setting(x_axis_choice, static_cast<int>(keys));
    redraw();
}

void SessionView::choose_scaling(ValueScaling scaling)
{
    scaling_ = scaling;
    ui::select_setting(value_scaling, static_cast<int>(scaling));
    // Set before the fit, which does nothing for the range's scale and otherwise sets the axis
    // itself.
    chart->set_fixed_scale(scaling == ValueScaling::range);
    if (!session_)
        return;
    fit_session_values(chart, *session_, look_, keys_, scaling_);
    show_session_statistics(statistics, *session_, look_);
    draw_session_histogram(histogram, *session_, look_, scaling_);
}

} // namespace omx
