#include "scpi_server.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonValue>
#include <cmath>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include "command_tables.h"
#include "ascii_export.h"
#include "model.h"
#include "scpi_errors.h"
#include "state_changes.h"

namespace omx {

struct ScpiServer::Client {
    QTcpSocket *socket = nullptr;
    scpi::LineReader lines;
    std::deque<scpi::Request> requests; // in the order sent; answered in that order
    scpi::ErrorQueue errors;
    bool authenticated = false;
    qint64 last_input_ms = 0;
    bool busy = false; // its request is with the instrument: later answers wait for it
    bool gone = false; // left while a request was with the instrument
};

namespace {

QByteArray scpi_number(std::optional<double> v)
{
    return v && std::isfinite(*v) ? QByteArray::number(*v, 'g', 10) : QByteArray("9.91E+37"); // SCPI's not-a-number
}

QJsonValue json_number(bool any, double v)
{
    return any && std::isfinite(v) ? QJsonValue(v) : QJsonValue();
}

} // namespace

ServedReading served_of(const std::optional<Reading> &reading)
{
    ServedReading r;
    if (!reading)
        return r;
    r.value = reading->ohm;
    r.time = iso_time(QDateTime::fromMSecsSinceEpoch(reading->epoch_ms));
    r.cls = reading->class_text();
    r.display = reading->unit.isEmpty() ? QString() : reading->shown_number + QLatin1Char(' ') + reading->unit;
    return r;
}

QByteArray link_word(LinkState state)
{
    switch (state) {
    case LinkState::connected: return "CONNECTED";
    case LinkState::silent: return "SILENT";
    case LinkState::lost: return "LOST";
    case LinkState::reconnecting: return "RECONNECTING";
    case LinkState::none: break;
    }
    return "NONE";
}

QByteArray newest_value_answer(const ServedReading &r)
{
    return scpi_number(r.value) + ",\"" + r.time.toUtf8() + "\",\"" + r.cls.toUtf8() + '"';
}

QByteArray statistics_answer(const ServedReading &r)
{
    const bool any = r.n > 0;
    const auto n = [any](double v) { return scpi_number(any ? std::optional<double>(v) : std::nullopt); };
    return QByteArray::number(r.n) + ',' + n(r.mean) + ',' + scpi_number(r.n > 1 ? std::optional<double>(r.sd) : std::nullopt) +
           ',' + n(r.min) + ',' + n(r.max);
}

QJsonObject settings_json()
{
    const MeasurementConfiguration &m = measurement_configuration;
    QJsonArray limits;
    // in the instrument's order ('>>', '>', '<', '<<'), the two of a two-limit comparator alone
    for (int i = compare.limit_count == 4 ? 0 : 1; i < (compare.limit_count == 4 ? 4 : 3); ++i)
        limits.append(compare.limit[i]);
    return {{"range", QString::fromLatin1(qv4710::range_of(m.range).caption)},
            {"comparator", QJsonObject{{"on", compare.state == 1}, {"limits", limits}}},
            {"temperature_compensation", tempconf.state == 1},
            {"logger", QJsonObject{{"on", datalog.logger_state == 1}, {"block", datalog.active_block}}},
            {"sent", !loaded_not_sent()}};
}

QJsonObject status_json(const ServedReading &r)
{
    const bool any = r.n > 0;
    // how old the value is, for a page that shows it after the link was lost
    const QDateTime at = QDateTime::fromString(r.time, Qt::ISODateWithMs);
    const QJsonValue age = at.isValid() ? QJsonValue(at.msecsTo(QDateTime::currentDateTime()) / 1000.0) : QJsonValue();
    return {{"settings", settings_json()},
            {"age_s", age},
            {"value", r.value && std::isfinite(*r.value) ? QJsonValue(*r.value) : QJsonValue()},
            {"unit", "Ohm"},
            {"time", r.time},
            {"class", r.cls},
            {"display", r.display},
            {"link", QString::fromLatin1(r.link)},
            {"statistics", QJsonObject{{"n", static_cast<qint64>(r.n)},
                                       {"mean", json_number(any, r.mean)},
                                       {"sd", json_number(r.n > 1, r.sd)},
                                       {"min", json_number(any, r.min)},
                                       {"max", json_number(any, r.max)}}}};
}

bool listen_address_of(const QString &text, ServerOptions &options)
{
    if (text.isEmpty())
        return false;
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    QString host = text, port;
    if (colon >= 0 && !text.endsWith(QLatin1Char(']'))) {
        host = text.left(colon);
        port = text.mid(colon + 1);
    } else if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char(':'))) {
        host.clear();
        port = text;
    }
    if (!port.isEmpty()) {
        bool ok = false;
        const uint p = port.toUInt(&ok);
        if (!ok || p > 65535)
            return false;
        options.port = static_cast<quint16>(p);
    }
    if (!host.isEmpty()) {
        if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
            host = host.mid(1, host.size() - 2);
        QHostAddress address;
        if (host == QLatin1String("localhost"))
            address = QHostAddress::LocalHost;
        else if (!address.setAddress(host))
            return false;
        options.address = address;
    }
    return true;
}

ScpiServer::ScpiServer(ServerOptions options, ServerBackend backend, QObject *parent)
    : QObject(parent), options_(std::move(options)), backend_(std::move(backend)), server_(new QTcpServer(this)),
      idle_timer_(new QTimer(this))
{
    connect(server_, &QTcpServer::newConnection, this, [this] { accept(); });
    idle_timer_->setInterval(1000);
    connect(idle_timer_, &QTimer::timeout, this, [this] {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        std::vector<QTcpSocket *> idle;
        for (const auto &[socket, c] : clients_)
            if (now - c->last_input_ms > static_cast<qint64>(options_.idle_seconds) * 1000)
                idle.push_back(socket);
        for (QTcpSocket *s : idle)
            s->disconnectFromHost();
    });
}

ScpiServer::~ScpiServer()
{
    for (auto &[socket, c] : clients_)
        socket->disconnect(this);
}

bool ScpiServer::listen(QString &error)
{
    const bool loopback = options_.address.isLoopback();
    if (!loopback && options_.token.isEmpty()) {
        error = QStringLiteral("listening beyond this computer (%1) needs a token").arg(options_.address.toString());
        return false;
    }
    if (!server_->listen(options_.address, options_.port)) {
        error = QStringLiteral("cannot listen on %1:%2 (%3)")
                    .arg(options_.address.toString())
                    .arg(options_.port)
                    .arg(server_->errorString());
        return false;
    }
    server_->setMaxPendingConnections(options_.max_clients);
    idle_timer_->start();
    return true;
}

quint16 ScpiServer::port() const
{
    return server_->serverPort();
}

void ScpiServer::accept()
{
    while (QTcpSocket *socket = server_->nextPendingConnection()) {
        if (clients() >= options_.max_clients) {
            socket->abort(); // no room: closed at once
            socket->deleteLater();
            continue;
        }
        auto c = std::make_unique<Client>();
        c->socket = socket;
        c->authenticated = options_.token.isEmpty();
        c->last_input_ms = QDateTime::currentMSecsSinceEpoch();
        Client &client = *c;
        clients_[socket] = std::move(c);
        connect(socket, &QTcpSocket::readyRead, this, [this, &client] { read(client); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { drop(socket); });
    }
}

void ScpiServer::drop(QTcpSocket *socket)
{
    if (lock_holder_ == socket)
        lock_holder_ = nullptr;
    const auto it = clients_.find(socket);
    if (it == clients_.end())
        return;
    if (serving_) { // its client may be in use: taken away once the serving is done
        it->second->gone = true;
        return;
    }
    clients_.erase(it);
    socket->deleteLater();
}

void ScpiServer::read(Client &c)
{
    c.last_input_ms = QDateTime::currentMSecsSinceEpoch();
    for (const scpi::LineReader::Line &line : c.lines.feed(c.socket->readAll())) {
        if (line.too_long) {
            c.errors.push(scpi::too_much_data);
            continue;
        }
        scpi::Request r = scpi::request_of(line.text);
        if (r.kind != scpi::Kind::empty)
            c.requests.push_back(std::move(r));
    }
    answer_own(c);
    if (pending() && waiting)
        waiting();
}

// Answers the client's requests from the front that need no exchange, up to
// the first that does (answers go back in the order asked).
void ScpiServer::answer_own(Client &c)
{
    while (!c.requests.empty() && !c.busy && !c.gone) {
        const scpi::Request &r = c.requests.front();
        const bool for_instrument = r.kind == scpi::Kind::instrument_query || r.kind == scpi::Kind::instrument_command;
        if (for_instrument && c.authenticated &&
            !(r.kind == scpi::Kind::instrument_command && lock_holder_ && lock_holder_ != c.socket))
            return; // waits for serve_pending
        const scpi::Request own = r;
        c.requests.pop_front();
        answer(c, own);
    }
}

void ScpiServer::answer(Client &c, const scpi::Request &r)
{
    const auto reply = [&](const QByteArray &text) {
        if (!c.gone)
            c.socket->write(text + '\n');
    };
    if (r.kind == scpi::Kind::authenticate) {
        c.authenticated = options_.token.isEmpty() || r.argument == options_.token;
        if (!c.authenticated)
            c.errors.push(scpi::command_protected);
        return;
    }
    if (!c.authenticated) {
        c.errors.push(scpi::command_protected);
        return; // nothing is answered before the token
    }
    switch (r.kind) {
    case scpi::Kind::error_query:
        reply(c.errors.pop());
        return;
    case scpi::Kind::newest_value:
        reply(newest_value_answer(backend_.reading ? backend_.reading() : ServedReading{}));
        return;
    case scpi::Kind::statistics:
        reply(statistics_answer(backend_.reading ? backend_.reading() : ServedReading{}));
        return;
    case scpi::Kind::link_state:
        reply((backend_.reading ? backend_.reading() : ServedReading{}).link);
        return;
    case scpi::Kind::lock_query:
        reply(lock_holder_ == c.socket ? "1" : "0");
        return;
    case scpi::Kind::unlock:
        if (lock_holder_ == c.socket)
            lock_holder_ = nullptr;
        return;
    case scpi::Kind::instrument_command:
        if (lock_holder_ && lock_holder_ != c.socket) {
            c.errors.push(scpi::command_protected); // another client changes the instrument
            return;
        }
        [[fallthrough]];
    case scpi::Kind::instrument_query: {
        QByteArray text;
        c.busy = true;
        const int rc = backend_.exchange ? backend_.exchange(r.text, r.kind == scpi::Kind::instrument_query, text) : -1;
        c.busy = false;
        if (r.kind == scpi::Kind::instrument_command && rc == 0 && !c.gone)
            lock_holder_ = c.socket;
        if (rc != 0)
            c.errors.push(scpi::execution_error);
        else if (r.kind == scpi::Kind::instrument_query)
            reply(text);
        return;
    }
    case scpi::Kind::authenticate:
    case scpi::Kind::empty:
        return;
    }
}

bool ScpiServer::pending() const
{
    for (const auto &[socket, c] : clients_)
        if (!c->requests.empty() && !c->gone)
            return true;
    return false;
}

void ScpiServer::serve_pending()
{
    if (serving_)
        return;
    serving_ = true;
    // one request of each client in turn, so that no client waits for another's many
    bool served = true;
    while (served) {
        served = false;
        std::vector<QTcpSocket *> sockets;
        for (const auto &[socket, c] : clients_)
            sockets.push_back(socket);
        for (QTcpSocket *socket : sockets) {
            const auto it = clients_.find(socket);
            if (it == clients_.end() || it->second->requests.empty())
                continue;
            Client &c = *it->second;
            if (c.gone)
                continue;
            const scpi::Request r = c.requests.front();
            c.requests.pop_front();
            answer(c, r);
            answer_own(c);
            served = true;
        }
    }
    serving_ = false;
    for (auto it = clients_.begin(); it != clients_.end();) {
        if (it->second->gone) {
            it->first->deleteLater();
            it = clients_.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace omx
