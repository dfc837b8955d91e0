// The virtual instrument's USB-GPIB adapter: the bytes a PC writes to its
// serial device, fed in pieces cut at 0xFF bytes (as a line delivers them),
// with time passing between them. Whatever came before, the adapter still
// answers as an adapter: afterwards "++ver" gives its version line (once the
// commands held back by a read still waiting have run), and each setting
// asked for is one line with a number in its range.
#include <QElapsedTimer>
#include <QThread>
#include <memory>

#include "fuzz_support.h"
#include "instrument.h"
#include "usb_gpib_adapter.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using omx::fuzz::expect;
    auto instrument = std::make_unique<omx::sim::Instrument>();
    QByteArray sent;
    bool present = true;
    omx::sim::UsbGpibAdapter adapter(
        *instrument, [&](const QByteArray &bytes) { sent += bytes; }, [&] { return present; });
    // Reads give up at once unless the input says otherwise: a read waits
    // for the adapter's read time-out in real time.
    adapter.feed("++read_tmo_ms 1\n");
    for (const QByteArray &piece : omx::fuzz::parts(data, size, '\xFF')) {
        adapter.feed(piece);
        adapter.tick();
        present = !present || piece.size() % 7 != 3; // the instrument switched off now and then
    }
    present = true;

    // The line is ended (and an escape closed); a read still waiting holds
    // the next commands back until the adapter gives it up (its read
    // time-out, at most 3 s, for each read the line started).
    // Commands of the input may still wait behind such a read, its own
    // "++ver" among them: the adapter is idle once a "++ver" is answered at
    // once, alone.
    adapter.feed("\x1B\n\n");
    const QByteArray version = omx::sim::UsbGpibAdapter::version_line() + "\r\n";
    QElapsedTimer waited;
    waited.start();
    bool idle = false;
    while (!idle && waited.elapsed() < 20000) {
        sent.clear();
        adapter.feed("++ver\n");
        idle = sent == version;
        while (!sent.endsWith(version) && waited.elapsed() < 20000) {
            adapter.tick();
            QThread::usleep(200);
        }
        expect(sent.endsWith(version), "no version line after the input");
    }
    expect(idle, "the adapter never idle after the input");
    const struct {
        const char *command;
        int low, high;
    } settings[] = {{"addr", 0, 30},   {"mode", 0, 1},     {"auto", 0, 1},        {"eoi", 0, 1},
                    {"eos", 0, 3},     {"eot_enable", 0, 1}, {"eot_char", 0, 255}, {"read_tmo_ms", 1, 3000}};
    for (const auto &s : settings) {
        sent.clear();
        adapter.feed(QByteArray("++") + s.command + "\n");
        expect(sent.endsWith("\r\n") && sent.count('\n') == 1, "a setting not answered by one line");
        bool ok = false;
        const int value = sent.chopped(2).toInt(&ok);
        expect(ok && value >= s.low && value <= s.high, "a setting outside its range");
    }
    return 0;
}
