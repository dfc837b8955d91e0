#include "status_page.h"

#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include "accept_guard.h"
#include "scpi_server.h"

namespace omx {

namespace {

// Counts everything received on a connection, body included: 8192 bytes still pass, 8193 are
// refused even when the head is complete.
constexpr qsizetype max_request_bytes = 8192;

const char page[] = R"page(<!DOCTYPE html>
<html lang="de">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Ohmsentrix 4710</title>
<style>
  body { font-family: sans-serif; margin: 0; background: #f4f4f4; color: #263238; }
  header { background: #263238; color: white; padding: 0.6em 1em; font-size: 1.2em; }
  main { padding: 1em; max-width: 60em; }
  #value { font-size: 4.5em; font-weight: bold; padding: 0.3em 0.4em; border-radius: 0.15em;
           background: white; text-align: center; }
  #value.GO { background: #2e7d32; color: white; }
  #value.HI, #value.HIHI, #value.LO, #value.LOLO { background: #c62828; color: white; }
  #meta { text-align: center; margin: 0.4em 0 1em; color: #555; }
  table { border-collapse: collapse; background: white; }
  td { padding: 0.3em 1em; border-bottom: 1px solid #ddd; }
  td:first-child { color: #555; }
  #link.CONNECTED { color: #2e7d32; } #link.SILENT, #link.RECONNECTING { color: #ef6c00; }
  #link.LOST { color: #c62828; font-weight: bold; }
  #notice { font-size: 4.5em; font-weight: bold; text-align: center; color: #c62828; padding: 0.2em 0; }
  #notice.SILENT, #notice.RECONNECTING { color: #ef6c00; }
  #value.stale, #value.stale.GO, #value.stale.HI, #value.stale.HIHI, #value.stale.LO, #value.stale.LOLO
    { background: #cfd8dc; color: #78909c; }
</style>
</head>
<body>
<header>Ohmsentrix 4710 &ndash; Messwert</header>
<main>
  <div id="notice" hidden></div>
  <div id="value">&ndash;</div>
  <div id="meta"><span id="class"></span> <span id="time"></span></div>
  <table>
    <tr><td>Werte</td><td id="n">0</td></tr>
    <tr><td>Mittelwert</td><td id="mean">&ndash;</td></tr>
    <tr><td>Standardabweichung</td><td id="sd">&ndash;</td></tr>
    <tr><td>Minimum</td><td id="min">&ndash;</td></tr>
    <tr><td>Maximum</td><td id="max">&ndash;</td></tr>
    <tr><td>Verbindung</td><td id="link">&ndash;</td></tr>
  </table>
</main>
<script>
const links = { CONNECTED: "verbunden", SILENT: "Gerät antwortet nicht", LOST: "unterbrochen",
                RECONNECTING: "verbindet wieder", NONE: "keine" };
const notices = { SILENT: "Gerät antwortet nicht", LOST: "Verbindung unterbrochen",
                  RECONNECTING: "Verbindung wird wiederhergestellt", NONE: "Kein Gerät verbunden" };
function age(seconds) {
  if (seconds === null || seconds === undefined) return "";
  const s = Math.round(seconds);
  return s < 120 ? "vor " + s + " s" : s < 7200 ? "vor " + Math.round(s / 60) + " min" : "vor " + Math.round(s / 3600) + " h";
}
function ohm(v) { return v === null || v === undefined ? "\u2013" : v.toPrecision(7) + " Ohm"; }
async function update() {
  try {
    const s = await (await fetch("/status.json" + location.search, { cache: "no-store" })).json();
    const value = document.getElementById("value");
    // without the link the last value is old: greyed, with its age, below the word why
    const stale = s.link !== "CONNECTED";
    const notice = document.getElementById("notice");
    notice.hidden = !stale;
    notice.textContent = stale ? (notices[s.link] || s.link) : "";
    notice.className = s.link;
    value.textContent = s.display || ohm(s.value); // the instrument's own digits where known
    value.className = (s.class || "") + (stale ? " stale" : "");
    document.getElementById("class").textContent = s.class || "";
    document.getElementById("time").textContent = s.time
      ? new Date(s.time).toLocaleTimeString("de-DE") + (stale ? " (letzter Wert, " + age(s.age_s) + ")" : "") : "";
    document.getElementById("n").textContent = s.statistics.n;
    for (const k of ["mean", "sd", "min", "max"]) document.getElementById(k).textContent = ohm(s.statistics[k]);
    const link = document.getElementById("link");
    link.textContent = links[s.link] || s.link;
    link.className = s.link;
    document.body.dataset.shown = JSON.stringify(s);
  } catch (e) {
    document.getElementById("link").textContent = "Seite ohne Verbindung zum Programm";
  }
}
update();
setInterval(update, 500);
</script>
</body>
</html>
)page";

// `head`: the answer to HEAD, the head alone (with the length GET's body
// has); `more`: further header lines, each ended by CRLF.
QByteArray response(const QByteArray &status, const QByteArray &type, const QByteArray &body, bool head = false,
                    const QByteArray &more = {})
{
    return "HTTP/1.1 " + status + "\r\nContent-Type: " + type + "\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\n" + more + "Cache-Control: no-store\r\nConnection: close\r\n\r\n" + (head ? QByteArray() : body);
}

} // namespace

namespace {

// The token a request carries: "?token=..." or "Authorization: Bearer ...".
QByteArray token_of(const QByteArray &request, const QByteArray &target)
{
    const qsizetype query = target.indexOf('?');
    if (query >= 0)
        for (const QByteArray &pair : target.mid(query + 1).split('&'))
            if (pair.startsWith("token="))
                return QByteArray::fromPercentEncoding(pair.mid(6));
    for (const QByteArray &line : request.split('\n')) {
        const QByteArray l = line.trimmed();
        if (l.toLower().startsWith("authorization:")) {
            const QByteArray value = l.mid(14).trimmed();
            if (value.toLower().startsWith("bearer "))
                return value.mid(7).trimmed();
        }
    }
    return {};
}

} // namespace

std::optional<QByteArray> status_page_answer(const QByteArray &request, const QByteArray &token,
                                            const std::function<QJsonObject()> &status)
{
    if (request.size() > max_request_bytes)
        return response("413 Payload Too Large", "text/plain", "zu lang\n");
    if (!request.contains("\r\n\r\n") && !request.contains("\n\n"))
        return std::nullopt;
    const QList<QByteArray> first = request.left(request.indexOf('\n')).trimmed().split(' ');
    const QByteArray method = first.value(0), path = first.value(1).split('?').value(0);
    const bool head = method == "HEAD";
    if (!token.isEmpty() && !same_token(token_of(request, first.value(1)), token))
        return response("401 Unauthorized", "text/plain", "Token fehlt oder falsch\n", head);
    if (method != "GET" && !head)
        return response("405 Method Not Allowed", "text/plain", "nur GET und HEAD\n", false, "Allow: GET, HEAD\r\n");
    if (path == "/" || path == "/index.html")
        return response("200 OK", "text/html; charset=utf-8", StatusPage::html(), head);
    if (path == "/status.json")
        return response("200 OK", "application/json",
                        QJsonDocument(status ? status() : QJsonObject()).toJson(QJsonDocument::Compact), head);
    return response("404 Not Found", "text/plain", "nicht gefunden\n", head);
}

StatusPage::StatusPage(QHostAddress address, quint16 port, std::function<QJsonObject()> status, QByteArray token,
                       QObject *parent)
    : QObject(parent), address_(address), port_(port), status_(std::move(status)), token_(std::move(token)),
      server_(new QTcpServer(this))
{
    server_->setMaxPendingConnections(1);
    // short of descriptors or with every connection open, new ones wait in the system's queue
    auto *guard = new AcceptGuard(server_, [this] { return open_ < max_connections; });
    connect(server_, &QTcpServer::newConnection, this, [this, guard] {
        while (QTcpSocket *socket = server_->nextPendingConnection()) {
            if (open_ >= max_connections) {
                socket->abort();
                socket->deleteLater();
                continue;
            }
            ++open_;
            connect(socket, &QObject::destroyed, this, [this, guard] {
                --open_;
                guard->check();
            });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            QTimer::singleShot(10000, socket, [socket] { socket->abort(); }); // no client holds it longer
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                if (socket->property("answered").toBool())
                    return;
                const QByteArray request = socket->property("request").toByteArray() + socket->readAll();
                const std::optional<QByteArray> answer = status_page_answer(request, token_, status_);
                if (!answer) {
                    socket->setProperty("request", request);
                    return; // the rest of the head is still to come
                }
                socket->setProperty("answered", true);
                socket->write(*answer);
                socket->disconnectFromHost();
            });
        }
    });
}

// `error` is written only on failure.
bool StatusPage::listen(QString &error)
{
    if (!server_->listen(address_, port_)) {
        error = QStringLiteral("cannot serve the status page on %1:%2 (%3)")
                    .arg(address_.toString())
                    .arg(port_)
                    .arg(server_->errorString());
        return false;
    }
    return true;
}

// Asks the server rather than port_, since port 0 lets the system choose one; gives 0 while not
// listening.
quint16 StatusPage::port() const
{
    return server_->serverPort();
}

QByteArray StatusPage::html()
{
    return QByteArray(page);
}

} // namespace omx
