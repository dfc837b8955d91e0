// The instrument on the network while the program runs (Einstellungen >
// Netzwerk-Zugriff...): the SCPI server and the status page of
// transfer/scpi_server.h and status_page.h, fed from the live session (the
// newest value also from a lot being measured). The
// instrument's commands of a client run as commands of the program: never
// inside another exchange, after the measurement tick under way.
#pragma once
#include <QString>

namespace omx {

class ScpiServer;

struct NetworkAccess {
    bool on = false;
    bool all_interfaces = false; // else this computer only (localhost)
    int port = 5025;
    int status_port = 8025;      // 0: no status page
    QString token;               // needed beyond this computer
    bool operator==(const NetworkAccess &) const = default;
};

// Kept with the window's settings.
NetworkAccess network_access();
void set_network_access(const NetworkAccess &access);

// Starts, restarts or stops the server as the settings say; false with a
// German message when it cannot listen.
bool apply_network_access(QString &error);
// The running server, or null.
ScpiServer *network_server();
// The menu command: the settings in a dialog, applied on OK.
void network_access_command();
// Stops the server (the program ends).
void stop_network_access();

} // namespace omx
