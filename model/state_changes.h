// The instrument's settings as the program holds them (the model) say when
// they change. Whatever changes them announces it once when it is done: a
// dialog's OK, a quick setting, a configuration loaded (sent or not), a
// backup and a restore, a stored setting activated, the whole state read (at
// start, after a reconnection, after a network client's command). Every open
// view that shows them watches and shows them anew: the measurement window,
// the lot window, the information panels; the status page reads them when
// asked.
#pragma once

#include <functional>

namespace omx {

// What changed besides the settings: the logger's blocks (names, sizes) too.
enum class StateChange { settings, with_logger_layout };

// Every watcher shows the model now. Nested announcements (a watcher that
// changes the model itself) come once more after the one running.
void announce_state_change(StateChange change = StateChange::settings);

// Whether the program holds settings the instrument was not sent: a
// configuration loaded and kept in the program (its views then show the
// file's settings). Sending or reading the whole state ends it.
void set_loaded_not_sent(bool not_sent);
bool loaded_not_sent();

// How many announcements were made (for tests and the status page's age).
long long state_changes_announced();

// Watches the announcements while it lives.
class StateWatch {
public:
    explicit StateWatch(std::function<void(StateChange)> show);
    ~StateWatch();
    StateWatch(const StateWatch &) = delete;
    StateWatch &operator=(const StateWatch &) = delete;

private:
    int id_;
};

} // namespace omx
