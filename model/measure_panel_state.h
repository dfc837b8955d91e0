// The measurement window as the code below the program sees it: the state
// that other parts read, and the few things a dialog or a transfer may ask of
// the open window. The program's window (app/measure_panel.h) implements
// MeasureWindow and registers itself while it is open.
#pragma once

namespace omx {

// 1 while the strip chart is shown and fed by the measurement tick.
extern int graphic_ctrl_loaded;
// 1 while the measurement panel is open.
extern int meas_panel_loaded;
// 1 while a measurement runs.
extern int measuring;
// 1 after the data logger's blocks changed (names, sizes): the window's next
// show_model fills its block list anew and reads the active block's fill state.
extern int came_from_log_config;

class MeasureWindow {
public:
    // Every control shows the model: settings, switches, reports and counters.
    virtual void show_model() = 0;
    // The instrument's class counters (compare.class_count).
    virtual void show_instrument_counters() = 0;
    // The fill state of the active logger block (datalog.size_count_text).
    virtual void show_logger_count() = 0;
    // The printer switch (print.printing).
    virtual void show_printer_switch() = 0;
    // The store-values (export) switch.
    virtual void show_export_switch(bool on) = 0;

protected:
    ~MeasureWindow() = default;
};

// The open measurement window, or null.
MeasureWindow *measure_window();
void set_measure_window(MeasureWindow *window);

// An open measurement window shows every change of the model announced
// (state_changes.h).
// The store-values switch of an open measurement window.
void show_store_values_switch(bool on);

} // namespace omx
