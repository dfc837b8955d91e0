#include "measure_panel.h"

#include <QAction>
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

MeasurePanel *measure_panel = nullptr;
int panel_just_loaded = 0;

namespace {

// A handler the window was given, if any.
template <class Handler, class... Arguments>
void call(const Handler &handler, Arguments... arguments)
{
    if (handler)
        handler(arguments...);
}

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
    l->setFixedSize(14, 14);
    return l;
}

template <class Control>
void tip(Control *control, const char *text)
{
    control->setToolTip(QString::fromUtf8(text));
}

void light(QLabel *lamp, bool on, const QColor &colour)
{
    lamp->setProperty("lit", on);
    lamp->setStyleSheet(QStringLiteral("border-radius: 7px; border: 1px solid #555; background: %1;")
                            .arg(on ? colour.name() : QStringLiteral("#444")));
}

} // namespace

MeasurePanel::MeasurePanel(PanelHandlers handlers, QWidget *parent) : QWidget(parent), handlers_(std::move(handlers))
{
    setObjectName(QStringLiteral("measure_panel"));
    auto *top = new QHBoxLayout(this);

    // Left: value and class, start/stop, statistics, chart and histogram.
    left_ = new QVBoxLayout;
    build_value_row();
    build_run_row();
    // The session's statistics in one strip.
    QGridLayout *stats = statistics_strip(this, statistics);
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
    scroll->setMinimumWidth(settings->sizeHint().width() + style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 6);
    top->addWidget(scroll, 2);

    build_keys_and_timers();
    set_working_light(false);
    light(voltage_limit_indicator, false, Qt::yellow);
    light(load_indicator, false, Qt::yellow);
    wire();
}

// The value and its class, growing with the window.
void MeasurePanel::build_value_row()
{
    display_row_ = new QWidget(this);
    auto *display_layout = new QHBoxLayout(display_row_);
    display_layout->setContentsMargins(0, 0, 0, 0);
    value_display = ui::named(new ui::FitLabel(QStringLiteral("---"), display_row_), "value_display");
    QFont big = value_display->font();
    big.setBold(true);
    big.setFamily(QStringLiteral("Monospace"));
    value_display->setFont(big);
    value_display->set_preferred_size(QSize(420, 64));
    value_display->set_text_heights(20, 400);
    value_display->setFrameShape(QFrame::StyledPanel);
    value_display->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    tip(value_display, "Der zuletzt gelesene Messwert mit Einheit, oder die Meldung des Geräts. "
                       "Die Schrift wächst mit dem Fenster.");
    class_display = ui::named(new ui::FitLabel(QString(), display_row_), "class_display");
    QFont bold = class_display->font();
    bold.setBold(true);
    class_display->setFont(bold);
    class_display->set_preferred_size(QSize(160, 64));
    class_display->set_text_heights(20, 400);
    class_display->setAlignment(Qt::AlignCenter);
    class_display->setAutoFillBackground(true);
    tip(class_display, "Klasse des zuletzt gelesenen Wertes: GO innerhalb der Grenzen (grün), "
                       "HI/LO zwischen den Grenzen (gelb bei vier Grenzen, sonst rot), HIHI/LOLO außerhalb (rot).");
    display_layout->addWidget(value_display, 3);
    display_layout->addWidget(class_display, 2);
    left_->addWidget(display_row_, 1);
}

// START/STOP with the working light, and the switches of the run.
void MeasurePanel::build_run_row()
{
    auto *run_row = new QHBoxLayout;
    start_stop = ui::named(new QPushButton(QStringLiteral("START"), this), "start_stop");
    start_stop->setCheckable(true);
    start_stop->setMinimumWidth(110);
    // the switch names what a click does next
    connect(start_stop, &QPushButton::toggled, this,
            [this](bool on) { start_stop->setText(on ? QStringLiteral("STOP") : QStringLiteral("START")); });
    start_stop->setMinimumHeight(36);
    tip(start_stop, "Messung starten und stoppen (F5). Ein neuer START beginnt Verlauf, Histogramm und Statistik neu.");
    working_lamp = lamp(this, "working_lamp");
    tip(working_lamp, "Leuchtet, solange gemessen wird");
    working_label = ui::named(new QLabel(this), "working_label");
    tip(working_label, "Zeigt \"Messung\", solange gemessen wird");
    working_label->setMinimumWidth(60);
    demo_cycling = ui::named(new QCheckBox(QStringLiteral("Demo-Zyklus"), this), "demo_cycling");
    demo_cycling->setChecked(false);
    tip(demo_cycling, "Nach jedem Wert den nächsten Registerausgang setzen und neu messen");
    chart_switch = ui::named(new QCheckBox(QStringLiteral("Grafik"), this), "chart_switch");
    tip(chart_switch, "Verlauf und Histogramm zeigen (nur in der Anzeige OHM)");
    export_switch = ui::named(new QCheckBox(QStringLiteral("Messwerte speichern"), this), "export_switch");
    tip(export_switch, "Jeden Messwert in eine Exportdatei schreiben (Strg+E)");
    run_row->addWidget(start_stop);
    run_row->addWidget(working_lamp);
    run_row->addWidget(working_label);
    run_row->addStretch();
    run_row->addWidget(demo_cycling);
    run_row->addWidget(chart_switch);
    run_row->addWidget(export_switch);
    left_->addLayout(run_row);
}

// The chart and the histogram, with the chart's tools.
void MeasurePanel::build_chart_area()
{
    chart_area = ui::named(new QWidget(this), "chart_area");
    auto *area = new QVBoxLayout(chart_area);
    area->setContentsMargins(0, 0, 0, 0);
    chart_tabs = ui::named(new QTabWidget(chart_area), "chart_tabs");
    auto *chart_page = new QWidget(chart_tabs);
    auto *chart_layout = new QVBoxLayout(chart_page);
    chart_layout->setContentsMargins(0, 0, 0, 0);
    chart = ui::named(new ui::StripChart(chart_page), "chart");
    tip(chart, "Verlauf der ganzen Messung. Mausrad: Zeitachse zoomen, Strg+Mausrad: Werteachse zoomen, "
               "Ziehen: verschieben. Die Bänder zeigen die Klassen des Komparators.");
    chart_layout->addWidget(chart, 1);
    auto *tools = new QHBoxLayout;
    follow_button = ui::named(new QPushButton(QStringLiteral("Folgen"), chart_page), "follow");
    follow_button->setCheckable(true);
    follow_button->setChecked(true);
    tip(follow_button, "Die neuesten Werte bleiben im Blick. Zoomen oder Verschieben mit der Maus schaltet das "
                       "Folgen aus, dieser Knopf wieder ein.");
    show_all_button = ui::named(new QPushButton(QStringLiteral("Alles"), chart_page), "show_all");
    tip(show_all_button, "Die ganze Messung zeigen");
    x_axis_choice = chart_keys_choice(chart_page);
    value_scaling = value_scaling_choice(chart_page);
    clear_session_button = ui::named(new QPushButton(QStringLiteral("Verlauf löschen"), chart_page), "clear_session");
    tip(clear_session_button, "Löscht Verlauf, Histogramm, Statistik und die Zählung des PCs "
                              "(ein neuer START tut das ebenfalls)");
    tools->addWidget(follow_button);
    tools->addWidget(show_all_button);
    tools->addWidget(new QLabel(QStringLiteral("Zeitachse:"), chart_page));
    tools->addWidget(x_axis_choice);
    tools->addWidget(new QLabel(QStringLiteral("Werteachse:"), chart_page));
    tools->addWidget(value_scaling);
    tools->addStretch();
    tools->addWidget(clear_session_button);
    chart_layout->addLayout(tools);

    auto *chart_row = new QHBoxLayout;
    axis_min = ui::named(new ui::NumberField(chart_page), "axis_min");
    axis_max = ui::named(new ui::NumberField(chart_page), "axis_max");
    for (QDoubleSpinBox *b : {axis_min, axis_max}) {
        b->setRange(-1e7, 1e7);
        b->setDecimals(4);
    }
    tip(axis_min, "Unteres Ende der Werteachse (gilt für die Skala des Bereichs)");
    tip(axis_max, "Oberes Ende der Werteachse (gilt für die Skala des Bereichs)");
    comment_button = ui::named(new QPushButton(QStringLiteral("Kommentar..."), chart_page), "comment");
    tip(comment_button, "Einen Kommentar als Überschrift der Grafik eingeben");
    print_chart_button = ui::named(new QPushButton(QStringLiteral("Grafik drucken..."), chart_page), "print_chart");
    tip(print_chart_button, "Die Grafik drucken");
    axis_min->setPrefix(QStringLiteral("Min: "));
    axis_max->setPrefix(QStringLiteral("Max: "));
    chart_row->addWidget(axis_min);
    chart_row->addWidget(axis_max);
    chart_row->addStretch();
    chart_row->addWidget(comment_button);
    chart_row->addWidget(print_chart_button);
    chart_layout->addLayout(chart_row);
    chart_tabs->addTab(chart_page, QStringLiteral("Verlauf"));

    histogram = ui::named(new ui::HistogramChart(chart_tabs), "histogram");
    tip(histogram, "Verteilung der Messwerte dieser Messung mit den Grenzen des Komparators und dem Mittelwert");
    chart_tabs->addTab(histogram, QStringLiteral("Histogramm"));
    chart_tabs->setTabToolTip(0, QStringLiteral("Verlauf der Messwerte"));
    chart_tabs->setTabToolTip(1, QStringLiteral("Verteilung der Messwerte"));
    tip(chart_tabs, "Verlauf oder Verteilung der Messwerte");
    area->addWidget(chart_tabs, 1);
    left_->addWidget(chart_area, 5);
}

void MeasurePanel::build_measurement_group(QVBoxLayout *right)
{
    auto *meas = new QGroupBox(QStringLiteral("Messung"), this);
    auto *mf = new QFormLayout(meas);
    single_continuous = ui::named(new QComboBox(meas), "single_continuous");
    ui::fill_setting_combo(single_continuous, qv4710::continuous_modes);
    tip(single_continuous, "Einzelmessung (ein Wert je START) oder Dauermessung");
    range_selector = ui::named(new QComboBox(meas), "range");
    ui::fill_setting_combo(range_selector, qv4710::ranges);
    tip(range_selector, "Messbereich, oder automatische Bereichswahl");
    range_replacement = ui::named(new QLabel(QStringLiteral("200 mOhm (20 mV Begrenzung)"), meas), "range_replacement");
    tip(range_replacement, "Mit 20-mV-Begrenzung misst das Gerät nur im Bereich 200 mOhm");
    auto *range_cell = new QHBoxLayout;
    range_cell->addWidget(range_selector);
    range_cell->addWidget(range_replacement);
    auto_low = ui::named(new QComboBox(meas), "auto_low");
    ui::fill_setting_combo(auto_low, qv4710::auto_range_lower_bounds);
    tip(auto_low, "Kleinster Bereich der automatischen Bereichswahl");
    auto_high = ui::named(new QComboBox(meas), "auto_high");
    ui::fill_setting_combo(auto_high, qv4710::auto_range_upper_bounds);
    tip(auto_high, "Größter Bereich der automatischen Bereichswahl");
    auto *auto_cell = new QHBoxLayout;
    auto_cell->addWidget(auto_low);
    auto_cell->addWidget(auto_high);
    display_mode = ui::named(new QComboBox(meas), "display_mode");
    ui::fill_setting_combo(display_mode, qv4710::display_modes);
    tip(display_mode, "OHM: der Wert; DELTA: Abstand zum Referenzwert; LIMIT: die Klasse des Komparators");
    reference_value = ui::named(new ui::NumberField(meas), "reference_value");
    reference_value->setRange(-qv4710::limits::max_reference_value, qv4710::limits::max_reference_value);
    reference_value->setDecimals(6);
    reference_value->setSuffix(QStringLiteral(" Ohm"));
    tip(reference_value, "Referenzwert der Anzeige DELTA");
    voltage_limit_indicator = lamp(meas, "voltage_limit_indicator");
    tip(voltage_limit_indicator, "Leuchtet bei eingeschalteter 20-mV-Begrenzung");
    load_indicator = lamp(meas, "load_indicator");
    tip(load_indicator, "Leuchtet bei induktiver Last");
    auto *indicators = new QHBoxLayout;
    indicators->addWidget(voltage_limit_indicator);
    indicators->addWidget(new QLabel(QStringLiteral("20 mV"), meas));
    indicators->addSpacing(12);
    indicators->addWidget(load_indicator);
    indicators->addWidget(new QLabel(QStringLiteral("induktiv"), meas));
    indicators->addStretch();
    mf->addRow(QStringLiteral("Messart:"), single_continuous);
    mf->addRow(QStringLiteral("Bereich:"), range_cell);
    auto_range_caption = ui::named(new QLabel(QStringLiteral("Auto-Bereich:"), meas), "auto_range_caption");
    tip(auto_range_caption, "Kleinster und größter Bereich der automatischen Bereichswahl");
    mf->addRow(auto_range_caption, auto_cell);
    mf->addRow(QStringLiteral("Anzeige:"), display_mode);
    mf->addRow(QStringLiteral("Referenzwert:"), reference_value);
    mf->addRow(QString(), indicators);
    right->addWidget(meas);
}

void MeasurePanel::build_comparator_group(QVBoxLayout *right)
{
    auto *comp = new QGroupBox(QStringLiteral("Komparator"), this);
    auto *cg = new QGridLayout(comp);
    comparator_switch = ui::named(new QCheckBox(QStringLiteral("ein"), comp), "comparator_switch");
    tip(comparator_switch, "Komparator ein- und ausschalten");
    cg->addWidget(comparator_switch, 0, 0, 1, 3);
    const QString counting_tip = QStringLiteral(
        "Gerät: die Zähler des Geräts, gelesen nach dem Stopp.\n"
        "PC: die Werte, die der PC in dieser Messung gelesen und selbst sortiert hat, mit ihrem Anteil.\n"
        "Das Gerät misst auch zwischen zwei Abfragen des PCs weiter und zählt jeden seiner Werte; "
        "der PC zählt nur die Werte, die er abgefragt hat. Werte mit einer Statusmeldung zählt der PC nicht, "
        "und die Zähler des Geräts laufen über mehrere Messungen weiter, bis sie gelöscht werden.");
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
        class_names[i] = new QLabel(QString::fromLatin1(comparator_class_word(i)), comp);
        class_names[i]->setToolTip(QString::fromUtf8(comparator_class_meaning(i)));
        cg->addWidget(class_names[i], 2 + 2 * i, 0);
        class_counters[i] = display_field(comp, counter_names[i]);
        class_counters[i]->setMinimumWidth(80);
        class_counters[i]->setToolTip(QString::fromUtf8(comparator_class_meaning(i)) + QStringLiteral(" (Zähler des Geräts)"));
        cg->addWidget(class_counters[i], 2 + 2 * i, 1);
        pc_class_counters[i] = display_field(comp, pc_counter_names[i]);
        pc_class_counters[i]->setMinimumWidth(110);
        pc_class_counters[i]->setToolTip(QString::fromUtf8(comparator_class_meaning(i)) + QStringLiteral(" (gezählt vom PC)\n\n") +
                                         counting_tip);
        cg->addWidget(pc_class_counters[i], 2 + 2 * i, 2);
    }
    for (int i = 0; i < 4; ++i) {
        limit_texts[i] = new QLabel(comp);
        limit_texts[i]->setObjectName(QString::fromLatin1(limit_names[i]));
        limit_texts[i]->setToolTip(QStringLiteral("Grenze des Komparators"));
        cg->addWidget(limit_texts[i], 3 + 2 * i, 0, 1, 3);
    }
    auto *total_caption = new QLabel(QStringLiteral("Summe"), comp);
    total_caption->setToolTip(counting_tip);
    cg->addWidget(total_caption, 12, 0);
    instrument_total = display_field(comp, "instrument_total");
    instrument_total->setMinimumWidth(80);
    instrument_total->setToolTip(QStringLiteral("Summe der Zähler des Geräts\n\n") + counting_tip);
    cg->addWidget(instrument_total, 12, 1);
    pc_total = display_field(comp, "pc_total");
    pc_total->setMinimumWidth(110);
    pc_total->setToolTip(QStringLiteral("Vom PC sortierte Werte dieser Messung\n\n") + counting_tip);
    cg->addWidget(pc_total, 12, 2);
    right->addWidget(comp);
}

void MeasurePanel::build_envelope_group(QVBoxLayout *right)
{
    auto *envelope = new QGroupBox(QStringLiteral("Hüllkurve"), this);
    auto *eg = new QVBoxLayout(envelope);
    envelope_switch = ui::named(new QCheckBox(QStringLiteral("ein"), envelope), "envelope_switch");
    tip(envelope_switch, "Hüllkurve (kleinster und größter Wert) im Gerät mitführen");
    eg->addWidget(envelope_switch);
    const char *const report_names[3] = {"envelope_2", "envelope_1", "envelope_3"};
    const char *const report_tips[3] = {"Größter Wert der Hüllkurve", "Kleinster Wert der Hüllkurve",
                                        "Spanne der Hüllkurve"};
    for (int i = 0; i < 3; ++i) {
        envelope_reports[i] = display_field(envelope, report_names[i]);
        envelope_reports[i]->setToolTip(QString::fromUtf8(report_tips[i]) + QStringLiteral(" (nach dem Stopp gelesen)"));
        eg->addWidget(envelope_reports[i]);
    }
    envelope_clear = ui::named(new QPushButton(QStringLiteral("Löschen"), envelope), "envelope_clear");
    tip(envelope_clear, "Hüllkurve im Gerät löschen");
    eg->addWidget(envelope_clear);
    right->addWidget(envelope);
}

void MeasurePanel::build_logger_group(QVBoxLayout *right)
{
    auto *logger = new QGroupBox(QStringLiteral("Datenlogger"), this);
    auto *lf = new QFormLayout(logger);
    logger_switch = ui::named(new QCheckBox(QStringLiteral("ein"), logger), "logger_switch");
    tip(logger_switch, "Datenlogger des Geräts ein- und ausschalten");
    block_list = ui::named(new QComboBox(logger), "block_list");
    block_list->setContextMenuPolicy(Qt::CustomContextMenu);
    tip(block_list, "Block des Datenloggers; Rechtsklick benennt ihn um");
    logger_count = ui::named(new ui::ClickableLabel(logger), "logger_count");
    logger_count->setToolTip(QStringLiteral("Klicken ändert die Blockgröße"));
    logger_count->setCursor(Qt::PointingHandCursor);
    lf->addRow(logger_switch);
    lf->addRow(QStringLiteral("Block:"), block_list);
    lf->addRow(QStringLiteral("Größe (Werte):"), logger_count);
    right->addWidget(logger);
}

void MeasurePanel::build_temperature_group(QVBoxLayout *right)
{
    auto *temp = new QGroupBox(QStringLiteral("Temperaturkompensation"), this);
    auto *tf = new QFormLayout(temp);
    tempcomp_switch = ui::named(new QCheckBox(QStringLiteral("ein"), temp), "tempcomp_switch");
    tip(tempcomp_switch, "Temperaturkompensation ein- und ausschalten");
    temp_source = ui::named(new QComboBox(temp), "temp_source");
    ui::fill_setting_combo(temp_source, qv4710::temperature_sources);
    ui::set_display_only(temp_source, true);
    tip(temp_source, "Quelle der Temperatur (im Dialog Temperaturkompensation einzustellen)");
    reference_temperature = ui::named(new ui::NumberField(temp), "reference_temperature");
    temperature_value = ui::named(new ui::NumberField(temp), "temperature_value");
    for (QDoubleSpinBox *b : {reference_temperature, temperature_value}) {
        b->setRange(qv4710::limits::min_temperature, qv4710::limits::max_temperature);
        b->setDecimals(1);
        b->setSuffix(QStringLiteral(" °C"));
    }
    tip(reference_temperature, "Temperatur, auf die die Werte umgerechnet werden");
    tip(temperature_value, "Manuelle Temperatur, oder die gemessene während einer Messung");
    reference_temperature_label = new QLabel(QStringLiteral("Ref.Temp."), temp);
    temperature_label = ui::named(new QLabel(QStringLiteral("Man.Temp."), temp), "temperature_label");
    tip(temperature_label, "Man.Temp.: von Hand eingegeben; Mess.Temp.: vom Gerät gemessen");
    temp_source_label = new QLabel(QStringLiteral("Quelle:"), temp);
    tf->addRow(tempcomp_switch);
    tf->addRow(temp_source_label, temp_source);
    tf->addRow(reference_temperature_label, reference_temperature);
    tf->addRow(temperature_label, temperature_value);
    right->addWidget(temp);
}

// The printer switch, the memory and close buttons.
void MeasurePanel::build_bottom_row(QVBoxLayout *right)
{
    auto *bottom = new QHBoxLayout;
    printer_switch = ui::named(new QCheckBox(QStringLiteral("Drucker"), this), "printer_switch");
    tip(printer_switch, "Jeden Wert auch auf dem Drucker des Geräts ausgeben");
    activate_memory_button = ui::named(new QPushButton(QStringLiteral("Einstellung aktivieren..."), this), "activate_memory");
    tip(activate_memory_button, "Eine gespeicherte Einstellung des Geräts aktivieren");
    close_button = ui::named(new QPushButton(QStringLiteral("Schließen"), this), "close");
    tip(close_button, "Messfenster schließen (eine laufende Messung wird gestoppt)");
    bottom->addWidget(printer_switch);
    bottom->addWidget(activate_memory_button);
    bottom->addStretch();
    bottom->addWidget(close_button);
    right->addLayout(bottom);
}

// The keys F5 and Ctrl+E, the measurement and temperature ticks.
void MeasurePanel::build_keys_and_timers()
{
    start_stop_key = new QAction(this);
    start_stop_key->setShortcut(QKeySequence(Qt::Key_F5));
    addAction(start_stop_key);
    export_key = new QAction(this);
    export_key->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    addAction(export_key);

    measure_timer = new ui::Timer(250, [this] { call(handlers_.tick); }, this);
    measure_timer->set_paced(true);
    temp_timer = new ui::Timer(1000, [this] { call(handlers_.temperature_tick); }, this);
    measure_timer->enable(true);
}

void MeasurePanel::show_chart_area(bool shown)
{
    chart_area->setVisible(shown);
    // the value grows with the window; without the chart it takes the room
    left_->setStretchFactor(display_row_, 1);
    left_->setStretchFactor(chart_area, shown ? 5 : 0);
}

void MeasurePanel::set_working_light(bool lit)
{
    light(working_lamp, lit, QColor(0, 200, 0));
    working_label->setText(lit ? QStringLiteral("Messung") : QString());
}

bool MeasurePanel::working_light_lit() const
{
    return working_lamp->property("lit").toBool();
}

bool MeasurePanel::start_requested() const
{
    return start_stop->isChecked();
}

void MeasurePanel::show_started(bool started)
{
    start_stop->setChecked(started);
}

bool MeasurePanel::demonstration_cycling() const
{
    return demo_cycling->isChecked();
}

void MeasurePanel::show_demonstration_switch(bool shown)
{
    demo_cycling->setVisible(shown);
}

void MeasurePanel::show_reading(const QString &text)
{
    value_display->setText(text);
}

void MeasurePanel::show_no_value(const QString &text)
{
    value_display->setText(text);
    class_display->setText(QStringLiteral("–"));
    QPalette palette = class_display->palette();
    palette.setColor(QPalette::Window, class_colour(-1, compare.limit_count));
    palette.setColor(QPalette::WindowText, Qt::black);
    class_display->setPalette(palette);
}

void MeasurePanel::show_temperature(double celsius)
{
    temperature_value->setValue(celsius);
}

double MeasurePanel::temperature() const
{
    return temperature_value->value();
}

void MeasurePanel::show_envelope_reports()
{
    envelope_reports[0]->setText(latin1(env.report_text_2));
    envelope_reports[1]->setText(latin1(env.report_text_1));
    envelope_reports[2]->setText(latin1(env.report_text_3));
}

void MeasurePanel::show_logger_switch(bool on)
{
    logger_switch->setChecked(on);
}

void MeasurePanel::show_value_axis(double min, double max)
{
    axis_min->setValue(min);
    axis_max->setValue(max);
    chart->set_y_range(min, max);
}

void MeasurePanel::next_tick_in(int ms)
{
    measure_timer->next_in(ms);
}

void MeasurePanel::run_temperature_tick(bool on)
{
    temp_timer->enable(on);
}

void MeasurePanel::stop_ticks()
{
    measure_timer->enable(false);
    temp_timer->enable(false);
}

void MeasurePanel::lock_for_measuring()
{
    ui::set_display_only(temperature_value, true);
    if (tempconf.temp_source != 0)
        temperature_value->setEnabled(true);
    for (QWidget *w : locked_while_measuring())
        ui::set_display_only(w, true);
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
        ui::set_display_only(w, false);
    ui::set_display_only(temperature_value, tempconf.temp_source != 0);
    temperature_value->setEnabled(tempconf.temp_source == 0);
}

void MeasurePanel::dim_report(Report report, bool dimmed)
{
    switch (report) {
    case Report::envelope:
        for (QLineEdit *r : envelope_reports)
            r->setEnabled(!dimmed);
        envelope_clear->setEnabled(!dimmed);
        break;
    case Report::comparator:
        for (QLineEdit *c : class_counters)
            c->setEnabled(!dimmed);
        break;
    case Report::logger:
        logger_count->setEnabled(!dimmed);
        break;
    }
}

QList<QWidget *> MeasurePanel::locked_while_measuring() const
{
    return {export_switch,       single_continuous, range_selector,  display_mode,
            tempcomp_switch,     reference_temperature, reference_value, block_list,
            logger_count,        envelope_clear,    auto_high,       auto_low,
            activate_memory_button};
}

void MeasurePanel::wire()
{
    // Every control's command waits for a running tick to end (the user's
    // input is served during its pauses).
    auto basic = [this](PanelControl c) {
        return [this, c] { ui::command(this, [this, c] { call(handlers_.basic, c, false); }); };
    };
    auto interactive = [this](PanelControl c) {
        return [this, c] { ui::command(this, [this, c] { call(handlers_.interactive, c); }); };
    };
    connect(start_stop, &QPushButton::clicked, this,
            [this] { ui::command(this, [this] { call(handlers_.start_stop); }); });
    connect(chart_switch, &QCheckBox::clicked, this, basic(PANEL_CHART_SWITCH));
    connect(export_switch, &QCheckBox::clicked, this, basic(PANEL_EXPORT_SWITCH));
    connect(single_continuous, &QComboBox::activated, this, basic(PANEL_SINGLE_CONTINUOUS));
    connect(range_selector, &QComboBox::activated, this, basic(PANEL_RANGE));
    connect(auto_low, &QComboBox::activated, this, basic(PANEL_AUTO_LOW));
    connect(auto_high, &QComboBox::activated, this, basic(PANEL_AUTO_HIGH));
    connect(display_mode, &QComboBox::activated, this, basic(PANEL_DISPLAY_MODE));
    connect(reference_value, &QDoubleSpinBox::editingFinished, this, basic(PANEL_REFERENCE_VALUE));
    connect(block_list, &QComboBox::activated, this, basic(PANEL_BLOCK_LIST));
    connect(block_list, &QComboBox::customContextMenuRequested, this,
            [this] { ui::command(this, [this] { call(handlers_.basic, PANEL_BLOCK_LIST, true); }); });
    logger_count->on_click = basic(PANEL_LOGGER_COUNT);
    connect(envelope_clear, &QPushButton::clicked, this, basic(PANEL_ENVELOPE_CLEAR));
    connect(tempcomp_switch, &QCheckBox::clicked, this, basic(PANEL_TEMPCOMP_SWITCH));
    connect(reference_temperature, &QDoubleSpinBox::editingFinished, this, basic(PANEL_REFERENCE_TEMPERATURE));
    connect(temperature_value, &QDoubleSpinBox::editingFinished, this, basic(PANEL_TEMPERATURE_VALUE));
    connect(activate_memory_button, &QPushButton::clicked, this, basic(PANEL_ACTIVATE_MEMORY));
    connect(logger_switch, &QCheckBox::clicked, this, interactive(PANEL_LOGGER_SWITCH));
    connect(comparator_switch, &QCheckBox::clicked, this, interactive(PANEL_COMPARATOR_SWITCH));
    connect(envelope_switch, &QCheckBox::clicked, this, interactive(PANEL_ENVELOPE_SWITCH));
    connect(printer_switch, &QCheckBox::clicked, this, interactive(PANEL_PRINTER_SWITCH));
    connect(comment_button, &QPushButton::clicked, this, interactive(PANEL_COMMENT));
    connect(print_chart_button, &QPushButton::clicked, this, interactive(PANEL_PRINT_CHART));
    connect(axis_min, &QDoubleSpinBox::editingFinished, this, interactive(PANEL_AXIS_MIN));
    connect(axis_max, &QDoubleSpinBox::editingFinished, this, interactive(PANEL_AXIS_MAX));
    connect(close_button, &QPushButton::clicked, this, interactive(PANEL_CLOSE));
    connect(start_stop_key, &QAction::triggered, this, [this] {
        if (start_stop->isEnabled() && start_stop->isVisible())
            start_stop->click();
    });
    connect(export_key, &QAction::triggered, this, [this] {
        if (export_switch->isEnabled() && !ui::is_display_only(export_switch))
            export_switch->click();
    });
    wire_chart_tools();
}

// The chart's tools: the window's part here, the live view's through its handlers.
void MeasurePanel::wire_chart_tools()
{
    const ChartChoices &c = handlers_.chart.choices;
    show_chart_keys(c.keys);
    show_value_scaling(c.scaling);
    set_chart_keys(chart, c.keys);
    chart->set_fixed_scale(c.scaling == ValueScaling::range);
    chart_tabs->setCurrentIndex(c.tab);

    connect(follow_button, &QPushButton::toggled, this, [this](bool on) {
        chart->set_follow(on);
        call(handlers_.chart.follow, this);
    });
    connect(show_all_button, &QPushButton::clicked, this, [this] {
        chart->show_all();
        set_following(false);
    });
    connect(x_axis_choice, &QComboBox::activated, this,
            [this] { call(handlers_.chart.keys, this, static_cast<ChartKeys>(x_axis_choice->currentData().toInt())); });
    connect(value_scaling, &QComboBox::activated, this, [this] {
        call(handlers_.chart.scaling, this, static_cast<ValueScaling>(value_scaling->currentData().toInt()));
    });
    connect(clear_session_button, &QPushButton::clicked, this,
            [this] { ui::command(this, [this] { call(handlers_.chart.clear, this); }); });
    connect(chart_tabs, &QTabWidget::currentChanged, this, [this](int tab) { call(handlers_.chart.tab, this, tab); });
    chart->on_user_x_view = [this] {
        const QSignalBlocker quiet(follow_button);
        follow_button->setChecked(false);
    };
    chart->on_x_view = [this] { call(handlers_.chart.x_view, this); };
    // the user's zoom of the value axis is a fixed scale of his own
    chart->on_user_y_view = [this] {
        call(handlers_.chart.user_y_view, this);
        show_value_scaling(ValueScaling::range);
        show_axis_fields(chart->y_min(), chart->y_max());
    };
}

int MeasurePanel::setting(PanelControl selector) const
{
    switch (selector) {
    case PANEL_SINGLE_CONTINUOUS:
        return single_continuous->currentData().toInt();
    case PANEL_RANGE:
        return range_selector->currentData().toInt();
    case PANEL_AUTO_LOW:
        return auto_low->currentData().toInt();
    case PANEL_AUTO_HIGH:
        return auto_high->currentData().toInt();
    case PANEL_DISPLAY_MODE:
        return display_mode->currentData().toInt();
    default:
        return 0;
    }
}

void MeasurePanel::select_setting(PanelControl selector, int value)
{
    switch (selector) {
    case PANEL_SINGLE_CONTINUOUS:
        ui::select_setting(single_continuous, value);
        break;
    case PANEL_RANGE:
        ui::select_setting(range_selector, value);
        break;
    case PANEL_AUTO_LOW:
        ui::select_setting(auto_low, value);
        break;
    case PANEL_AUTO_HIGH:
        ui::select_setting(auto_high, value);
        break;
    case PANEL_DISPLAY_MODE:
        ui::select_setting(display_mode, value);
        break;
    default:
        break;
    }
}

double MeasurePanel::number(PanelControl field) const
{
    switch (field) {
    case PANEL_REFERENCE_VALUE:
        return reference_value->value();
    case PANEL_REFERENCE_TEMPERATURE:
        return reference_temperature->value();
    case PANEL_TEMPERATURE_VALUE:
        return temperature_value->value();
    case PANEL_AXIS_MIN:
        return axis_min->value();
    case PANEL_AXIS_MAX:
        return axis_max->value();
    default:
        return 0.0;
    }
}

namespace {

QCheckBox *switch_of(const MeasurePanel &p, PanelControl control)
{
    switch (control) {
    case PANEL_CHART_SWITCH:
        return p.chart_switch;
    case PANEL_EXPORT_SWITCH:
        return p.export_switch;
    case PANEL_COMPARATOR_SWITCH:
        return p.comparator_switch;
    case PANEL_ENVELOPE_SWITCH:
        return p.envelope_switch;
    case PANEL_LOGGER_SWITCH:
        return p.logger_switch;
    case PANEL_TEMPCOMP_SWITCH:
        return p.tempcomp_switch;
    case PANEL_PRINTER_SWITCH:
        return p.printer_switch;
    default:
        return nullptr;
    }
}

} // namespace

bool MeasurePanel::switched_on(PanelControl control) const
{
    const QCheckBox *s = switch_of(*this, control);
    return s && s->isChecked();
}

void MeasurePanel::show_switch(PanelControl control, bool on)
{
    if (QCheckBox *s = switch_of(*this, control))
        s->setChecked(on);
}

void MeasurePanel::show_temperature_source(int source)
{
    ui::select_setting(temp_source, source);
    const bool manual = source == 0;
    temperature_label->setText(manual ? QStringLiteral("Man.Temp.") : QStringLiteral("Mess.Temp."));
    ui::set_display_only(temperature_value, !manual);
}

void MeasurePanel::choose_block()
{
    new_block_index(this, block_list);
}

void MeasurePanel::rename_block()
{
    change_block_label(this, block_list);
}

void MeasurePanel::resize_block()
{
    set_block_size(this, logger_count);
}

void MeasurePanel::set_chart_comment(const QString &text)
{
    chart->set_label(text);
}

void MeasurePanel::print_chart()
{
    ui::print_widget(*chart);
}

void MeasurePanel::apply_axis_fields()
{
    if (axis_min->value() < axis_max->value())
        chart->set_y_range(axis_min->value(), axis_max->value());
}

void MeasurePanel::show_statistics(const MeasurementSession &session, const SessionLook &look)
{
    show_session_statistics(statistics, session, look);
}

void MeasurePanel::show_pc_counts(const SessionStatistics &s)
{
    for (int i = 0; i < comparator_classes; ++i) {
        const std::int64_t n = s.class_count(i);
        pc_class_counters[i]->setText(
            s.classified() == 0 ? QString::number(n)
                                : QStringLiteral("%1 (%2 %)").arg(n).arg(s.class_share(i) * 100.0, 0, 'f', 1));
    }
    pc_total->setText(QString::number(s.classified()));
    long long instrument = 0;
    for (int i = 0; i < comparator_classes; ++i)
        instrument += compare.class_count[i];
    instrument_total->setText(QString::number(instrument));
    // stale while measuring, as the counters it adds up
    instrument_total->setEnabled(class_counters[class_go]->isEnabled());
}

void MeasurePanel::show_class(int cls)
{
    class_display->setText(cls >= 0 ? QString::fromLatin1(comparator_class_word(cls)) : QStringLiteral("–"));
    QPalette palette = class_display->palette();
    const QColor background = class_colour(cls, compare.limit_count);
    palette.setColor(QPalette::Window, background);
    palette.setColor(QPalette::WindowText, background.lightness() > 150 ? Qt::black : Qt::white);
    class_display->setPalette(palette);
}

void MeasurePanel::show_class_layout(bool four_limits, bool class_shown)
{
    for (int i : {0, 4}) {
        pc_class_counters[i]->setVisible(four_limits);
        class_names[i]->setVisible(four_limits);
    }
    class_display->setVisible(class_shown);
}

void MeasurePanel::set_following(bool on)
{
    chart->set_follow(on);
    const QSignalBlocker quiet(follow_button);
    follow_button->setChecked(on);
}

bool MeasurePanel::follow_switched_on() const
{
    return follow_button->isChecked();
}

void MeasurePanel::show_chart_keys(ChartKeys keys)
{
    ui::select_setting(x_axis_choice, static_cast<int>(keys));
}

void MeasurePanel::show_value_scaling(ValueScaling scaling)
{
    ui::select_setting(value_scaling, static_cast<int>(scaling));
}

bool MeasurePanel::histogram_shown() const
{
    return chart_tabs->currentWidget() == histogram;
}

void MeasurePanel::show_axis_fields(double min, double max)
{
    axis_min->setValue(min);
    axis_max->setValue(max);
}

void MeasurePanel::redraw_session()
{
    call(handlers_.chart.redraw, this);
}

void MeasurePanel::show_comparator_view()
{
    call(handlers_.chart.comparator_view, this);
}

void MeasurePanel::show_model()
{
    UpdateMeasurePanel();
}

void MeasurePanel::show_instrument_counters()
{
    for (int i = 0; i < 5; ++i)
        class_counters[i]->setText(QString::number(compare.class_count[i]));
}

void MeasurePanel::show_logger_count()
{
    logger_count->setText(latin1(datalog.size_count_text));
}

void MeasurePanel::show_printer_switch()
{
    printer_switch->setChecked(print.printing == 1);
}

void MeasurePanel::show_export_switch(bool on)
{
    export_switch->setChecked(on);
}

void set_chart_axis_for_range(int range)
{
    MeasurePanel *p = measure_panel;
    const std::optional<ChartAxis> axis = axis_for_range(range);
    if (!axis) {
        p->axis_min->setVisible(false);
        p->axis_max->setVisible(false);
        p->chart->set_y_name(QStringLiteral("Ohm"));
        return;
    }
    p->axis_min->setVisible(true);
    p->axis_max->setVisible(true);
    p->axis_min->setValue(axis->min);
    p->axis_max->setValue(axis->max);
    p->chart->set_y_name(axis->unit);
    p->chart->set_y_range(axis->min, axis->max);
}

int set_graphic(int flag)
{
    MeasurePanel *p = measure_panel;
    if (!p)
        return 0;
    if (flag == 0) {
        graphic_ctrl_loaded = 0;
        for (QWidget *w : std::initializer_list<QWidget *>{p->chart, p->comment_button, p->print_chart_button,
                                                          p->axis_min, p->axis_max})
            w->setVisible(false);
        p->chart_switch->setChecked(false);
        p->show_chart_area(false);
        return 0;
    }
    p->show_chart_area(true);
    p->chart->setVisible(true);
    p->comment_button->setVisible(true);
    p->print_chart_button->setVisible(true);
    graphic_ctrl_loaded = 1;
    set_chart_axis_for_range(p->range_selector->currentData().toInt());
    SessionLook look;
    look.comparator = comparator_in_force();
    p->chart->set_traces(session_traces(look));
    p->redraw_session(); // the session's points in the traces and units of now
    return 0;
}

namespace {

// The temperature value: editable manual temperature, or the measured one.
void apply_temperature_rule(MeasurePanel *p)
{
    const bool manual = tempconf.temp_source == 0;
    p->temperature_label->setText(manual ? QStringLiteral("Man.Temp.") : QStringLiteral("Mess.Temp."));
    ui::set_display_only(p->temperature_value, !manual);
    p->temperature_value->setEnabled(manual);
}

} // namespace

void show_temperature_group(MeasurePanel *p, bool on)
{
    for (QWidget *w : std::initializer_list<QWidget *>{p->temp_source, p->temp_source_label, p->reference_temperature,
                                                      p->temperature_value, p->reference_temperature_label,
                                                      p->temperature_label})
        w->setVisible(on);
}

void apply_display_mode(MeasurePanel *p)
{
    switch (measurement_configuration.display_mode) {
    case 0:
        p->reference_value->setEnabled(false);
        p->chart_switch->setEnabled(true);
        p->export_switch->setEnabled(true);
        break;
    case 1:
        set_graphic(0);
        p->reference_value->setEnabled(true);
        p->chart_switch->setEnabled(false);
        p->export_switch->setEnabled(false);
        break;
    case 2:
        // the limit display needs the comparator
        set_graphic(0);
        p->reference_value->setEnabled(false);
        p->chart_switch->setEnabled(false);
        p->export_switch->setEnabled(false);
        p->comparator_switch->setChecked(true);
        compare.state = 1;
        qv4710_send_scpi(ohmsentrix, (QByteArray(qv4710::commands::comparator_state) + "1").constData());
        break;
    default:
        break;
    }
    p->show_comparator_view();
}

int UpdateMeasurePanel()
{
    MeasurePanel *p = measure_panel;
    if (!p)
        return 0;
    MeasurementConfiguration &m = measurement_configuration;
    if (panel_just_loaded == 1 || came_from_log_config == 1) {
        p->block_list->clear();
        for (int b = 0; b < logger_blocks; ++b)
            p->block_list->addItem(QStringLiteral("%1,%2").arg(b).arg(latin1(datalog.block_name[b])), b);
        panel_just_loaded = 0;
        came_from_log_config = 0;
        get_counts();
    }
    p->show_envelope_reports();
    p->comparator_switch->setChecked(compare.state == 1);
    p->envelope_switch->setChecked(env.envelope_state == 1);
    light(p->load_indicator, m.load_type == 1, Qt::yellow);
    light(p->voltage_limit_indicator, m.voltage_limit == 1, Qt::yellow);
    p->range_replacement->setVisible(m.voltage_limit == 1);
    p->range_selector->setVisible(m.voltage_limit != 1);

    for (int i = 0; i < 4; ++i)
        p->limit_texts[i]->setText(QString::fromLatin1(i < 2 ? "R>" : "R<") +
                                   QString::fromStdString(limit_display_text(compare.limit[i])));
    for (int i = 0; i < 5; ++i)
        p->class_counters[i]->setText(QString::number(compare.class_count[i]));
    ui::select_setting(p->single_continuous, m.continuous);
    ui::select_setting(p->range_selector, m.range);
    ui::select_setting(p->auto_low, m.auto_range_low);
    ui::select_setting(p->auto_high, m.auto_range_high);
    ui::select_setting(p->display_mode, m.display_mode);
    p->reference_value->setValue(m.reference_value);
    p->logger_count->setText(latin1(datalog.size_count_text));
    p->logger_switch->setChecked(datalog.logger_state == 1);
    ui::select_setting(p->block_list, active_block());
    p->temperature_value->setValue(tempconf.manual_temperature);
    p->reference_temperature->setValue(tempconf.reference_temperature);
    p->tempcomp_switch->setChecked(tempconf.state == 1);
    ui::select_setting(p->temp_source, tempconf.temp_source);
    p->printer_switch->setChecked(print.printing == 1);

    apply_display_mode(p);
    show_auto_range_bounds(p);
    const bool four = compare.limit_count == 4;
    p->limit_texts[0]->setVisible(four);
    p->limit_texts[3]->setVisible(four);
    p->class_counters[0]->setVisible(four);
    p->class_counters[4]->setVisible(four);
    if (tempconf.state == 1) {
        show_temperature_group(p, true);
        apply_temperature_rule(p);
    } else {
        show_temperature_group(p, false);
    }
    if (graphic_ctrl_loaded == 1)
        set_graphic(1);
    p->show_comparator_view();
    return 0;
}

void show_auto_range_bounds(MeasurePanel *p)
{
    const bool automatic = measurement_configuration.range == 0;
    p->auto_range_caption->setVisible(automatic);
    p->auto_low->setVisible(automatic);
    p->auto_high->setVisible(automatic);
}

void set_store_values_switch(bool on)
{
    if (measure_panel)
        measure_panel->export_switch->setChecked(on);
}

} // namespace omx
