/*
 * Holds the panel's shared flags and a pointer to the registered window, to which requests are
 * passed on. The window is not owned: whoever registers it must set null before it is destroyed.
 */
#include "measure_panel_state.h"

namespace omx {

int graphic_ctrl_loaded = 0;
int meas_panel_loaded = 0;
int measuring = 0;
int came_from_log_config = 0;

namespace {
MeasureWindow *open_window = nullptr;
} // namespace

MeasureWindow *measure_window()
{
    return open_window;
}

void set_measure_window(MeasureWindow *window)
{
    open_window = window;
}

void show_store_values_switch(bool on)
{
    if (open_window)
        open_window->show_export_switch(on);
}

void refresh_measure_window()
{
    if (meas_panel_loaded && open_window)
        open_window->show_model();
}

} // namespace omx
