#include "comparator_limits.h"

#include <algorithm>

#include "command_tables.h"
#include "model.h"
#include "number_text.h"

namespace omx {

const char *limit_order_fault()
{
    const double *l = compare.limit;
    // With any count other than 4 only the middle pair, entries 1 and 2, is compared. The negated
    // comparisons also reject equal limits and NaN.
    if (compare.limit_count == 4) {
        if (!(l[0] > l[1] && l[1] > l[2] && l[2] > l[3]))
            return "Grenzen sind inconsistent.\n\nBitte Grenze Eingabe ändern\n\n"
                   "Grenzwert '>>' > Grenzwert '>',\nGrenzwert '>' > Grenzwert '<'\n\nusw.";
    } else if (!(l[1] > l[2])) {
        return "Grenzen sind inconsistent.\n\nBitte Grenze Eingabe ändern\n\nGrenzwert '>' > Grenzwert '<'";
    }
    return nullptr;
}

namespace {

// The unit and the decimals of a limit's short text, by magnitude.
struct LimitFormat {
    double per_ohm;
    int decimals;
    const char *unit;
};

LimitFormat limit_format(double v)
{
    if (v >= 100000)
        return {0.001, 2, " kOhm"};
    if (v >= 10000)
        return {0.001, 3, " kOhm"};
    if (v >= 1000)
        return {0.001, 4, " kOhm"};
    if (v >= 10)
        return {1, 2, " Ohm"};
    if (v >= 1)
        return {1, 4, " Ohm"};
    return {1000, 2, " mOhm"};
}

} // namespace

std::string limit_number_text(double v)
{
    const LimitFormat f = limit_format(v);
    return qv4710::fixed(v * f.per_ohm, f.decimals) + f.unit;
}

std::string limit_display_text(double v)
{
    // Formats to the full resolution first, then drops zeros down to the short text's decimals.
    // 12.5 becomes "12.500000" and ends as "12.50 Ohm"; 1234.5678 becomes "1.234567800" and ends
    // as "1.2345678 kOhm".
    const LimitFormat f = limit_format(v);
    // micro-Ohm in the unit: 9 decimals in kOhm, 6 in Ohm, 3 in mOhm
    const int resolution = f.per_ohm < 1 ? 9 : f.per_ohm > 1 ? 3 : 6;
    std::string text = qv4710::fixed(v * f.per_ohm, std::max(resolution, f.decimals));
    const std::size_t point = text.find('.');
    while (point != std::string::npos && text.size() > point + 1 + static_cast<std::size_t>(f.decimals) &&
           text.back() == '0')
        text.pop_back();
    return text + f.unit;
}

std::string settings_line()
{
    std::string line = std::string("Bereich ") + qv4710::range_of(measurement_configuration.range).caption;
    if (compare.state == 1) {
        const bool four = compare.limit_count == 4;
        line += " · Komparator ein, ";
        for (int i = four ? 3 : 2; i >= (four ? 0 : 1); --i)
            line += limit_display_text(compare.limit[i]) + (i > (four ? 0 : 1) ? " … " : "");
    } else {
        line += " · Komparator aus";
    }
    line += tempconf.state == 1 ? " · TK ein" : " · TK aus";
    line += datalog.logger_state == 1 ? " · Logger ein" : " · Logger aus";
    return line;
}

int format_limit_for_display()
{
    static const char *const prefixes[4] = {"R>", "R>", "R<", "R<"};
    // All four texts are rewritten whatever limit_count says; entries 0 and 1 are upper limits, 2
    // and 3 lower ones.
    for (int i = 0; i < 4; ++i)
        set_text(compare.limit_text[i], (prefixes[i] + limit_number_text(compare.limit[i])).c_str());
    return 0;
}

ComparatorSettings comparator_in_force()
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

} // namespace omx
