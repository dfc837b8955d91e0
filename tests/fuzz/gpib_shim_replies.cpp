// The GPIB shim library's reading of the virtual instrument's socket replies:
// a scripted server answers each request of the shim with the next line of
// the input. The first line chooses the calls (one byte each: write, read of
// some length, serial poll, wait for a service request, device clear, end at
// a byte); the lines after it are the answers. Whatever the answers, a read
// stays within its buffer and reports no more than it got, and a call that
// reports success carries exactly what the answer said: a read the bytes of a
// well-formed "DATA <hex>", a serial poll the number of a well-formed
// "SB <0..255>".
#include <QByteArray>
#include <QLocalServer>
#include <QLocalSocket>
#include <QUuid>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "fuzz_support.h"
#include "ni488.h"

using namespace ni488;

namespace {

// Answers requests from the script; an empty answer when it is used up (the
// shim takes that as an unreachable simulator and gives up at once).
class ScriptedServer {
public:
    explicit ScriptedServer(const QString &name) : name_(name)
    {
        thread_ = std::thread([this] { run(); });
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return listening_; });
    }

    void script(std::deque<QByteArray> answers)
    {
        std::lock_guard lock(mutex_);
        answers_ = std::move(answers);
        given_.clear();
    }
    // The answers given since the script was set, in order.
    std::vector<QByteArray> given()
    {
        std::lock_guard lock(mutex_);
        return given_;
    }

private:
    void run()
    {
        QLocalServer server;
        QLocalServer::removeServer(name_);
        server.listen(name_);
        {
            std::lock_guard lock(mutex_);
            listening_ = true;
        }
        ready_.notify_all();
        for (;;) {
            if (!server.waitForNewConnection(-1))
                continue;
            while (QLocalSocket *s = server.nextPendingConnection()) {
                while (s->state() == QLocalSocket::ConnectedState) {
                    if (!s->canReadLine() && !s->waitForReadyRead(-1))
                        break;
                    while (s->canReadLine()) {
                        s->readLine();
                        QByteArray answer;
                        {
                            std::lock_guard lock(mutex_);
                            if (!answers_.empty()) {
                                answer = answers_.front();
                                answers_.pop_front();
                            }
                            given_.push_back(answer);
                        }
                        s->write(answer + '\n');
                        s->waitForBytesWritten(-1);
                    }
                }
                delete s;
            }
        }
    }

    QString name_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable ready_;
    bool listening_ = false;
    std::deque<QByteArray> answers_;
    std::vector<QByteArray> given_;
};

ScriptedServer *server = nullptr;

bool is_hex(const QByteArray &text)
{
    if (text.size() % 2 != 0)
        return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return false;
    return true;
}

// The status byte of a well-formed "SB n", or -1.
int status_byte_of(const QByteArray &answer)
{
    if (!answer.startsWith("SB "))
        return -1;
    const QByteArray digits = answer.mid(3);
    if (digits.isEmpty() || digits.size() > 3)
        return -1;
    for (char c : digits)
        if (c < '0' || c > '9')
            return -1;
    const int n = digits.toInt();
    return n <= 255 ? n : -1;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const QString name = QStringLiteral("omx4710-fuzz-shim-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    qputenv("OHMSENTRIX_SIM_SOCKET", name.toLocal8Bit());
    server = new ScriptedServer(name); // lives as long as the process
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using omx::fuzz::expect;
    QList<QByteArray> lines = omx::fuzz::parts(data, size, '\n');
    const QByteArray calls = lines.takeFirst().left(16);
    std::deque<QByteArray> answers;
    for (const QByteArray &l : lines)
        answers.push_back(l.trimmed()); // the shim reads trimmed lines
    server->script(answers);

    const int ud = ibdev(0, 10, 0, 7, 1, 0); // 10 ms time-out: waits end quickly
    for (int i = 0; i < calls.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(calls[i]);
        const std::size_t before = server->given().size();
        switch (c % 6) {
        case 0:
            ibwrt(ud, "FE?\n", 4);
            break;
        case 1: {
            const long count = 1 + (c >> 3);
            std::vector<char> buffer(static_cast<std::size_t>(count) + 16, '\x5a');
            const int status = ibrd(ud, buffer.data(), count);
            const int got = ThreadIbcnt();
            expect(got >= 0 && got <= count, "a read reports more than its buffer");
            for (std::size_t g = static_cast<std::size_t>(count); g < buffer.size(); ++g)
                expect(buffer[g] == '\x5a', "a read wrote past its buffer");
            const std::vector<QByteArray> given = server->given();
            if (!(status & ERR) && given.size() > before) {
                const QByteArray &last = given.back();
                expect(last.startsWith("DATA ") && is_hex(last.mid(5)), "a read took an answer that is no data");
                const QByteArray message = QByteArray::fromHex(last.mid(5));
                expect(std::memcmp(buffer.data(), message.constData(), static_cast<std::size_t>(got)) == 0,
                       "a read gave other bytes than the answer's");
            }
            break;
        }
        case 2: {
            char byte = 0;
            const int status = ibrsp(ud, &byte);
            const std::vector<QByteArray> given = server->given();
            if (!(status & ERR)) {
                expect(given.size() > before, "a serial poll succeeded without an answer");
                const int n = status_byte_of(given.back());
                expect(n >= 0, "a serial poll took an answer that is no status byte");
                expect(static_cast<unsigned char>(byte) == n, "a serial poll gave another status byte");
            }
            break;
        }
        case 3:
            ibwait(ud, RQS | TIMO);
            break;
        case 4:
            ibclr(ud);
            break;
        case 5:
            ibeos(ud, (c & 0x40) ? REOS | '\n' : 0);
            break;
        }
    }
    ibonl(ud, 0);
    return 0;
}
