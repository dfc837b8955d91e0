// A soak run: the program measures continuously with value export against the
// virtual instrument while faults of the link come and go at random (seeded)
// moments. Every measuring session writes its own export file; when a session
// ends (by a lost link or at the end of the run) the values it read are
// compared with the value lines in its file, and each value in the file with
// the instrument's own numbering of the values it made (every value differs
// from the others): a value must have been made after the one before it, so
// none is read twice, out of order, or made up. Prints the values read, the
// wrong values and the lines lost (goal 0 each), the faults survived (the
// program measures again afterwards), the memory at start and end, and the
// processor time used.
//
//   omx4710-soak [MINUTES (10)] [--seed N] [--timeout SECONDS (1)] [--fault KIND]...
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QListWidget>
#include <QHash>
#include <QMap>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <random>
#include <sys/resource.h>
#include <vector>

#include "ascii_export.h"
#include "com_setup.h"
#include "connection.h"
#include "link_supervisor.h"
#include "live_view.h"
#include "main_window.h"
#include "measured_file.h"
#include "measure_panel.h"
#include "measure_panel_state.h"
#include "modal.h"
#include "panel_widget.h"
#include "model.h"
#include "popups.h"
#include "program_on_sim.h"
#include "quick_settings.h"
#include "simulator.h"
#include "startup.h"

using namespace omx;
using omx::harness::panel_widget;

namespace {

// The event loop runs (the program's timers measure) for ms.
void run_for(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool run_until(const std::function<bool()> &done, int limit_ms)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < limit_ms)
        run_for(50);
    return done();
}

double rss_mb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0.0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0.0;
}

double cpu_seconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

using sim::Fault;
const char *const fault_names[] = {"no reply", "NAK",    "EOT",       "garbage",   "delay past time-out",
                                   "closed",   "stuck measuring", "over-long reply", "four-wire condition"};
// The names --fault takes, in the order of Fault.
const char *const fault_options[] = {"no-reply", "nak",    "eot",       "garbage",  "delay",
                                     "closed",   "stuck",  "over-long", "four-wire"};
constexpr int fault_kinds = 9;

// The values the virtual instrument makes: each differs from every other (in
// steps of its resolution in the 20 Ohm range), so that a value in a file
// names the one value the instrument made it as.
constexpr double first_value = 10.0, value_step = 0.0001;
constexpr int distinct_values = 99999;

sim::Options numbered_values()
{
    sim::Options o;
    o.source.kind = sim::ValueSource::script;
    o.source.sequence.reserve(distinct_values);
    for (int i = 0; i < distinct_values; ++i)
        o.source.sequence.push_back(first_value + value_step * i);
    return o;
}

// A value in Ohm as the key it was made under.
qint64 value_key(double ohm)
{
    return std::llround(ohm / value_step);
}

class Soak {
public:
    Soak(unsigned seed, double timeout, std::vector<Fault> kinds)
        : random_(seed), timeout_(timeout), kinds_(std::move(kinds))
    {
        port_link_ = documents_.path() + "/ttyOMX";
        switch_on();
    }

    bool start()
    {
        ui::set_popup_responder([this](const ui::PopupRequest &r) { return answer(r); });
        ui::set_dialog_handler([](QDialog &d) {
            // the export type: the first one (semicolon, decimal comma); any other dialog is closed
            if (auto *types = d.findChild<QListWidget *>(QStringLiteral("types"))) {
                types->setCurrentRow(0);
                if (auto *ok = d.findChild<QPushButton *>(QStringLiteral("ok"))) {
                    ok->click();
                    return;
                }
            }
            d.reject();
        });
        reply_timeout = timeout_;
        if (!harness::start_on_com1())
            return false;
        CB_MainBar(MENU_MEASUREMENT_PANEL);
        return measure_panel != nullptr;
    }

    void run(double minutes)
    {
        QElapsedTimer clock;
        clock.start();
        const qint64 end = static_cast<qint64>(minutes * 60000.0);
        begin_session();
        rss_start_ = rss_mb();
        cpu_start_ = cpu_seconds();
        std::printf("soak: RSS at start %.1f MB\n", rss_start_);
        std::fflush(stdout);
        std::uniform_int_distribution<int> quiet_ms(3000, 20000), fault_ms(500, 5000),
            kind(0, static_cast<int>(kinds_.size()) - 1);
        while (clock.elapsed() < end) {
            run_for(static_cast<int>(std::min<qint64>(quiet_ms(random_), std::max<qint64>(end - clock.elapsed(), 1))));
            if (clock.elapsed() >= end)
                break;
            const Fault f = kinds_[static_cast<std::size_t>(kind(random_))];
            const int lasting = fault_ms(random_);
            inject(f, lasting);
            ++faults_;
            // the program finds the instrument again by itself and measures on
            const bool back = measuring_again(30000);
            survived_ += back ? 1 : 0;
            const QByteArray name = f == Fault::delay ? QByteArray(fault_names[static_cast<int>(f)]) + " +" +
                                                            QByteArray::number(lateness_ms_) + " ms"
                                                      : QByteArray(fault_names[static_cast<int>(f)]);
            std::printf("%7.1f s  %-28s %5d ms  %s  link lost so far %d  values %lld  RSS %.1f MB\n",
                        clock.elapsed() / 1000.0, name.constData(), lasting,
                        back ? "measuring again" : "NOT MEASURING AGAIN", messages_["lost"],
                        static_cast<long long>(read_ + live_session.reads()), rss_mb());
            std::fflush(stdout);
            simulator_->instrument().clear_log(); // the virtual instrument's record would grow in this process
        }
        end_session();
        const double wall = clock.elapsed() / 1000.0;
        const double cpu = cpu_seconds() - cpu_start_;
        std::printf("\nsoak: %.1f min, seed %u, serial reply time-out %.1f s\n", wall / 60.0, seed_, timeout_);
        std::printf("  values read     %lld\n", static_cast<long long>(read_));
        std::printf("  wrong values    %lld (goal 0): %lld read again or older than the one before, %lld never made\n",
                    static_cast<long long>(repeated_ + unknown_), static_cast<long long>(repeated_),
                    static_cast<long long>(unknown_));
        std::printf("  lines written   %lld\n", static_cast<long long>(written_));
        std::printf("  lines lost      %lld (goal 0)\n", static_cast<long long>(lost_));
        std::printf("  sessions        %d (export files)\n", sessions_);
        std::printf("  faults          %d injected, %d survived\n", faults_, survived_);
        std::printf("  memory (RSS)    %.1f MB at start, %.1f MB at end\n", rss_start_, rss_mb());
        std::printf("  processor       %.1f s in %.1f s (%.1f %% of one core; the virtual instrument included)\n", cpu,
                    wall, 100.0 * cpu / wall);
        std::printf("  messages        ");
        for (auto it = messages_.cbegin(); it != messages_.cend(); ++it)
            std::printf("%s %d  ", qPrintable(it.key()), it.value());
        std::printf("\n");
    }

    bool clean() const { return lost_ == 0 && repeated_ == 0 && unknown_ == 0 && survived_ == faults_; }
    void set_seed(unsigned seed) { seed_ = seed; }

private:
    ui::PopupAnswer answer(const ui::PopupRequest &r)
    {
        if (r.kind == ui::PopupKind::FileSelect)
            return {0, export_path_, false};
        if (r.kind == ui::PopupKind::Prompt)
            return {0, QStringLiteral("Dauerlauf"), false};
        if (r.kind == ui::PopupKind::Message) {
            const QString key = r.text.startsWith(QStringLiteral("Die Verbindung zum Ohmsentrix 4710 ist unterbrochen"))
                                    ? QStringLiteral("lost")
                                    : r.text.section(QLatin1Char('\n'), 0, 0);
            ++messages_[key];
        }
        return {1, {}, false};
    }

    // A new export file and START.
    bool begin_session()
    {
        MeasurePanel *p = measure_panel;
        if (!p || link_state() != LinkState::connected || measuring == 1)
            return false;
        ++sessions_;
        session_instrument_ = instrument_;
        export_path_ = documents_.path() + QStringLiteral("/werte-%1.csv").arg(sessions_);
        session_file_ = export_path_;
        panel_widget<QCheckBox>(p, "export_switch")->click();
        if (measure_store_mode != 1)
            return false;
        panel_widget<QPushButton>(p, "start_stop")->click();
        in_session_ = measuring == 1;
        return in_session_;
    }

    // STOP (when still measuring), the export file closed, and its value
    // lines counted against the values the session read.
    void end_session()
    {
        if (!in_session_)
            return;
        in_session_ = false;
        MeasurePanel *p = measure_panel;
        if (p && measuring == 1)
            panel_widget<QPushButton>(p, "start_stop")->click();
        if (p && measure_store_mode == 1)
            panel_widget<QCheckBox>(p, "export_switch")->click();
        const qint64 reads = live_session.reads();
        QFile f(session_file_);
        qint64 lines = 0;
        QByteArray bytes;
        if (f.open(QIODevice::ReadOnly))
            bytes = f.readAll();
        lines = std::max<qint64>(0, bytes.count('\n') - 4); // four header lines
        check_values(bytes);
        read_ += reads;
        written_ += lines;
        if (reads > lines) {
            lost_ += reads - lines;
            std::printf("  session %d: %lld values read, %lld lines in %s\n", sessions_, static_cast<long long>(reads),
                        static_cast<long long>(lines), qPrintable(session_file_));
        }
    }

    // Every value in the session's file must be one the instrument made, after
    // the value before it.
    void check_values(const QByteArray &bytes)
    {
        const MeasuredFileResult result = read_measured_file(bytes);
        if (!result.file) {
            std::printf("  session %d: %s not readable at line %d\n", sessions_, qPrintable(session_file_),
                        result.line);
            return;
        }
        std::lock_guard lock(made_mutex_);
        const QHash<qint64, std::int64_t> &made = made_[session_instrument_];
        std::int64_t last = 0;
        int line = 0;
        for (const MeasuredRow &row : result.file->rows) {
            ++line;
            if (row.ohm.isEmpty())
                continue; // a condition shown in place of a value
            const qint64 key = value_key(row.ohm.toDouble());
            const std::int64_t number = made.value(key, 0);
            if (number == 0) {
                ++unknown_;
                std::printf("  session %d, value %d: %s Ohm was never made by the instrument\n", sessions_, line,
                            qPrintable(row.ohm));
            } else if (number <= last) {
                ++repeated_;
                std::printf("  session %d, value %d: %s Ohm is value #%lld, after value #%lld\n", sessions_, line,
                            qPrintable(row.ohm), static_cast<long long>(number), static_cast<long long>(last));
            }
            last = std::max(last, number);
        }
    }

    // Within the time a new value comes: once the link is back, a measurement
    // ended by its loss is started again with a new export file.
    bool measuring_again(int limit_ms)
    {
        const qint64 before = live_session.reads();
        bool fresh = false; // a new session: any value counts
        return run_until(
            [&] {
                if (link_state() == LinkState::connected && measuring != 1) {
                    end_session();
                    fresh = begin_session();
                }
                return measuring == 1 && (live_session.reads() > (fresh ? 0 : before));
            },
            limit_ms);
    }

    void inject(Fault f, int ms)
    {
        if (f == Fault::delay)
            lateness_ms_ = std::uniform_int_distribution<int>(5, 300)(random_);
        if (f == Fault::closed) {
            simulator_.reset(); // switched off
            run_for(ms);
            switch_on();
            return;
        }
        // a delay past the time-out; a four-wire condition of the current cable
        const int value = f == Fault::delay ? static_cast<int>(timeout_ * 1000.0) + lateness_ms_ : 0x01;
        simulator_->instrument().set_faults(sim::with_fault({}, f, value));
        run_for(ms);
        simulator_->instrument().set_faults({});
    }

    // The instrument is (switched) on, on a new pseudo-terminal behind the same
    // name; it numbers its values from 1 again.
    void switch_on()
    {
        simulator_ = std::make_unique<sim::BackgroundSimulator>(numbered_values());
        const int instrument = ++instrument_;
        simulator_->instrument().set_log_sink([this, instrument](const sim::LogEntry &e) {
            if (e.value == 0 || !e.text.endsWith("OHM"))
                return;
            const qint64 key = value_key(e.text.chopped(3).toDouble());
            std::lock_guard lock(made_mutex_);
            made_[instrument][key] = e.value;
        });
        harness::point_com1_at(*simulator_, port_link_);
    }

    QTemporaryDir documents_;
    std::unique_ptr<sim::BackgroundSimulator> simulator_;
    QString port_link_, export_path_, session_file_;
    std::mt19937 random_;
    unsigned seed_ = 0;
    double timeout_;
    std::vector<Fault> kinds_;
    int lateness_ms_ = 0; // of the delay fault, past the time-out
    // The number of each value (by its key) each instrument switched on made.
    std::mutex made_mutex_;
    QMap<int, QHash<qint64, std::int64_t>> made_;
    int instrument_ = 0, session_instrument_ = 0;
    bool in_session_ = false;
    qint64 read_ = 0, written_ = 0, lost_ = 0, repeated_ = 0, unknown_ = 0;
    int sessions_ = 0, faults_ = 0, survived_ = 0;
    double rss_start_ = 0.0, cpu_start_ = 0.0;
    QMap<QString, int> messages_;
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // the off-screen platform's notes on what it cannot do would bury the figures
    static const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext &context, const QString &text) {
            if (!text.startsWith(QLatin1String("This plugin does not support")))
                previous(type, context, text);
        });
    QApplication app(argc, argv);
    // settings the program keeps between starts go to a place of their own
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("quorvel-soak"));
    QCoreApplication::setApplicationName(QStringLiteral("omx4710-soak"));
    double minutes = 10.0, timeout = 1.0;
    unsigned seed = std::random_device{}();
    std::vector<Fault> kinds;
    QByteArray fault_list;
    for (const char *name : fault_options)
        fault_list += QByteArray(fault_list.isEmpty() ? "" : ", ") + name;
    const QByteArray usage = "usage: omx4710-soak [MINUTES (10)] [--seed N] [--timeout SECONDS (1)] [--fault KIND]...\n"
                             "  --fault KIND   inject only faults of this kind (repeat for more): " +
                             fault_list + "\n";
    const QStringList args = QCoreApplication::arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--seed") && i + 1 < args.size()) {
            seed = args[++i].toUInt();
        } else if (args[i] == QLatin1String("--timeout") && i + 1 < args.size()) {
            timeout = std::max(0.1, args[++i].toDouble());
        } else if (args[i] == QLatin1String("--fault") && i + 1 < args.size()) {
            const QByteArray name = args[++i].toLatin1();
            const auto known = std::find_if(std::begin(fault_options), std::end(fault_options),
                                            [&](const char *o) { return name == o; });
            if (known == std::end(fault_options)) {
                std::fprintf(stderr, "omx4710-soak: no fault '%s'\n%s", name.constData(), usage.constData());
                return 2;
            }
            kinds.push_back(static_cast<Fault>(known - std::begin(fault_options)));
        } else if (args[i].toDouble() > 0) {
            minutes = args[i].toDouble();
        } else if (args[i] == QLatin1String("--help")) {
            std::printf("%s", usage.constData());
            return 0;
        } else {
            std::fprintf(stderr, "%s", usage.constData());
            return 2;
        }
    }
    QByteArray chosen;
    for (const Fault f : kinds)
        chosen += QByteArray(chosen.isEmpty() ? "" : ", ") + fault_options[static_cast<int>(f)];
    if (kinds.empty())
        for (int k = 0; k < fault_kinds; ++k)
            kinds.push_back(static_cast<Fault>(k));
    std::printf("soak: %.1f min, seed %u (repeat with --seed %u), serial reply time-out %.1f s, faults %s\n", minutes,
                seed, seed, timeout, chosen.isEmpty() ? "all kinds" : chosen.constData());
    std::fflush(stdout);

    QTemporaryDir documents;
    harness::prepare_program(documents.path());
    Soak soak(seed, timeout, kinds);
    soak.set_seed(seed);
    if (!soak.start()) {
        std::fprintf(stderr, "soak: no connection to the virtual instrument\n");
        return 1;
    }
    soak.run(minutes);
    CB_INTERACTIVE(PANEL_CLOSE);
    shutdown_program();
    ui::set_popup_responder({});
    ui::set_dialog_handler({});
    return soak.clean() ? 0 : 1;
}
