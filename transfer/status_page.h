// The live value on a web page: a small HTTP server (port 8025 by default,
// on the SCPI server's host) with a German page that shows the newest value
// large in its class colour, the statistics and the link, updating itself
// without a reload, and the same as /status.json. Read only; GET alone;
// requests bounded; each connection closed after its answer; connections
// bounded. With a token (the SCPI server's) every request needs it, as
// "?token=..." (the page passes it on) or "Authorization: Bearer ...".
#pragma once
#include <QHostAddress>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class QTcpServer;

namespace omx {

// The answer to the bytes of a request so far, without sockets: none while
// its head is still to come; 413 beyond the bound, 401 without the token
// (when one is set), 405 for another method than GET, the page, /status.json
// (from `status`) or 404.
std::optional<QByteArray> status_page_answer(const QByteArray &request, const QByteArray &token,
                                            const std::function<QJsonObject()> &status);

class StatusPage : public QObject {
public:
    // `status` gives what /status.json holds: value (Ohm or null), unit,
    // display (the value as the instrument showed it, its digits and unit),
    // time, its age in seconds, class, statistics {n, mean, sd, min, max},
    // link, settings. Without the link the page shows why as large as the
    // value, and the last value greyed with its age.
    StatusPage(QHostAddress address, quint16 port, std::function<QJsonObject()> status, QByteArray token = {},
               QObject *parent = nullptr);
    // Connections open at once at most (beyond them a new one is closed at once).
    static constexpr int max_connections = 32;
    bool listen(QString &error);
    quint16 port() const;

    // The page itself (also for tests and pictures).
    static QByteArray html();

private:
    QHostAddress address_;
    quint16 port_;
    std::function<QJsonObject()> status_;
    QByteArray token_;
    QTcpServer *server_;
    int open_ = 0;
};

} // namespace omx
