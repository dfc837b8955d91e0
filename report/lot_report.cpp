#include "lot_report.h"

#include <QDateTime>
#include <QFontMetricsF>
#include <QHash>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>
#include <cmath>
#include <functional>

#include "file_read.h"
#include "spc_painting.h"
#include "version.h"

namespace omx {

namespace {

// A page in tenths of a millimetre: A4 portrait.
constexpr int page_width = 2100, page_height = 2970;
// The side margins are 20 mm (2100 - 1900 = 200), which leaves a text width of 1700. A row of 46
// gives the 31 high text some air.
constexpr double left = 200, right = 1900, text_size = 31, row = 46;
// Counts of violation lines, which are 42 high. A continuation page starts them at 326, so 52
// lines end at 2510, above the footer line at 2800. page_count and paint_report both build on
// these numbers; raising one means checking the space on its page.
constexpr std::size_t violations_on_charts_page = 10, violations_per_page = 52, violations_listed = 1000;

// A text of spaces alone counts as empty; other text comes back untrimmed.
QString or_dash(const QString &s)
{
    return s.trimmed().isEmpty() ? QStringLiteral("–") : s;
}

// A number as a German document writes it: a decimal comma, no exponent,
// `digits` significant digits (at most 12 decimals, trailing zeros left off).
QString german(double v, int digits)
{
    if (!std::isfinite(v))
        return QStringLiteral("–");
    if (v == 0)
        return QStringLiteral("0");
    const int magnitude = static_cast<int>(std::floor(std::log10(std::fabs(v))));
    QString s = QString::number(v, 'f', std::clamp(digits - 1 - magnitude, 0, 12));
    if (s.contains(QLatin1Char('.'))) {
        while (s.endsWith(QLatin1Char('0')))
            s.chop(1);
        if (s.endsWith(QLatin1Char('.')))
            s.chop(1);
    }
    return s.replace(QLatin1Char('.'), QLatin1Char(','));
}

// A value in Ohm with the prefix that suits it ("12,3456 Ohm", "3,2 µOhm", "0 Ohm").
QString ohm(std::optional<double> v, int digits = 8)
{
    if (!v)
        return QStringLiteral("–");
    const OhmUnit u = ohm_unit(*v);
    return german(*v * u.factor, digits) + QLatin1Char(' ') + u.name;
}

QString figure(std::optional<double> v, int digits = 4)
{
    return v ? german(*v, digits) : QStringLiteral("–");
}

// A capability index with two decimals.
QString index(std::optional<double> v)
{
    return v && std::isfinite(*v) ? QString::number(*v, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(','))
                                  : QStringLiteral("–");
}

QString interval(const std::optional<spc::Interval> &i)
{
    return i ? QStringLiteral("%1 … %2").arg(index(i->lower), index(i->upper)) : QStringLiteral("–");
}

// An index with its 95 % confidence interval: "1,23 (1,08 … 1,38)".
QString with_interval(std::optional<double> v, const std::optional<spc::Interval> &i)
{
    return i && v && std::isfinite(*v) ? QStringLiteral("%1 (%2)").arg(index(v), interval(i)) : index(v);
}

QString normality(const std::optional<spc::Normality> &n)
{
    if (!n)
        return QStringLiteral("–");
    return n->rejected() ? german(n->p, 2) + QStringLiteral(" verworfen") : german(n->p, 2);
}

// The values' resolution (the step of their last digit), and its share of
// the tolerance when both limits are set.
QString resolution_text(const std::vector<double> &values, const LotSettings &s)
{
    const double step = spc::value_resolution(values);
    if (values.empty() || !(step > 0))
        return QStringLiteral("–");
    QString text = ohm(step, 3);
    if (s.lower && s.upper && *s.upper > *s.lower)
        text += QStringLiteral(" (%1 % der Tol.)").arg(german(100 * step / (*s.upper - *s.lower), 2));
    return text;
}

QString percent(double share)
{
    return german(100 * share, 4) + QStringLiteral(" %");
}

// A small share in ppm, a larger one in percent; none at all is 0.
QString ppm(double share)
{
    if (share == 0)
        return QStringLiteral("0");
    if (share >= 1e-3)
        return german(100 * share, 3) + QStringLiteral(" %");
    if (share * 1e6 < 0.01)
        return QStringLiteral("< 0,01 ppm");
    return german(share * 1e6, 3) + QStringLiteral(" ppm");
}

// The clock time as it was where the part was measured (invalid: none).
QDateTime clock_time(const QString &iso)
{
    return QDateTime::fromString(iso.left(19), Qt::ISODate);
}

QString local_time(const QString &iso)
{
    const QDateTime t = clock_time(iso);
    return t.isValid() ? t.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")) : or_dash(iso);
}

// The first entry with this key wins. An absent key gives an empty string, which or_dash turns
// into a dash. The name is decoded as UTF-8 because keys such as "Gerät" are not plain ASCII.
QString head_value(const MeasuredFile &f, const char *name)
{
    for (const auto &[key, value] : f.head)
        if (key == QString::fromUtf8(name))
            return value;
    return {};
}

// The size is in the painter's window units, so 40 means 4 mm on paper at any resolution. Bold is
// set either way, since the font starts from the painter's current one and would otherwise inherit
// it.
QFont font(const QPainter &p, double size, bool bold = false)
{
    QFont f = p.font();
    f.setPixelSize(static_cast<int>(size));
    f.setBold(bold);
    return f;
}

using Pairs = QList<QPair<QString, QString>>;

// Name and value in two columns from `x`, one row each; returns the y below.
double table(QPainter &p, double x, double y, double width, const Pairs &rows)
{
    // boundingRect measures with the painter's current font, so the font has to be set before the
    // names are measured. The name column is the widest name plus 24, but at most 60 % of the
    // width: 492 of the 820 that a half page table has.
    p.setFont(font(p, text_size));
    double names = 0;
    for (const auto &[name, value] : rows)
        names = std::max(names, p.boundingRect(QRectF(0, 0, width, row), Qt::AlignLeft, name).width());
    names = std::min(names + 24, width * 0.6);
    for (const auto &[name, value] : rows) {
        p.setPen(QColor(0x55, 0x5f, 0x66));
        p.drawText(QRectF(x, y, names, row), Qt::AlignLeft | Qt::AlignVCenter, name);
        p.setPen(Qt::black);
        // A value too long for its column ends in an ellipsis and so stays out of the neighbouring
        // table.
        p.drawText(QRectF(x + names, y, width - names, row), Qt::AlignLeft | Qt::AlignVCenter,
                   p.fontMetrics().elidedText(value, Qt::ElideRight, static_cast<int>(width - names)));
        y += row;
    }
    return y;
}

// Returns where the content starts, 16 below the rule: a section at 310 has its first row at 386.
double section(QPainter &p, double y, const QString &title)
{
    p.setFont(font(p, 40, true));
    p.setPen(QColor(0x1a, 0x23, 0x7e));
    p.drawText(QRectF(left, y, right - left, 56), Qt::AlignLeft | Qt::AlignVCenter, title);
    p.setPen(QPen(QColor(0x9f, 0xa8, 0xda), 3));
    p.drawLine(QPointF(left, y + 60), QPointF(right, y + 60));
    return y + 76;
}

// The number counts from 1. The count must be known before the first page is painted, since each
// footer prints both.
struct Page {
    int number;
    int count;
};

void frame(QPainter &p, const LotReport &r, const Page &page, bool big_title)
{
    p.setPen(Qt::black);
    if (big_title) {
        p.setFont(font(p, 72, true));
        p.drawText(QRectF(left, 150, right - left, 100), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Prüfbericht Serienprüfung"));
        p.setFont(font(p, 44));
        p.drawText(QRectF(left, 150, right - left, 100), Qt::AlignRight | Qt::AlignVCenter,
                   QStringLiteral("Los ") + or_dash(r.settings.lot));
    } else {
        p.setFont(font(p, 36, true));
        p.drawText(QRectF(left, 150, right - left, 60), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("Prüfbericht Serienprüfung · Los ") + or_dash(r.settings.lot));
    }
    p.setPen(QPen(Qt::black, 4));
    p.drawLine(QPointF(left, big_title ? 265 : 220), QPointF(right, big_title ? 265 : 220));
    p.setPen(QColor(0x60, 0x60, 0x60));
    p.setFont(font(p, 28));
    p.drawLine(QPointF(left, 2800), QPointF(right, 2800));
    p.drawText(QRectF(left, 2810, right - left, 50), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("%1 · %2 · erstellt %3 (%4) mit Programm %5")
                   .arg(or_dash(r.settings.product), QFileInfo(r.path).fileName(),
                        r.made.toString(QStringLiteral("dd.MM.yyyy HH:mm")), r.made.timeZoneAbbreviation(),
                        QStringLiteral(OMX_VERSION)));
    p.drawText(QRectF(left, 2810, right - left, 50), Qt::AlignRight | Qt::AlignVCenter,
               QStringLiteral("Seite %1 von %2").arg(page.number).arg(page.count));
}

// A count with its noun: "1 Teil", "125 Teile".
QString counted(std::size_t n, const char *one, const char *many)
{
    return QStringLiteral("%1 %2").arg(n).arg(QString::fromUtf8(n == 1 ? one : many));
}

// The lot's size and whether every part of it was measured.
QString lot_size_text(const LotReport &r)
{
    const std::size_t measured = r.figures.yield.parts;
    if (!r.settings.planned_parts)
        return QStringLiteral("keine Angabe");
    const std::size_t planned = static_cast<std::size_t>(*r.settings.planned_parts);
    const QString size = counted(planned, "Teil", "Teile");
    return measured == planned ? size + QStringLiteral(", vollständig")
                               : size + QStringLiteral(", %1 geprüft").arg(measured);
}

// Uses the same test for individual values as chart_pictures, so the name agrees with the chart
// titles.
QString chart_name(const LotSettings &s)
{
    return s.subgroup <= 1 ? QStringLiteral("I–MR (Einzelwerte)") : QStringLiteral("x̄–R (Mittelwerte)");
}

void first_page(QPainter &p, const LotReport &r, const Page &page)
{
    frame(p, r, page, true);
    const LotSettings &s = r.settings;
    const LotFigures &f = r.figures;
    const QStringList id = head_value(r.file, "Gerät").split(QLatin1Char(','));
    const double half = (right - left - 60) / 2, second = left + half + 60;
    double y = section(p, 310, QStringLiteral("Los und Gerät"));
    const double y1 = table(p, left, y, half,
                            {{QStringLiteral("Los"), or_dash(s.lot)},
                             {QStringLiteral("Produkt"), or_dash(s.product)},
                             {QStringLiteral("Prüfer"), or_dash(s.operator_name)},
                             {QStringLiteral("Losgröße"), lot_size_text(r)},
                             {QStringLiteral("Prüfmittel"), or_dash(s.equipment)},
                             {QStringLiteral("Kalibrierung fällig"),
                              s.calibration_due ? s.calibration_due->toString(QStringLiteral("dd.MM.yyyy")) : QStringLiteral("–")},
                             {QStringLiteral("Erstes Teil"), local_time(f.first_time)},
                             {QStringLiteral("Letztes Teil"), local_time(f.last_time)},
                             {QStringLiteral("Gerät"), or_dash(QStringList(id.mid(0, 2)).join(QLatin1Char(' ')))},
                             {QStringLiteral("Seriennummer"), or_dash(id.value(2))},
                             {QStringLiteral("Firmware"), or_dash(id.value(3))},
                             {QStringLiteral("Bereich"), or_dash(head_value(r.file, "Bereich"))}});
    const double y2 = table(p, second, y, half,
                            {{QStringLiteral("Untere Toleranzgrenze"), ohm(s.lower)},
                             {QStringLiteral("Obere Toleranzgrenze"), ohm(s.upper)},
                             {QStringLiteral("Nennwert"), ohm(s.nominal)},
                             {QStringLiteral("Untergruppe"), QStringLiteral("n = %1").arg(s.subgroup)},
                             {QStringLiteral("Regelkarte"), chart_name(s)},
                             {QStringLiteral("Regeln"), s.rules == QLatin1String("nelson") ? QStringLiteral("Nelson (8)")
                                                                                           : QStringLiteral("Western Electric (4)")},
                             {QStringLiteral("Eingriffsgrenzen aus"), counted(f.figures.baseline, "Untergruppe", "Untergruppen")},
                             {QStringLiteral("Einschwingen"), QStringLiteral("%1 Werte, ±%2 %, ≤ %3 s")
                                                                     .arg(s.settle_count)
                                                                     .arg(german(s.settle_band * 100, 3), german(s.settle_time_s, 3))},
                             {QStringLiteral("Temp.-Kompensation"), or_dash(head_value(r.file, "Temperaturkompensation"))}});
    y = section(p, std::max(y1, y2) + 30, QStringLiteral("Statistik und Fähigkeit"));
    const std::optional<spc::Capability> &c = f.figures.capability;
    double mn = 0, mx = 0;
    if (!f.values.empty()) {
        const auto [a, b] = std::minmax_element(f.values.begin(), f.values.end());
        mn = *a;
        mx = *b;
    }
    const bool any = !f.values.empty();
    const std::optional<double> none;
    const double y3 = table(p, left, y, half,
                            {{QStringLiteral("Werte (Erstmessungen)"), QString::number(f.values.size())},
                             {QStringLiteral("Wiederholungen"), f.retests_left_off == 0 ? QStringLiteral("0")
                                                                 : QStringLiteral("%1, nur in der Liste").arg(f.retests_left_off)},
                             {QStringLiteral("Mittelwert"), c ? ohm(c->mean) : QStringLiteral("–")},
                             {QStringLiteral("σ innerhalb"), f.figures.limits ? ohm(f.figures.limits->sigma_within, 5) : QStringLiteral("–")},
                             {QStringLiteral("σ innerhalb aus"), counted(f.figures.baseline, "Untergr.", "Untergr.") + QStringLiteral(" (Grundlage)")},
                             {QStringLiteral("σ gesamt"), c ? ohm(c->sigma_overall, 5) : QStringLiteral("–")},
                             {QStringLiteral("Minimum"), any ? ohm(mn) : QStringLiteral("–")},
                             {QStringLiteral("Maximum"), any ? ohm(mx) : QStringLiteral("–")},
                             {QStringLiteral("Auflösung"), resolution_text(f.values, s)}});
    const double y4 = table(p, second, y, half,
                            {{QStringLiteral("Index (95 %-Bereich, Bissell)"), QString()},
                             {QStringLiteral("Cp"), with_interval(c ? c->cp : none, c ? c->cp_ci : std::nullopt)},
                             {QStringLiteral("Cpk"), with_interval(c ? c->cpk : none, c ? c->cpk_ci : std::nullopt)},
                             {QStringLiteral("Pp"), with_interval(c ? c->pp : none, c ? c->pp_ci : std::nullopt)},
                             {QStringLiteral("Ppk"), with_interval(c ? c->ppk : none, c ? c->ppk_ci : std::nullopt)},
                             {QStringLiteral("Normalvert.: p (A.-D.)"), normality(c ? c->normality : std::nullopt)},
                             {QStringLiteral("Erwartet außerhalb (σ inn.)"), c ? ppm(c->expected_outside_within) : QStringLiteral("–")},
                             {QStringLiteral("Erwartet außerhalb (σ gesamt)"), c ? ppm(c->expected_outside_overall) : QStringLiteral("–")},
                             {QStringLiteral("Beobachtet außerhalb"), c ? ppm(c->observed_outside) : QStringLiteral("–")},
                             {QStringLiteral("Regelverletzungen"), QString::number(f.figures.violations.size())}});
    const QStringList warnings = lot_report_warnings(r);
    double warned = std::max(y3, y4);
    p.setPen(QColor(0xb7, 0x1c, 0x1c));
    p.setFont(font(p, 28));
    for (const QString &w : warnings) {
        p.drawText(QRectF(left, warned + 6, right - left, row), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Hinweis: ") + w);
        warned += row;
    }
    p.setPen(Qt::black);
    y = section(p, warned + 30, QStringLiteral("Klassen und Ausbeute"));
    Pairs classes;
    for (const auto &[cls, count] : f.yield.per_class) {
        const QString name = QString::fromStdString(cls);
        classes.append({name == QLatin1String(unsettled_class) ? QStringLiteral("nicht eingeschwungen") : name,
                        QStringLiteral("%1 (%2)").arg(counted(count, "Teil", "Teile"),
                            percent(f.yield.parts ? static_cast<double>(count) / static_cast<double>(f.yield.parts) : 0))});
    }
    const double y5 = table(p, left, y, half, classes);
    const double y6 = table(p, second, y, half,
                            {{QStringLiteral("Teile"), QString::number(f.yield.parts)},
                             {QStringLiteral("Messungen insgesamt"), QString::number(f.yield.measurements)},
                             {QStringLiteral("Erstausbeute"), percent(f.yield.first_pass)},
                             {QStringLiteral("Endausbeute"), percent(f.yield.final)},
                             {QStringLiteral("Teile pro Stunde"), figure(f.yield.per_hour, 4)}});
    const double top = std::max(y5, y6) + 40;
    paint_histogram(p, QRectF(left, top, right - left, 2760 - top), f.values, s, 32, QLatin1Char(','));
}

} // namespace

QStringList rejected_part_lines(const LotReport &r)
{
    // each part's last measurement, the parts in the order first measured
    QStringList order;
    QHash<QString, const MeasuredRow *> last;
    for (const MeasuredRow &row : r.file.rows) {
        if (!last.contains(row.part))
            order << row.part;
        last[row.part] = &row;
    }
    QStringList lines;
    for (const QString &part : order) {
        const MeasuredRow &row = *last.value(part);
        if (row.cls == QLatin1String("GO"))
            continue;
        bool ok = false;
        const double v = row.ohm.toDouble(&ok);
        lines << QStringLiteral("Teil %1 (Nr %2): %3 – %4")
                     .arg(part)
                     .arg(row.number)
                     .arg(ok ? ohm(v) : QStringLiteral("–"),
                          row.cls == QLatin1String(unsettled_class) ? QStringLiteral("nicht eingeschwungen") : row.cls);
    }
    return lines;
}

QStringList lot_report_warnings(const LotReport &r)
{
    const LotFigures &f = r.figures;
    QStringList warnings;
    if (const std::optional<int> planned = r.settings.planned_parts) {
        const std::size_t measured = f.yield.parts;
        if (measured < static_cast<std::size_t>(*planned))
            warnings << QStringLiteral("Das Los ist unvollständig: %1 von %2 Teilen geprüft.").arg(measured).arg(*planned);
        else if (measured > static_cast<std::size_t>(*planned))
            warnings << QStringLiteral("Mehr Teile geprüft, als das Los hat: %1 statt %2.").arg(measured).arg(*planned);
    }
    if (const std::optional<QDate> due = r.settings.calibration_due) {
        const QDate first = clock_time(f.first_time).date(), last = clock_time(f.last_time).date();
        const QString when = due->toString(QStringLiteral("dd.MM.yyyy"));
        if (first.isValid() && *due < first)
            warnings << QStringLiteral("Die Kalibrierung des Prüfmittels war am %1 fällig, vor dem ersten Teil.").arg(when);
        else if (last.isValid() && *due < last)
            warnings << QStringLiteral("Die Kalibrierung des Prüfmittels wurde während der Prüfung fällig (%1).").arg(when);
    }
    if (f.figures.limits && f.figures.baseline == 1)
        warnings << QStringLiteral("Die Eingriffsgrenzen stammen aus nur 1 Untergruppe.");
    if (f.figures.limits && !(f.figures.limits->sigma_within > 0))
        warnings << QStringLiteral("σ innerhalb ist 0: keine Regel kann greifen, Cp und Cpk fehlen.");
    if (f.figures.capability && f.figures.capability->normality && f.figures.capability->normality->rejected())
        warnings << QStringLiteral("Die erwarteten Anteile außerhalb setzen eine Normalverteilung voraus; "
                                   "der Anderson-Darling-Test verwirft sie (p = %1).")
                        .arg(german(f.figures.capability->normality->p, 2));
    const std::size_t left_off = f.values.size() % static_cast<std::size_t>(std::max(1, r.settings.subgroup));
    if (left_off > 0)
        warnings << (left_off == 1 ? QStringLiteral("1 Wert am Ende füllt keine Untergruppe und fehlt in der Regelkarte.")
                                   : QStringLiteral("%1 Werte am Ende füllen keine Untergruppe und fehlen in der Regelkarte.")
                                         .arg(left_off));
    return warnings;
}

QString violation_line(const LotReport &r, const spc::Violation &v)
{
    // the part by its row's number, as the lot's table has it; a subgroup by its number too
    const QString name = r.figures.point_name(v.point, r.settings.subgroup);
    const QString where = r.settings.subgroup <= 1 ? QStringLiteral("Teil %1").arg(name)
                                                   : QStringLiteral("Untergruppe %1, Teile %2").arg(v.point + 1).arg(name);
    return QStringLiteral("%1: %2 – %3")
        .arg(where, QString::fromStdString(spc::violation_name(v)),
             QString::fromStdString(spc::violation_text(r.figures.rules, v)));
}

namespace {

// A line of the lists that is a heading of its own.
const QString heading_mark = QStringLiteral("\x01");

QStringList fitted_lines(const QStringList &lines);

// The lines of the lists after the charts: the violations (at most
// violations_listed), then the parts rejected at their last measurement.
QStringList listed_lines(const LotReport &r)
{
    QStringList lines;
    const std::vector<spc::Violation> &all = r.figures.figures.violations;
    const std::size_t listed = std::min(all.size(), violations_listed);
    for (std::size_t i = 0; i < listed; ++i)
        lines << violation_line(r, all[i]);
    if (all.size() > listed)
        lines << QStringLiteral("… und %1 weitere (alle in der Datei der Serienprüfung nachvollziehbar)").arg(all.size() - listed);
    if (all.empty())
        lines << QStringLiteral("Keine.");
    const QStringList rejected = rejected_part_lines(r);
    lines << heading_mark + QStringLiteral("Zurückgewiesene Teile (letzte Messung nicht GO): %1").arg(rejected.size());
    lines += rejected.isEmpty() ? QStringList{QStringLiteral("Keine.")} : rejected;
    return fitted_lines(lines);
}

// A line of the lists that goes on from the one before, indented.
const QString continued_mark = QStringLiteral("\x02");
constexpr double list_text = 30, list_indent = 60;

QFont list_font(bool heading)
{
    QFont f;
    f.setPixelSize(static_cast<int>(list_text));
    f.setBold(heading);
    return f;
}

// The lines as they fit the page's width: one too long (a long part ID, a
// long rule) breaks after ": " where it can, else at a space, else where
// it must, and goes on indented on the next line.
QStringList fitted_lines(const QStringList &lines)
{
    const QFontMetricsF plain(list_font(false));
    const double width = (right - left) * 0.97; // room for the device's own hinting
    QStringList fitted;
    for (const QString &line : lines) {
        if (line.startsWith(heading_mark) || plain.horizontalAdvance(line) <= width) {
            fitted << line;
            continue;
        }
        QString rest = line;
        bool first = true;
        while (!rest.isEmpty()) {
            const double room = first ? width : width - list_indent;
            // the longest start that fits (at least one character)
            qsizetype fits = 1, too_long = rest.size() + 1;
            while (too_long - fits > 1) {
                const qsizetype mid = (fits + too_long) / 2;
                (plain.horizontalAdvance(rest.left(mid)) <= room ? fits : too_long) = mid;
            }
            qsizetype cut = fits;
            if (cut < rest.size()) {
                const qsizetype colon = rest.left(cut).lastIndexOf(QStringLiteral(": "));
                const qsizetype space = rest.left(cut).lastIndexOf(QLatin1Char(' '));
                cut = colon > 0 ? colon + 1 : space > 0 ? space : cut;
            }
            fitted << (first ? QString() : continued_mark) + rest.left(cut).trimmed();
            rest = rest.mid(cut).trimmed();
            first = false;
        }
    }
    return fitted;
}

// Where the list's lines of each page from the charts' page on begin (the
// last entry: the end): as many as a page holds, a line going on from the
// one before kept on the same page with it.
std::vector<qsizetype> page_breaks(const QStringList &lines)
{
    std::vector<qsizetype> starts{0};
    qsizetype room = static_cast<qsizetype>(violations_on_charts_page);
    while (starts.back() + room < lines.size()) {
        qsizetype next = starts.back() + room;
        while (next > starts.back() + 1 && lines[next].startsWith(continued_mark))
            --next;
        starts.push_back(next);
        room = static_cast<qsizetype>(violations_per_page);
    }
    starts.push_back(lines.size());
    return starts;
}

// Lines `from` up to `to`, from `y`.
double list_lines(QPainter &p, const QStringList &lines, qsizetype from, qsizetype to, double y)
{
    p.setPen(Qt::black);
    for (qsizetype i = from; i < std::min(lines.size(), to); ++i, y += 42) {
        const bool heading = lines[i].startsWith(heading_mark), continued = lines[i].startsWith(continued_mark);
        p.setFont(font(p, list_text, heading));
        const double x = continued ? left + list_indent : left;
        p.drawText(QRectF(x, y, right - x, 42), Qt::AlignLeft | Qt::AlignVCenter,
                   heading || continued ? lines[i].mid(1) : lines[i]);
    }
    return y;
}

void charts_page(QPainter &p, const LotReport &r, const Page &page, const QStringList &lines, qsizetype to)
{
    frame(p, r, page, false);
    const auto [location, spread] = chart_pictures(r.figures, r.settings);
    double y = section(p, 250, QStringLiteral("Regelkarte: ") + chart_name(r.settings));
    paint_chart(p, QRectF(left, y, right - left, 820), location, 32, QLatin1Char(','));
    paint_chart(p, QRectF(left, y + 840, right - left, 560), spread, 32, QLatin1Char(','));
    y = section(p, y + 1420, QStringLiteral("Regelverletzungen"));
    y = list_lines(p, lines, 0, to, y);
    if (lines.size() > to) {
        p.setFont(font(p, 30));
        p.drawText(QRectF(left, y, right - left, 42), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("Fortsetzung auf der nächsten Seite."));
    }
    p.setPen(Qt::black);
    p.setFont(font(p, 30));
    const double sy = 2620;
    const QString who[2] = {QStringLiteral("Geprüft (Name, Datum, Unterschrift)"),
                            QStringLiteral("Freigegeben, QS (Name, Datum, Unterschrift)")};
    const double w = (right - left - 100) / 2;
    for (int i = 0; i < 2; ++i) {
        const double x = left + i * (w + 100);
        p.drawLine(QPointF(x, sy), QPointF(x + w, sy));
        p.drawText(QRectF(x, sy + 8, w, 40), Qt::AlignLeft | Qt::AlignTop, who[i]);
    }
}

int page_count(const QStringList &lines)
{
    return static_cast<int>(page_breaks(lines).size()); // the first page, then one per start
}

// Paints page after page; `next` gives the painter of each page, set up for
// tenths of a millimetre.
void paint_report(const LotReport &r, const std::function<QPainter &(int)> &next)
{
    const QStringList lines = listed_lines(r);
    const std::vector<qsizetype> breaks = page_breaks(lines);
    const int count = static_cast<int>(breaks.size());
    for (int i = 1; i <= count; ++i) {
        QPainter &p = next(i);
        const auto page_lines = [&](int page) { return std::pair(breaks[std::size_t(page - 2)], breaks[std::size_t(page - 1)]); };
        if (i == 1)
            first_page(p, r, {i, count});
        else if (i == 2)
            charts_page(p, r, {i, count}, lines, page_lines(2).second);
        else {
            frame(p, r, {i, count}, false);
            const double y = section(p, 250, QStringLiteral("Regelverletzungen und zurückgewiesene Teile (Fortsetzung)"));
            const auto [from, to] = page_lines(i);
            list_lines(p, lines, from, to, y);
        }
    }
}

// Maps the page units onto the whole device area, which scales fonts and line widths along with
// the coordinates. The device should have the proportions of A4, or the drawing is stretched.
void set_page_window(QPainter &p, const QRect &device)
{
    p.setWindow(0, 0, page_width, page_height);
    p.setViewport(device);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
}

} // namespace

// The figures belong to the settings and rows given here. Changing the settings in the result
// later leaves the figures as they were, and the pages print both side by side.
LotReport lot_report_of(const QString &csv_path, const LotSettings &settings, const MeasuredFile &file)
{
    LotReport r;
    r.path = csv_path;
    r.settings = settings;
    r.file = file;
    r.figures = lot_figures(file.rows, settings);
    return r;
}

// Both files must be readable before either is parsed. The result is built only after the settings
// parse and the rows prove to be of the lot kind.
std::optional<LotReport> read_lot_report(const QString &csv_path, QString &error)
{
    const FileBytes json = read_regular_file(lot_settings_path(csv_path), settings_text_max_bytes);
    const FileBytes csv = read_regular_file(csv_path, measured_file_max_bytes);
    if (json.problem != FileProblem::none || csv.problem != FileProblem::none) {
        error = QStringLiteral("Die Serienprüfung %1 kann nicht gelesen werden.").arg(csv_path);
        return std::nullopt;
    }
    const std::optional<LotSettings> settings = lot_settings_of(json.bytes, error);
    if (!settings)
        return std::nullopt;
    const MeasuredFileResult read = read_measured_file(csv.bytes);
    // Two cases share this branch: a file that could not be parsed passes on the reader's message,
    // while a well-formed measurement of another kind gets its own.
    if (!read.file || read.file->kind != MeasuredKind::lot) {
        error = read.file ? QStringLiteral("%1 ist keine Serienprüfung.").arg(csv_path) : read.error;
        return std::nullopt;
    }
    return lot_report_of(csv_path, *settings, *read.file);
}

int lot_report_page_count(const LotReport &report)
{
    return page_count(listed_lines(report));
}

bool write_lot_report_pdf(const LotReport &report, const QString &pdf_path, QString &error)
{
    QPdfWriter writer(pdf_path);
    // With zero margins the writer's width and height cover the whole sheet, as set_page_window
    // expects; the layout brings its own margins. Page layout and resolution are set before the
    // painter begins on the writer.
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    writer.setResolution(300);
    writer.setTitle(QStringLiteral("Prüfbericht Serienprüfung, Los %1").arg(report.settings.lot));
    writer.setCreator(QStringLiteral("Ohmsentrix 4710"));
    QPainter painter;
    if (!painter.begin(&writer)) {
        error = QStringLiteral("Kann Datei : %1 nicht öffnnen").arg(pdf_path);
        return false;
    }
    // begin() has already opened page 1, so newPage is for the later ones; calling it for the
    // first would leave a blank sheet in front.
    paint_report(report, [&](int page) -> QPainter & {
        if (page > 1)
            writer.newPage();
        set_page_window(painter, QRect(0, 0, writer.width(), writer.height()));
        return painter;
    });
    // The closing parts of the PDF are written when the painter ends, so success is reported after
    // that.
    if (!painter.end()) {
        error = QStringLiteral("Die Datei %1 konnte nicht vollständig geschrieben werden.").arg(pdf_path);
        return false;
    }
    return true;
}

QList<QImage> lot_report_pages(const LotReport &report, int dpi)
{
    QList<QImage> pages;
    // Paper size in pixels, cut to whole ones: 826 x 1169 at 100 dpi.
    const QSize size(static_cast<int>(210 / 25.4 * dpi), static_cast<int>(297 / 25.4 * dpi));
    std::unique_ptr<QPainter> painter;
    paint_report(report, [&](int) -> QPainter & {
        // The painter points at the last image in the list, and append may move the images. It
        // therefore has to be gone before the list grows.
        painter.reset();
        pages.append(QImage(size, QImage::Format_RGB32));
        // A new QImage holds uninitialised pixels, so the paper has to be filled in.
        pages.back().fill(Qt::white);
        pages.back().setDotsPerMeterX(static_cast<int>(dpi / 0.0254));
        pages.back().setDotsPerMeterY(static_cast<int>(dpi / 0.0254));
        painter = std::make_unique<QPainter>(&pages.back());
        set_page_window(*painter, QRect(QPoint(0, 0), size));
        return *painter;
    });
    // Ends painting on the last page before the list is handed out.
    painter.reset();
    return pages;
}

} // namespace omx
