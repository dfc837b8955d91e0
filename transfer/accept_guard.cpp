#include "accept_guard.h"

#include <QDir>
#include <QTcpServer>
#include <QTimer>
#include <limits>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#endif

namespace omx {

int free_descriptors()
{
#ifdef Q_OS_LINUX
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return std::numeric_limits<int>::max();
    const auto open = QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size();
    if (open == 0)
        return 0; // the folder could not be opened: no descriptor is left for it
    return static_cast<int>(static_cast<qint64>(limit.rlim_cur) - open);
#else
    return std::numeric_limits<int>::max();
#endif
}

AcceptGuard::AcceptGuard(QTcpServer *server, std::function<bool()> room)
    : QObject(server), server_(server), room_(std::move(room)), retry_(new QTimer(this))
{
    retry_->setInterval(500);
    connect(retry_, &QTimer::timeout, this, [this] { check(); });
    connect(server_, &QTcpServer::newConnection, this, [this] { check(); });
    // where the system's error reaches the server as one: a pause as well
    connect(server_, &QTcpServer::acceptError, this, [this](QAbstractSocket::SocketError) {
        server_->pauseAccepting();
        paused_ = true;
        retry_->start();
    });
}

bool AcceptGuard::may_accept() const
{
    return (!room_ || room_()) && free_descriptors() >= kept_free;
}

void AcceptGuard::check()
{
    const bool may = may_accept();
    if (!may && !paused_) {
        server_->pauseAccepting();
        paused_ = true;
        retry_->start();
    } else if (may && paused_) {
        server_->resumeAccepting();
        paused_ = false;
        retry_->stop();
    }
}

} // namespace omx
