// The comparator limits of the model: their order, and their short texts for
// the measurement panel and the export header.
#pragma once

#include <string>

namespace omx {

// Null when the limits of the compare record are strictly ordered, else the
// message that tells the user what is wrong.
const char *limit_order_fault();

// Rewrites the four compare.limit_text entries from compare.limit. Returns 0.
int format_limit_for_display();

// The number text of one limit in Ohm, unit and decimals by magnitude.
std::string limit_number_text(double ohm);

} // namespace omx
