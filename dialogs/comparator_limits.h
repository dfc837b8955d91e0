// The comparator limits of the model: their order, and their short texts for
// the measurement panel and the export header.
#pragma once

#include <string>

namespace omx {

// 1 when the limits of the compare record are strictly ordered, else -1
// after telling the user.
int check_limits();

// Rewrites the four compare.limit_text entries from compare.limit. Returns 0.
int format_limit_for_display();

// The number text of one limit in Ohm, unit and decimals by magnitude.
std::string limit_number_text(double ohm);

} // namespace omx
