// Keeps a listening server from accepting while the process is short of file
// descriptors (or the owner has no room for another connection): accepting
// then would fail at once and again without end, a core spinning. Accepting
// pauses, the connections wait in the system's queue, and it resumes once
// descriptors (and room) are free again.
#pragma once

#include <QObject>
#include <functional>

class QTcpServer;
class QTimer;

namespace omx {

// File descriptors this process may still open (a large number where the
// system does not tell).
int free_descriptors();

class AcceptGuard : public QObject {
public:
    // Descriptors kept free for everything else the process opens.
    static constexpr int kept_free = 8;
    // `room`: whether the owner takes another connection now (none: always).
    AcceptGuard(QTcpServer *server, std::function<bool()> room = {});
    // After connections were taken or closed: pauses or resumes accepting.
    void check();

private:
    bool may_accept() const;
    QTcpServer *server_;
    std::function<bool()> room_;
    QTimer *retry_;
    bool paused_ = false;
};

} // namespace omx
