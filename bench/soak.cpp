// A soak run: the program measures continuously with value export against the
// virtual instrument while faults of the link come and go at random (seeded)
// moments. Every measuring session writes its own export file; when a session
// ends (by a lost link or at the end of the run) the values it read are
// compared with the value lines in its file. Prints the values read, the lines
// written, the lines lost (goal 0), the faults survived (the program measures
// again afterwards), the memory at start and end, and the processor time used.
//
//   omx4710-soak [MINUTES (10)] [--seed N] [--timeout SECONDS (1)]
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QListWidget>
#include <QMap>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <sys/resource.h>

#include "ascii_export.h"
#include "com_setup.h"
#include "connection.h"
#include "link_supervisor.h"
#include "live_view.h"
#include "main_window.h"
#include "measure_panel.h"
#include "measure_panel_state.h"
#include "modal.h"
#include "model.h"
#include "popups.h"
#include "quick_settings.h"
#include "simulator.h"
#include "startup.h"

using namespace omx;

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

enum class Fault { no_reply, nak, eot, garbage, delay, closed, stuck_measuring, over_long, four_wire };
const char *const fault_names[] = {"no reply", "NAK",    "EOT",       "garbage",   "delay past time-out",
                                   "closed",   "stuck measuring", "over-long reply", "four-wire condition"};
constexpr int fault_kinds = 9;

class Soak {
public:
    Soak(unsigned seed, double timeout) : random_(seed), timeout_(timeout)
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
        set_default_print_settings();
        com.interface = 1;
        com.com_port = 1;
        com.baud_rate = 9600;
        com.gpib_address = 10;
        save_com_setup();
        if (!start_program({}) || ohmsentrix == 0)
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
        std::uniform_int_distribution<int> quiet_ms(3000, 20000), fault_ms(500, 5000), kind(0, fault_kinds - 1);
        while (clock.elapsed() < end) {
            run_for(static_cast<int>(std::min<qint64>(quiet_ms(random_), std::max<qint64>(end - clock.elapsed(), 1))));
            if (clock.elapsed() >= end)
                break;
            const Fault f = static_cast<Fault>(kind(random_));
            const int lasting = fault_ms(random_);
            inject(f, lasting);
            ++faults_;
            // the program finds the instrument again by itself and measures on
            const bool back = measuring_again(30000);
            survived_ += back ? 1 : 0;
            std::printf("%7.1f s  %-20s %5d ms  %s  link lost so far %d  values %lld  RSS %.1f MB\n",
                        clock.elapsed() / 1000.0, fault_names[static_cast<int>(f)], lasting,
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

    bool clean() const { return lost_ == 0 && survived_ == faults_; }
    void set_seed(unsigned seed) { seed_ = seed; }

private:
    ui::PopupAnswer answer(const ui::PopupRequest &r)
    {
        if (r.kind == ui::PopupKind::FileSelect)
            return {0, export_path_, false};
        if (r.kind == ui::PopupKind::Prompt)
            return {0, QStringLiteral("Dauerlauf"), false};
        if (r.kind == ui::PopupKind::Message) {
            const QString key = r.text.startsWith(QStringLiteral("Die Verbindung zum Ohmsentrix Typ 4710 ist unterbrochen"))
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
        export_path_ = documents_.path() + QStringLiteral("/werte-%1.csv").arg(sessions_);
        session_file_ = export_path_;
        p->export_switch->click();
        if (measure_store_mode != 1)
            return false;
        p->start_stop->click();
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
            p->start_stop->click();
        if (p && measure_store_mode == 1)
            p->export_switch->click();
        const qint64 reads = live_session.reads();
        QFile f(session_file_);
        qint64 lines = 0;
        if (f.open(QIODevice::ReadOnly))
            lines = std::max<qint64>(0, f.readAll().count('\n') - 4); // four header lines
        read_ += reads;
        written_ += lines;
        if (reads > lines) {
            lost_ += reads - lines;
            std::printf("  session %d: %lld values read, %lld lines in %s\n", sessions_, static_cast<long long>(reads),
                        static_cast<long long>(lines), qPrintable(session_file_));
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
        sim::Faults faults;
        switch (f) {
        case Fault::no_reply: faults.no_reply = true; break;
        case Fault::nak: faults.nak = true; break;
        case Fault::eot: faults.eot = true; break;
        case Fault::garbage: faults.garbage = true; break;
        case Fault::delay: faults.delay_ms = static_cast<int>(timeout_ * 1000.0) + 300; break;
        case Fault::stuck_measuring: faults.stuck_measuring = true; break;
        case Fault::over_long: faults.over_long = true; break;
        case Fault::four_wire: faults.questionable = 0x01; break;
        case Fault::closed:
            simulator_.reset(); // switched off
            run_for(ms);
            switch_on();
            return;
        }
        simulator_->instrument().set_faults(faults);
        run_for(ms);
        simulator_->instrument().set_faults({});
    }

    // The instrument is (switched) on, on a new pseudo-terminal behind the same name.
    void switch_on()
    {
        simulator_ = std::make_unique<sim::BackgroundSimulator>();
        QFile::remove(port_link_);
        QFile::link(simulator_->serial_device(), port_link_);
        qputenv("OHMSENTRIX_COM1", QFile::encodeName(port_link_));
    }

    QTemporaryDir documents_;
    std::unique_ptr<sim::BackgroundSimulator> simulator_;
    QString port_link_, export_path_, session_file_;
    std::mt19937 random_;
    unsigned seed_ = 0;
    double timeout_;
    bool in_session_ = false;
    qint64 read_ = 0, written_ = 0, lost_ = 0;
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
    const QStringList args = QCoreApplication::arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--seed") && i + 1 < args.size())
            seed = args[++i].toUInt();
        else if (args[i] == QLatin1String("--timeout") && i + 1 < args.size())
            timeout = std::max(0.1, args[++i].toDouble());
        else if (args[i].toDouble() > 0)
            minutes = args[i].toDouble();
        else if (args[i] == QLatin1String("--help")) {
            std::printf("usage: omx4710-soak [MINUTES (10)] [--seed N] [--timeout SECONDS (1)]\n");
            return 0;
        } else {
            std::fprintf(stderr, "usage: omx4710-soak [MINUTES] [--seed N] [--timeout SECONDS]\n");
            return 2;
        }
    }
    std::printf("soak: %.1f min, seed %u (repeat with --seed %u), serial reply time-out %.1f s\n", minutes, seed, seed,
                timeout);
    std::fflush(stdout);

    QTemporaryDir documents;
    qputenv("OHMSENTRIX_DOCUMENTS", QFile::encodeName(documents.path()));
    ui::use_decimal_point();
    install_driver_wait_hook();
    Soak soak(seed, timeout);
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
