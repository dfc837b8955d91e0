// What the link trace costs while it is off: query exchanges per second over
// a pseudo-terminal against an instrument that answers at once (exchange_peer,
// a process of its own), through the driver as built (the trace's hooks in
// place, the category off) and through the same driver built without the
// trace. Both are loaded side by side (each its own copy, dlopen with
// RTLD_LOCAL) and take turns in blocks, so that both meet the same load of the
// machine. The ratio off / without over a few rounds gives its spread; the
// trace switched on is shown for information.
//
//   bench_link_trace [queries per block (500)] [rounds (5)]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <vector>

#include <QLoggingCategory>

#include "exchange_peer_process.h"
#include "qv4710.h"
#include "spread.h"

namespace {

// The three operations the loop needs, from one copy of the driver.
struct Driver {
    const char *name = nullptr;
    decltype(&qv4710_init_serial) init = nullptr;
    decltype(&qv4710_receive_scpi) query = nullptr;
    decltype(&qv4710_close) close = nullptr;

    bool load(const char *path)
    {
        void *lib = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (!lib) {
            std::fprintf(stderr, "%s\n", dlerror());
            return false;
        }
        init = reinterpret_cast<decltype(init)>(dlsym(lib, "qv4710_init_serial"));
        query = reinterpret_cast<decltype(query)>(dlsym(lib, "qv4710_receive_scpi"));
        close = reinterpret_cast<decltype(close)>(dlsym(lib, "qv4710_close"));
        return init && query && close;
    }

    // Seconds for n queries on a connection of their own (opened before the
    // clock starts).
    double run(int n) const
    {
        char idn[QV4710_REPLY_SIZE], reply[QV4710_REPLY_SIZE];
        int handle = 0;
        if (init(1, 38400, 10.0, idn, 0, &handle) != 0)
            return -1;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < n; ++i)
            if (query(handle, "DAT:STAT?", reply) != 0)
                return -1;
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        close(handle);
        return s;
    }
};

} // namespace

int main(int argc, char **argv)
{
    const int count = argc > 1 ? std::max(10, std::atoi(argv[1])) : 500;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    Peer peer(INSTRUMENT_PEER);
    if (peer.device.empty()) {
        std::fprintf(stderr, "the instrument's side did not start (%s)\n", INSTRUMENT_PEER);
        return 1;
    }
    setenv("OHMSENTRIX_COM1", peer.device.c_str(), 1);
    Driver traced, untraced;
    if (!traced.load(TRACED_DRIVER) || !untraced.load(UNTRACED_DRIVER))
        return 1;
    std::vector<double> off_rates, without_rates, on_rates, ratios;
    for (int round = 0; round < rounds; ++round) {
        double off = 0, without = 0;
        for (int turn = 0; turn < 4; ++turn) { // off, without, without, off: neither always first
            const bool traced_turn = turn == 0 || turn == 3;
            const double s = (traced_turn ? traced : untraced).run(count);
            if (s < 0) {
                std::fprintf(stderr, "an exchange failed\n");
                return 1;
            }
            (traced_turn ? off : without) += s;
        }
        off_rates.push_back(2 * count / off);
        without_rates.push_back(2 * count / without);
        ratios.push_back(off_rates.back() / without_rates.back());
        // On, its lines dropped by a handler that keeps nothing.
        QLoggingCategory::setFilterRules(QStringLiteral("omx.link.debug=true"));
        const QtMessageHandler earlier = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
        const double on = traced.run(count);
        qInstallMessageHandler(earlier);
        QLoggingCategory::setFilterRules(QStringLiteral("omx.link.debug=false"));
        on_rates.push_back(count / on);
    }
    std::printf("the link trace: query exchanges per second over a pseudo-terminal (%d queries per turn, %d rounds)\n",
                count, rounds);
    std::printf("                                        min     median        max\n");
    const auto row = [](const char *name, const std::vector<double> &v, const char *format) {
        print_spread_row(name, v, format, 32);
    };
    row("trace off", off_rates, " %10.0f");
    row("driver without the trace", without_rates, " %10.0f");
    row("trace on (for information)", on_rates, " %10.0f");
    row("ratio off / without (goal >= 0.98)", ratios, " %10.3f");
    return 0;
}
