#include "measure_panel.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPalette>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

#include "ascii_export.h"
#include "callbacks.h"
#include "command_tables.h"
#include "comparator_limits.h"
#include "connection.h"
#include "dialog_parts.h"
#include "number_field.h"
#include "printing.h"
#include "fit_label.h"
#include "histogram_chart.h"
#include "log_conf_dialog.h"
#include "logger_counts.h"
#include "measure_display.h"
#include "measure_panel_state.h"
#include "model.h"
#include "popups.h"
#include "qv4710.h"
#include "setting_combo.h"
#include "strip_chart.h"
#include "timer.h"

namespace omx {

// Null means that there is no panel to update, so the free functions at the end test it first. The
// measurement cycle also compares it with the panel a tick began with, to notice that the window
// was closed during a pause.
MeasurePanel *measure_panel = nullptr;
// Set to 1 to make the next show_model fill the block list and fetch the logger counts; show_model
// sets it back to 0, so this happens once per request.
int panel_just_loaded = 0;

namespace {

const QString locked_while_measuring_text = QStringLiteral("Während der Messung gesperrt – STOP zum Ändern");

const QString class_display_tip = QStringLiteral(
    "Klasse des zuletzt gelesenen Wertes: GO innerhalb der Grenzen (grün), "
    "HI/LO zwischen den Grenzen (gelb bei vier Grenzen, sonst rot), HIHI/LOLO außerhalb (rot); "
    "mit ? und blasser: unentschieden.");

const QString undecided_tip = QStringLiteral(
    "Unentschieden (?): der Wert liegt weniger als eine Anzeigestelle neben einer Grenze, die feiner ist als "
    "die angezeigten Stellen; der PC kann ihn nicht sicher einordnen. Die Zähler des Geräts gelten.");

// A handler the window was given, if any.
template <class Handler, class... Arguments>
void call(const Handler &handler, Arguments... arguments)
{
    // A handler left empty makes its control do nothing, where calling an empty std::function
    // would throw. The panel can therefore be built with only some of its handlers given.
    if (handler)
        handler(arguments...);
}

// Read-only keeps the user from typing into a result, while setText from the program still works.
// The object name makes the field findable from outside the class.
QLineEdit *display_field(QWidget *parent, const char *name)
{
    auto *f = new QLineEdit(parent);
    f->setObjectName(QString::fromLatin1(name));
    f->setReadOnly(true);
    f->setMinimumWidth(110);
    return f;
}

QLabel *lamp(QWidget *parent, const char *name)
{
    auto *l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    // The fixed size belongs with the corner radius of 7 in light: half of 14 pixels turns the
    // square into a circle. Change both together.
    l->setFixedSize(14, 14);
    return l;
}

template <class Control>
void tip(Control *control, const char *text)
{
    control->setToolTip(QString::fromUtf8(text));
}

// The state is kept twice: as the "lit" property, which working_light_lit reads back, and as the
// colour in the style sheet. Code that set only the style sheet would leave the property telling
// the old state.
void light(QLabel *lamp, bool on, const QColor &colour)
{
    lamp->setProperty("lit", on);
    lamp->setStyleSheet(QStringLiteral("border-radius: 7px; border: 1px solid #555; background: %1;")
                            .arg(on ? colour.name() : QStringLiteral("#444")));
}

} // namespace

// The order matters. The build steps create the controls, the lamps are then painted dark, and
// wire comes last because it dereferences nearly all of the controls and also applies the stored
// chart choices. A new control has to be created before wire refers to it.
MeasurePanel::MeasurePanel(PanelHandlers handlers, QWidget *parent) : QWidget(parent), handlers_(std::move(handlers))
{
    setObjectName(QStringLiteral("measure_panel"));
    auto *top = new QHBoxLayout(this);

    // Left: value and class, start/stop, statistics, chart and histogram.
    left_ = new QVBoxLayout;
    build_value_row();
    build_run_row();
    // The session's statistics in one strip.
    QGridLayout *stats = statistics_strip(this, statistics_);
    left_->addLayout(stats);
    build_chart_area();
    top->addLayout(left_, 3);

    // Right: the settings groups, scrolling on a small screen.
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *settings = new QWidget(scroll);
    auto *right = new QVBoxLayout(settings);
    right->setContentsMargins(0, 0, 0, 0);
    build_measurement_group(right);
    build_comparator_group(right);
    build_envelope_group(right);
    build_logger_group(right);
    build_temperature_group(right);
    build_bottom_row(right);
    right->addStretch();
    scroll->setWidget(settings);
    ui::wheel_scrolls_past_selectors(settings);
    // The horizontal scroll bar is switched off, so a pane narrower than its content would cut the
    // groups off with no way to reach the rest. The minimum is therefore the width of the content
    // plus that of the vertical scroll bar and a small margin.
    scroll->setMinimumWidth(settings->sizeHint().width() + style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 6);
    top->addWidget(scroll, 2);

    build_keys_and_timers();
    set_working_light(false);
    light(voltage_limit_indicator_, false, Qt::yellow);
    light(load_indicator_, false, Qt::yellow);
    wire();
}

// The value and its class, growing with the window.
void MeasurePanel::build_value_row()
{
    display_row_ = new QWidget(this);
    auto *display_layout = new QHBoxLayout(display_row_);
    display_layout->setContentsMargins(0, 0, 0, 0);
    value_display_ = ui::named(new ui::FitLabel(QString::fromLatin1(no_value_yet), display_row_), "value_display");
    QFont big = value_display_->font();
    big.setBold(true);
    big.setFamily(QStringLiteral("Monospace"));
    value_display_->setFont(big);
    value_display_->set_preferred_size(QSize(420, 64));
    value_display_->set_text_heights(20, 400);
    value_display_->setFrameShape(QFrame::StyledPanel);
    value_display_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    tip(value_display_, "Der zuletzt gelesene Messwert mit Einheit, oder die Meldung des Geräts. "
                       "Die Schrift wächst mit dem Fenster.");
    class_display_ = ui::named(new ui::FitLabel(QString(), display_row_), "class_display");
    QFont bold = class_display_->font();
    bold.setBold(true);
    class_display_->setFont(bold);
    class_display_->set_preferred_size(QSize(160, 64));
    class_display_->set_text_heights(20, 400);
    class_display_->setAlignment(Qt::AlignCenter);
    class_display_->setAutoFillBackground(true);
    class_display_->setToolTip(class_display_tip);
    display_layout->addWidget(value_display_, 3);
    display_layout->addWidget(class_display_, 2);
    left_->addWidget(display_row_, 1);
}

// START/STOP with the working light, and the switches of the run.
void MeasurePanel::build_run_row()
{
    auto *run_row = new QHBoxLayout;
    start_stop_ = ui::named(new QPushButton(QStringLiteral("START"), this), "start_stop");
    // Being checkable, the button carries the requested state itself: start_requested reads it.
    // The caption hangs on toggled, which fires for setChecked as well, so it also follows when
    // the cycle ends a measurement through show_started(false).
    start_stop_->setCheckable(true);
    start_stop_->setMinimumWidth(110);
    // the switch names what a click does next
    connect(start_stop_, &QPushButton::toggled, this,
            [this](bool on) { start_stop_->setText(on ? QStringLiteral("STOP") : QStringLiteral("START")); });
    start_stop_->setMinimumHeight(36);
    tip(start_stop_,
        "Messung starten und stoppen (F5). Ein neuer START beginnt Verlauf, Histogramm und Statistik neu.");
    working_lamp_ = lamp(this, "working_lamp");
    tip(working_lamp_, "Leuchtet, solange gemessen wird");
    working_label_ = ui::named(new QLabel(this), "working_label");
    tip(working_label_, "Zeigt \"Messung\", solange gemessen wird");
    working_label_->setMinimumWidth(60);
    demo_cycling_ = ui::named(new QCheckBox(QStringLiteral("Demo-Zyklus"), this), "demo_cycling");
    demo_cycling_->setChecked(false);
    tip(demo_cycling_, "Nach jedem Wert den nächsten Registerausgang setzen und neu messen");
    chart_switch_ = ui::named(new QCheckBox(QStringLiteral("Grafik"), this), "chart_switch");
    tip(chart_switch_, "Verlauf und Histogramm zeigen (nur in der Anzeige OHM)");
    export_switch_ = ui::named(new QCheckBox(QStringLiteral("Messwerte speichern"), this), "export_switch");
    tip(export_switch_, "Jeden Messwert in eine Exportdatei schreiben (Strg+E)");
    run_row->addWidget(start_stop_);
    run_row->addWidget(working_lamp_);
    run_row->addWidget(working_label_);
    run_row->addStretch();
    run_row->addWidget(demo_cycling_);
    run_row->addWidget(chart_switch_);
    run_row->addWidget(export_switch_);
    left_->addLayout(run_row);
}

// The chart and the histogram, with the chart's tools.
void MeasurePanel::build_chart_area()
{
    // Tabs, tools and axis fields all lie in this one widget, so show_chart_area can hide them
    // together and give their room to the value display.
    chart_area_ = ui::named(new QWidget(this), "chart_area");
    auto *area = new QVBoxLayout(chart_area_);
    area->setContentsMargins(0, 0, 0, 0);
    chart_tabs_ = ui::named(new QTabWidget(chart_area_), "chart_tabs");
    auto *chart_page = new QWidget(chart_tabs_);
    auto *chart_layout = new QVBoxLayout(chart_page);
    chart_layout->setContentsMargins(0, 0, 0, 0);
    chart_ = ui::named(new ui::StripChart(chart_page), "chart");
    tip(chart_, "Verlauf der ganzen Messung. Mausrad: Zeitachse zoomen, Strg+Mausrad: Werteachse zoomen, "
               "Ziehen: verschieben. Die Bänder zeigen die Klassen des Komparators.");
    chart_layout->addWidget(chart_, 1);
    auto *tools = new QHBoxLayout;
    follow_button_ = ui::named(new QPushButton(QStringLiteral("Folgen"), chart_page), "follow");
    follow_button_->setCheckable(true);
    // Checked before wire_chart_tools connects toggled, so this initial state calls neither the
    // chart nor the follow handler.
    follow_button_->setChecked(true);
    tip(follow_button_, "Die neuesten Werte bleiben im Blick. Zoomen oder Verschieben mit der Maus schaltet das "
                       "Folgen aus, dieser Knopf wieder ein.");
    show_all_button_ = ui::named(new QPushButton(QStringLiteral("Alles"), chart_page), "show_all");
    tip(show_all_button_, "Die ganze Messung zeigen");
    x_axis_choice_ = chart_keys_choice(chart_page);
    value_scaling_ = value_scaling_choice(chart_page);
    clear_session_button_ = ui::named(new QPushButton(QStringLiteral("Verlauf löschen"), chart_page), "clear_session");
    tip(clear_session_button_, "Löscht Verlauf, Histogramm, Statistik und die Zählung des PCs "
                              "(ein neuer START tut das ebenfalls)");
    tools->addWidget(follow_button_);
    tools->addWidget(show_all_button_);
    tools->addWidget(new QLabel(QStringLiteral("Zeitachse:"), chart_page));
    tools->addWidget(x_axis_choice_);
    tools->addWidget(new QLabel(QStringLiteral("Werteachse:"), chart_page));
    tools->addWidget(value_scaling_);
    tools->addStretch();
    tools->addWidget(clear_session_button_);
    chart_layout->addLayout(tools);

    auto *chart_row = new QHBoxLayout;
    axis_min_ = ui::named(new ui::NumberField(chart_page), "axis_min");
    axis_max_ = ui::named(new ui::NumberField(chart_page), "axis_max");
    for (QDoubleSpinBox *b : {axis_min_, axis_max_}) {
        // QDoubleSpinBox starts with a range of 0 to 99.99 and clamps what setValue gives it, so
        // the wide range must be in place before an axis end is shown. A negative lower end would
        // otherwise turn into 0.
        b->setRange(-1e7, 1e7);
        b->setDecimals(4);
    }
    tip(axis_min_, "Unteres Ende der Werteachse (gilt für die Skala des Bereichs)");
    tip(axis_max_, "Oberes Ende der Werteachse (gilt für die Skala des Bereichs)");
    comment_button_ = ui::named(new QPushButton(QStringLiteral("Kommentar..."), chart_page), "comment");
    tip(comment_button_, "Einen Kommentar als Überschrift der Grafik eingeben");
    print_chart_button_ = ui::named(new QPushButton(QStringLiteral("Grafik drucken..."), chart_page), "print_chart");
    tip(print_chart_button_, "Die Grafik drucken");
    axis_min_->setPrefix(QStringLiteral("Min: "));
    axis_max_->setPrefix(QStringLiteral("Max: "));
    chart_row->addWidget(axis_min_);
    chart_row->addWidget(axis_max_);
    chart_row->addStretch();
    chart_row->addWidget(comment_button_);
    chart_row->addWidget(print_chart_button_);
    chart_layout->addLayout(chart_row);
    // This page must stay tab 0 and the histogram tab 1: the tool tips below are set by index, and
    // wire_chart_tools restores the stored tab by its index too.
    chart_tabs_->addTab(chart_page, QStringLiteral("Verlauf"));

    histogram_ = ui::named(new ui::HistogramChart(chart_tabs_), "histogram");
    tip(histogram_, "Verteilung der Messwerte dieser Messung mit den Grenzen des Komparators und dem Mittelwert");
    chart_tabs_->addTab(histogram_, QStringLiteral("Histogramm"));
    chart_tabs_->setTabToolTip(0, QStringLiteral("Verlauf der Messwerte"));
    chart_tabs_->setTabToolTip(1, QStringLiteral("Verteilung der Messwerte"));
    tip(chart_tabs_, "Verlauf oder Verteilung der Messwerte");
    area->addWidget(chart_tabs_, 1);
    left_->addWidget(chart_area_, 5);
}

void MeasurePanel::build_measurement_group(QVBoxLayout *right)
{
    auto *meas = new QGroupBox(QStringLiteral("Messung"), this);
    auto *mf = new QFormLayout(meas);
    single_continuous_ = ui::named(new QComboBox(meas), "single_continuous");
    ui::fill_setting_combo(single_continuous_, qv4710::continuous_modes);
    tip(single_continuous_, "Einzelmessung (ein Wert je START) oder Dauermessung");
    range_selector_ = ui::named(new QComboBox(meas), "range");
    ui::fill_setting_combo(range_selector_, qv4710::ranges);
    tip(range_selector_, "Messbereich, oder automatische Bereichswahl");
    range_replacement_ =
        ui::named(new QLabel(QStringLiteral("200 mOhm (20 mV Begrenzung)"), meas), "range_replacement");
    tip(range_replacement_, "Mit 20-mV-Begrenzung misst das Gerät nur im Bereich 200 mOhm");
    // Selector and replacement label share one cell. show_model shows exactly one of them: the
    // label while voltage_limit is 1, the selector otherwise.
    auto *range_cell = new QHBoxLayout;
    range_cell->addWidget(range_selector_);
    range_cell->addWidget(range_replacement_);
    auto_low_ = ui::named(new QComboBox(meas), "auto_low");
    ui::fill_setting_combo(auto_low_, qv4710::auto_range_lower_bounds);
    tip(auto_low_, "Kleinster Bereich der automatischen Bereichswahl");
    auto_high_ = ui::named(new QComboBox(meas), "auto_high");
    ui::fill_setting_combo(auto_high_, qv4710::auto_range_upper_bounds);
    tip(auto_high_, "Größter Bereich der automatischen Bereichswahl");
    auto *auto_cell = new QHBoxLayout;
    auto_cell->addWidget(auto_low_);
    auto_cell->addWidget(auto_high_);
    display_mode_ = ui::named(new QComboBox(meas), "display_mode");
    ui::fill_setting_combo(display_mode_, qv4710::display_modes);
    tip(display_mode_, "OHM: der Wert; DELTA: Abstand zum Referenzwert; LIMIT: die Klasse des Komparators");
    reference_value_ = ui::named(new ui::NumberField(meas), "reference_value");
    // The same limit applies in both directions, as the field accepts negative references too. A
    // value from the configuration beyond it would be clamped by setValue when show_model fills
    // the field.
    reference_value_->setRange(-qv4710::limits::max_reference_value, qv4710::limits::max_reference_value);
    reference_value_->setDecimals(6);
    reference_value_->setSuffix(QStringLiteral(" Ohm"));
    tip(reference_value_, "Referenzwert der Anzeige DELTA");
    voltage_limit_indicator_ = lamp(meas, "voltage_limit_indicator");
    tip(voltage_limit_indicator_, "Leuchtet bei eingeschalteter 20-mV-Begrenzung");
    load_indicator_ = lamp(meas, "load_indicator");
    tip(load_indicator_, "Leuchtet bei induktiver Last");
    auto *indicators = new QHBoxLayout;
    indicators->addWidget(voltage_limit_indicator_);
    indicators->addWidget(new QLabel(QStringLiteral("20 mV"), meas));
    indicators->addSpacing(12);
    indicators->addWidget(load_indicator_);
    indicators->addWidget(new QLabel(QStringLiteral("induktiv"), meas));
    indicators->addStretch();
    mf->addRow(QStringLiteral("Messart:"), single_continuous_);
    mf->addRow(QStringLiteral("Bereich:"), range_cell);
    // The caption is kept as a member, unlike those of the other rows, because
    // show_auto_range_bounds has to hide it together with its two selectors. Otherwise an empty
    // row with a caption would remain in a fixed range.
    auto_range_caption_ = ui::named(new QLabel(QStringLiteral("Auto-Bereich:"), meas), "auto_range_caption");
    tip(auto_range_caption_, "Kleinster und größter Bereich der automatischen Bereichswahl");
    mf->addRow(auto_range_caption_, auto_cell);
    mf->addRow(QStringLiteral("Anzeige:"), display_mode_);
    mf->addRow(QStringLiteral("Referenzwert:"), reference_value_);
    mf->addRow(QString(), indicators);
    right->addWidget(meas);
}

void MeasurePanel::build_comparator_group(QVBoxLayout *right)
{
    auto *comp = new QGroupBox(QStringLiteral("Komparator"), this);
    auto *cg = new QGridLayout(comp);
    comparator_switch_ = ui::named(new QCheckBox(QStringLiteral("ein"), comp), "comparator_switch");
    tip(comparator_switch_, "Komparator ein- und ausschalten");
    cg->addWidget(comparator_switch_, 0, 0, 1, 3);
    const QString counting_tip = QStringLiteral(
        "Gerät: die Zähler des Geräts, gelesen nach dem Stopp.\n"
        "PC: die Werte, die der PC in dieser Messung gelesen und selbst sortiert hat, mit ihrem Anteil.\n"
        "Das Gerät misst auch zwischen zwei Abfragen des PCs weiter und zählt jeden seiner Werte; "
        "der PC zählt nur die Werte, die er abgefragt hat. Werte mit einer Statusmeldung zählt der PC nicht, "
        "und die Zähler des Geräts laufen über mehrere Messungen weiter, bis sie gelöscht werden.\n"
        "+n?: so viele Werte konnte der PC nicht sicher einordnen (unentschieden), sie sind getrennt gezählt.");
    auto *instrument_head = new QLabel(QStringLiteral("Gerät"), comp);
    auto *pc_head = new QLabel(QStringLiteral("PC"), comp);
    instrument_head->setToolTip(counting_tip);
    pc_head->setToolTip(counting_tip);
    cg->addWidget(instrument_head, 1, 1);
    cg->addWidget(pc_head, 1, 2);
    const char *const limit_names[4] = {"limit_0", "limit_1", "limit_2", "limit_3"};
    const char *const counter_names[5] = {"class_0", "class_1", "class_2", "class_3", "class_4"};
    const char *const pc_counter_names[5] = {"pc_class_0", "pc_class_1", "pc_class_2", "pc_class_3", "pc_class_4"};
    for (int i = 0; i < 5; ++i) {
        class_names_[i] = new QLabel(QString::fromLatin1(comparator_class_word(i)), comp);
        class_names_[i]->setToolTip(QString::fromUtf8(comparator_class_meaning(i)));
        cg->addWidget(class_names_[i], 2 + 2 * i, 0);
        class_counters_[i] = display_field(comp, counter_names[i]);
        class_counters_[i]->setMinimumWidth(80);
        class_counters_[i]->setToolTip(QString::fromUtf8(comparator_class_meaning(i)) + QStringLiteral(" (Zähler des Geräts)"));
        cg->addWidget(class_counters_[i], 2 + 2 * i, 1);
        pc_class_counters_[i] = display_field(comp, pc_counter_names[i]);
        pc_class_counters_[i]->setMinimumWidth(110);
        pc_class_counters_[i]->setToolTip(QString::fromUtf8(comparator_class_meaning(i)) +
                                          QStringLiteral(" (gezählt vom PC)\n\n") + counting_tip);
        cg->addWidget(pc_class_counters_[i], 2 + 2 * i, 2);
    }
    for (int i = 0; i < 4; ++i) {
        limit_texts_[i] = new QLabel(comp);
        limit_texts_[i]->setObjectName(QString::fromLatin1(limit_names[i]));
        limit_texts_[i]->setToolTip(QStringLiteral("Grenze des Komparators"));
        cg->addWidget(limit_texts_[i], 3 + 2 * i, 0, 1, 3);
    }
    auto *total_caption = new QLabel(QStringLiteral("Summe"), comp);
    total_caption->setToolTip(counting_tip);
    cg->addWidget(total_caption, 12, 0);
    instrument_total_ = display_field(comp, "instrument_total");
    instrument_total_->setMinimumWidth(80);
    instrument_total_->setToolTip(QStringLiteral("Summe der Zähler des Geräts\n\n") + counting_tip);
    cg->addWidget(instrument_total_, 12, 1);
    pc_total_ = display_field(comp, "pc_total");
    pc_total_->setMinimumWidth(110);
    pc_total_->setToolTip(QStringLiteral("Vom PC sortierte Werte dieser Messung\n\n") + counting_tip);
    cg->addWidget(pc_total_, 12, 2);
    right->addWidget(comp);
}

void MeasurePanel::build_envelope_group(QVBoxLayout *right)
{
    auto *envelope = new QGroupBox(QStringLiteral("Hüllkurve"), this);
    auto *eg = new QVBoxLayout(envelope);
    envelope_switch_ = ui::named(new QCheckBox(QStringLiteral("ein"), envelope), "envelope_switch");
    tip(envelope_switch_, "Hüllkurve (kleinster und größter Wert) im Gerät mitführen");
    eg->addWidget(envelope_switch_);
    // The names are deliberately not in numerical order: the field at the top shows the largest
    // value, which arrives as report text 2. show_envelope_reports uses the same mapping, so a
    // change of order here must be made there as well.
    const char *const report_names[3] = {"envelope_2", "envelope_1", "envelope_3"};
    const char *const report_tips[3] = {"Größter Wert der Hüllkurve", "Kleinster Wert der Hüllkurve",
                                        "Spanne der Hüllkurve"};
    for (int i = 0; i < 3; ++i) {
        envelope_reports_[i] = display_field(envelope, report_names[i]);
        envelope_reports_[i]->setToolTip(QString::fromUtf8(report_tips[i]) + QStringLiteral(" (nach dem Stopp gelesen)"));
        eg->addWidget(envelope_reports_[i]);
    }
    envelope_clear_ = ui::named(new QPushButton(QStringLiteral("Löschen"), envelope), "envelope_clear");
    tip(envelope_clear_, "Hüllkurve im Gerät löschen");
    eg->addWidget(envelope_clear_);
    right->addWidget(envelope);
}

void MeasurePanel::build_logger_group(QVBoxLayout *right)
{
    auto *logger = new QGroupBox(QStringLiteral("Datenlogger"), this);
    auto *lf = new QFormLayout(logger);
    logger_switch_ = ui::named(new QCheckBox(QStringLiteral("ein"), logger), "logger_switch");
    tip(logger_switch_, "Datenlogger des Geräts ein- und ausschalten");
    block_list_ = ui::named(new QComboBox(logger), "block_list");
    // With this policy a right click emits customContextMenuRequested instead of being handled by
    // the combo box itself. wire turns that signal into the request to rename the block.
    block_list_->setContextMenuPolicy(Qt::CustomContextMenu);
    tip(block_list_, "Block des Datenloggers; Rechtsklick benennt ihn um");
    // A plain label would take no clicks; this one calls its on_click, which wire sets to the
    // command for PANEL_LOGGER_COUNT.
    logger_count_ = ui::named(new ui::ClickableLabel(logger), "logger_count");
    logger_count_->setToolTip(QStringLiteral("Klicken ändert die Blockgröße"));
    logger_count_->setCursor(Qt::PointingHandCursor);
    lf->addRow(logger_switch_);
    lf->addRow(QStringLiteral("Block:"), block_list_);
    lf->addRow(QStringLiteral("Größe (Werte):"), logger_count_);
    right->addWidget(logger);
}

// One field, temperature_value_, serves two purposes: the user's input while the source is 0, and
// the display of the measured temperature for another source. Its caption and its lock are
// switched with the source by apply_temperature_rule.
void MeasurePanel::build_temperature_group(QVBoxLayout *right)
{
    auto *temp = new QGroupBox(QStringLiteral("Temperaturkompensation"), this);
    auto *tf = new QFormLayout(temp);
    tempcomp_switch_ = ui::named(new QCheckBox(QStringLiteral("ein"), temp), "tempcomp_switch");
    tip(tempcomp_switch_, "Temperaturkompensation ein- und ausschalten");
    temp_source_ = ui::named(new QComboBox(temp), "temp_source");
    ui::fill_setting_combo(temp_source_, qv4710::temperature_sources);
    // The source is shown here but changed in its own dialog, so the selector has no connection in
    // wire.
    ui::set_display_only(temp_source_, true);
    tip(temp_source_, "Quelle der Temperatur (im Dialog Temperaturkompensation einzustellen)");
    reference_temperature_ = ui::named(new ui::NumberField(temp), "reference_temperature");
    temperature_value_ = ui::named(new ui::NumberField(temp), "temperature_value");
    for (QDoubleSpinBox *b : {reference_temperature_, temperature_value_}) {
        // Range and the single decimal apply to measured temperatures too, since show_temperature
        // writes into the same field.
        b->setRange(qv4710::limits::min_temperature, qv4710::limits::max_temperature);
        b->setDecimals(1);
        b->setSuffix(QStringLiteral(" °C"));
    }
    tip(reference_temperature_, "Temperatur, auf die die Werte umgerechnet werden");
    tip(temperature_value_, "Manuelle Temperatur, oder die gemessene während einer Messung");
    reference_temperature_label_ = new QLabel(QStringLiteral("Ref.Temp."), temp);
    temperature_label_ = ui::named(new QLabel(QStringLiteral("Man.Temp."), temp), "temperature_label");
    tip(temperature_label_, "Man.Temp.: von Hand eingegeben; Mess.Temp.: vom Gerät gemessen");
    temp_source_label_ = new QLabel(QStringLiteral("Quelle:"), temp);
    tf->addRow(tempcomp_switch_);
    tf->addRow(temp_source_label_, temp_source_);
    tf->addRow(reference_temperature_label_, reference_temperature_);
    tf->addRow(temperature_label_, temperature_value_);
    right->addWidget(temp);
}

// The printer switch, the memory and close buttons.
void MeasurePanel::build_bottom_row(QVBoxLayout *right)
{
    auto *bottom = new QHBoxLayout;
    // This switch shows print.printing; a click is passed on as an interactive command, while
    // show_printer_switch and show_model set it without causing one.
    printer_switch_ = ui::named(new QCheckBox(QStringLiteral("Drucker"), this), "printer_switch");
    tip(printer_switch_, "Jeden Wert auch auf dem Drucker des Geräts ausgeben");
    activate_memory_button_ = ui::named(new QPushButton(QStringLiteral("Einstellung aktivieren..."), this), "activate_memory");
    tip(activate_memory_button_, "Eine gespeicherte Einstellung des Geräts aktivieren");
    close_button_ = ui::named(new QPushButton(QStringLiteral("Schließen"), this), "close");
    tip(close_button_, "Messfenster schließen (eine laufende Messung wird gestoppt)");
    bottom->addWidget(printer_switch_);
    bottom->addWidget(activate_memory_button_);
    bottom->addStretch();
    bottom->addWidget(close_button_);
    right->addLayout(bottom);
}

// The keys F5 and Ctrl+E, the measurement and temperature ticks.
void MeasurePanel::build_keys_and_timers()
{
    start_stop_key_ = new QAction(this);
    start_stop_key_->setShortcut(QKeySequence(Qt::Key_F5));
    // A QAction's shortcut works only once the action belongs to a widget. Added to the panel, the
    // key needs no menu entry.
    addAction(start_stop_key_);
    export_key_ = new QAction(this);
    export_key_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    addAction(export_key_);

    // The handler is looked up in handlers_ at each firing, and call skips it when it is empty.
    // The timer is a child of the panel, and so is the temperature timer.
    measure_timer_ = new ui::Timer(250, [this] { call(handlers_.tick); }, this);
    // The 250 ms are not the pace of a running measurement: the cycle sets each next tick with
    // next_tick_in, according to when the instrument can have a new value.
    measure_timer_->set_paced(true);
    temp_timer_ = new ui::Timer(1000, [this] { call(handlers_.temperature_tick); }, this);
    // The measurement timer is enabled from the beginning; ticks outside a measurement do no harm
    // because the cycle's tick returns at once while measuring is 0. The temperature timer is left
    // to run_temperature_tick.
    measure_timer_->enable(true);
}

void MeasurePanel::show_chart_area(bool shown)
{
    chart_area_->setVisible(shown);
    // the value grows with the window; without the chart it takes the room
    left_->setStretchFactor(display_row_, 1);
    // With the factors 1 and 5 the value row gets about a sixth of the spare height. A factor of 0
    // for the hidden area leaves the value row as the one stretching item, so it takes all of it.
    left_->setStretchFactor(chart_area_, shown ? 5 : 0);
}

void MeasurePanel::set_working_light(bool lit)
{
    // Lamp and caption change together here, so callers should not light the lamp on its own. The
    // cycle keeps working_light_on beside it, which this method does not touch.
    light(working_lamp_, lit, QColor(0, 200, 0));
    working_label_->setText(lit ? QStringLiteral("Messung") : QString());
}

bool MeasurePanel::working_light_lit() const
{
    return working_lamp_->property("lit").toBool();
}

bool MeasurePanel::start_requested() const
{
    // A checkable button changes its state before it emits clicked, so the start/stop handler
    // already reads what the user asks for: checked means start.
    return start_stop_->isChecked();
}

void MeasurePanel::show_started(bool started)
{
    // setChecked emits toggled but not clicked. The caption changes, yet the start/stop handler is
    // not called, so the cycle can reset the switch without starting another stop.
    start_stop_->setChecked(started);
}

bool MeasurePanel::demonstration_cycling() const
{
    return demo_cycling_->isChecked();
}

void MeasurePanel::show_demonstration_switch(bool shown)
{
    demo_cycling_->setVisible(shown);
}

void MeasurePanel::show_reading(const QString &text)
{
    value_display_->setText(text);
    show_value_current(true);
    value_shown_ = true;
}

void MeasurePanel::show_no_value(const QString &text)
{
    value_display_->setText(text);
    show_value_current(true);
    value_shown_ = false;
    show_class(-1);
}

void MeasurePanel::show_value_current(bool current)
{
    // a value read before the settings changed stays, greyed; its class is gone
    if (current != value_current_) { // (each reading passes here: the palette only when it changes)
        value_current_ = current;
        QPalette palette = value_display_->palette();
        palette.setColor(QPalette::WindowText,
                         current ? QApplication::palette().color(QPalette::WindowText) : QColor(Qt::gray));
        value_display_->setPalette(palette);
    }
    if (!current) {
        value_shown_ = false;
        show_class(-1);
    }
}

void MeasurePanel::show_temperature(double celsius)
{
    // setValue clamps to the field's limits and rounds to one decimal, and temperature() returns
    // that result. It does not emit editingFinished, so a measured temperature is not passed on as
    // if the user had entered it.
    temperature_value_->setValue(celsius);
}

double MeasurePanel::temperature() const
{
    return temperature_value_->value();
}

void MeasurePanel::show_envelope_reports()
{
    // Field 0 takes text 2 and field 1 takes text 1: the largest value stands above the smallest,
    // in the order in which build_envelope_group laid out the fields.
    envelope_reports_[0]->setText(latin1(env.report_text_2));
    envelope_reports_[1]->setText(latin1(env.report_text_1));
    envelope_reports_[2]->setText(latin1(env.report_text_3));
}

void MeasurePanel::show_logger_switch(bool on)
{
    // Shows the state without a command: the logger handler is connected to clicked, which
    // setChecked does not emit. The tick uses this when the instrument reports that its logger has
    // stopped.
    logger_switch_->setChecked(on);
}

void MeasurePanel::show_value_axis(double min, double max)
{
    // The fields and the chart are set together, so what the user reads in the fields is the range
    // drawn. Use show_axis_fields where the chart already has the range.
    axis_min_->setValue(min);
    axis_max_->setValue(max);
    chart_->set_y_range(min, max);
}

void MeasurePanel::next_tick_in(int ms)
{
    // Called as a tick ends, with the time left until the next value is due, and once at START for
    // the first tick.
    measure_timer_->next_in(ms);
}

void MeasurePanel::run_temperature_tick(bool on)
{
    temp_timer_->enable(on);
}

void MeasurePanel::stop_ticks()
{
    // Stops both timers for good as far as this class goes: no other method here enables the
    // measurement timer again.
    measure_timer_->enable(false);
    temp_timer_->enable(false);
}

void MeasurePanel::lock_for_measuring()
{
    ui::set_display_only(temperature_value_, true);
    if (tempconf.temp_source != 0)
        temperature_value_->setEnabled(true);
    for (QWidget *w : locked_while_measuring())
        ui::set_locked(w, true, locked_while_measuring_text);
    if (env.envelope_state == 1)
        dim_report(Report::envelope, true);
    if (compare.state == 1)
        dim_report(Report::comparator, true);
    if (datalog.logger_state == 1)
        dim_report(Report::logger, true);
}

void MeasurePanel::release_after_measuring()
{
    for (QWidget *w : locked_while_measuring())
        ui::set_locked(w, false, QString());
    ui::set_display_only(temperature_value_, tempconf.temp_source != 0);
    temperature_value_->setEnabled(tempconf.temp_source == 0);
}

void MeasurePanel::dim_report(Report report, bool dimmed)
{
    switch (report) {
    case Report::envelope:
        for (QLineEdit *r : envelope_reports_)
            r->setEnabled(!dimmed);
        // Clearing is blocked along with the reports while the envelope is being taken.
        envelope_clear_->setEnabled(!dimmed);
        break;
    case Report::comparator:
        // The instrument's counters alone are dimmed. The PC's counters beside them keep up with
        // the values read during the measurement, so they are not stale.
        for (QLineEdit *c : class_counters_)
            c->setEnabled(!dimmed);
        break;
    case Report::logger:
        logger_count_->setEnabled(!dimmed);
        break;
    }
}

void MeasurePanel::add_chart_point(double key, const std::vector<double> &values)
{
    chart_->plot(key, values);
}

QList<QWidget *> MeasurePanel::locked_while_measuring() const
{
    // One list for both locking and releasing, so the two cannot drift apart. START/STOP, the
    // chart switch and the switches of comparator, envelope and logger are left out and stay
    // usable while measuring. temperature_value_ is missing because its lock depends on the
    // temperature source.
    return {export_switch_,       single_continuous_, range_selector_,  display_mode_,
            tempcomp_switch_,     reference_temperature_, reference_value_, block_list_,
            logger_count_,        envelope_clear_,    auto_high_,       auto_low_,
            activate_memory_button_};
}

// Controls report through two handlers, basic and interactive, each told the control by its
// PanelControl value. Adding a control means creating it, giving it such a value and connecting it
// here.
void MeasurePanel::wire()
{
    // Every control's command waits for a running tick to end (the user's
    // input is served during its pauses).
    auto basic = [this](PanelControl c) {
        // c is captured by value, as the returned function lives on in the connection long after
        // the helper has returned. The last argument tells a right click from an ordinary use; it
        // is true only for the block list's context menu.
        return [this, c] { ui::command(this, [this, c] { call(handlers_.basic, c, false); }); };
    };
    auto interactive = [this](PanelControl c) {
        return [this, c] { ui::command(this, [this, c] { call(handlers_.interactive, c); }); };
    };
    // clicked rather than toggled: it comes from the user or from click(), not from setChecked.
    // With toggled, show_started(false) at the end of a measurement would run the start/stop
    // handler again.
    connect(start_stop_, &QPushButton::clicked, this,
            [this] { ui::command(this, [this] { call(handlers_.start_stop); }); });
    connect(chart_switch_, &QCheckBox::clicked, this, basic(PANEL_CHART_SWITCH));
    connect(export_switch_, &QCheckBox::clicked, this, basic(PANEL_EXPORT_SWITCH));
    // activated is emitted only when the user chooses an entry. With currentIndexChanged,
    // show_model filling the selectors would send each changed setting as a command.
    connect(single_continuous_, &QComboBox::activated, this, basic(PANEL_SINGLE_CONTINUOUS));
    connect(range_selector_, &QComboBox::activated, this, basic(PANEL_RANGE));
    connect(auto_low_, &QComboBox::activated, this, basic(PANEL_AUTO_LOW));
    connect(auto_high_, &QComboBox::activated, this, basic(PANEL_AUTO_HIGH));
    connect(display_mode_, &QComboBox::activated, this, basic(PANEL_DISPLAY_MODE));
    // editingFinished comes with Enter or when the field loses the focus, not at each digit typed
    // and not after setValue. So half-entered numbers are not acted on, and filling the field from
    // the model causes no command.
    connect(reference_value_, &QDoubleSpinBox::editingFinished, this, basic(PANEL_REFERENCE_VALUE));
    connect(block_list_, &QComboBox::activated, this, basic(PANEL_BLOCK_LIST));
    connect(block_list_, &QComboBox::customContextMenuRequested, this,
            [this] { ui::command(this, [this] { call(handlers_.basic, PANEL_BLOCK_LIST, true); }); });
    // on_click is a callback member and not a signal, so the function is assigned instead of
    // connected.
    logger_count_->on_click = basic(PANEL_LOGGER_COUNT);
    connect(envelope_clear_, &QPushButton::clicked, this, basic(PANEL_ENVELOPE_CLEAR));
    connect(tempcomp_switch_, &QCheckBox::clicked, this, basic(PANEL_TEMPCOMP_SWITCH));
    connect(reference_temperature_, &QDoubleSpinBox::editingFinished, this, basic(PANEL_REFERENCE_TEMPERATURE));
    connect(temperature_value_, &QDoubleSpinBox::editingFinished, this, basic(PANEL_TEMPERATURE_VALUE));
    connect(activate_memory_button_, &QPushButton::clicked, this, basic(PANEL_ACTIVATE_MEMORY));
    connect(logger_switch_, &QCheckBox::clicked, this, interactive(PANEL_LOGGER_SWITCH));
    connect(comparator_switch_, &QCheckBox::clicked, this, interactive(PANEL_COMPARATOR_SWITCH));
    connect(envelope_switch_, &QCheckBox::clicked, this, interactive(PANEL_ENVELOPE_SWITCH));
    connect(printer_switch_, &QCheckBox::clicked, this, interactive(PANEL_PRINTER_SWITCH));
    connect(comment_button_, &QPushButton::clicked, this, interactive(PANEL_COMMENT));
    connect(print_chart_button_, &QPushButton::clicked, this, interactive(PANEL_PRINT_CHART));
    connect(axis_min_, &QDoubleSpinBox::editingFinished, this, interactive(PANEL_AXIS_MIN));
    connect(axis_max_, &QDoubleSpinBox::editingFinished, this, interactive(PANEL_AXIS_MAX));
    connect(close_button_, &QPushButton::clicked, this, interactive(PANEL_CLOSE));
    // F5 goes through click(), which toggles the button and emits clicked just as the mouse does;
    // calling the handler directly would leave the checked state, and so start_requested,
    // unchanged.
    connect(start_stop_key_, &QAction::triggered, this, [this] {
        if (start_stop_->isEnabled() && start_stop_->isVisible())
            start_stop_->click();
    });
    connect(export_key_, &QAction::triggered, this, [this] {
        // While measuring, the export switch is locked with set_display_only, so the key has to
        // ask for that lock too. Testing isEnabled alone would leave the rule to chance.
        if (export_switch_->isEnabled() && !ui::is_display_only(export_switch_))
            export_switch_->click();
    });
    wire_chart_tools();
}

// The chart's tools: the window's part here, the live view's through its handlers.
void MeasurePanel::wire_chart_tools()
{
    // The stored choices are applied before the signals below are connected. Restoring the tab
    // therefore does not call the tab handler as if the user had just changed it.
    const ChartChoices &c = handlers_.chart.choices;
    show_chart_keys(c.keys);
    show_value_scaling(c.scaling);
    set_chart_keys(chart_, c.keys);
    chart_->set_fixed_scale(c.scaling == ValueScaling::range);
    chart_tabs_->setCurrentIndex(c.tab);

    // toggled also fires when the program sets the button. Code that only wants the button to show
    // a state must block its signals, as set_following and on_user_x_view do.
    connect(follow_button_, &QPushButton::toggled, this, [this](bool on) {
        chart_->set_follow(on);
        call(handlers_.chart.follow, this);
    });
    connect(show_all_button_, &QPushButton::clicked, this, [this] {
        chart_->show_all();
        // The whole measurement and following the newest values exclude each other, so following
        // goes off. set_following does this without calling the follow handler.
        set_following(false);
    });
    connect(x_axis_choice_, &QComboBox::activated, this, [this] {
        // The item data holds the enum value, so the entries can be reordered without changing
        // what is passed on. The chart itself is not changed here; that is left to the handler.
        call(handlers_.chart.keys, this, static_cast<ChartKeys>(x_axis_choice_->currentData().toInt()));
    });
    connect(value_scaling_, &QComboBox::activated, this, [this] {
        call(handlers_.chart.scaling, this, static_cast<ValueScaling>(value_scaling_->currentData().toInt()));
    });
    // Clearing goes through ui::command and so waits for a tick in progress, which may be adding a
    // value to the session. The other chart tools act at once.
    connect(clear_session_button_, &QPushButton::clicked, this,
            [this] { ui::command(this, [this] { call(handlers_.chart.clear, this); }); });
    connect(chart_tabs_, &QTabWidget::currentChanged, this, [this](int tab) { call(handlers_.chart.tab, this, tab); });
    chart_->on_user_x_view = [this] {
        // The user has moved the chart, so the button goes out. The blocker keeps toggled from
        // calling set_follow and the follow handler from within the chart's own callback.
        const QSignalBlocker quiet(follow_button_);
        follow_button_->setChecked(false);
    };
    chart_->on_x_view = [this] { call(handlers_.chart.x_view, this); };
    // the user's zoom of the value axis is a fixed scale of his own
    chart_->on_user_y_view = [this] {
        // The handler is told first, then the controls are brought in line. Selecting the scaling
        // does not emit activated, so the scaling handler does not replace the range the user has
        // just zoomed to. The fields are filled by show_axis_fields because the chart already has
        // this range.
        call(handlers_.chart.user_y_view, this);
        show_value_scaling(ValueScaling::range);
        show_axis_fields(chart_->y_min(), chart_->y_max());
    };
}

QWidget *MeasurePanel::control_widget(PanelControl control) const
{
    switch (control) {
    case PANEL_CHART_SWITCH: return chart_switch_;
    case PANEL_EXPORT_SWITCH: return export_switch_;
    case PANEL_SINGLE_CONTINUOUS: return single_continuous_;
    case PANEL_RANGE: return range_selector_;
    case PANEL_AUTO_LOW: return auto_low_;
    case PANEL_AUTO_HIGH: return auto_high_;
    case PANEL_DISPLAY_MODE: return display_mode_;
    case PANEL_REFERENCE_VALUE: return reference_value_;
    case PANEL_COMPARATOR_SWITCH: return comparator_switch_;
    case PANEL_ENVELOPE_SWITCH: return envelope_switch_;
    case PANEL_LOGGER_SWITCH: return logger_switch_;
    case PANEL_TEMPCOMP_SWITCH: return tempcomp_switch_;
    case PANEL_REFERENCE_TEMPERATURE: return reference_temperature_;
    case PANEL_TEMPERATURE_VALUE: return temperature_value_;
    case PANEL_PRINTER_SWITCH: return printer_switch_;
    case PANEL_AXIS_MIN: return axis_min_;
    case PANEL_AXIS_MAX: return axis_max_;
    default: return nullptr;
    }
}

double MeasurePanel::value(PanelControl control) const
{
    QWidget *w = control_widget(control);
    if (auto *selector = qobject_cast<QComboBox *>(w))
        return selector->currentData().toInt();
    if (auto *box = qobject_cast<QCheckBox *>(w))
        return box->isChecked() ? 1 : 0;
    if (auto *field = qobject_cast<QDoubleSpinBox *>(w))
        return field->value();
    return 0;
}

void MeasurePanel::show_value(PanelControl control, double value)
{
    QWidget *w = control_widget(control);
    if (auto *selector = qobject_cast<QComboBox *>(w))
        ui::select_setting(selector, static_cast<int>(value));
    else if (auto *box = qobject_cast<QCheckBox *>(w))
        box->setChecked(value != 0);
    else if (auto *field = qobject_cast<QDoubleSpinBox *>(w))
        field->setValue(value);
}

void MeasurePanel::show_temperature_source(int source)
{
    ui::select_setting(temp_source_, source);
    // Works from the source passed in, while apply_temperature_rule takes it from tempconf. Unlike
    // that method it leaves the enabled state of the field alone.
    const bool manual = source == 0;
    temperature_label_->setText(manual ? QStringLiteral("Man.Temp.") : QStringLiteral("Mess.Temp."));
    ui::set_display_only(temperature_value_, !manual);
}

// This and the two methods below hand the panel's own control to the logger functions, which keeps
// the control private to the class while they work on it.
void MeasurePanel::choose_block()
{
    new_block_index(this, block_list_);
}

void MeasurePanel::rename_block()
{
    change_block_label(this, block_list_);
}

void MeasurePanel::resize_block()
{
    set_block_size(this, logger_count_);
}

void MeasurePanel::set_chart_comment(const QString &text)
{
    chart_->set_label(text);
}

void MeasurePanel::print_chart()
{
    ui::print_widget(*chart_);
}

void MeasurePanel::apply_axis_fields()
{
    // Equal or reversed ends are ignored: with 5 and 5, or 8 and 2, the chart keeps its range
    // while the fields keep what was typed. This also covers the moment when only one of the two
    // ends has been changed.
    if (axis_min_->value() < axis_max_->value())
        chart_->set_y_range(axis_min_->value(), axis_max_->value());
}

void MeasurePanel::end_measurement()
{
    // The cycle's handler stops the instrument, waits for it and fetches the reports, so this call
    // can take a while and shows pauses to the user's input. It resets neither measuring nor the
    // START switch.
    call(handlers_.stop);
}

void MeasurePanel::read_report_at_stop(Report report)
{
    // For a function switched off during a measurement: the cycle sets a flag, and the stop then
    // still fetches the last report although the function is no longer on.
    call(handlers_.report_at_stop, report);
}

void MeasurePanel::show_statistics(const MeasurementSession &session, const SessionLook &look)
{
    show_session_statistics(statistics_, session, look);
}

void MeasurePanel::show_pc_counts(const SessionStatistics &s)
{
    for (int i = 0; i < comparator_classes; ++i) {
        const std::int64_t n = s.class_count(i), open = s.undecided_count(i);
        QString text = s.classified() == 0 ? QString::number(n)
                                           : QStringLiteral("%1 (%2 %)").arg(n).arg(s.class_share(i) * 100.0, 0, 'f', 1);
        if (open > 0)
            text += QStringLiteral(" +%1?").arg(open); // counted apart
        pc_class_counters_[i]->setText(text);
    }
    pc_total_->setText(QString::number(s.classified()));
    long long instrument = 0;
    for (int i = 0; i < comparator_classes; ++i)
        instrument += compare.class_count[i];
    instrument_total_->setText(QString::number(instrument));
    // stale while measuring, as the counters it adds up
    instrument_total_->setEnabled(class_counters_[class_go]->isEnabled());
}

void MeasurePanel::show_class(int cls, bool undecided)
{
    if (!value_shown_)
        cls = -1; // a class only beside the value it belongs to
    // an undecided class with its question mark, paler: its digits could not tell it for certain
    undecided = undecided && cls >= 0;
    class_display_->setText(cls >= 0 ? QString::fromLatin1(comparator_class_word(cls)) + (undecided ? QStringLiteral("?") : QString())
                                     : QStringLiteral("–"));
    class_display_->setToolTip(undecided ? undecided_tip + QStringLiteral("\n\n") + class_display_tip : class_display_tip);
    QPalette palette = class_display_->palette();
    QColor background = class_colour(cls, compare.limit_count);
    if (undecided)
        background = background.lighter(170);
    palette.setColor(QPalette::Window, background);
    palette.setColor(QPalette::WindowText, background.lightness() > 150 ? Qt::black : Qt::white);
    class_display_->setPalette(palette);
}

void MeasurePanel::show_class_layout(bool four_limits, bool class_shown)
{
    // With two limits the outer classes 0 and 4 do not exist, and classes 1 to 3 remain. This
    // covers the names and the PC's counters; the instrument's counters and the limit texts 0 and
    // 3 are hidden in show_model by the same rule.
    for (int i : {0, 4}) {
        pc_class_counters_[i]->setVisible(four_limits);
        class_names_[i]->setVisible(four_limits);
    }
    class_display_->setVisible(class_shown);
}

void MeasurePanel::set_following(bool on)
{
    chart_->set_follow(on);
    // The chart has already been told above. Without the blocker, toggled would call set_follow a
    // second time and also the follow handler, as if the user had pressed the button.
    const QSignalBlocker quiet(follow_button_);
    follow_button_->setChecked(on);
}

bool MeasurePanel::follow_switched_on() const
{
    return follow_button_->isChecked();
}

void MeasurePanel::show_chart_keys(ChartKeys keys)
{
    ui::select_setting(x_axis_choice_, static_cast<int>(keys));
}

void MeasurePanel::show_value_scaling(ValueScaling scaling)
{
    ui::select_setting(value_scaling_, static_cast<int>(scaling));
}

bool MeasurePanel::histogram_shown() const
{
    // Compares the page itself and not its index, so the answer does not depend on the order of
    // the tabs.
    return chart_tabs_->currentWidget() == histogram_;
}

void MeasurePanel::show_axis_fields(double min, double max)
{
    // Fills the fields only and leaves the chart's range alone, in contrast to show_value_axis.
    axis_min_->setValue(min);
    axis_max_->setValue(max);
}

void MeasurePanel::clear_chart()
{
    chart_->clear();
}

void MeasurePanel::draw_session(const MeasurementSession &session, const SessionLook &look, ChartKeys keys)
{
    // The omx:: prefix is needed: inside the class the plain name finds this member, which hides
    // the free function that draws into the chart.
    omx::draw_session(chart_, session, look, keys);
}

void MeasurePanel::draw_histogram(const MeasurementSession &session, const SessionLook &look, ValueScaling scaling)
{
    draw_session_histogram(histogram_, session, look, scaling);
}

void MeasurePanel::fit_values(const MeasurementSession &session, const SessionLook &look, ChartKeys keys,
                              ValueScaling scaling)
{
    fit_session_values(chart_, session, look, keys, scaling);
}

void MeasurePanel::set_fixed_value_scale(bool fixed)
{
    chart_->set_fixed_scale(fixed);
}

void MeasurePanel::show_class_bands(const SessionLook &look)
{
    chart_->set_bands(class_bands(look));
}

void MeasurePanel::set_x_view(double lower, double upper)
{
    chart_->set_x_view(lower, upper);
}

std::pair<double, double> MeasurePanel::x_view() const
{
    return {chart_->x_lower(), chart_->x_upper()};
}

void MeasurePanel::redraw_session()
{
    // The panel passes itself along, and the live view then draws through the panel's methods. The
    // points are kept in the session, not by the panel, so a redraw can rebuild the chart after
    // traces or units have changed.
    call(handlers_.chart.redraw, this);
}

void MeasurePanel::show_comparator_view()
{
    call(handlers_.chart.comparator_view, this);
}

void MeasurePanel::show_instrument_counters()
{
    // Shows what compare.class_count holds at the moment; nothing is read from the instrument
    // here. The cycle reads the counters at the stop and calls this afterwards.
    for (int i = 0; i < 5; ++i)
        class_counters_[i]->setText(QString::number(compare.class_count[i]));
}

void MeasurePanel::show_logger_count()
{
    logger_count_->setText(latin1(datalog.size_count_text));
}

void MeasurePanel::show_printer_switch()
{
    printer_switch_->setChecked(print.printing == 1);
}

void MeasurePanel::show_export_switch(bool on)
{
    // setChecked emits no clicked, so the export handler does not run. The cycle uses this to
    // switch the display off after a value could not be exported.
    export_switch_->setChecked(on);
}

void MeasurePanel::show_axis_for_range(int range)
{
    const std::optional<ChartAxis> axis = axis_for_range(range);
    // Without a fixed range there is no fixed scale to offer: the fields go away and the unit is
    // Ohm, matching to_range_unit, which leaves values in ohms in that case. The range of the axis
    // is not set here; the cycle sets it when the instrument's range changes.
    if (!axis) {
        axis_min_->setVisible(false);
        axis_max_->setVisible(false);
        chart_->set_y_name(QStringLiteral("Ohm"));
        return;
    }
    axis_min_->setVisible(true);
    axis_max_->setVisible(true);
    axis_min_->setValue(axis->min);
    axis_max_->setValue(axis->max);
    chart_->set_y_name(axis->unit);
    chart_->set_y_range(axis->min, axis->max);
}

void MeasurePanel::show_chart(bool shown)
{
    if (!shown) {
        // This flag is what the tick asks before it plots a value, so hiding the chart must clear
        // it. The session goes on collecting values meanwhile, and redraw_session draws them when
        // the chart is shown again.
        graphic_ctrl_loaded = 0;
        for (QWidget *w : std::initializer_list<QWidget *>{chart_, comment_button_, print_chart_button_, axis_min_,
                                                          axis_max_})
            w->setVisible(false);
        chart_switch_->setChecked(false);
        show_chart_area(false);
        return;
    }
    show_chart_area(true);
    chart_->setVisible(true);
    comment_button_->setVisible(true);
    print_chart_button_->setVisible(true);
    graphic_ctrl_loaded = 1;
    // Reads the range from the selector and not from the model, so the selector must be up to date
    // first; show_model sees to that by filling it before it calls show_chart. It also decides
    // whether the axis fields reappear.
    show_axis_for_range(range_selector_->currentData().toInt());
    SessionLook look;
    look.comparator = comparator_in_force();
    // The traces must match the comparator before the points are drawn, since the number of curves
    // depends on its limits. Redrawing first would fill the old set.
    chart_->set_traces(session_traces(look));
    redraw_session(); // the session's points in the traces and units of now
}

void MeasurePanel::apply_temperature_rule()
{
    // The field is for input only with source 0; for a measured temperature it is locked and
    // greyed. lock_for_measuring enables it again so that the reading stands out during a
    // measurement.
    const bool manual = tempconf.temp_source == 0;
    temperature_label_->setText(manual ? QStringLiteral("Man.Temp.") : QStringLiteral("Mess.Temp."));
    ui::set_display_only(temperature_value_, !manual);
    temperature_value_->setEnabled(manual);
}

void MeasurePanel::show_temperature_group(bool on)
{
    // The compensation switch itself is not in the list: it must stay visible, or the user could
    // not turn the compensation on again.
    for (QWidget *w : std::initializer_list<QWidget *>{temp_source_, temp_source_label_, reference_temperature_,
                                                      temperature_value_, reference_temperature_label_,
                                                      temperature_label_})
        w->setVisible(on);
}

void MeasurePanel::apply_display_mode()
{
    // Chart and export are offered in mode 0 alone, and the reference value in mode 1 alone.
    // Returning to mode 0 enables the chart switch but does not bring the chart back, because
    // show_chart(false) has cleared graphic_ctrl_loaded.
    switch (measurement_configuration.display_mode) {
    case 0:
        reference_value_->setEnabled(false);
        chart_switch_->setEnabled(true);
        export_switch_->setEnabled(true);
        break;
    case 1:
        show_chart(false);
        reference_value_->setEnabled(true);
        chart_switch_->setEnabled(false);
        export_switch_->setEnabled(false);
        break;
    case 2:
        // the limit display needs the comparator
        show_chart(false);
        reference_value_->setEnabled(false);
        chart_switch_->setEnabled(false);
        export_switch_->setEnabled(false);
        comparator_switch_->setChecked(true);
        // setChecked runs no handler, so the model and the instrument have to be brought in line
        // here. As show_model calls this method, the command is sent again at each refresh in mode
        // 2.
        compare.state = 1;
        qv4710_send_scpi(ohmsentrix, (QByteArray(qv4710::commands::comparator_state) + "1").constData());
        break;
    default:
        break;
    }
    // Runs for every mode, because the comparator may just have been switched on and the view of
    // classes and limits depends on it.
    show_comparator_view();
}

void MeasurePanel::show_model()
{
    MeasurementConfiguration &m = measurement_configuration;
    if (panel_just_loaded == 1 || came_from_log_config == 1) {
        block_list_->clear();
        for (int b = 0; b < logger_blocks; ++b)
            block_list_->addItem(QStringLiteral("%1,%2").arg(b).arg(latin1(datalog.block_name[b])), b);
        panel_just_loaded = 0;
        came_from_log_config = 0;
        get_counts();
    }
    show_envelope_reports();
    if (measuring == 0)
        show_value_current(false); // the last value is of the settings before
    call(handlers_.show_settings, this);
    light(load_indicator_, m.load_type == 1, Qt::yellow);
    light(voltage_limit_indicator_, m.voltage_limit == 1, Qt::yellow);
    range_replacement_->setVisible(m.voltage_limit == 1);
    range_selector_->setVisible(m.voltage_limit != 1);

    for (int i = 0; i < 4; ++i)
        limit_texts_[i]->setText(QString::fromLatin1(i < 2 ? "R>" : "R<") +
                                 QString::fromStdString(limit_display_text(compare.limit[i])));
    for (int i = 0; i < 5; ++i)
        class_counters_[i]->setText(QString::number(compare.class_count[i]));
    logger_count_->setText(latin1(datalog.size_count_text));
    ui::select_setting(block_list_, active_block());
    ui::select_setting(temp_source_, tempconf.temp_source);

    apply_display_mode();
    show_auto_range_bounds();
    const bool four = compare.limit_count == 4;
    limit_texts_[0]->setVisible(four);
    limit_texts_[3]->setVisible(four);
    class_counters_[0]->setVisible(four);
    class_counters_[4]->setVisible(four);
    if (tempconf.state == 1) {
        show_temperature_group(true);
        apply_temperature_rule();
    } else {
        show_temperature_group(false);
    }
    if (graphic_ctrl_loaded == 1)
        show_chart(true);
    show_comparator_view();
}

void MeasurePanel::show_auto_range_bounds()
{
    // Range 0 is the automatic choice; the lower and upper bounds have a meaning only there.
    const bool automatic = measurement_configuration.range == 0;
    auto_range_caption_->setVisible(automatic);
    auto_low_->setVisible(automatic);
    auto_high_->setVisible(automatic);
}

int UpdateMeasurePanel()
{
    // May be called at any time: with no panel open nothing is done, and the result is 0 either
    // way.
    if (measure_panel)
        measure_panel->show_model();
    return 0;
}

void set_store_values_switch(bool on)
{
    // With no panel open the request is dropped and not remembered; the switch of a panel opened
    // later is not affected by it.
    if (measure_panel)
        measure_panel->show_export_switch(on);
}

} // namespace omx
