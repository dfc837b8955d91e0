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
#include "accept_guard.h"
#include "scpi_errors.h"
#include "state_changes.h"

namespace omx {

namespace {
// The instrument's error queue, read for a client.
const QByteArray error_query_text = QByteArrayLiteral("SYST:ERR?");
} // namespace

struct ScpiServer::Client {
    QTcpSocket *socket = nullptr;
    bool here = false; // from this computer
    scpi::LineReader lines;
    std::deque<scpi::Request> requests; // in the order sent; answered in that order
    scpi::ErrorQueue errors;
    bool authenticated = false;
    int wrong_tokens = 0;
    qint64 connected_ms = 0;
    qint64 last_input_ms = 0;      // its last request
    qint64 line_begun_ms = -1;     // a line begun and not ended
    qint64 unread_since_ms = -1;   // its answers not read beyond the bound
    std::int64_t fetched = 0;      // the newest reading it took from memory (FE?)
    bool busy = false; // its request is with the instrument: later answers wait for it
    bool gone = false; // left while a request was with the instrument
    bool full() const { return requests.size() >= max_client_requests; }
    bool unread() const { return socket->bytesToWrite() > max_unread_answer_bytes; }
};

namespace {

QByteArray scpi_number(std::optional<double> v)
{
    return v && std::isfinite(*v) ? QByteArray::number(*v, 'g', 10) : QByteArray("9.91E+37"); // SCPI's not-a-number
}

QJsonValue json_number(bool any, double v)
{
    // JSON has no infinity or NaN, so such values, like missing ones, become null.
    return any && std::isfinite(v) ? QJsonValue(v) : QJsonValue();
}

} // namespace

ServedReading served_of(const std::optional<Reading> &reading)
{
    ServedReading r;
    if (!reading)
        return r;
    r.number = reading->number;
    r.reply = reading->reply;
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
    // The standard deviation needs two values, the other figures one. With n = 1 the third field
    // is therefore 9.91E+37 while mean, minimum and maximum are real.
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

// Parts that the text does not name keep their value in options: "5026" changes only the port,
// "localhost:5026" sets both.
bool listen_address_of(const QString &text, ServerOptions &options)
{
    if (text.isEmpty())
        return false;
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    QString host = text, port;
    // A bracketed IPv6 address without a port ends in ']', so its last colon must not be taken for
    // the port separator.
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
        // Parsed as a wider type first, so that 65536 is refused here instead of wrapping to 0 in
        // the cast.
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

bool same_token(const QByteArray &given, const QByteArray &token)
{
    unsigned char differs = given.size() != token.size() ? 1 : 0;
    for (qsizetype i = 0; i < token.size(); ++i)
        differs |= static_cast<unsigned char>(token[i] ^ (i < given.size() ? given[i] : 0));
    return differs == 0;
}

ScpiServer::ScpiServer(ServerOptions options, ServerBackend backend, QObject *parent)
    : QObject(parent), options_(std::move(options)), backend_(std::move(backend)), server_(new QTcpServer(this)),
      idle_timer_(new QTimer(this))
{
    connect(server_, &QTcpServer::newConnection, this, [this] { accept(); });
    server_->setMaxPendingConnections(1); // each taken (or refused) before the next is accepted
    new AcceptGuard(server_);
    idle_timer_->setInterval(1000);
    connect(idle_timer_, &QTimer::timeout, this, [this] { look_at_clients(); });
}

ScpiServer::~ScpiServer()
{
    // The sockets belong to server_ and are destroyed only after clients_ is gone; without this
    // their disconnected signal could still call drop.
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
    idle_timer_->start();
    return true;
}

quint16 ScpiServer::port() const
{
    return server_->serverPort();
}

// The deadlines and bounds, once a second.
void ScpiServer::look_at_clients()
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const qint64 deadline = static_cast<qint64>(options_.deadline_seconds) * 1000;
    std::vector<std::pair<Client *, QString>> closing;
    for (const auto &[socket, c] : clients_) {
        if (c->gone)
            continue;
        if (now - c->last_input_ms > static_cast<qint64>(options_.idle_seconds) * 1000)
            closing.emplace_back(c.get(), QString()); // idle: closed without a word
        else if (!c->authenticated && now - c->connected_ms > deadline)
            closing.emplace_back(c.get(), QStringLiteral("no token within %1 s").arg(options_.deadline_seconds));
        else if (c->line_begun_ms >= 0 && now - c->line_begun_ms > deadline)
            closing.emplace_back(c.get(), QStringLiteral("a line not ended within %1 s").arg(options_.deadline_seconds));
        else if (c->unread_since_ms >= 0 && now - c->unread_since_ms > unread_answers_seconds * 1000)
            closing.emplace_back(c.get(), QStringLiteral("its answers not read for %1 s").arg(unread_answers_seconds));
    }
    for (auto &[c, why] : closing)
        if (why.isEmpty())
            c->socket->disconnectFromHost();
        else
            close_for(*c, why);
}

// Closed for its conduct, with a line in the journal; served no more, and
// closed once the work under way is done (its disconnected() drops it).
void ScpiServer::close_for(Client &c, const QString &why)
{
    if (c.gone)
        return;
    if (backend_.note)
        backend_.note(QStringLiteral("network client %1 closed: %2").arg(c.socket->peerAddress().toString(), why));
    c.gone = true;
    QMetaObject::invokeMethod(c.socket, &QTcpSocket::abort, Qt::QueuedConnection);
}

void ScpiServer::erase(QTcpSocket *socket)
{
    socket->disconnect(this);
    clients_.erase(socket);
    socket->deleteLater();
}

void ScpiServer::accept()
{
    while (QTcpSocket *socket = server_->nextPendingConnection()) {
        const bool here = socket->peerAddress().isLoopback();
        const int others = static_cast<int>(std::count_if(clients_.begin(), clients_.end(),
                                                          [](const auto &e) { return !e.second->here; }));
        // a place: a free one (one kept for this computer), else the one of
        // the client idle longest, when it has been idle long enough
        const bool room = clients() < options_.max_clients && (here || others < options_.max_clients - 1);
        if (!room) {
            const qint64 now = QDateTime::currentMSecsSinceEpoch();
            Client *idlest = nullptr;
            for (const auto &[s, c] : clients_)
                if (!c->busy && !c->gone && (here || !c->here) && (!idlest || c->last_input_ms < idlest->last_input_ms))
                    idlest = c.get();
            if (idlest && now - idlest->last_input_ms >= static_cast<qint64>(options_.room_idle_seconds) * 1000) {
                close_for(*idlest, QStringLiteral("idle, its place given to a new client"));
            } else {
                // told at once, not left to its own time-out
                socket->write(QByteArray::number(scpi::execution_error) + ",\"" + scpi::ErrorQueue::text(scpi::execution_error) +
                              "; no place for another client (at most " + QByteArray::number(options_.max_clients) + ")\"\n");
                socket->disconnectFromHost();
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                continue;
            }
        }
        auto c = std::make_unique<Client>();
        c->socket = socket;
        c->here = here;
        c->authenticated = options_.token.isEmpty();
        c->connected_ms = c->last_input_ms = QDateTime::currentMSecsSinceEpoch();
        Client &client = *c;
        clients_[socket] = std::move(c);
        // bytes are taken from the system only as the client's bounds allow
        socket->setReadBufferSize(16 * 1024);
        connect(socket, &QTcpSocket::readyRead, this, [this, &client] { read(client); });
        connect(socket, &QTcpSocket::bytesWritten, this, [this, &client] {
            if (!client.unread())
                client.unread_since_ms = -1;
            answer_own(client);
            read(client);
        });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { drop(socket); });
    }
}

void ScpiServer::drop(QTcpSocket *socket)
{
    if (lock_holder_ == socket)
        lock_holder_ = nullptr;
    if (last_served_ == socket)
        last_served_ = nullptr;
    const auto it = clients_.find(socket);
    if (it == clients_.end())
        return;
    if (it->second->busy) { // its request is with the instrument: taken away once it is done
        it->second->gone = true;
        return;
    }
    erase(socket);
}

void ScpiServer::read(Client &c)
{
    if (c.gone || c.busy)
        return;
    // a client whose requests or unread answers reach their bound is not
    // read meanwhile (its bytes wait in the system, which slows it down)
    while (!c.full() && !c.unread() && c.socket->bytesAvailable() > 0) {
        const QByteArray bytes = c.socket->read(scpi::max_line_bytes);
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        for (const scpi::LineReader::Line &line : c.lines.feed(bytes)) {
            if (line.too_long) {
                c.errors.push(scpi::too_much_data);
                continue;
            }
            scpi::Request r = scpi::request_of(line.text);
            if (r.kind == scpi::Kind::empty)
                continue;
            c.last_input_ms = now;
            c.requests.push_back(std::move(r));
        }
        c.line_begun_ms = !c.lines.inside_line() ? -1 : c.line_begun_ms >= 0 ? c.line_begun_ms : now;
        answer_own(c);
        if (c.gone)
            return;
    }
    if (c.unread() && c.unread_since_ms < 0)
        c.unread_since_ms = QDateTime::currentMSecsSinceEpoch();
    if (pending() && waiting)
        waiting();
}

// While the owner measures, a request for the instrument that the server
// answers in its place (a refusal, the newest value, the operation status).
bool ScpiServer::answered_from_memory(const scpi::Request &r) const
{
    return (r.kind == scpi::Kind::instrument_query || r.kind == scpi::Kind::instrument_command) &&
           r.while_measuring != scpi::WhileMeasuring::passes && measuring();
}

// Answers the client's requests from the front that need no exchange, up to
// the first that does (answers go back in the order asked).
void ScpiServer::answer_own(Client &c)
{
    while (!c.requests.empty() && !c.busy && !c.gone && !c.unread()) {
        const scpi::Request &r = c.requests.front();
        // SYST:ERR? with the server's own queue empty reads the instrument's
        const bool for_instrument = r.kind == scpi::Kind::instrument_query || r.kind == scpi::Kind::instrument_command ||
                                    (r.kind == scpi::Kind::error_query && c.errors.empty());
        if (for_instrument && c.authenticated && !answered_from_memory(r) &&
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
        c.authenticated = options_.token.isEmpty() || same_token(r.argument, options_.token);
        if (!c.authenticated) {
            c.errors.push(scpi::command_protected);
            if (++c.wrong_tokens >= max_wrong_tokens)
                close_for(c, QStringLiteral("%1 wrong tokens").arg(c.wrong_tokens));
        }
        return;
    }
    if (!c.authenticated) {
        c.errors.push(scpi::command_protected);
        return; // nothing is answered before the token
    }
    const ServedReading served = backend_.reading ? backend_.reading() : ServedReading{};
    switch (r.kind) {
    case scpi::Kind::syntax_error:
        c.errors.push(scpi::syntax_error);
        return;
    case scpi::Kind::error_query: {
        // the server's own errors first, then the instrument's queue
        QByteArray text;
        if (c.errors.empty() && instrument_exchange(c, error_query_text, true, text) == 0 && !text.trimmed().isEmpty())
            reply(text.trimmed());
        else
            reply(c.errors.pop());
        return;
    }
    case scpi::Kind::newest_value:
        reply(newest_value_answer(served));
        return;
    case scpi::Kind::statistics:
        reply(statistics_answer(served));
        return;
    case scpi::Kind::link_state:
        reply(served.link);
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
        if (answered_from_memory(r)) {
            switch (r.while_measuring) {
            case scpi::WhileMeasuring::value:
                if (served.number == 0) {
                    c.errors.push(scpi::data_stale);
                } else {
                    reply(served.reply);
                    c.fetched = served.number;
                }
                return;
            case scpi::WhileMeasuring::operation_status: {
                constexpr int measuring_bit = 0x10, new_value_bit = 0x100;
                reply(QByteArray::number(measuring_bit | (served.number > c.fetched ? new_value_bit : 0)));
                return;
            }
            case scpi::WhileMeasuring::conflicts:
            case scpi::WhileMeasuring::passes:
                c.errors.push(scpi::settings_conflict); // it would end or change the measurement
                return;
            }
        }
        QByteArray text;
        const bool query = r.kind == scpi::Kind::instrument_query;
        const int rc = instrument_exchange(c, r.text, query, text);
        // a command the instrument took, or a query it did not answer, may
        // have left an error in its queue: that one is the client's (and a
        // refused command takes no lock)
        const bool refused = (!query || rc != 0) && take_instrument_error(c);
        if (!query && rc == 0 && !refused && !c.gone)
            lock_holder_ = c.socket;
        if (rc != 0 && !refused)
            c.errors.push(scpi::execution_error);
        else if (query && rc == 0)
            reply(text);
        return;
    }
    case scpi::Kind::authenticate:
    case scpi::Kind::empty:
        return;
    }
}

int ScpiServer::instrument_exchange(Client &c, const QByteArray &text, bool query, QByteArray &reply)
{
    c.busy = true;
    exchanging_ = c.socket;
    const int rc = backend_.exchange ? backend_.exchange(text, query, reply) : -1;
    exchanging_ = nullptr;
    c.busy = false;
    return rc;
}

// The instrument's oldest error, when it has one, into the client's queue
// (as the instrument words it); false when it has none or does not say.
bool ScpiServer::take_instrument_error(Client &c)
{
    QByteArray text;
    if (instrument_exchange(c, error_query_text, true, text) != 0)
        return false;
    text = text.trimmed();
    const qsizetype comma = text.indexOf(',');
    bool ok = false;
    const int number = text.left(comma).trimmed().toInt(&ok);
    if (!ok || number == scpi::no_error)
        return false;
    QByteArray words = comma >= 0 ? text.mid(comma + 1).trimmed() : QByteArray();
    if (words.startsWith('"') && words.endsWith('"') && words.size() >= 2)
        words = words.mid(1, words.size() - 2);
    c.errors.push(number, words);
    return true;
}

bool ScpiServer::pending() const
{
    for (const auto &[socket, c] : clients_)
        if (!c->requests.empty() && !c->gone && !c->busy && !c->unread())
            return true;
    return false;
}

// One request of one client for the instrument, the clients in turn, so
// that no client waits for another's many and the owner's own exchanges
// (the measurement's readings) come between every two.
void ScpiServer::serve_pending()
{
    if (serving_)
        return;
    serving_ = true;
    // the client after the one served last, in the order of the map
    auto it = last_served_ ? clients_.upper_bound(last_served_) : clients_.begin();
    Client *chosen = nullptr;
    for (std::size_t k = 0; k < clients_.size() && !chosen; ++k, ++it) {
        if (it == clients_.end())
            it = clients_.begin();
        Client &c = *it->second;
        if (!c.requests.empty() && !c.gone && !c.busy && !c.unread())
            chosen = &c;
    }
    if (chosen) {
        QTcpSocket *const socket = chosen->socket;
        last_served_ = socket;
        const scpi::Request r = chosen->requests.front();
        chosen->requests.pop_front();
        answer(*chosen, r);
        const auto at = clients_.find(socket);
        if (at != clients_.end() && at->second->gone) {
            erase(socket);
        } else if (at != clients_.end()) {
            answer_own(*at->second);
            read(*at->second); // it may have waited for room
        }
    }
    serving_ = false;
}

} // namespace omx
