// State of the measurement panel that other parts of the program read.
#pragma once

namespace omx {

// 1 while the strip chart is shown and fed by the measurement tick.
extern int graphic_ctrl_loaded;
// 1 while the measurement panel is open.
extern int meas_panel_loaded;
// 1 while a measurement runs.
extern int measuring;

} // namespace omx
