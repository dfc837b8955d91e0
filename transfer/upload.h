// Reading the whole instrument state into the model and writing the model
// back, each as its fixed sequence of exchanges and pauses, shown in the
// transfer progress window.
#pragma once

namespace omx {

namespace ui {
class TransferWindow;
}

// The transfer progress window, loaded at start-up (none in a headless tool).
extern ui::TransferWindow *upload_current_state_panel;

// Seconds per character of the link, measured by every full read: the time
// of the 33 slot-label reads / 33 / 15.
extern double pc_speed_factor;

// Reads every setting (full 1) or all but the logger layout and slot labels
// (full 0). Returns 0.
int upload_current_state(int full);
// Writes the model to the instrument, asking whether the logger layout and
// slot names go too. Returns 0.
int download_current_state();

// Before a measurement starts: when the program holds a configuration loaded
// and not sent, the user chooses to send it or to read the instrument's own
// settings again (so that what every view shows is what is measured with),
// or not to start (false).
bool settings_in_force_for_measuring();

// Waits until the instrument stops measuring: stop, then ask "STAT:OPER?"
// until the measuring bit is clear. A failed query, `limit_seconds` or the
// user end the wait: after idle_wait_notice_ms the transfer window says
// "Warte, bis das Gerät die Messung beendet …" and offers "Abbrechen".
// Returns whether the instrument was found idle.
inline constexpr int idle_wait_notice_ms = 2000;
bool wait_until_idle(double limit_seconds = 10.0);

// The parts the backups reuse.
void read_logger_layout_and_labels(bool measure_speed);
void read_settings_after_layout();
void write_settings_after_layout();
void write_logger_layout_and_labels();
bool ask_logger_question();

// Progress of the window (nothing without one).
void progress_start(const char *label, int maximum);
void progress_step();
void progress_hide();

} // namespace omx
