// How many of the instrument's values the measurement window reads, and how
// soon it serves the user meanwhile: the program runs against the virtual
// instrument on a pseudo-terminal and measures from START for a while, at the
// short, the standard and the long integration time, with the chart off, on
// with automatic range (each tick also asks for the range) and on with a
// fixed range, and in demonstration mode. Figures: the values the program
// read divided by the values the instrument made in the same time; the reads
// per second against the most the mandated pauses allow; the input latency:
// the time from a key press queued by the window system (as a real
// keyboard's, a few a second at random moments) to its delivery to the
// window; and the time from F5 to the end of the measurement. A few rounds
// give min/median/max.
//
//   bench_live_reading [seconds per round (6)] [rounds (3)]
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <qpa/qwindowsysteminterface.h>
#include <random>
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
#include "panel_widget.h"
#include "popups.h"
#include "key_probe.h"
#include "program_on_sim.h"
#include "quick_settings.h"
#include "simulator.h"
#include "startup.h"
#include "callbacks.h"
#include "spread.h"

using namespace omx;

namespace {

struct Round {
    double ratio;         // values read / values made
    double reads_per_s;
    std::vector<double> latencies_ms; // of the keys pressed while measuring
    double stop_ms;       // from F5 to the end of the measurement
};

using harness::KeyProbe;

void post_key(QWindow *w, int key)
{
    QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(w, QEvent::KeyPress, key,
                                                                                          Qt::NoModifier);
    QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(w, QEvent::KeyRelease, key,
                                                                                          Qt::NoModifier);
}

std::mt19937 moments(4710);

// Measures from START to STOP (F5 both) for `seconds`, the event loop running
// as in the program; keys are pressed at random moments meanwhile.
Round measure(sim::BackgroundSimulator &simulator, double seconds)
{
    QWindow *window = main_panel->windowHandle();
    KeyProbe keys;
    QCoreApplication::instance()->installEventFilter(&keys);
    const auto made = [&] { return simulator.instrument().inspect([](sim::Instrument &in) { return in.values_made; }); };

    post_key(window, Qt::Key_F5); // START
    while (measuring == 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const std::int64_t made_before = made();
    QElapsedTimer clock;
    clock.start();
    // a key every 150 to 350 ms, each after the one before arrived
    std::uniform_int_distribution<int> gap(150, 350);
    qint64 next_key = gap(moments);
    QTimer driver;
    driver.setTimerType(Qt::PreciseTimer);
    QEventLoop loop;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        if (clock.elapsed() >= seconds * 1000) {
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
    const std::int64_t made_during = made() - made_before;
    const double elapsed = clock.elapsed() / 1000.0;
    const std::int64_t read = live_session.reads();

    // STOP, timed to the moment the program ends the measurement
    QElapsedTimer stop_clock;
    qint64 stopped = -1;
    QTimer watch;
    watch.setTimerType(Qt::PreciseTimer);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (stopped < 0 && measuring == 0)
            stopped = stop_clock.nsecsElapsed();
    });
    watch.start(1);
    stop_clock.start();
    post_key(window, Qt::Key_F5);
    while (stopped < 0 || ui::callback_running())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::instance()->removeEventFilter(&keys);
    return {made_during > 0 ? static_cast<double>(read) / static_cast<double>(made_during) : 0.0,
            static_cast<double>(read) / elapsed, keys.latencies_ms, stopped / 1e6};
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
    harness::prepare_program(documents.path());
    sim::BackgroundSimulator simulator;
    harness::point_com1_at(simulator);
    ui::set_popup_responder([](const ui::PopupRequest &) { return ui::PopupAnswer{1, {}, false}; });
    if (!harness::start_on_com1({QStringLiteral("messedemo")})) {
        std::fprintf(stderr, "no connection to the virtual instrument\n");
        return 1;
    }
    CB_MainBar(MENU_MEASUREMENT_PANEL);
    MeasurePanel *p = measure_panel;
    if (!p)
        return 1;
    auto *chart_switch = harness::panel_widget<QCheckBox>(p, "chart_switch");
    auto *demo_cycling = harness::panel_widget<QCheckBox>(p, "demo_cycling");
    main_panel->resize(1100, 720);
    main_panel->show();
    main_panel->windowHandle()->requestActivate();
    QElapsedTimer shown;
    shown.start();
    while (!main_panel->isActiveWindow() && shown.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

    struct Row {
        int nplc;
        const char *time;
        bool chart;
        int range; // 0 automatic: each tick also asks for the range
        const char *chart_name;
        bool demonstration;
    };
    const Row rows[] = {
        {0, "short", false, 0, "off", false},         {0, "short", true, 0, "on, auto", false},
        {0, "short", true, 3, "on, 20 Ohm", false},   {3, "standard", false, 0, "off", false},
        {3, "standard", true, 0, "on, auto", false},  {3, "standard", true, 3, "on, 20 Ohm", false},
        {2, "long", false, 0, "off", false},          {2, "long", true, 0, "on, auto", false},
        {2, "long", true, 3, "on, 20 Ohm", false},    {0, "short", false, 0, "off", true},
        {0, "short", true, 0, "on, auto", true},      {3, "standard", true, 0, "on, auto", true},
        {2, "long", true, 3, "on, 20 Ohm", true},
    };
    std::printf("live reading against the virtual instrument, serial link, %.0f s per round, %d rounds\n", seconds, rounds);
    std::printf("  read/made: values read / values the instrument made (goal >= 0.95; the demonstration re-triggers)\n"
                "  /allowed:  reads per second / the most the mandated pauses allow (goal >= 0.9)\n"
                "  key:       from a key queued by the window system to its delivery, ms (goal: max <= 150)\n"
                "  F5 stop:   from F5 to the end of the measurement, ms (largest of the rounds)\n");
    std::printf("  integration  period  chart        demo   read/made min  median     max   reads/s  /allowed"
                "    key min  median     max   F5 stop\n");
    for (const Row &row : rows) {
        measurement_configuration.nplc = row.nplc;
        measurement_configuration.range = row.range;
        transmit_meas_config();
        UpdateMeasurePanel();
        chart_switch->setChecked(row.chart);
        CB_BasicConfig(PANEL_CHART_SWITCH);
        demo_cycling->setChecked(row.demonstration);
        std::vector<double> ratios, rates, latencies, stops;
        for (int r = 0; r < rounds; ++r) {
            const Round round = measure(simulator, seconds);
            ratios.push_back(round.ratio);
            rates.push_back(round.reads_per_s);
            latencies.insert(latencies.end(), round.latencies_ms.begin(), round.latencies_ms.end());
            stops.push_back(round.stop_ms);
        }
        const Spread s = spread(ratios);
        const Spread k = latencies.empty() ? Spread{-1, -1, -1} : spread(latencies);
        // A tick cannot be shorter than its mandated pauses: at most so many reads a second.
        const int period_ms = qv4710::value_period_of_integration_time(row.nplc);
        const double pauses_s = long_pause + (row.chart && row.range == 0 ? long_pause : 0.0);
        const double allowed = std::min(1000.0 / period_ms, 1.0 / pauses_s);
        char reading[64];
        if (row.demonstration) // every value re-triggered: neither figure has a goal
            std::snprintf(reading, sizeof reading, "%11s %7s %7s %9.1f %9s", "-", "-", "-", spread(rates).median, "-");
        else
            std::snprintf(reading, sizeof reading, "%11.3f %7.3f %7.3f %9.1f %9.3f", s.min, s.median, s.max,
                          spread(rates).median, spread(rates).median / allowed);
        std::printf("  %-11s %4d ms  %-11s %-4s %s   %8.1f %7.1f %7.1f %9.0f\n", row.time, period_ms,
                    row.chart ? row.chart_name : "off", row.demonstration ? "yes" : "no", reading, k.min, k.median,
                    k.max, spread(stops).max);
        std::fflush(stdout);
    }
    demo_cycling->setChecked(false);
    std::printf("A tick is one read and the mandated pause of 0.05 s after it; with the chart in automatic range\n"
                "also the range query and its pause of 0.05 s; in demonstration mode before them the outputs set\n"
                "(0.05 s), the pause before the re-trigger (0.1 s) and the start (0.05 s), and the read waits for\n"
                "the re-triggered value. A period shorter than the tick cannot be read in full: the short\n"
                "integration time makes a value every 40 ms.\n");
    CB_INTERACTIVE(PANEL_CLOSE);
    shutdown_program();
    return 0;
}
