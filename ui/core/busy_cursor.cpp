/*
 * Counts nested busy requests and reports only the first and last to a display function, which
 * should be set before counting starts.
 */
#include "busy_cursor.h"

namespace omx::ui {
namespace {
int busy_depth = 0;
void (*show_cursor)(bool busy) = nullptr;
} // namespace

void set_busy_cursor_display(void (*show)(bool busy))
{
    show_cursor = show;
}

void set_busy_cursor()
{
    if (busy_depth++ == 0 && show_cursor)
        show_cursor(true);
}

void set_normal_cursor()
{
    if (busy_depth == 0)
        return;
    if (--busy_depth == 0 && show_cursor)
        show_cursor(false);
}

} // namespace omx::ui
