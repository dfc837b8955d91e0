// Pauses between instrument exchanges: exact in length, the windows keep
// painting meanwhile and the user's input is served (a command waits for the
// running callback to end, see callbacks.h); no other callback runs.
#pragma once

namespace omx::ui {

// Waits the given seconds. Within a cancellable transfer the user's input to
// its window is served too, and a pause after a request to cancel ends by
// throwing ui::Cancelled (cancel.h).
void pause(double seconds);

// The sum of every pause asked for so far, in seconds: the floor a sequence
// of exchanges cannot go below (benchmarks compare with it).
double requested_pause_seconds();

// Lets pending painting happen now (also used while the driver waits).
void keep_painting();

} // namespace omx::ui
