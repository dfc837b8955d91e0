/*
 * Turns command-line words into numbers and setting changes, with an empty optional or a problem
 * text for what it refuses. Durations and counts share with_unit, which scales a number by its
 * unit, and the callers then check the range. setting_changes splits each word at its first equals
 * sign and hands the value to the parser for that name. Nothing here is sent to an instrument.
 */
#include "command_words.h"

#include <cmath>

#include <QLocale>

#include "command_tables.h"

namespace omx {

namespace {

// Parses in the C locale, so the decimal sign is a point whatever the user's locale. The finite
// check is needed because text such as "inf" or "nan" can parse successfully.
std::optional<double> plain_number(const QString &text)
{
    bool ok = false;
    const double v = QLocale::c().toDouble(text, &ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// The number before a unit of the table and the unit's factor.
template <std::size_t N>
std::optional<double> with_unit(const QString &text, const std::pair<const char *, double> (&units)[N])
{
    const QString t = text.trimmed();
    for (const auto &[unit, factor] : units) {
        const QString u = QString::fromLatin1(unit);
        // Units are case-sensitive, and a unit with no number before it is passed over.
        if (!t.endsWith(u) || t.size() == u.size())
            continue;
        // A failed number moves on to the next unit, so table order does not matter: "5ms" tried
        // as seconds leaves "5m", which is no number, while "ms" gives 0.005.
        if (const std::optional<double> v = plain_number(t.chopped(u.size())))
            return *v * factor;
    }
    return plain_number(t);
}

// Leaves out untouched when it returns false.
bool on_off(const QString &value, std::optional<bool> &out)
{
    const QString v = value.toLower();
    if (v == "on" || v == "1" || v == "yes" || v == "ein")
        out = true;
    else if (v == "off" || v == "0" || v == "no" || v == "aus")
        out = false;
    else
        return false;
    return true;
}

// "200m", "2", "20k", "200MOHM", "20ohm", "auto" for the range table's entries.
std::optional<int> range_word(const QString &value)
{
    QString v = value.toLower();
    if (v == "auto")
        return 0;
    // Lower case makes "200MOHM" into "200mohm" and then "200m", the milliohm range; M never means
    // mega here.
    if (v.endsWith("ohm"))
        v.chop(3);
    for (int n = qv4710::first_fixed_range; n <= qv4710::last_range; ++n) {
        QString name = QString::fromLatin1(qv4710::range_of(n).name).toLower();
        name.chop(3); // "ohm"
        if (v == name)
            return n;
    }
    return std::nullopt;
}

// The integration time's value: short/medium/long/standard, the instrument's
// keywords (min, med, max, stan) or the program's captions (kurz, ...).
std::optional<int> integration_word(const QString &value)
{
    const QString v = value.toLower();
    for (const qv4710::Setting &s : qv4710::integration_times.entries) {
        // Any of the three spellings will do, and the result is the table's value, not its
        // position.
        if (v == integration_time_word(s.value) || v == QString::fromLatin1(s.keyword).toLower() ||
            v == QString::fromUtf8(s.caption).toLower())
            return s.value;
    }
    return std::nullopt;
}

// The limits in this text are repeated in setting_changes and its refusals, so change them
// together.
const char *const setting_help_text =
    "Settings (set NAME=VALUE ...):\n"
    "  range=auto|200m|2|20|200|2k|20k|200k   the measuring range (Ohm; 20ohm, 2KOHM too)\n"
    "  nplc=short|medium|long|standard        the integration time (kurz, mittel, lang too)\n"
    "  average=N                              values averaged, 0..100\n"
    "  continuous=on|off                      continuous measurement or one value per start\n"
    "  comparator=on|off                      the comparator\n"
    "  limits=LOWER,UPPER                     two comparator limits in Ohm (LOWER below UPPER)\n";

} // namespace

const char *integration_time_word(int value)
{
    // The index is the integration time's value, so the order must not change.
    static const char *const words[] = {"short", "medium", "long", "standard"};
    return value >= 0 && value < 4 ? words[value] : nullptr;
}

std::optional<double> duration_seconds(const QString &text, double lowest, double highest)
{
    static const std::pair<const char *, double> units[] = {
        {"ms", 0.001}, {"min", 60.0}, {"s", 1.0}, {"h", 3600.0}, {"d", 86400.0}};
    const std::optional<double> v = with_unit(text, units);
    // Checked again after scaling, since a finite number can overflow: "1e308d" becomes infinite.
    if (!v || !std::isfinite(*v) || *v < lowest || *v > highest)
        return std::nullopt;
    return v;
}

std::optional<long long> count_of(const QString &text, long long lowest, long long highest)
{
    static const std::pair<const char *, double> units[] = {{"k", 1e3}, {"K", 1e3}, {"M", 1e6}};
    const std::optional<double> v = with_unit(text, units);
    // Wholeness is tested after scaling, so "1.5k" is 1500 but "1.5" is refused.
    if (!v || *v != std::floor(*v) || *v < static_cast<double>(lowest) || *v > static_cast<double>(highest))
        return std::nullopt;
    return static_cast<long long>(*v);
}

// All or nothing: the first refused word discards the changes gathered before it. When a name is
// repeated, the last value wins.
SettingWords setting_changes(const QStringList &words)
{
    SettingWords out;
    SettingChanges &c = out.changes;
    const auto refuse = [&](const QString &word, const char *takes) {
        // Both arguments go into one arg call, so a "%2" typed in the word is not replaced.
        return SettingWords{{}, QStringLiteral("%1: %2").arg(word, QString::fromLatin1(takes))};
    };
    if (words.isEmpty())
        return SettingWords{{}, QStringLiteral("set needs NAME=VALUE (set --help)")};
    for (const QString &word : words) {
        const qsizetype eq = word.indexOf(QLatin1Char('='));
        // A word with no equals sign, or one starting with it, gets an empty name and ends in the
        // last branch as an unknown setting.
        const QString name = eq > 0 ? word.left(eq).toLower() : QString();
        const QString value = eq > 0 ? word.mid(eq + 1) : QString();
        if (name == "range") {
            // Tests whether a value is present, not whether it is nonzero: "auto" yields 0 and is
            // accepted.
            if (!(c.range = range_word(value)))
                return refuse(word, "range takes auto, 200m, 2, 20, 200, 2k, 20k or 200k");
        } else if (name == "nplc") {
            if (!(c.integration_time = integration_word(value)))
                return refuse(word, "nplc takes short, medium, long or standard");
        } else if (name == "average") {
            const std::optional<long long> n = count_of(value, 0, 100);
            if (!n)
                return refuse(word, "average takes a whole number 0..100");
            c.average_count = static_cast<int>(*n);
        } else if (name == "continuous") {
            if (!on_off(value, c.continuous))
                return refuse(word, "continuous takes on or off");
        } else if (name == "comparator") {
            if (!on_off(value, c.comparator))
                return refuse(word, "comparator takes on or off");
        } else if (name == "limits") {
            const QStringList pair = value.split(QLatin1Char(','));
            // Exactly two parts are required, so decimal commas as in "1,5,2,5" are refused rather
            // than misread.
            const std::optional<double> lower = pair.size() == 2 ? plain_number(pair[0]) : std::nullopt;
            const std::optional<double> upper = pair.size() == 2 ? plain_number(pair[1]) : std::nullopt;
            // Equal limits are refused too, and each may be at most 1e9 in magnitude.
            if (!lower || !upper || !(*lower < *upper) || std::abs(*lower) > 1e9 || std::abs(*upper) > 1e9)
                return refuse(word, "limits takes LOWER,UPPER in Ohm with a decimal point, LOWER below UPPER");
            c.limits = std::pair(*lower, *upper);
        } else {
            return refuse(word, "no such setting (set --help)");
        }
    }
    return out;
}

QString setting_words_help()
{
    return QString::fromUtf8(setting_help_text);
}

} // namespace omx
