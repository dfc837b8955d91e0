// The busy (hourglass) mouse cursor during long operations.
#pragma once

namespace omx::ui {

void set_busy_cursor();
void set_normal_cursor();

// Busy for the lifetime of the object.
class BusyCursor {
public:
    BusyCursor() { set_busy_cursor(); }
    ~BusyCursor() { set_normal_cursor(); }
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};

} // namespace omx::ui
