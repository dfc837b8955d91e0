// The comparator limits of the model: their order, and their short texts for
// the measurement panel and the export header.
#pragma once

#include <string>

#include "measurement_session.h"

namespace omx {

// Null when the limits of the compare record are strictly ordered, else the
// message that tells the user what is wrong.
const char *limit_order_fault();

// Rewrites the four compare.limit_text entries from compare.limit. Returns 0.
int format_limit_for_display();

// The comparator settings of the model that values are sorted by now.
ComparatorSettings comparator_in_force();

// The number text of one limit in Ohm, unit and decimals by magnitude.
std::string limit_number_text(double ohm);

// The same with every digit the limit was set with (to the instrument's
// resolution of 0.000001 Ohm), for the measurement window: 12.348 Ohm is
// "12.348 Ohm", where the short text says "12.35 Ohm".
std::string limit_display_text(double ohm);

// The settings a view names in one line, from the model: range, comparator
// with its limits, temperature compensation, data logger
// ("Bereich 20 Ohm · Komparator ein, 12.3 Ohm … 12.4 Ohm · TK aus · Logger aus").
std::string settings_line();

} // namespace omx
