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

} // namespace omx
