// The quick settings of the measurement panel: each change goes into the
// model and to the instrument at once.
#pragma once

#include "measure_panel.h"

namespace omx {

// The settings of measurement configuration, temperature compensation and
// data logger blocks (a right click on the block list renames the block).
// Returns 0.
int CB_BasicConfig(PanelControl control, bool right_click = false);
// The switches that act on the instrument at once, the chart tools and the
// close button. Returns 0.
int CB_INTERACTIVE(PanelControl control);

// 1 when the program was started with the word "messedemo" (demonstration
// mode): the measurement window offers demonstration cycling.
extern int messedemo_4710_start;

// The menu command: opens the measurement window (at most once), its
// START/STOP and ticks calling the cycle's `handlers`, its settings the
// quick settings, its chart tools the live view.
void open_measure_panel(PanelHandlers handlers);
// Discards the window (the close button does the rest).
void discard_measure_panel();

} // namespace omx
