// The production mode with a big lot. Two figures:
//
// The report: the time to read a lot from its files and write its PDF
// report, for a lot of 10,000 parts as a ratio to one of 100 parts (and the
// 10,000-part time itself, which should stay within 2 s).
//
// The lot window on the virtual instrument: a lot of 100 and one of 10,000
// parts (written before) is continued and parts come and go in the
// fixture; the window finds each, records it and redraws its charts and
// yield from the whole lot. Meanwhile keys are pressed as a keyboard's (a
// few a second, queued by the window system): the input latency is the time
// to their delivery, printed for the big lot as a ratio to the small one.
// The values the window read, sorted by class, are compared with the
// instrument's class counters read at the stop: every value the instrument
// sorted was read and sorted the same way (a difference is printed as lost).
//
//   bench_lot [parts per round (12)] [rounds (3)]
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <qpa/qwindowsysteminterface.h>
#include <random>
#include <vector>

#include "callbacks.h"
#include "lot_file.h"
#include "lot_report.h"
#include "lot_window.h"
#include "main_window.h"
#include "model.h"
#include "popups.h"
#include "key_probe.h"
#include "program_on_sim.h"
#include "qv4710.h"
#include "sample_lot.h"
#include "simulator.h"
#include "spread.h"
#include "startup.h"

using namespace omx;

namespace {

double report_seconds(const QString &csv, const QString &pdf)
{
    QElapsedTimer t;
    t.start();
    QString error;
    const std::optional<LotReport> r = read_lot_report(csv, error);
    if (!r || !write_lot_report_pdf(*r, pdf, error)) {
        std::fprintf(stderr, "report: %s\n", qPrintable(error));
        std::exit(1);
    }
    return t.nsecsElapsed() / 1e9;
}

using harness::KeyProbe;

std::mt19937 moments(4710);

struct LiveRound {
    std::vector<double> latencies_ms;
    qint64 lost = 0;    // values the instrument sorted that the window did not
    qint64 sorted = 0;  // values the instrument sorted
    int parts = 0;
};

// Continues the lot and measures `parts` more parts from START to STOP.
LiveRound live(sim::BackgroundSimulator &simulator, const QString &csv, int parts)
{
    sim::ValueSource s;
    s.kind = sim::ValueSource::parts;
    s.part_steps = {{12.30, 1.0, 0.3}, {12.45, 1.0, 0.3}, {12.28, 1.0, 0.3}, {12.15, 1.0, 0.3}};
    simulator.instrument().set_source(s);
    qv4710_comparator_clear(ohmsentrix);
    CB_MainBar(MENU_LOT_WINDOW);
    LotWindow *w = lot_window;
    if (!w || !w->continue_lot(csv)) {
        std::fprintf(stderr, "the lot window does not continue %s\n", qPrintable(csv));
        std::exit(1);
    }
    const qsizetype before = w->lot()->parts().size();
    QWindow *window = main_panel->windowHandle();
    KeyProbe keys;
    QCoreApplication::instance()->installEventFilter(&keys);
    w->start();
    std::uniform_int_distribution<int> gap(150, 350);
    QElapsedTimer clock;
    clock.start();
    qint64 next_key = gap(moments);
    QTimer driver;
    driver.setTimerType(Qt::PreciseTimer);
    QEventLoop loop;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        if (w->lot()->parts().size() - before >= parts || clock.elapsed() > parts * 5000) {
            loop.quit();
            return;
        }
        if (keys.posted < 0 && clock.elapsed() >= next_key) {
            keys.press(window);
            next_key = clock.elapsed() + gap(moments);
        }
    });
    driver.start(1);
    loop.exec();
    w->stop();
    while (ui::callback_running())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::instance()->removeEventFilter(&keys);
    LiveRound r;
    r.latencies_ms = keys.latencies_ms;
    r.parts = static_cast<int>(w->lot()->parts().size() - before);
    for (int c = 0; c < 5; ++c) {
        r.sorted += w->instrument_counts()[static_cast<std::size_t>(c)];
        r.lost += std::abs(w->instrument_counts()[static_cast<std::size_t>(c)] - w->values_per_class()[static_cast<std::size_t>(c)]);
    }
    close_lot_window();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return r;
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int parts = argc > 1 ? std::max(1, std::atoi(argv[1])) : 12;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;

    QTemporaryDir dir;
    QString error;
    SampleLot small, big;
    small.parts = 100;
    big.parts = 10000;
    small.nominal = big.nominal = 12.3;
    small.tolerance = big.tolerance = 0.1 / 12.3;
    small.subgroup = big.subgroup = 1;
    const QString small_csv = write_sample_lot(dir.path(), QStringLiteral("L-100"), small, error);
    const QString big_csv = write_sample_lot(dir.path(), QStringLiteral("L-10000"), big, error);
    if (small_csv.isEmpty() || big_csv.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }

    std::vector<double> small_s, big_s, ratio;
    for (int i = 0; i < rounds; ++i) {
        small_s.push_back(report_seconds(small_csv, dir.filePath("small.pdf")));
        big_s.push_back(report_seconds(big_csv, dir.filePath("big.pdf")));
        ratio.push_back(big_s.back() / small_s.back());
    }
    const Spread rs = spread(small_s), rb = spread(big_s), rr = spread(ratio);
    std::printf("lot report, read and written as PDF (%d rounds)\n", rounds);
    std::printf("  100 parts      %.3f / %.3f / %.3f s (min/median/max)\n", rs.min, rs.median, rs.max);
    std::printf("  10,000 parts   %.3f / %.3f / %.3f s (goal: at most 2 s)\n", rb.min, rb.median, rb.max);
    std::printf("  ratio          %.1f / %.1f / %.1f\n", rr.min, rr.median, rr.max);
    std::fflush(stdout);

    // a part recorded into a lot of 100 and into one of 100,000 (each part
    // written to the disc at once; its retest number from the lot)
    SampleLot huge = small;
    huge.parts = 100000;
    const QString huge_csv = write_sample_lot(dir.path(), QStringLiteral("L-100000"), huge, error);
    std::vector<double> small_part_us, huge_part_us, part_ratio;
    for (int i = 0; i < rounds; ++i) {
        const auto per_part_us = [](const QString &csv) {
            LotFile lot;
            QString why;
            if (!lot.open_existing(csv, why)) {
                std::fprintf(stderr, "%s\n", qPrintable(why));
                std::exit(1);
            }
            constexpr int added = 200;
            QElapsedTimer t;
            t.start();
            for (int k = 0; k < added; ++k) {
                MeasuredRow row;
                row.part = QStringLiteral("P%1").arg(k % 50);
                row.ohm = QStringLiteral("12.3");
                row.cls = QStringLiteral("GO");
                if (!lot.append(row, why)) {
                    std::fprintf(stderr, "%s\n", qPrintable(why));
                    std::exit(1);
                }
            }
            return t.nsecsElapsed() / 1e3 / added;
        };
        small_part_us.push_back(per_part_us(small_csv));
        huge_part_us.push_back(per_part_us(huge_csv));
        part_ratio.push_back(huge_part_us.back() / small_part_us.back());
    }
    const Spread ps = spread(small_part_us), ph = spread(huge_part_us), pr = spread(part_ratio);
    std::printf("a part recorded into the lot's file, microseconds (%d rounds of 200 parts)\n", rounds);
    std::printf("  into 100 parts      %.0f / %.0f / %.0f (min/median/max)\n", ps.min, ps.median, ps.max);
    std::printf("  into 100,000 parts  %.0f / %.0f / %.0f\n", ph.min, ph.median, ph.max);
    std::printf("  ratio               %.2f / %.2f / %.2f (goal: about 1)\n", pr.min, pr.median, pr.max);
    std::fflush(stdout);

    // the program against the virtual instrument, its comparator sorting by the lot's limits
    QTemporaryDir documents;
    harness::prepare_program(documents.path());
    sim::BackgroundSimulator simulator;
    harness::point_com1_at(simulator);
    ui::set_popup_responder([](const ui::PopupRequest &) { return ui::PopupAnswer{1, {}, false}; });
    if (!harness::start_on_com1()) {
        std::fprintf(stderr, "no connection to the virtual instrument\n");
        return 1;
    }
    main_panel->resize(1100, 720);
    main_panel->show();
    main_panel->windowHandle()->requestActivate();
    compare.state = 1;
    compare.limit_count = 2;
    compare.relative_mode = 0;
    compare.fault_mode = 0;
    compare.limit[1] = 12.4;
    compare.limit[2] = 12.2;
    qv4710_set_config_comparator_mode(ohmsentrix, 1, 0, 0);
    qv4710_set_config_2_limit_comparator(ohmsentrix, 12.2, 12.4);

    std::vector<double> small_p95, big_p95, small_max, big_max, latency_ratio;
    qint64 lost = 0, sorted = 0;
    int measured = 0;
    for (int i = 0; i < rounds; ++i) {
        const LiveRound a = live(simulator, small_csv, parts);
        const LiveRound b = live(simulator, big_csv, parts);
        for (const LiveRound *r : {&a, &b}) {
            lost += r->lost;
            sorted += r->sorted;
            measured += r->parts;
        }
        small_p95.push_back(percentile(a.latencies_ms, 0.95));
        big_p95.push_back(percentile(b.latencies_ms, 0.95));
        small_max.push_back(percentile(a.latencies_ms, 1.0));
        big_max.push_back(percentile(b.latencies_ms, 1.0));
        latency_ratio.push_back(big_p95.back() / std::max(small_p95.back(), 0.1));
    }
    const Spread s95 = spread(small_p95), b95 = spread(big_p95), smax = spread(small_max), bmax = spread(big_max),
                 lr = spread(latency_ratio);
    std::printf("lot window on the virtual instrument, %d parts per lot and round (%d rounds)\n", parts, rounds);
    std::printf("  key latency, 95th percentile, lot of 100      %.1f / %.1f / %.1f ms\n", s95.min, s95.median, s95.max);
    std::printf("  key latency, 95th percentile, lot of 10,000   %.1f / %.1f / %.1f ms\n", b95.min, b95.median, b95.max);
    std::printf("  key latency, longest, lot of 100              %.1f / %.1f / %.1f ms\n", smax.min, smax.median, smax.max);
    std::printf("  key latency, longest, lot of 10,000           %.1f / %.1f / %.1f ms (goal: under 150 ms)\n", bmax.min,
                bmax.median, bmax.max);
    std::printf("  ratio of the 95th percentiles (10,000 / 100)  %.2f / %.2f / %.2f\n", lr.min, lr.median, lr.max);
    std::printf("  parts recorded %d; values the instrument sorted %lld, not sorted alike by the window %lld\n", measured,
                static_cast<long long>(sorted), static_cast<long long>(lost));
    shutdown_program();
    return lost == 0 ? 0 : 1;
}
