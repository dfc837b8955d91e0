// Pauses between instrument exchanges: exact in length, the windows keep
// painting meanwhile, and no user input or other callback is served.
#pragma once

namespace omx::ui {

// Waits the given seconds.
void pause(double seconds);

// Lets pending painting happen now (also used while the driver waits).
void keep_painting();

} // namespace omx::ui
