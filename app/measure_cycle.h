// The measurement cycle: start and stop from the panel, one value per timer
// tick, the temperature tick, and the reports at the end of a measurement.
#pragma once

namespace omx {

struct PanelHandlers;

// 1 when demonstration cycling is switched on (copied from its switch).
extern int demo_4710_flag;
// 1 when the next tick re-triggers the instrument before reading.
extern int demo_4710_meas_start;
// The number the next demonstration cycle sends with "REG:OUTP" (1..5).
extern int demo_output_counter;
// The instrument's range last seen in automatic range mode (-1 after a start).
extern int old_aktu_range;
// The chart's y bounds in automatic range mode.
extern double auto_axis_min, auto_axis_max;
extern int working_light_on;
// Set when envelope, comparator or logger were switched off during a
// measurement, so that the stop still fetches their final report.
extern int envelopeflag, compareflag, datalogflag;
// Status of the last driver call of the cycle.
extern int err;

// The START/STOP switch. Returns 0.
int CB_STARTorSTOP();
// One measurement tick. Returns 0.
int CB_TimerInterrupt();
// One temperature tick. Returns 0.
int CB_TempTimerInterrupt();
// Ends a measurement and refreshes the end-of-measurement displays. Returns 0.
int stop_measure();

// Ends a running measurement in the program alone, without a word to the
// instrument (the link to it is lost).
void end_measurement_without_instrument();
// After the link came back: the value and class displays no longer show
// what the instrument last said before it was lost.
void show_instrument_anew();
// The hook every error of measurement start and stop passes.
void errorhandler(int code);

// What the measurement window's START/STOP and ticks call, and what the
// quick settings ask of the cycle through it (the stop as it closes, a
// report read at the stop).
PanelHandlers measure_cycle_handlers();

// How long stop_measure waits for the instrument to leave the measuring state.
inline constexpr double stop_wait_limit_seconds = 10.0;

} // namespace omx
