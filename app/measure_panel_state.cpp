/*
 * Defines the panel's three shared flags, all 0 at program start.
 */
#include "measure_panel_state.h"

namespace omx {

int graphic_ctrl_loaded = 0;
int meas_panel_loaded = 0;
int measuring = 0;

} // namespace omx
