// The USB-GPIB adapter library's readers of what the adapter says, over a
// serial device of its own kind kept in memory: every line the library sends
// (a "++" command or a data line, ending at an unescaped LF) is answered with
// the next piece of the input, cut at 0xFF bytes (nothing once they are used
// up). Then the library is used as the instrument driver uses it: a device
// is opened, a query written and its reply read (up to LF, and without an
// end byte), a serial poll, and a wait for a service request.
//
// What it reports as success must be what the adapter said in the right
// form: a device only when "++ver" was answered by one line of a version
// alone; a status byte only from a "++spoll" answer of three digits at most;
// a request only after "++srq" answered 1 and a poll with the request bit
// (the poll that ended the wait);
// data only as the adapter passed it on, never our own command coming back.
#include <algorithm>
#include <chrono>
#include <deque>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "ni488.h"
#include "serial_device.h"

using namespace ni488;

namespace {

// The adapter's side.
struct Exchange {
    std::string line;   // what the library sent, escapes removed
    QByteArray answer;  // the piece answered
};
std::deque<QByteArray> pieces;
std::vector<Exchange> exchanges;
std::string line_so_far;
bool escaped = false;
QByteArray unread; // answered, not yet read by the library

void take_from_library(const char *data, std::size_t length)
{
    for (std::size_t i = 0; i < length; ++i) {
        const char c = data[i];
        if (escaped) {
            line_so_far += c;
            escaped = false;
        } else if (c == 0x1B) {
            escaped = true;
        } else if (c == '\n') {
            QByteArray answer;
            if (!pieces.empty()) {
                answer = pieces.front();
                pieces.pop_front();
            }
            exchanges.push_back({line_so_far, answer});
            unread += answer;
            line_so_far.clear();
        } else {
            line_so_far += c;
        }
    }
}

// The answers to the lines that were exactly `line`.
std::vector<QByteArray> answers_to(const std::string &line)
{
    std::vector<QByteArray> out;
    for (const Exchange &e : exchanges)
        if (e.line == line)
            out.push_back(e.answer);
    return out;
}

// An answer line as the adapter meant it: up to its LF, without a CR before it.
QByteArray line_of(const QByteArray &answer)
{
    QByteArray line = answer.left(answer.indexOf('\n'));
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

bool is_status_byte(const QByteArray &text)
{
    return !text.isEmpty() && text.size() <= 3 && std::all_of(text.begin(), text.end(), [](char c) {
               return c >= '0' && c <= '9';
           }) && text.toInt() <= 255;
}

} // namespace

// The serial device, in memory: nothing waits, a read gets what was answered.
namespace omx::usbgpib {

bool SerialDevice::open(const std::string &name, int *)
{
    fd_ = 1;
    name_ = name;
    return true;
}

void SerialDevice::close()
{
    fd_ = -1;
    name_.clear();
}

bool SerialDevice::write_all(const char *data, std::size_t length)
{
    take_from_library(data, length);
    return fd_ >= 0;
}

bool SerialDevice::drop_input(std::size_t limit)
{
    const bool quiet = static_cast<std::size_t>(unread.size()) <= limit;
    unread.clear();
    return quiet;
}

long SerialDevice::read_some(char *buffer, std::size_t max, Clock::time_point)
{
    const qsizetype n = std::min<qsizetype>(unread.size(), static_cast<qsizetype>(max));
    std::copy_n(unread.constData(), n, buffer);
    unread.remove(0, n);
    return static_cast<long>(n);
}

} // namespace omx::usbgpib

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qputenv("OHMSENTRIX_USB_GPIB_DEVICE", "/dev/in-memory-adapter");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using omx::fuzz::expect;
    const QList<QByteArray> parts = omx::fuzz::parts(data, size, '\xFF');
    pieces.assign(parts.begin(), parts.end());
    exchanges.clear();
    line_so_far.clear();
    escaped = false;
    unread.clear();

    const int ud = ibdev(0, 10, 0, 7, 1, 0x40A); // 10 ms, reads end at LF
    const std::vector<QByteArray> versions = answers_to("++ver");
    expect(versions.size() == 1, "the adapter is asked for its version once");
    if (ud < 0)
        return 0;
    const QByteArray version = versions[0];
    expect(version.count('\n') == 1 && version.endsWith('\n'), "a device without one version line alone");
    const QByteArray version_line = line_of(version);
    expect(!version_line.isEmpty() && !version_line.startsWith("++") &&
               std::all_of(version_line.begin(), version_line.end(),
                           [](char c) { return static_cast<unsigned char>(c) >= 0x20 && c != 0x7F; }),
           "a device whose version line is no adapter's");

    char reply[300];
    for (const int eos : {0x40A, 0}) {
        ibeos(ud, eos);
        const std::size_t before = exchanges.size();
        if (ibwrt(ud, "*IDN?\n", 6) & ERR)
            break;
        const int status = ibrd(ud, reply, sizeof reply);
        const long count = ThreadIbcntl();
        expect(count >= 0 && count <= static_cast<long>(sizeof reply), "a count beyond the buffer");
        if (status & ERR)
            continue;
        const QByteArray got(reply, static_cast<qsizetype>(count));
        expect(!got.startsWith("++"), "our own command read as data");
        // the data is what the adapter said after the "++read"
        QByteArray said;
        for (std::size_t k = before; k < exchanges.size(); ++k)
            if (exchanges[k].line.rfind("++read", 0) == 0)
                said = exchanges[k].answer;
        expect(said.startsWith(got), "data the adapter did not pass on");
        if (eos != 0)
            expect(!got.left(got.size() - 1).contains('\n'), "a read that went past its end byte");
    }

    char byte = 0;
    if (!(ibrsp(ud, &byte) & ERR)) {
        const std::vector<QByteArray> polls = answers_to("++spoll");
        expect(!polls.empty() && is_status_byte(line_of(polls.back())), "a status byte from no status byte");
        expect(line_of(polls.back()).toInt() == static_cast<unsigned char>(byte), "a status byte not the one answered");
    }

    const std::size_t before_wait = exchanges.size();
    if (ibwait(ud, TIMO | RQS) == (RQS | CMPL)) {
        // the poll that ended the wait, after the line said a request is
        // pending; a poll before it whose byte asks for nothing (another
        // device's request) lets the wait go on, as it should
        bool requested = false, found = false;
        QByteArray ending;
        for (std::size_t k = before_wait; k < exchanges.size(); ++k) {
            const Exchange &e = exchanges[k];
            if (e.line == "++srq") {
                requested = line_of(e.answer) == "1";
            } else if (e.line == "++spoll" && requested) {
                found = true;
                ending = line_of(e.answer);
            }
        }
        expect(found && is_status_byte(ending) && (ending.toInt() & 0x40),
               "a service request without a status byte that asks for it");
    }
    ibonl(ud, 0);
    return 0;
}
