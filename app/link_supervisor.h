// Supervision of the link to the instrument: a lost instrument is noticed
// from the exchanges that fail, said once, a measurement stops cleanly, and
// the program connects again (by itself every few seconds, when set, or on
// the user's command), reads the state and shows it.
#pragma once

#include <QDateTime>
#include <QString>
#include <functional>
#include <vector>

#include "interface_setup.h" // reply_timeout
#include "link_state.h"

namespace omx {

inline constexpr int reconnect_interval_ms = 3000;

// The link's state as the program follows it.
LinkState link_state();

// The course of the link since the program started: connections, an
// instrument that stopped and started answering, losses (with what they
// ended) and returns.
struct LinkEvent {
    QDateTime when;
    QString what;
};
const std::vector<LinkEvent> &link_history();

// How long a reconnection first waits for the identification, in seconds,
// before the link's own time-out applies.
inline constexpr double identification_probe_timeout = 1.5;

// What a lost link and its return do to a measurement (the measurement
// cycle's): it ends in the program alone; the displays no longer show what
// the instrument last said before the loss.
struct MeasurementOnLink {
    std::function<void()> end_without_instrument;
    std::function<void()> show_anew;
};

// Follows every exchange of the driver from now on.
void install_link_supervision(MeasurementOnLink measurement);
// A connection was made (at start-up or through the interface dialogs).
void link_connected();
// A connection attempt at start-up or through the interface dialogs failed:
// there is no link (and none to find again by itself).
void link_failed();

// One attempt to connect again on the stored interface, without a message:
// the handle is closed, the instrument identified and its whole state read.
// Returns the driver's status of the connection (0 when connected).
int reconnect_now();
// The menu command: an attempt, with the usual message when it fails.
void reconnect_command();

// Automatic reconnection while the link is lost (kept between starts; on
// unless switched off).
bool auto_reconnect();
void set_auto_reconnect(bool on);

} // namespace omx
