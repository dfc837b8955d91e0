// The busy (hourglass) mouse cursor during long operations.
#pragma once

namespace omx::ui {

void set_busy_cursor();
void set_normal_cursor();
// How the cursor is shown (use_popup_windows installs the mouse cursor of
// the windows); without it, as in the command-line tool, nothing is shown.
void set_busy_cursor_display(void (*show)(bool busy));

// Busy for the lifetime of the object.
class BusyCursor {
public:
    BusyCursor() { set_busy_cursor(); }
    ~BusyCursor() { set_normal_cursor(); }
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};

} // namespace omx::ui
