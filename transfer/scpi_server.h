// The instrument on the network: a SCPI socket server (raw TCP, lines ended
// by a line feed; port 5025 as instruments use, so that pyvisa's
// "TCPIP::host::5025::SOCKET" resource works). The instrument's own commands
// and queries go to it through the driver, made by the server's owner at a
// moment of its choosing (never inside another exchange), one exchange of
// one client at a time, the clients in turn; the server's own queries under
// SYSTem:PROGram: are answered from the owner's memory at once.
// One client at a time may change the instrument: its first setting command
// takes the lock, which SYSTem:PROGram:UNLock or its leaving gives back;
// others get -203 on a setting command meanwhile. Any number may query. Each
// client has its own error queue (SYSTem:ERRor?). While the owner measures,
// nothing a client sends ends or changes the measurement or steals its
// values: such commands are -221, the value and the operation status are
// answered from the owner's newest reading.
// No client takes more than its share: lines are bounded (a longer one is
// -223, the connection stays), each client's queue of requests and of
// answers not yet read is bounded (it is not read meanwhile), a line must
// end and a token come within a deadline, clients are bounded with one place
// kept for this computer, and a client idle long is closed to make room;
// beyond localhost a token is needed (SYSTem:PROGram:AUTHenticate), compared
// in constant time, and a client that sends wrong ones is closed.
#pragma once
#include <QByteArray>
#include <QHostAddress>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "link_state.h"
#include "reading.h"
#include "scpi_requests.h"

class QTcpServer;
class QTcpSocket;
class QTimer;

namespace omx {

struct ServerOptions {
    QHostAddress address = QHostAddress::LocalHost;
    quint16 port = 5025;
    int max_clients = 8;     // one of them kept for a client on this computer
    int idle_seconds = 600;  // a client that sends no request so long is closed
    int room_idle_seconds = 5; // with every place taken, the longest idle so long makes room for a new one
    int deadline_seconds = 10;  // for a line begun to end, and for the token after connecting
    QByteArray token;        // needed before any other request when not empty
    std::optional<quint16> status_port; // the status page over HTTP on the same host (none: no page)
};

// Each client's bounds: requests waiting (beyond them it is not read), and
// answers it has not read (beyond them it is not answered; so long, closed).
inline constexpr std::size_t max_client_requests = 64;
inline constexpr qint64 max_unread_answer_bytes = 64 * 1024;
inline constexpr int unread_answers_seconds = 30;
// Wrong tokens after which a client is closed.
inline constexpr int max_wrong_tokens = 3;

// Whether two tokens are the same, in a time that does not tell how much of
// the one given is right.
bool same_token(const QByteArray &given, const QByteArray &token);

// "HOST:PORT", "PORT" or "HOST" (port 5025) into the options; false when not one.
bool listen_address_of(const QString &text, ServerOptions &options);

// What the server's own queries and the status page give, from the owner's
// memory: the newest value read and the statistics of the values read.
struct ServedReading {
    std::int64_t number = 0;     // the reading's running number (0: none yet)
    QByteArray reply;            // the instrument's reply to FE? for it
    std::optional<double> value; // Ohm; none before the first, or over range
    QString time;                // ISO 8601
    QString cls;                 // the comparator class, or empty
    QString display;             // as the instrument showed it ("12.3458 Ohm"), or empty
    std::int64_t n = 0;
    double mean = 0, sd = 0, min = 0, max = 0;
    QByteArray link = "NONE";    // NONE, CONNECTED, SILENT, LOST or RECONNECTING
};
// The value, time and class of a reading as served (none before the first).
ServedReading served_of(const std::optional<Reading> &reading);
// The link's word in SYSTem:PROGram:LINK? and the status page.
QByteArray link_word(LinkState state);
// SYSTem:PROGram:VALue?  value (9.91E+37 for none),"time","class"
QByteArray newest_value_answer(const ServedReading &r);
// SYSTem:PROGram:STATistics?  n,mean,standard deviation,minimum,maximum
QByteArray statistics_answer(const ServedReading &r);
// /status.json of the status page, with the instrument's settings as the
// program holds them (settings_json).
QJsonObject status_json(const ServedReading &r);
// The settings every view shows: range, comparator and its limits (Ohm, the
// instrument's order), temperature compensation, data logger and its block.
QJsonObject settings_json();

// What the server asks of its owner.
struct ServerBackend {
    // One exchange with the instrument: a command, or a query with its reply;
    // the driver's status (0 done).
    std::function<int(const QByteArray &text, bool query, QByteArray &reply)> exchange;
    std::function<ServedReading()> reading;
    // Whether the owner measures now (the server then keeps the measurement
    // from the clients); none: never.
    std::function<bool()> measuring;
    // A line for the owner's journal (a client closed for its conduct).
    std::function<void(const QString &)> note;
};

class ScpiServer : public QObject {
public:
    ScpiServer(ServerOptions options, ServerBackend backend, QObject *parent = nullptr);
    ~ScpiServer() override;

    // Starts listening; false with an English message (for the tool's error output).
    bool listen(QString &error);
    quint16 port() const;
    int clients() const { return static_cast<int>(clients_.size()); }

    // Whether a request for the instrument waits; the owner then calls
    // serve_pending at its next safe moment. `waiting` is called when one comes.
    bool pending() const;
    void serve_pending();
    std::function<void()> waiting;

    // The client (the server's end of its connection) that holds the lock,
    // and the one whose request is with the instrument now; none: null.
    const QTcpSocket *lock_holder() const { return lock_holder_; }
    const QTcpSocket *exchanging() const { return exchanging_; }

private:
    struct Client;
    void accept();
    void read(Client &c);
    void answer_own(Client &c);
    void answer(Client &c, const scpi::Request &r);
    // One exchange with the instrument for the client (busy meanwhile).
    int instrument_exchange(Client &c, const QByteArray &text, bool query, QByteArray &reply);
    bool take_instrument_error(Client &c);
    bool answered_from_memory(const scpi::Request &r) const;
    void drop(QTcpSocket *socket);
    void erase(QTcpSocket *socket);
    void close_for(Client &c, const QString &why);
    void look_at_clients();
    bool measuring() const { return backend_.measuring && backend_.measuring(); }
    ServerOptions options_;
    ServerBackend backend_;
    QTcpServer *server_;
    QTimer *idle_timer_;
    std::map<QTcpSocket *, std::unique_ptr<Client>> clients_;
    QTcpSocket *lock_holder_ = nullptr;
    QTcpSocket *last_served_ = nullptr; // the clients take turns after it
    QTcpSocket *exchanging_ = nullptr;
    bool serving_ = false;
};

} // namespace omx
