// How many of the instrument's values the measurement window reads: the
// program runs against the virtual instrument on a pseudo-terminal and
// measures from the START button for a while; the figure is the values the
// program read divided by the values the instrument made in the same time
// (between START and STOP), at the short, the standard and the long
// integration time, with the chart off and on (automatic range, so that
// each tick also asks for the range). A few rounds give min/median/max.
// Beside it: the longest time the event loop was not served (a heartbeat
// timer every 10 ms), which is how long the window could not repaint.
//
//   bench_live_reading [seconds per round (6)] [rounds (3)]
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "com_setup.h"
#include "command_tables.h"
#include "connection.h"
#include "live_view.h"
#include "main_window.h"
#include "meas_conf_dialog.h"
#include "measure_panel.h"
#include "measure_panel_state.h"
#include "model.h"
#include "popups.h"
#include "quick_settings.h"
#include "simulator.h"
#include "startup.h"
#include "spread.h"

using namespace omx;

namespace {

struct Round {
    double ratio;         // values read / values made
    double reads_per_s;
    double longest_gap_ms; // of the event loop
};

// Measures from START to STOP for `seconds`, the event loop running as in the program.
Round measure(sim::BackgroundSimulator &simulator, double seconds)
{
    MeasurePanel *p = measure_panel;
    QElapsedTimer heartbeat_clock;
    qint64 last_beat = 0, longest_gap = 0;
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        const qint64 now = heartbeat_clock.elapsed();
        longest_gap = std::max(longest_gap, now - last_beat);
        last_beat = now;
    });

    const auto made = [&] { return simulator.instrument().inspect([](sim::Instrument &in) { return in.values_made; }); };
    const std::int64_t made_before = made();
    QElapsedTimer clock;
    clock.start();
    p->start_stop->click(); // START
    heartbeat_clock.start();
    heartbeat.start(10);
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
    heartbeat.stop();
    const std::int64_t made_during = made() - made_before;
    const double elapsed = clock.elapsed() / 1000.0;
    p->start_stop->click(); // STOP
    const std::int64_t read = live_session.reads();
    return {made_during > 0 ? static_cast<double>(read) / static_cast<double>(made_during) : 0.0,
            static_cast<double>(read) / elapsed, static_cast<double>(longest_gap)};
}

} // namespace

int main(int argc, char **argv)
{
    // drawn off-screen unless told otherwise: no window pops up, and the figures do not depend on a display
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const double seconds = argc > 1 ? std::max(1.0, std::atof(argv[1])) : 6.0;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;

    QTemporaryDir documents;
    qputenv("OHMSENTRIX_DOCUMENTS", QFile::encodeName(documents.path()));
    sim::BackgroundSimulator simulator;
    qputenv("OHMSENTRIX_COM1", simulator.serial_device().toLocal8Bit());
    ui::use_decimal_point();
    install_driver_wait_hook();
    ui::set_popup_responder([](const ui::PopupRequest &) { return ui::PopupAnswer{1, {}, false}; });
    set_default_print_settings();
    com.interface = 1;
    com.com_port = 1;
    com.baud_rate = 9600;
    com.gpib_address = 10;
    save_com_setup();
    if (!start_program({}) || ohmsentrix == 0) {
        std::fprintf(stderr, "no connection to the virtual instrument\n");
        return 1;
    }
    CB_MainBar(MENU_MEASUREMENT_PANEL);
    MeasurePanel *p = measure_panel;
    if (!p)
        return 1;
    main_panel->resize(1100, 720);

    struct Setting {
        int nplc;
        const char *name;
    };
    const Setting times[] = {{0, "short"}, {3, "standard"}, {2, "long"}};
    // the chart off, on with automatic ranging (each tick asks for the range), on with a fixed range
    struct Chart {
        bool on;
        int range;
        const char *name;
    };
    const Chart charts[] = {{false, 0, "off"}, {true, 0, "on, auto"}, {true, 3, "on, 20 Ohm"}};
    std::printf("values read / values the instrument made, serial link, %.0f s per round, %d rounds (goal >= 0.95)\n",
                seconds, rounds);
    std::printf("  integration  period  chart           ratio: min  median     max   reads/s   / the most the pauses allow   "
                "longest event-loop gap (median, max)\n");
    for (const Setting &t : times) {
        for (const Chart &c : charts) {
            measurement_configuration.nplc = t.nplc;
            measurement_configuration.range = c.range;
            transmit_meas_config();
            UpdateMeasurePanel();
            p->chart_switch->setChecked(c.on);
            CB_BasicConfig(PANEL_CHART_SWITCH);
            std::vector<double> ratios, rates, gaps;
            for (int r = 0; r < rounds; ++r) {
                const Round round = measure(simulator, seconds);
                ratios.push_back(round.ratio);
                rates.push_back(round.reads_per_s);
                gaps.push_back(round.longest_gap_ms);
            }
            const Spread s = spread(ratios);
            const Spread g = spread(gaps);
            // A tick cannot be shorter than its mandated pauses: at most so many reads a second.
            const int period_ms = qv4710::value_period_of_integration_time(t.nplc);
            const double pauses_s = 0.05 + (c.on && c.range == 0 ? 0.05 : 0.0);
            const double allowed = std::min(1000.0 / period_ms, 1.0 / pauses_s);
            std::printf("  %-11s %4d ms  %-12s %11.3f %7.3f %7.3f %9.1f   %27.3f   %.0f ms, %.0f ms\n", t.name,
                        period_ms, c.name, s.min, s.median, s.max, spread(rates).median,
                        spread(rates).median / allowed, g.median, g.max);
            std::fflush(stdout);
        }
    }
    std::printf("A tick is one read and the mandated pause of 0.05 s after it; with the chart in automatic range\n"
                "also the range query and its pause of 0.05 s. A period shorter than the tick cannot be read in\n"
                "full: the short integration time makes a value every 40 ms. The column before the gaps\n"
                "compares the reads with the fewer of the values made and the ticks the pauses leave room for.\n");
    CB_INTERACTIVE(PANEL_CLOSE);
    shutdown_program();
    return 0;
}
