// Whole-state read and write through omx4710ctl against the virtual
// instrument (instant answers, pseudo-terminal), compared with the floor of
// the sequence: the sum of the pauses it must make and the time its
// exchanges take at least (their count, each as long as a bare query
// exchange measured here in the same run; the pauses alone leave out some
// hundred round trips over the pseudo-terminal, about 5 % of the floor).
// The floor is taken from the sequence itself, run once in this process with the program's own code;
// the tool then runs as a user runs it, a new process each time, so its
// start, connection and identification count too. In process the sequence
// is above its floor by the exchanges themselves (some hundred, each a few
// round trips over the pseudo-terminal); tool / in-process is what the tool's
// own start and connection add.
//
//   bench_tool_state [rounds (5)]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "com_setup.h"
#include "connection.h"
#include "model.h"
#include "pause.h"
#include "popups.h"
#include "qv4710.h"
#include "simulator.h"
#include "spread.h"
#include "upload.h"

using namespace omx;

namespace {

// The pauses of one sequence run here, in seconds; the time it took; its exchanges.
struct Floor {
    double pauses, seconds;
    long exchanges;
};

long exchanges_seen = 0;
void count_exchange(int, int)
{
    ++exchanges_seen;
}

// Seconds of one bare query exchange with the instrument (the median of a few
// hundred), connected as the sequence is.
double seconds_per_exchange()
{
    char idn[QV4710_REPLY_SIZE];
    if (qv4710_init_serial(1, 38400, 10.0, idn, 0, &ohmsentrix) != 0)
        std::exit(1);
    std::vector<double> each;
    for (int i = 0; i < 300; ++i) {
        QElapsedTimer t;
        t.start();
        char reply[QV4710_REPLY_SIZE];
        qv4710_receive_scpi(ohmsentrix, "*IDN?", reply);
        each.push_back(t.nsecsElapsed() / 1e9);
    }
    qv4710_close(ohmsentrix);
    return spread(each).median;
}

Floor run_in_process(bool write)
{
    char idn[QV4710_REPLY_SIZE];
    if (qv4710_init_serial(1, 38400, 10.0, idn, 0, &ohmsentrix) != 0) {
        std::fprintf(stderr, "no connection to the virtual instrument\n");
        std::exit(1);
    }
    split_identification(idn);
    check_new_version();
    const double before = ui::requested_pause_seconds();
    exchanges_seen = 0;
    qv4710_set_exchange_hook(&count_exchange);
    QElapsedTimer clock;
    clock.start();
    // the tool's sequence: idle, the transfer, for a read the printout abort
    wait_until_idle();
    if (write) {
        download_current_state();
    } else {
        upload_current_state(1);
        qv4710_send_scpi(ohmsentrix, "HCOP:ABOR");
    }
    const Floor f{ui::requested_pause_seconds() - before, clock.nsecsElapsed() / 1e9, exchanges_seen};
    qv4710_set_exchange_hook(nullptr);
    qv4710_close(ohmsentrix);
    return f;
}

double run_tool(const QStringList &arguments)
{
    QElapsedTimer clock;
    clock.start();
    QProcess tool;
    tool.start(QStringLiteral(OMX4710CTL), arguments);
    if (!tool.waitForFinished(60000) || tool.exitCode() != 0) {
        std::fprintf(stderr, "omx4710ctl %s failed: %s\n", qPrintable(arguments.join(' ')),
                     tool.readAllStandardError().constData());
        std::exit(1);
    }
    return clock.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    QTemporaryDir documents;
    qputenv("OHMSENTRIX_DOCUMENTS", QFile::encodeName(documents.path()));
    sim::BackgroundSimulator simulator;
    qputenv("OHMSENTRIX_COM1", simulator.serial_device().toLocal8Bit());
    // the logger question of a write: no, as the tool's default
    ui::set_popup_responder([](const ui::PopupRequest &) { return ui::PopupAnswer{2, {}, false}; });
    set_default_print_settings();

    const QString file = documents.filePath(QStringLiteral("zustand.cfg"));
    const QStringList link = {QStringLiteral("--serial"), QStringLiteral("1"), QStringLiteral("--baud"), QStringLiteral("38400")};
    const double exchange_s = seconds_per_exchange();
    std::printf("whole-state transfers through omx4710ctl / their floor: pauses + exchanges x a bare exchange (%.3f ms); "
                "%d rounds, goal <= 1.02\n", exchange_s * 1000, rounds);
    std::printf("                      pauses s exchanges floor s   in-process: min  median     max    tool: min  median     max"
                "   tool / in-process\n");
    for (const bool write : {false, true}) {
        std::vector<double> in_process, tool, start_cost;
        Floor last{};
        double floor = 0;
        for (int r = 0; r < rounds; ++r) {
            const Floor f = run_in_process(write);
            last = f;
            floor = f.pauses + static_cast<double>(f.exchanges) * exchange_s;
            in_process.push_back(f.seconds / floor);
            tool.push_back(run_tool(link + QStringList{write ? QStringLiteral("write-state") : QStringLiteral("read-state"), file}) /
                           floor);
            start_cost.push_back(tool.back() / in_process.back());
        }
        const Spread a = spread(in_process), b = spread(tool), c = spread(start_cost);
        std::printf("  %-18s %8.3f %9ld %7.3f            %7.3f %7.3f %7.3f         %7.3f %7.3f %7.3f   %5.3f %5.3f %5.3f\n",
                    write ? "write-state" : "read-state", last.pauses, last.exchanges, floor, a.min, a.median, a.max, b.min,
                    b.median, b.max, c.min, c.median, c.max);
    }
    std::printf("  (identify alone, start to end: ");
    std::vector<double> identify;
    for (int r = 0; r < rounds; ++r)
        identify.push_back(run_tool(link + QStringList{QStringLiteral("identify")}) * 1000);
    const Spread i = spread(identify);
    std::printf("%.0f / %.0f / %.0f ms)\n", i.min, i.median, i.max);
    return 0;
}
