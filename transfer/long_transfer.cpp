/*
 * Opens, updates and closes the overall count in the transfer window, for a transfer that found a
 * window when it began.
 */
#include "long_transfer.h"

#include "transfer_window.h"
#include "upload.h"

namespace omx {

LongTransfer::LongTransfer(const QString &unit, int total, bool own_bar)
{
    if (!upload_current_state_panel)
        return;
    scope_.emplace(upload_current_state_panel);
    upload_current_state_panel->start_overall(unit, total, own_bar);
    upload_current_state_panel->set_cancellable(ui::cancellable());
}

LongTransfer::~LongTransfer()
{
    // scope_ is set only if the constructor found a window, so a later window is left alone.
    if (upload_current_state_panel && scope_)
        upload_current_state_panel->end_overall();
}

void LongTransfer::done(int units)
{
    done_ = units;
    if (upload_current_state_panel && scope_)
        upload_current_state_panel->set_overall(units);
}

} // namespace omx
