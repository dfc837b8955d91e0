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
#include "comparator_limits.h"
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

// How the live session is shown: the settings of the model now.
SessionLook live_look()
{
    SessionLook look;
    look.range = measurement_configuration.range;
    look.comparator = comparator_in_force();
    look.display_mode = measurement_configuration.display_mode;
    return look;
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

void show_statistics(MeasurePanel *p)
{
    show_session_statistics(p->statistics, live_session, live_look());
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
    draw_session_histogram(p->histogram, live_session, live_look(), live_view.scaling);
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
    for (double l : limit_levels(live_look()))
        levels.push_back(static_cast<float>(l));
    return levels;
}

void add_live_reading(const QByteArray &reply)
{
    if (!session_clock.isValid())
        session_clock.start();
    const SessionReading r = reading_of_reply(reply, measurement_configuration.display_mode, comparator_in_force());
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
    draw_session(p->chart, live_session, live_look(), live_view.keys);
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
    p->chart->set_bands(class_bands(live_look()));
    show_live_session(p);
}

void fit_value_axis(MeasurePanel *p)
{
    if (p)
        fit_session_values(p->chart, live_session, live_look(), live_view.keys, live_view.scaling);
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
    set_chart_keys(p->chart, live_view.keys);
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
        ui::command(p, [p] {
            if (LG_ConfirmPopup(ui::confirm_delete_title,
                                QStringLiteral("Verlauf, Histogramm und Statistik dieser Messung löschen?")) == 1)
                clear_live_session(p);
        });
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
