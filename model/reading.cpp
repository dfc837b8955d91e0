#include "reading.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

#include "command_tables.h"
#include "number_text.h"
#include "qv4710.h"
#include "session_statistics.h"
#include "value_format.h"

namespace omx {

std::optional<Decimal> decimal_of(QByteArrayView text)
{
    Decimal d;
    qsizetype i = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        d.negative = text[i++] == '-';
    bool point = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            d.digits.append(c);
            if (!point)
                ++d.point;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return std::nullopt;
        }
    }
    if (d.digits.isEmpty())
        return std::nullopt;
    return d;
}

QString decimal_text(Decimal d, int shift)
{
    d.point += shift;
    while (d.point <= 0) {
        d.digits.prepend('0');
        ++d.point;
    }
    while (d.point > d.digits.size())
        d.digits.append('0');
    QByteArray whole = d.digits.left(d.point), fraction = d.digits.mid(d.point);
    while (whole.size() > 1 && whole.startsWith('0'))
        whole.remove(0, 1);
    QByteArray out = whole;
    if (!fraction.isEmpty())
        out += '.' + fraction;
    const bool zero = std::all_of(out.begin(), out.end(), [](char c) { return c == '0' || c == '.'; });
    return QString::fromLatin1((d.negative && !zero ? "-" : "") + out);
}

std::optional<int> unit_shift(QByteArrayView unit)
{
    const QByteArray u = unit.toByteArray().trimmed().toLower();
    if (u == "mohm")
        return -3;
    if (u == "ohm")
        return 0;
    if (u == "kohm")
        return 3;
    return std::nullopt;
}

QString shown_unit(QByteArrayView unit)
{
    switch (unit_shift(unit).value_or(99)) {
    case -3:
        return QString::fromLatin1(qv4710::milliohm.shown);
    case 0:
        return QString::fromLatin1(qv4710::ohm.shown);
    case 3:
        return QString::fromLatin1(qv4710::kiloohm.shown);
    default:
        return {};
    }
}

std::vector<double> comparator_levels(const ComparatorSettings &c)
{
    if (!c.on)
        return {};
    const double in_trace_order[4] = {c.limits[2], c.limits[1], c.limits[3], c.limits[0]};
    return std::vector<double>(in_trace_order, in_trace_order + (c.limit_count == 2 ? 2 : 4));
}

double comparison_offset(int display_mode, const ComparatorSettings &c)
{
    if (display_mode == 1)
        return c.relative_mode ? 0.0 : c.reference;
    return c.relative_mode ? -c.reference : 0.0;
}

QString Reading::class_text() const
{
    const QString word = QString::fromLatin1(comparator_class_word(cls));
    return undecided && !word.isEmpty() ? word + QLatin1Char('?') : word;
}

ClassText class_of_text(QByteArrayView text)
{
    QByteArrayView t = text.trimmed();
    ClassText c;
    if (t.endsWith('?')) {
        c.undecided = true;
        t.chop(1);
    }
    c.cls = comparator_class_of_word(t);
    if (c.cls < 0)
        c.undecided = false;
    return c;
}

namespace {

// Values and limits compared exactly, in units of 10^-12 Ohm: the
// instrument's replies and its limits (set to 10^-6 Ohm) are decimal numbers,
// so no binary fraction decides a value on a limit.
using Pico = __int128;
constexpr int pico_digits = 12;
constexpr Pico pico_bound = Pico(1000000000000000000) * 1000000000; // 10^27: some 10^15 Ohm

Pico power_of_ten(int e)
{
    Pico p = 1;
    while (e-- > 0)
        p *= 10;
    return p;
}

// The decimal times 10^shift Ohm in pico-Ohm, and one step of its last digit;
// none when it is too large or finer than a pico-Ohm.
struct PicoValue {
    Pico value;
    Pico step;
};
std::optional<PicoValue> pico_of(const Decimal &d, int shift)
{
    const int exponent = static_cast<int>(d.point) + shift - static_cast<int>(d.digits.size()) + pico_digits;
    if (exponent < 0 || exponent > 27 || d.digits.size() > 27)
        return std::nullopt;
    Pico digits = 0;
    for (char c : d.digits)
        digits = digits * 10 + (c - '0');
    const Pico step = power_of_ten(exponent);
    if (digits > pico_bound / step)
        return std::nullopt;
    return PicoValue{(d.negative ? -digits : digits) * step, step};
}

// A limit or reference (held in Ohm, set to 10^-6 Ohm) in pico-Ohm.
std::optional<Pico> pico_of_setting(double ohm)
{
    if (!std::isfinite(ohm) || std::fabs(ohm) > 1e12)
        return std::nullopt;
    return Pico(std::llround(ohm * 1e6)) * 1000000;
}


int top_class(const ComparatorSettings &c)
{
    return c.limit_count == 4 ? 0 : 1;
}

// The class of a measured value (the reply's digits) and whether the digits
// decide it: every value they may stand for, up to one step of their last
// digit either way, falls into the same class.
void sort_value(Reading &r, const Decimal &shown, int shift)
{
    const ComparatorSettings &c = r.settings.comparator;
    const double offset = comparison_offset(r.settings.display_mode, c);
    const std::optional<PicoValue> v = pico_of(shown, shift);
    const std::optional<Pico> o = pico_of_setting(offset);
    Pico limits[4];
    bool exact = v && o;
    for (int i = 0; i < 4 && exact; ++i) {
        const std::optional<Pico> l = pico_of_setting(c.limits[i]);
        exact = l.has_value();
        if (l)
            limits[i] = *l;
    }
    if (!exact) {
        r.cls = comparator_class_of<double>(static_cast<double>(r.plotted) + offset, c.limit_count, c.limits);
        return;
    }
    const Pico x = v->value + *o;
    r.cls = comparator_class_of<Pico>(x, c.limit_count, limits);
    r.undecided = comparator_class_of<Pico>(x - v->step + 1, c.limit_count, limits) !=
                  comparator_class_of<Pico>(x + v->step - 1, c.limit_count, limits);
}

// The display form of a value reply ("12.3456 Ohm") by display mode, as the
// value display shows it.
QByteArray display_of(QByteArrayView reply, int display_mode)
{
    QByteArray text = reply.toByteArray();
    QByteArray shown;
    if (display_mode == 0) {
        if (text == ">>>") {
            shown = ">>> Over Range";
        } else {
            char buffer[320] = {};
            qstrncpy(buffer, text.left(sizeof buffer - 16).constData(), sizeof buffer - 16);
            format_for_display(buffer);
            text = buffer;
            shown = text;
        }
    } else if (display_mode == 2) {
        text = text.left(5);
        shown = QByteArray(10, ' ') + text;
    } else {
        shown = text.left(30);
        shown.replace('M', 'm');
        shown.replace('H', 'h');
    }
    if (text == "000")
        shown = "Ref.Mess.";
    return shown;
}

// The number and unit word of a value reply ("12.3456OHM", "+0.0012 OHM"):
// none when no unit follows the number after its first two characters.
struct NumberAndUnit {
    QByteArrayView number, unit;
};
std::optional<NumberAndUnit> split_value(QByteArrayView text)
{
    qsizetype i = 2;
    while (i < text.size() && !std::isalpha(static_cast<unsigned char>(text[i])))
        ++i;
    if (i >= text.size())
        return std::nullopt;
    return NumberAndUnit{text.first(i).trimmed(), text.sliced(i).trimmed()};
}

// The shown number (times 10^shift Ohm) plus a setting (a micro-Ohm at
// most), exactly, with the decimals of both.
std::optional<QString> sum_text(const Decimal &shown, int shift, double setting)
{
    const std::optional<PicoValue> v = pico_of(shown, shift);
    const std::optional<Pico> o = pico_of_setting(setting);
    if (!v || !o)
        return std::nullopt;
    int decimals = std::max(0, static_cast<int>(shown.digits.size() - shown.point) - shift);
    for (Pico micro = *o / 1000000; decimals < 6 && micro % power_of_ten(6 - decimals) != 0;)
        ++decimals;
    Pico sum = v->value + *o;
    const bool negative = sum < 0;
    if (negative)
        sum = -sum;
    QByteArray digits;
    for (Pico x = sum; x > 0; x /= 10)
        digits.prepend(static_cast<char>('0' + static_cast<int>(x % 10)));
    Decimal d{negative, digits.isEmpty() ? QByteArray("0") : digits, 0};
    d.point = d.digits.size();
    // pico-Ohm digits, cut to the decimals wanted (the sum has no finer ones)
    Decimal cut = d;
    cut.point = d.point - pico_digits;
    QString text = decimal_text(cut, 0);
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    if (point >= 0)
        text.truncate(decimals > 0 ? point + 1 + decimals : point);
    else if (decimals > 0)
        text += QLatin1Char('.') + QString(decimals, QLatin1Char('0'));
    return text;
}

} // namespace

std::optional<double> display_step_ohm(int range, int resolution)
{
    if (!qv4710::is_fixed_range(range))
        return std::nullopt;
    const qv4710::Range &r = qv4710::range_of(range);
    const int decimals = resolution == 0 ? r.decimals - 1 : r.decimals;
    return std::pow(10.0, -decimals) / r.unit->per_ohm;
}

bool limit_on_steps(double limit_ohm, double step_ohm)
{
    const std::optional<Pico> l = pico_of_setting(limit_ohm);
    if (!l || !std::isfinite(step_ohm) || step_ohm <= 0 || step_ohm > 1e12)
        return false;
    const Pico step = std::max<Pico>(1, Pico(std::llround(step_ohm * 1e12)));
    return *l % step == 0;
}

Reading reading_of(int status, QByteArrayView reply, const ReadingSettings &settings)
{
    constexpr float gap = std::numeric_limits<float>::quiet_NaN();
    Reading r;
    r.status = status;
    r.settings = settings;
    const ComparatorSettings &c = settings.comparator;
    const int mode = settings.display_mode;
    const bool four_wire = status >= QV4710_FRES_FIRST && status <= QV4710_FRES_LAST;
    if (status == QV4710_OVER_RANGE)
        reply = ">>>";
    else if (four_wire || status != 0)
        reply = {};
    r.reply = reply.trimmed().toByteArray();
    const QByteArrayView text = r.reply;

    if (four_wire) {
        r.display = QString::fromUtf8(qv4710_status_text(status)).toLatin1(); // Latin-1, as every display text
        r.plotted = gap;
        return r;
    }
    r.display = display_of(text, status == QV4710_OVER_RANGE ? 0 : mode);
    if (mode == 2 && status == 0) {
        r.plotted = gap;
        r.cls = comparator_class_of_word(text); // the instrument's own class
        return r;
    }
    if (text == QByteArrayView("000")) {
        r.plotted = mode == 0 ? 0.0f : gap; // the reference measurement
        return r;
    }
    if (text == QByteArrayView(">>>")) {
        r.plotted = gap;
        if (c.on && c.fault_mode)
            r.cls = top_class(c);
        return r;
    }
    const std::optional<NumberAndUnit> parts = split_value(text);
    const std::optional<int> shift = parts ? unit_shift(parts->unit) : std::nullopt;
    if (!parts) {
        r.plotted = mode == 0 ? 0.0f : gap;
        return r;
    }
    // the number as the instrument wrote it, in the unit it named
    const QByteArray number = parts->number.toByteArray();
    double shown_ohm = qv4710::leading_number(number.constData());
    const char unit_letter = static_cast<char>(std::tolower(static_cast<unsigned char>(parts->unit[0])));
    if (unit_letter == 'm')
        shown_ohm /= qv4710::milliohm.per_ohm;
    else if (unit_letter == 'k')
        shown_ohm /= qv4710::kiloohm.per_ohm;
    r.plotted = static_cast<float>(shown_ohm);
    r.measured = true;
    const std::optional<Decimal> digits = decimal_of(number);
    if (shift) {
        r.unit = shown_unit(parts->unit);
        r.shown_number = QString::fromLatin1(number);
    }
    if (shift && digits) {
        QString ohm = decimal_text(*digits, *shift);
        if (mode == 1) // DELTA shows the difference to the reference value
            ohm = sum_text(*digits, *shift, c.reference).value_or(QString());
        // a number no double holds (beyond 1.8e308) is no value in Ohm
        bool ok = false;
        const double v = ohm.toDouble(&ok); // C locale
        if (ok && std::isfinite(v)) {
            r.ohm_text = ohm;
            r.ohm = v;
        }
    }
    if (c.on) {
        if (digits && shift)
            sort_value(r, *digits, *shift);
        else
            r.cls = comparator_class_of<double>(shown_ohm + comparison_offset(mode, c), c.limit_count, c.limits);
    }
    return r;
}

} // namespace omx
