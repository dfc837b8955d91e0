// One long transfer in the transfer window: its overall progress (units done
// of all, the time left) and its "Abbrechen" button. While one lives, the
// pauses of the transfer throw ui::Cancelled once the user has cancelled
// (cancel.h); the transfer catches it, puts the instrument into a defined
// state within a ui::CleanupScope and says what was done. Without a window (a
// headless tool) it changes nothing.
#pragma once

#include <QString>
#include <optional>

#include "cancel.h"

namespace omx {

class LongTransfer {
public:
    // `unit` names what is counted ("Speicher", "Wert"); `own_bar` gives the
    // overall count a bar of its own (when the step bar shows only a part).
    LongTransfer(const QString &unit, int total, bool own_bar);
    ~LongTransfer();
    LongTransfer(const LongTransfer &) = delete;
    LongTransfer &operator=(const LongTransfer &) = delete;

    void done(int units);
    int count() const { return done_; }

private:
    int done_ = 0;
    std::optional<ui::CancelScope> scope_;
};

} // namespace omx
