#include "lot_window.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "ascii_export.h"
#include "callbacks.h"
#include "comparator_limits.h"
#include "connection.h"
#include "file_paths.h"
#include "file_read.h"
#include "link_state.h"
#include "measure_cycle.h"
#include "measure_display.h"
#include "measure_panel_state.h"
#include "measurement_session.h"
#include "model.h"
#include "modal.h"
#include "number_field.h"
#include "pause.h"
#include "popups.h"
#include "program_window.h"
#include "qv4710.h"
#include "read_pacing.h"
#include "reading_stream.h"
#include "session_statistics.h"
#include "spc_painting.h"
#include "state_changes.h"
#include "timer.h"
#include "upload.h"

namespace omx {

// Null while no lot window is open. open_lot_window sets it; close_lot_window and the destructor
// clear it.
LotWindow *lot_window = nullptr;

namespace {

// This limits the table alone: entries_ keeps every row of the lot, so yield and charts don't
// change when old rows drop out of view.
constexpr int parts_shown = 500; // rows of the parts table, newest first

QString title_of_window()
{
    return QStringLiteral("Serienprüfung");
}

// A limit typed with a comma or a point; none when empty; false when not a number.
bool limit_of(const QLineEdit *field, std::optional<double> &value)
{
    // The value is written only on success. "0,47" becomes 0.47, blanks alone count as empty and
    // give no limit, and "abc" returns false with the old value left in place.
    const QString text = ui::with_decimal_point(field->text().trimmed());
    if (text.isEmpty()) {
        value.reset();
        return true;
    }
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

// A date typed as 31.12.2027 (or 2027-12-31); none when empty; no value
// when it is not a date.
std::optional<std::optional<QDate>> date_of(const QString &typed)
{
    const QString text = typed.trimmed();
    if (text.isEmpty())
        return std::optional<QDate>();
    for (const QString &format : {QStringLiteral("d.M.yyyy"), QStringLiteral("yyyy-MM-dd")})
        if (const QDate d = QDate::fromString(text, format); d.isValid())
            return std::optional<QDate>(d);
    return std::nullopt;
}

QString limit_text(std::optional<double> v)
{
    // Ten significant digits without trailing zeros, so 0.1 shows as "0.1". No limit gives an
    // empty text, which limit_of reads back as no limit.
    return v ? QString::number(*v, 'g', 10) : QString();
}

QColor colour_of_class(const QString &cls)
{
    if (cls == QLatin1String("GO"))
        return QColor(0x2e, 0x7d, 0x32);
    if (cls == QLatin1String(unsettled_class))
        return QColor(0x75, 0x75, 0x75);
    // Red is the fallback: whatever is neither GO nor unsettled counts as a failed part.
    return QColor(0xc6, 0x28, 0x28);
}

QString verdict_caption(const QString &cls)
{
    if (cls == QLatin1String("GO"))
        return QStringLiteral("GUT");
    if (cls == QLatin1String(unsettled_class))
        return QStringLiteral("NICHT EINGESCHWUNGEN");
    if (cls == QLatin1String("HI") || cls == QLatin1String("HIHI"))
        return QStringLiteral("ZU HOCH");
    // What remains after the checks above is taken as too low, so a new class name needs its own
    // branch before this line.
    return QStringLiteral("ZU NIEDRIG");
}


} // namespace

LotChartView::LotChartView(QWidget *parent) : QWidget(parent)
{
    setMinimumSize(360, 300);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
}

// The view keeps its own figures and settings, so a later repaint needs nothing from the caller.
// update() only asks for a repaint; the drawing happens in paintEvent.
void LotChartView::show_figures(const LotFigures &figures, const LotSettings &settings)
{
    figures_ = figures;
    settings_ = settings;
    update();
}

void LotChartView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const auto [location, spread] = chart_pictures(figures_, settings_);
    const QRectF r = QRectF(rect()).adjusted(6, 4, -6, -4);
    // pixelSize() is -1 for a font set in points; the points are then turned into pixels at 96
    // dpi, so 9 pt gives about 12. Below 10 the text would be too small to read, so 6 pt (about 8)
    // is raised to 10.
    const double text = std::max(10.0, font().pixelSize() > 0 ? font().pixelSize() : font().pointSizeF() * 1.33);
    // The location chart gets the upper 60 % and the spread chart the rest. At the minimum height
    // of 300 the margins leave 292, which makes about 175 and 117.
    paint_chart(p, QRectF(r.left(), r.top(), r.width(), r.height() * 0.6), location, text);
    paint_chart(p, QRectF(r.left(), r.top() + r.height() * 0.6, r.width(), r.height() * 0.4), spread, text);
}

LotWindow::LotWindow()
{
    setObjectName(QStringLiteral("lot_window"));
    setWindowTitle(title_of_window());
    auto *outer = new QHBoxLayout(this);
    auto *left = new QVBoxLayout;
    outer->addLayout(left, 0);
    auto *right = new QVBoxLayout;
    outer->addLayout(right, 1);

    auto *lot_box = new QGroupBox(QStringLiteral("Los"), this);
    auto *form = new QFormLayout(lot_box);
    const auto line = [&](const char *name, const QString &caption, const QString &tip) {
        auto *e = new QLineEdit(lot_box);
        e->setObjectName(QString::fromLatin1(name));
        e->setToolTip(tip);
        form->addRow(caption, e);
        return e;
    };
    lot_number = line("lot_number", QStringLiteral("Los-Nr.:"), QStringLiteral("Nummer des Loses; auch der Name seiner Dateien"));
    product = line("product", QStringLiteral("Produkt:"), QStringLiteral("Was geprüft wird"));
    operator_name = line("operator_name", QStringLiteral("Prüfer:"), QStringLiteral("Wer prüft"));
    auto *equipment_row = new QHBoxLayout;
    equipment = new QLineEdit(lot_box);
    equipment->setObjectName(QStringLiteral("equipment"));
    equipment->setToolTip(QStringLiteral("Nummer des Prüfmittels (leer: keine Angabe)"));
    calibration_due = new QLineEdit(lot_box);
    calibration_due->setObjectName(QStringLiteral("calibration_due"));
    calibration_due->setPlaceholderText(QStringLiteral("TT.MM.JJJJ"));
    calibration_due->setToolTip(QStringLiteral("Wann die Kalibrierung des Prüfmittels fällig ist (leer: keine Angabe)"));
    calibration_due->setMaximumWidth(110);
    equipment_row->addWidget(equipment, 1);
    equipment_row->addWidget(new QLabel(QStringLiteral("Kalibrierung fällig:"), lot_box));
    equipment_row->addWidget(calibration_due);
    form->addRow(QStringLiteral("Prüfmittel:"), equipment_row);
    planned_parts = new QSpinBox(lot_box);
    planned_parts->setObjectName(QStringLiteral("planned_parts"));
    planned_parts->setRange(0, max_planned_parts);
    planned_parts->setSpecialValueText(QStringLiteral("keine Angabe"));
    planned_parts->setSuffix(QStringLiteral(" Teile"));
    planned_parts->setToolTip(QStringLiteral("So viele Teile hat das Los; der Bericht sagt, ob alle geprüft sind (0: keine Angabe)"));
    form->addRow(QStringLiteral("Losgröße:"), planned_parts);
    auto *limits = new QHBoxLayout;
    lower_limit = new QLineEdit(lot_box);
    upper_limit = new QLineEdit(lot_box);
    nominal = new QLineEdit(lot_box);
    const struct {
        QLineEdit *field;
        const char *name, *placeholder, *tip;
    } limit_fields[] = {
        {lower_limit, "lower_limit", "unten", "Untere Toleranzgrenze in Ohm (leer: keine)"},
        {upper_limit, "upper_limit", "oben", "Obere Toleranzgrenze in Ohm (leer: keine)"},
        {nominal, "nominal", "Nennwert", "Nennwert in Ohm (leer: keiner)"},
    };
    for (const auto &f : limit_fields) {
        f.field->setObjectName(QString::fromLatin1(f.name));
        f.field->setPlaceholderText(QString::fromUtf8(f.placeholder));
        f.field->setToolTip(QString::fromUtf8(f.tip));
        f.field->setMaximumWidth(100);
        limits->addWidget(f.field);
    }
    auto *from_comparator = new QPushButton(QStringLiteral("Vom Komparator"), lot_box);
    from_comparator->setObjectName(QStringLiteral("from_comparator"));
    from_comparator->setToolTip(QStringLiteral("Die Grenzen > und < des Komparators übernehmen"));
    connect(from_comparator, &QPushButton::clicked, this, [this] { take_comparator_limits(); });
    limits->addWidget(from_comparator);
    form->addRow(QStringLiteral("Grenzen (Ohm):"), limits);

    auto *chart_row = new QHBoxLayout;
    subgroup = new QSpinBox(lot_box);
    subgroup->setObjectName(QStringLiteral("subgroup"));
    subgroup->setRange(1, 10);
    subgroup->setToolTip(QStringLiteral("Teile je Untergruppe der Regelkarte (1: Einzelwerte)"));
    rules = new QComboBox(lot_box);
    rules->setObjectName(QStringLiteral("rules"));
    rules->addItem(QStringLiteral("Western Electric"), QStringLiteral("we"));
    rules->addItem(QStringLiteral("Nelson"), QStringLiteral("nelson"));
    rules->setToolTip(QStringLiteral("Die Regeln, nach denen die Regelkarte gelesen wird"));
    baseline = new QSpinBox(lot_box);
    baseline->setObjectName(QStringLiteral("baseline"));
    baseline->setRange(1, 1000);
    baseline->setToolTip(QStringLiteral("Aus so vielen ersten Untergruppen kommen die Eingriffsgrenzen; dann bleiben sie"));
    chart_row->addWidget(new QLabel(QStringLiteral("n ="), lot_box));
    chart_row->addWidget(subgroup);
    chart_row->addWidget(rules, 1);
    chart_row->addWidget(new QLabel(QStringLiteral("Grundlage:"), lot_box));
    chart_row->addWidget(baseline);
    form->addRow(QStringLiteral("Regelkarte:"), chart_row);

    auto *settle_row = new QHBoxLayout;
    settle_count = new QSpinBox(lot_box);
    settle_count->setObjectName(QStringLiteral("settle_count"));
    settle_count->setRange(1, 100);
    settle_count->setSuffix(QStringLiteral(" Werte"));
    settle_count->setToolTip(QStringLiteral("So viele Werte in Folge müssen im Band liegen"));
    settle_band = new ui::NumberField(lot_box);
    settle_band->setObjectName(QStringLiteral("settle_band"));
    settle_band->setDecimals(3);
    settle_band->setRange(0.001, 10);
    settle_band->setSuffix(QStringLiteral(" %"));
    settle_band->setToolTip(QStringLiteral("Band um ihren Mittelwert"));
    settle_time = new ui::NumberField(lot_box);
    settle_time->setObjectName(QStringLiteral("settle_time"));
    settle_time->setDecimals(1);
    settle_time->setRange(0.1, 600);
    settle_time->setSuffix(QStringLiteral(" s"));
    settle_time->setToolTip(QStringLiteral("Höchstens so lange nach dem ersten Wert des Teils; danach gilt es als nicht eingeschwungen"));
    settle_row->addWidget(settle_count);
    settle_row->addWidget(settle_band);
    settle_row->addWidget(settle_time);
    form->addRow(QStringLiteral("Einschwingen:"), settle_row);

    auto *file_row = new QHBoxLayout;
    auto *new_lot = new QPushButton(QStringLiteral("Neues Los..."), lot_box);
    new_lot->setObjectName(QStringLiteral("new_lot"));
    new_lot->setToolTip(QStringLiteral("Ein neues Los mit diesen Einstellungen anlegen"));
    auto *continue_button = new QPushButton(QStringLiteral("Los fortsetzen..."), lot_box);
    continue_button->setObjectName(QStringLiteral("continue_lot"));
    continue_button->setToolTip(QStringLiteral("Ein früheres Los mit seinen Einstellungen weiterführen"));
    file_row->addWidget(new_lot);
    file_row->addWidget(continue_button);
    form->addRow(file_row);
    file_display = new QLabel(QStringLiteral("Kein Los geöffnet"), lot_box);
    file_display->setObjectName(QStringLiteral("file_display"));
    file_display->setWordWrap(true);
    form->addRow(file_display);
    instrument_display = new QLabel(lot_box);
    instrument_display->setObjectName(QStringLiteral("instrument_display"));
    instrument_display->setWordWrap(true);
    form->addRow(instrument_display);
    const auto show_instrument = [this] {
        instrument_display->setText((loaded_not_sent() ? QStringLiteral("Geladen, nicht an das Gerät übertragen: ")
                                                       : QStringLiteral("Gerät: ")) +
                                    QString::fromStdString(settings_line()));
    };
    show_instrument();
    state_watch_ = std::make_unique<StateWatch>([show_instrument](StateChange) { show_instrument(); });
    left->addWidget(lot_box);
    connect(new_lot, &QPushButton::clicked, this, [this] {
        // the lot's number names its files
        const QString folder = file_path(st_file_paths, measurement_folder);
        const QString name = lot_number->text().trimmed();
        QString path;
        if (ui::file_select_popup(name.isEmpty() ? folder : QDir(folder).filePath(name + QStringLiteral(".csv")),
                                  QStringLiteral("*.csv"), QStringLiteral("Neues Los"), true, path))
            create_lot(path);
    });
    connect(continue_button, &QPushButton::clicked, this, [this] {
        QString path;
        if (ui::file_select_popup(file_path(st_file_paths, measurement_folder), QStringLiteral("*.csv"),
                                  QStringLiteral("Los fortsetzen"), false, path))
            continue_lot(path);
    });

    auto *measure_box = new QGroupBox(QStringLiteral("Prüfen"), this);
    auto *mform = new QFormLayout(measure_box);
    mode = new QComboBox(measure_box);
    mode->setObjectName(QStringLiteral("mode"));
    mode->addItem(QStringLiteral("Automatisch (Teil wird erkannt)"));
    mode->addItem(QStringLiteral("Auf Tastendruck (Messen, F6)"));
    mode->setToolTip(QStringLiteral("Automatisch: ein Teil gilt als eingelegt, sobald nach offenem Eingang ein Wert kommt"));
    mform->addRow(QStringLiteral("Betrieb:"), mode);
    part_id = new QLineEdit(measure_box);
    part_id->setObjectName(QStringLiteral("part_id"));
    setFocusProxy(part_id);
    part_id->setPlaceholderText(QStringLiteral("Teil-ID eingeben oder scannen, Enter"));
    part_id->setToolTip(QStringLiteral("Die ID des nächsten Teils (Barcode-Scanner mit Enter); leer: fortlaufende Nummer"));
    mform->addRow(QStringLiteral("Teil-ID:"), part_id);
    connect(part_id, &QLineEdit::returnPressed, this, [this] { take_part_id(part_id->text()); });
    auto *buttons = new QHBoxLayout;
    start_stop = new QPushButton(QStringLiteral("START"), measure_box);
    start_stop->setObjectName(QStringLiteral("start_stop"));
    start_stop->setToolTip(QStringLiteral("Das Prüfen des Loses beginnen oder beenden"));
    measure_button = new QPushButton(QStringLiteral("Messen (F6)"), measure_box);
    measure_button->setObjectName(QStringLiteral("measure_button"));
    measure_button->setToolTip(QStringLiteral("Den Wert jetzt als Wert des Teils nehmen (Betrieb auf Tastendruck)"));
    buttons->addWidget(start_stop);
    buttons->addWidget(measure_button);
    mform->addRow(buttons);
    left->addWidget(measure_box);
    connect(start_stop, &QPushButton::clicked, this, [this] { ui::command(this, [this] { running_ ? stop() : start(); }); });
    connect(measure_button, &QPushButton::clicked, this, [this] { measure_now(); });
    auto *f6 = new QAction(this); // a foot switch sends the key: wherever the focus is
    f6->setObjectName(QStringLiteral("measure_key"));
    f6->setShortcut(QKeySequence(Qt::Key_F6));
    connect(f6, &QAction::triggered, this, [this] { measure_now(); });
    addAction(f6);
    connect(mode, &QComboBox::currentIndexChanged, this, [this] { show_state(); });

    verdict_display = new QLabel(this);
    verdict_display->setObjectName(QStringLiteral("verdict_display"));
    verdict_display->setAlignment(Qt::AlignCenter);
    verdict_display->setMinimumHeight(90);
    QFont big = verdict_display->font();
    big.setPointSizeF(big.pointSizeF() * 2.6);
    big.setBold(true);
    verdict_display->setFont(big);
    verdict_display->setAutoFillBackground(true);
    left->addWidget(verdict_display);
    part_display = new QLabel(this);
    part_display->setObjectName(QStringLiteral("part_display"));
    part_display->setAlignment(Qt::AlignCenter);
    QFont mid = part_display->font();
    mid.setPointSizeF(mid.pointSizeF() * 1.3);
    part_display->setFont(mid);
    left->addWidget(part_display);
    state_display = new QLabel(this);
    state_display->setObjectName(QStringLiteral("state_display"));
    state_display->setAlignment(Qt::AlignCenter);
    state_display->setWordWrap(true);
    state_display->setMinimumHeight(state_display->fontMetrics().lineSpacing() * 2 + 6); // the next part's ID and the state
    left->addWidget(state_display);
    left->addStretch(1);
    auto *bottom = new QHBoxLayout;
    auto *report = new QPushButton(QStringLiteral("Bericht (PDF)..."), this);
    report->setObjectName(QStringLiteral("report_button"));
    report->setToolTip(QStringLiteral("Den Prüfbericht des Loses als PDF schreiben"));
    close_button = new QPushButton(QStringLiteral("Schließen"), this);
    close_button->setObjectName(QStringLiteral("close_button"));
    bottom->addWidget(report);
    bottom->addStretch(1);
    bottom->addWidget(close_button);
    left->addLayout(bottom);
    connect(report, &QPushButton::clicked, this, [this] {
        if (!file_) {
            ui::message_popup(ui::note_title, QStringLiteral("Es ist kein Los geöffnet."));
            return;
        }
        const QFileInfo info(file_path_);
        QString path = info.dir().filePath(info.completeBaseName() + QStringLiteral(".pdf"));
        if (ui::file_select_popup(path, QStringLiteral("*.pdf"), QStringLiteral("Prüfbericht speichern"), true, path))
            write_report(path);
    });
    connect(close_button, &QPushButton::clicked, this, [] { ui::command(lot_window, [] { close_lot_window(); }); });

    charts = new LotChartView(this);
    charts->setObjectName(QStringLiteral("charts"));
    right->addWidget(charts, 3);
    yield_display = new QLabel(this);
    yield_display->setObjectName(QStringLiteral("yield_display"));
    yield_display->setWordWrap(true);
    right->addWidget(yield_display);
    parts = new QTableWidget(0, 6, this);
    parts->setObjectName(QStringLiteral("parts"));
    parts->setHorizontalHeaderLabels({QStringLiteral("Nr."), QStringLiteral("Teil"), QStringLiteral("Versuch"),
                                      QStringLiteral("Wert"), QStringLiteral("Klasse"), QStringLiteral("Zeit")});
    parts->verticalHeader()->hide();
    parts->setEditTriggers(QAbstractItemView::NoEditTriggers);
    parts->setSelectionBehavior(QAbstractItemView::SelectRows);
    parts->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    for (const int wide : {1, 3, 5}) // the room left shared by the part's ID, its value and its time
        parts->horizontalHeader()->setSectionResizeMode(wide, QHeaderView::Stretch);
    parts->setFocusPolicy(Qt::NoFocus);
    right->addWidget(parts, 2);

    timer_ = new ui::Timer(100, [this] { tick(); }, this);
    timer_->set_paced(true);

    set_settings(LotSettings{});
    show_state();
    lock_settings(false);
}

LotWindow::~LotWindow()
{
    // close_lot_window clears the pointer before the deferred deletion, and a new window may be
    // open by the time this runs. The comparison keeps the old window from clearing the new one's
    // pointer.
    if (lot_window == this)
        lot_window = nullptr;
}

void LotWindow::set_settings(const LotSettings &s)
{
    lot_number->setText(s.lot);
    product->setText(s.product);
    operator_name->setText(s.operator_name);
    equipment->setText(s.equipment);
    calibration_due->setText(s.calibration_due ? s.calibration_due->toString(QStringLiteral("dd.MM.yyyy")) : QString());
    planned_parts->setValue(s.planned_parts.value_or(0));
    lower_limit->setText(limit_text(s.lower));
    upper_limit->setText(limit_text(s.upper));
    nominal->setText(limit_text(s.nominal));
    subgroup->setValue(s.subgroup);
    rules->setCurrentIndex(rules->findData(s.rules));
    baseline->setValue(s.baseline);
    settle_count->setValue(s.settle_count);
    settle_band->setValue(s.settle_band * 100);
    settle_time->setValue(s.settle_time_s);
}

LotSettings LotWindow::settings(QString *error_out) const
{
    LotSettings s;
    QString error;
    s.lot = lot_number->text().trimmed();
    s.product = product->text().trimmed();
    s.operator_name = operator_name->text().trimmed();
    s.equipment = equipment->text().trimmed();
    const std::optional<std::optional<QDate>> due = date_of(calibration_due->text());
    s.calibration_due = due.value_or(std::nullopt);
    if (planned_parts->value() > 0)
        s.planned_parts = planned_parts->value();
    if (!due)
        error = QStringLiteral("Die Kalibrierung ist fällig an einem Datum wie 31.12.2027 (oder leer).");
    else if (!limit_of(lower_limit, s.lower) || !limit_of(upper_limit, s.upper) || !limit_of(nominal, s.nominal))
        error = QStringLiteral("Die Grenzen und der Nennwert sind Zahlen in Ohm (oder leer).");
    else if (s.lower && s.upper && !(*s.lower < *s.upper))
        error = QStringLiteral("Die untere Grenze muss unter der oberen liegen.");
    else if (s.lot.isEmpty())
        error = QStringLiteral("Geben Sie die Nummer des Loses ein.");
    s.subgroup = subgroup->value();
    s.rules = rules->currentData().toString();
    s.baseline = baseline->value();
    s.settle_count = settle_count->value();
    s.settle_band = settle_band->value() / 100;
    s.settle_time_s = settle_time->value();
    if (error_out)
        *error_out = error;
    return s;
}

// Fills the two fields and nothing else; the values count once create_lot reads the fields. The
// nominal value stays as typed, and whether the comparator is switched on isn't asked.
void LotWindow::take_comparator_limits()
{
    // the comparator's '>' and '<' limits, in the instrument's order
    upper_limit->setText(limit_text(compare.limit[1]));
    lower_limit->setText(limit_text(compare.limit[2]));
}

bool LotWindow::create_lot(const QString &csv_path)
{
    QString error;
    const LotSettings s = settings(&error);
    if (!error.isEmpty()) {
        ui::message_popup(ui::error_title, error);
        return false;
    }
    // the lot's head names the instrument's settings: the ones it measures with
    if (!settings_in_force_for_measuring())
        return false;
    auto file = std::make_unique<LotFile>();
    if (!file->create(csv_path, s, error, csv_lot_instrument_lines())) {
        ui::message_popup(ui::error_title, error);
        return false;
    }
    file_ = std::move(file);
    file_path_ = csv_path;
    lot_opened();
    return true;
}

bool LotWindow::continue_lot(const QString &csv_path)
{
    auto file = std::make_unique<LotFile>();
    QString error;
    if (!file->open_existing(csv_path, error)) {
        ui::message_popup(ui::error_title, error);
        return false;
    }
    file_ = std::move(file);
    file_path_ = csv_path;
    set_settings(file_->settings());
    lot_opened();
    return true;
}

// Brings the window into line with a newly set file_: a new run, entries_ and the table rebuilt
// from the stored rows, and the previous lot's verdict wiped. Both create_lot and continue_lot end
// here.
void LotWindow::lot_opened()
{
    run_ = std::make_unique<LotRun>(*file_);
    lock_settings(true);
    file_display->setText(QStringLiteral("Los %1: %2 (%3 Messungen)")
                              .arg(file_->settings().lot, QDir::toNativeSeparators(file_path_))
                              .arg(file_->parts().size()));
    parts->setRowCount(0);
    const QList<MeasuredRow> &rows = file_->parts();
    entries_.clear();
    // Every stored row goes in, not just those shown in the table, since yield and control limits
    // need the lot from its beginning.
    entries_.reserve(static_cast<std::size_t>(rows.size()));
    for (const MeasuredRow &row : rows)
        entries_.push_back(lot_entry(row));
    // Starts at the last 500 rows: with 1200 rows i runs from 700 to 1199, with 300 it begins at
    // 0. add_part_row inserts at the top, so going from old to new leaves the newest row
    // uppermost.
    for (qsizetype i = std::max<qsizetype>(0, rows.size() - parts_shown); i < rows.size(); ++i)
        add_part_row(rows[i]);
    verdict_display->clear();
    verdict_display->setStyleSheet(QString());
    part_display->clear();
    show_lot();
    show_state();
    part_id->setFocus();
}

void LotWindow::lock_settings(bool locked)
{
    for (QWidget *w : std::initializer_list<QWidget *>{lot_number, product, operator_name, equipment, calibration_due, planned_parts,
                                                        lower_limit, upper_limit, nominal, subgroup, rules, baseline, settle_count, settle_band, settle_time})
        w->setEnabled(!locked);
    findChild<QPushButton *>(QStringLiteral("from_comparator"))->setEnabled(!locked);
}

// START or STOP on the button; while measuring, nothing that would open a
// dialog (a dialog holds the readings up) or end the window.
void LotWindow::show_running(bool on)
{
    start_stop->setText(on ? QStringLiteral("STOP") : QStringLiteral("START"));
    dim_menu_while_measuring(on);
    close_button->setEnabled(!on);
    // The names are those given in the constructor. One that isn't found is passed over silently,
    // and its button would stay enabled during the run.
    for (const char *name : {"new_lot", "continue_lot", "report_button"})
        if (auto *b = findChild<QPushButton *>(QLatin1String(name)))
            b->setEnabled(!on);
}

bool LotWindow::running() const
{
    return running_;
}

void LotWindow::start()
{
    if (running_)
        return;
    if (!file_) {
        ui::message_popup(ui::note_title, QStringLiteral("Legen Sie zuerst ein Los an oder setzen Sie eines fort."));
        return;
    }
    if (ohmsentrix == 0 || link_monitor().state() == LinkState::lost) {
        ui::message_popup(ui::error_title, QStringLiteral("Keine Verbindung zum Ohmsentrix Typ 4710."));
        return;
    }
    ui::CallbackScope scope;
    if (!settings_in_force_for_measuring())
        return;
    run_ = std::make_unique<LotRun>(*file_);
    run_->set_next_id(pending_id_);
    run_->set_value_period(value_period_ms());
    value_classes_ = {};
    if (const int rc = qv4710_meas_start(ohmsentrix); rc != 0) {
        ui::message_popup(ui::error_title, QStringLiteral("Das Gerät beginnt die Messung nicht (%1).").arg(status_text(rc)));
        return;
    }
    running_ = true;
    measuring = 1;
    ReadingStream &stream = instrument_readings();
    first_reading_ = stream.count() + 1;
    stream.start();
    show_running(true);
    timer_->enable(true);
    timer_->next_in(stream.wait());
    show_state();
    part_id->setFocus();
}

const Reading *LotWindow::newest() const
{
    const std::optional<Reading> &n = instrument_readings().newest();
    return first_reading_ > 0 && n && n->number >= first_reading_ ? &*n : nullptr;
}

void LotWindow::count_class(const Reading &reading)
{
    if (reading.cls >= 0 && reading.cls < comparator_classes)
        ++value_classes_[static_cast<std::size_t>(reading.cls)];
}

void LotWindow::stop_instrument()
{
    timer_->enable(false);
    running_ = false;
    measuring = 0;
    // Stopped, the instrument has left measuring before its last value and
    // its counters are read, as at the measurement window's STOP.
    wait_until_idle(stop_wait_limit_seconds);
    // a value the instrument made after the last read is sorted too
    const ReadingStream::Read got = instrument_readings().read();
    if (got.reading)
        count_class(*got.reading);
    if (got.status != QV4710_NO_VALUE && !LinkMonitor::is_link_failure(got.status))
        ui::pause(long_pause);
    instrument_classes_ = {};
    if (compare.state == 1 && link_monitor().state() != LinkState::lost) {
        int c[5] = {};
        const int rc = compare.limit_count == 4 ? qv4710_comparator_4_limit_report(ohmsentrix, &c[4], &c[3], &c[2], &c[1], &c[0])
                                                : qv4710_comparator_2_limit_report(ohmsentrix, &c[3], &c[2], &c[1]);
        if (rc == 0)
            for (int i = 0; i < 5; ++i)
                instrument_classes_[static_cast<std::size_t>(i)] = c[i];
    }
    show_running(false);
}

void LotWindow::stop()
{
    // Does nothing when no run is on, so close_lot_window can call it without asking.
    if (!running_)
        return;
    ui::CallbackScope scope;
    stop_instrument();
    show_state();
}

void LotWindow::tick()
{
    ui::CallbackScope scope;
    if (!running_)
        return;
    if (link_monitor().state() == LinkState::lost) {
        timer_->enable(false);
        running_ = false;
        measuring = 0;
        show_running(false);
        state_display->setText(QStringLiteral("Verbindung unterbrochen: die Serienprüfung ist angehalten; jedes erfasste Teil ist gespeichert."));
        return;
    }
    ReadingStream &stream = instrument_readings();
    run_->set_value_period(value_period_ms()); // a dialog may have changed it
    const ReadingStream::Read got = stream.read();
    ui::pause(long_pause);
    if (running_)
        timer_->next_in(stream.wait());
    if (!got.reading || !running_)
        return;
    const Reading &reading = *got.reading;
    count_class(reading);
    if (mode->currentIndex() == 0) {
        const LotRun::Outcome outcome = run_->feed(part_value(reading), reading.elapsed_ms);
        if (!outcome.error.isEmpty()) {
            stop_instrument();
            ui::message_popup(ui::error_title, outcome.error);
            show_state();
            return;
        }
        if (outcome.recorded)
            show_part(outcome);
    }
    show_state();
}

void LotWindow::measure_now()
{
    if (!run_ || !running_ || mode->currentIndex() != 1)
        return;
    const Reading *now = newest();
    const LotRun::Outcome outcome = run_->measure_now(now ? part_value(*now) : std::nullopt);
    if (!outcome.error.isEmpty()) {
        ui::message_popup(ui::error_title, outcome.error);
        return;
    }
    if (!outcome.recorded) {
        state_display->setText(QStringLiteral("Kein Wert: ist ein Teil eingelegt?"));
        return;
    }
    show_part(outcome);
}

void LotWindow::take_part_id(const QString &id)
{
    // Kept here as well as in the run, because the ID may be entered before START and start builds
    // a new LotRun. " A17 " becomes "A17"; an empty entry withdraws an ID given before.
    pending_id_ = id.trimmed();
    if (run_)
        run_->set_next_id(pending_id_);
    part_id->clear();
    show_state();
}

void LotWindow::show_part(const LotRun::Outcome &outcome)
{
    // The caller must have checked that recorded is set; it is used here without a further test.
    const MeasuredRow &row = *outcome.recorded;
    // The ID belonged to this part. Left in place, it would be announced for the next one too.
    pending_id_.clear();
    const QColor colour = colour_of_class(row.cls);
    verdict_display->setText(QStringLiteral("%1\n%2").arg(verdict_caption(row.cls), ohm_text(row.ohm.toDouble(), 7)));
    verdict_display->setStyleSheet(QStringLiteral("background: %1; color: white; border-radius: 6px;").arg(colour.name()));
    // Attempts count from 1, repeats from the second attempt: attempt 3 shows as "Wiederholung 2".
    part_display->setText(row.attempt > 1 ? QStringLiteral("Teil %1 · Wiederholung %2").arg(row.part).arg(row.attempt - 1)
                                          : QStringLiteral("Teil %1").arg(row.part));
    QApplication::beep();
    // Unsettled parts sound twice as well, since only GO is left out. With this window as the
    // timer's context, the second tone is dropped if the window is deleted first.
    if (row.cls != QLatin1String("GO"))
        QTimer::singleShot(180, this, [] { QApplication::beep(); }); // a failed part sounds twice
    add_part_row(row);
    // Keeps entries_ in step with the file, so show_lot can work out the figures without reading
    // the rows again.
    entries_.push_back(lot_entry(row));
    show_lot();
    file_display->setText(QStringLiteral("Los %1: %2 (%3 Messungen)")
                              .arg(file_->settings().lot, QDir::toNativeSeparators(file_path_))
                              .arg(file_->parts().size()));
}

void LotWindow::add_part_row(const MeasuredRow &row)
{
    parts->insertRow(0);
    // Skips a date of ten characters and one separator and takes the eight characters of hh:mm:ss.
    const QString time = row.time.mid(11, 8);
    const QString cells[6] = {QString::number(row.number), row.part, QString::number(row.attempt),
                              ohm_text(row.ohm.toDouble(), 7), row.cls, time};
    for (int c = 0; c < 6; ++c) {
        auto *item = new QTableWidgetItem(cells[c]);
        if (c == 4)
            item->setForeground(colour_of_class(row.cls));
        // The table takes ownership of the item and deletes it when the row goes.
        parts->setItem(0, c, item);
    }
    // The newest row is at the top, so cutting the count from 501 to 500 removes the oldest one.
    if (parts->rowCount() > parts_shown)
        parts->setRowCount(parts_shown);
}

void LotWindow::show_lot()
{
    if (!file_) {
        yield_display->clear();
        charts->show_figures({}, {});
        return;
    }
    const LotFigures f = lot_figures(entries_, file_->settings());
    charts->show_figures(f, file_->settings());
    QString text = QStringLiteral("Teile %1 · Messungen %2 · Erstausbeute %3 % · Endausbeute %4 %")
                       .arg(f.yield.parts)
                       .arg(f.yield.measurements)
                       .arg(figure_text(100 * f.yield.first_pass, 4), figure_text(100 * f.yield.final, 4));
    if (f.yield.per_hour)
        text += QStringLiteral(" · %1 Teile/h").arg(figure_text(*f.yield.per_hour, 4));
    if (const std::optional<spc::Capability> &c = f.figures.capability) {
        if (c->cpk)
            text += QStringLiteral(" · Cpk %1").arg(figure_text(*c->cpk, 3));
        if (c->ppk)
            text += QStringLiteral(" · Ppk %1").arg(figure_text(*c->ppk, 3));
    }
    text += QStringLiteral(" · Regelverletzungen %1").arg(f.figures.violations.size());
    if (!f.figures.violations.empty()) {
        const spc::Violation &v = f.figures.violations.back();
        text += QStringLiteral("\nZuletzt: %1 bei %2 – %3")
                    .arg(QString::fromStdString(spc::violation_name(v)), f.point_name(v.point, file_->settings().subgroup),
                         QString::fromStdString(spc::violation_text(f.rules, v)));
    }
    yield_display->setText(text);
}

void LotWindow::show_state()
{
    measure_button->setEnabled(running_ && mode->currentIndex() == 1);
    QString next = pending_id_.isEmpty() ? QString() : QStringLiteral("Nächstes Teil: %1").arg(pending_id_);
    if (!pending_id_.isEmpty() && file_ && file_->next_attempt(pending_id_) > 1)
        next += QStringLiteral(" (Wiederholungsprüfung)");
    QString state;
    if (!file_)
        state = QStringLiteral("Legen Sie ein Los an oder setzen Sie eines fort.");
    else if (!running_)
        state = QStringLiteral("Bereit: START beginnt das Prüfen.");
    else if (mode->currentIndex() == 1)
        state = newest() && part_value(*newest()) ? QStringLiteral("Wert %1 – Messen (F6) nimmt ihn").arg(ohm_text(*part_value(*newest()), 7))
                                                  : QStringLiteral("Kein Teil eingelegt");
    else if (run_->state() == PartDetector::State::waiting_for_part)
        state = QStringLiteral("Warte auf das nächste Teil ...");
    else if (run_->state() == PartDetector::State::settling) // the part now in the fixture, not the last one recorded
        state = QStringLiteral("Teil %1 eingelegt, der Wert schwingt ein ...")
                    .arg(pending_id_.isEmpty() ? QString::number(file_->next_number()) : pending_id_);
    else
        state = QStringLiteral("Teil entnehmen");
    state_display->setText(next.isEmpty() ? state : next + QStringLiteral("\n") + state);
}

bool LotWindow::write_report(const QString &pdf_path)
{
    if (!file_)
        return false;
    QString error;
    // Reads the lot's file from disk again instead of using entries_, so the report shows what is
    // really stored. With no lot open the function returns false without a message; the report
    // button gives one beforehand.
    const FileBytes csv = read_regular_file(file_path_, measured_file_max_bytes);
    const MeasuredFileResult read = read_measured_file(csv.bytes);
    if (!read.file) {
        ui::message_popup(ui::error_title, read.error);
        return false;
    }
    if (!write_lot_report_pdf(lot_report_of(file_path_, file_->settings(), *read.file), pdf_path, error)) {
        ui::message_popup(ui::error_title, error);
        return false;
    }
    state_display->setText(QStringLiteral("Prüfbericht geschrieben: %1").arg(QDir::toNativeSeparators(pdf_path)));
    return true;
}

// Shows a report whose figures are already worked out. It keeps the report in report_, because the
// button writes the PDF from it later.
LotReviewWindow::LotReviewWindow(const LotReport &report) : report_(report)
{
    setObjectName(QStringLiteral("lot_review"));
    setWindowTitle(QStringLiteral("Serienprüfung %1 – %2").arg(report.settings.lot, QFileInfo(report.path).fileName()));
    resize(900, 640);
    auto *layout = new QVBoxLayout(this);
    summary = new QLabel(this);
    summary->setWordWrap(true);
    const LotFigures &f = report.figures;
    QString text = QStringLiteral("Los %1 · %2 · Prüfer %3\nTeile %4 · Messungen %5 · Erstausbeute %6 % · Endausbeute %7 % · Regelverletzungen %8")
                       .arg(report.settings.lot, report.settings.product, report.settings.operator_name)
                       .arg(f.yield.parts)
                       .arg(f.yield.measurements)
                       .arg(figure_text(100 * f.yield.first_pass, 4), figure_text(100 * f.yield.final, 4))
                       .arg(f.figures.violations.size());
    if (const std::optional<spc::Capability> &c = f.figures.capability)
        text += QStringLiteral(" · Cp %1 · Cpk %2")
                    .arg(c->cp ? figure_text(*c->cp, 3) : QStringLiteral("–"), c->cpk ? figure_text(*c->cpk, 3) : QStringLiteral("–"));
    summary->setText(text);
    layout->addWidget(summary);
    charts = new LotChartView(this);
    charts->show_figures(f, report.settings);
    layout->addWidget(charts, 1);
    auto *row = new QHBoxLayout;
    report_button = new QPushButton(QStringLiteral("Bericht (PDF)..."), this);
    auto *close = new QPushButton(QStringLiteral("Schließen"), this);
    row->addWidget(report_button);
    row->addStretch(1);
    row->addWidget(close);
    layout->addLayout(row);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    connect(report_button, &QPushButton::clicked, this, [this] {
        const QFileInfo info(report_.path);
        QString path = info.dir().filePath(info.completeBaseName() + QStringLiteral(".pdf"));
        QString error;
        // The PDF is written only after a path was chosen, and the message appears only if writing
        // failed; cancelling the dialog passes without a word.
        if (ui::file_select_popup(path, QStringLiteral("*.pdf"), QStringLiteral("Prüfbericht speichern"), true, path) &&
            !write_lot_report_pdf(report_, path, error))
            ui::message_popup(ui::error_title, error);
    });
}

void open_lot_window()
{
    if (lot_window || !main_window_open())
        return;
    lot_window = new LotWindow;
    show_in_main_window(lot_window);
    offer_measure_panel(false);
    lot_window->setFocus(); // the part's ID: a scanner types there
}

void close_lot_window()
{
    LotWindow *w = lot_window;
    if (!w)
        return;
    // Stopped while the window is still in place, because the last read and the counters are
    // stored in it and its widgets are updated.
    w->stop();
    lot_window = nullptr;
    remove_from_main_window(w);
    // The call may come from the window's own close button, whose click is still being handled.
    // Deleting at once would destroy the object in the middle of its own signal, so the event loop
    // does it later.
    w->deleteLater();
    offer_measure_panel(true);
}

} // namespace omx
