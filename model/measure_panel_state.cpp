#include "measure_panel_state.h"

#include <memory>

#include "state_changes.h"

namespace omx {

int graphic_ctrl_loaded = 0;
int meas_panel_loaded = 0;
int measuring = 0;
int came_from_log_config = 0;

namespace {
MeasureWindow *open_window = nullptr;
// The open window shows every change of the model.
std::unique_ptr<StateWatch> window_watch;
} // namespace

MeasureWindow *measure_window()
{
    return open_window;
}

void set_measure_window(MeasureWindow *window)
{
    open_window = window;
    window_watch.reset();
    if (window)
        window_watch = std::make_unique<StateWatch>([](StateChange change) {
            if (!meas_panel_loaded || !open_window)
                return;
            if (change == StateChange::with_logger_layout)
                came_from_log_config = 1;
            open_window->show_model();
        });
}

void show_store_values_switch(bool on)
{
    if (open_window)
        open_window->show_export_switch(on);
}

} // namespace omx
