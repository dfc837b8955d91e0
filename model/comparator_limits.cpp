#include "comparator_limits.h"

#include "model.h"
#include "number_text.h"

namespace omx {

const char *limit_order_fault()
{
    const double *l = compare.limit;
    if (compare.limit_count == 4) {
        if (!(l[0] > l[1] && l[1] > l[2] && l[2] > l[3]))
            return "Grenzen sind inconsistent.\n\nBitte Grenze Eingabe ändern\n\n"
                   "Grenzwert '>>' > Grenzwert '>',\nGrenzwert '>' > Grenzwert '<'\n\nusw.";
    } else if (!(l[1] > l[2])) {
        return "Grenzen sind inconsistent.\n\nBitte Grenze Eingabe ändern\n\nGrenzwert '>' > Grenzwert '<'";
    }
    return nullptr;
}

std::string limit_number_text(double v)
{
    using qv4710::fixed;
    if (v >= 100000)
        return fixed(v / 1000, 2) + " kOhm";
    if (v >= 10000)
        return fixed(v / 1000, 3) + " kOhm";
    if (v >= 1000)
        return fixed(v / 1000, 4) + " kOhm";
    if (v >= 10)
        return fixed(v, 2) + " Ohm";
    if (v >= 1)
        return fixed(v, 4) + " Ohm";
    return fixed(v * 1000, 2) + " mOhm";
}

int format_limit_for_display()
{
    static const char *const prefixes[4] = {"R>", "R>", "R<", "R<"};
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
