// The SCPI server with its clients on real connections (this process,
// loopback): a sequence of clients' lines, leavings, returns and changes of
// the owner's measuring, in any order. Whatever they send, no command reaches
// the instrument for a client that does not hold the lock while another
// does, or for a client without the token; while the owner measures nothing
// that would change the measurement reaches it; no control byte reaches it;
// and every text exchanged is a line a client sent (or the instrument's
// error queue read for one).
//
// The input: steps, each a byte and a line up to the next line feed; the
// byte chooses the client (of 4) and what it does.
#include <QCoreApplication>
#include <QSet>
#include <QTcpSocket>
#include <array>
#include <memory>

#include "fuzz_support.h"
#include "scpi_requests.h"
#include "scpi_server.h"

namespace {

QCoreApplication *application = nullptr;

void let_events_run()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static int count = 1;
    static char name[] = "fuzz_scpi_server";
    static char *arguments[] = {name, nullptr};
    (void)argc;
    (void)argv;
    application = new QCoreApplication(count, arguments);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (!application)
        LLVMFuzzerInitialize(nullptr, nullptr);
    using omx::fuzz::expect;
    const QByteArray bytes = omx::fuzz::bytes_of(data, size);
    const bool with_token = !bytes.isEmpty() && (bytes[0] & 1);
    omx::ServerOptions options;
    options.address = QHostAddress::LocalHost;
    options.port = 0;
    options.max_clients = 3; // of the 4 clients, one finds no place now and then
    if (with_token)
        options.token = "tok";
    bool measuring = false;
    QSet<QByteArray> sent;                  // every line a client sent
    std::array<bool, 4> authenticated{};     // as the client's lines said, by the harness
    std::array<std::unique_ptr<QTcpSocket>, 4> clients;
    omx::ScpiServer *server = nullptr;
    const auto client_of = [&](const QTcpSocket *server_end) {
        for (int k = 0; k < 4; ++k)
            if (server_end && clients[k] && clients[k]->localPort() == server_end->peerPort())
                return k;
        return -1;
    };
    omx::ServerBackend backend;
    backend.measuring = [&] { return measuring; };
    backend.exchange = [&](const QByteArray &text, bool query, QByteArray &reply) {
        // the server's own: the instrument's error queue read for a client
        const bool error_query = text == "SYST:ERR?";
        expect(!error_query || query, "the error queue read as a command");
        expect(error_query || sent.contains(text), "a text no client sent");
        for (const char c : text)
            expect(static_cast<unsigned char>(c) >= 0x20 || c == '\t', "a control byte sent to the instrument");
        const omx::scpi::Request r = omx::scpi::request_of(text);
        expect(error_query || r.kind == (query ? omx::scpi::Kind::instrument_query : omx::scpi::Kind::instrument_command),
               "a line sent as another kind than it is");
        expect(error_query || !measuring || r.while_measuring == omx::scpi::WhileMeasuring::passes, "the measurement changed");
        const QTcpSocket *holder = server->lock_holder(), *by = server->exchanging();
        expect(by != nullptr, "an exchange for no client");
        expect(query || !holder || holder == by, "a command past another client's lock");
        const int k = client_of(by);
        expect(!with_token || k < 0 || authenticated[static_cast<std::size_t>(k)], "an exchange before the token");
        reply = "R";
        return 0;
    };
    server = new omx::ScpiServer(options, backend);
    QString error;
    expect(server->listen(error), "the server does not listen");
    const quint16 port = server->port();

    qsizetype at = 0;
    int steps = 0;
    while (at < bytes.size() && steps++ < 64) {
        const auto b = static_cast<unsigned char>(bytes[at++]);
        const qsizetype end = bytes.indexOf('\n', at);
        const QByteArray line = bytes.mid(at, end < 0 ? -1 : end - at);
        at = end < 0 ? bytes.size() : end + 1;
        const std::size_t k = b % 4;
        switch ((b / 4) % 8) {
        case 5: // the client leaves
            if (clients[k]) {
                clients[k]->abort();
                clients[k].reset();
                authenticated[k] = false;
            }
            break;
        case 6:
            measuring = !measuring;
            break;
        case 7:
            server->serve_pending();
            break;
        default: { // a line, the client connecting first when it has not
            if (!clients[k]) {
                clients[k] = std::make_unique<QTcpSocket>();
                clients[k]->connectToHost(QHostAddress::LocalHost, port);
                clients[k]->waitForConnected(1000);
                let_events_run();
            }
            const omx::scpi::Request r = omx::scpi::request_of(line);
            if (r.kind == omx::scpi::Kind::authenticate)
                authenticated[k] = r.argument == options.token || options.token.isEmpty();
            sent.insert(r.text);
            clients[k]->write(line + '\n');
            clients[k]->flush();
            break;
        }
        }
        let_events_run();
        if (b & 0x80)
            server->serve_pending();
    }
    for (int i = 0; i < 8 && server->pending(); ++i) {
        server->serve_pending();
        let_events_run();
    }
    for (auto &c : clients)
        if (c)
            c->abort();
    clients = {};
    let_events_run();
    delete server;
    let_events_run();
    return 0;
}
