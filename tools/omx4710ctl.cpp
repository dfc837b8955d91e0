// omx4710ctl: the operating program's instrument functions for scripts and
// headless use, on the program's own code.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <functional>
#include <limits>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "ascii_export.h"
#include "com_setup.h"
#include "command_tables.h"
#include "command_words.h"
#include "connection.h"
#include "exchange_tally.h"
#include "gpib_access.h"
#include "link_state.h"
#include "logger_counts.h"
#include "logger_readout.h"
#include "measure_display.h"
#include "read_pacing.h"
#include "reading_stream.h"
#include "model.h"
#include "spc.h"
#include "session_statistics.h"
#include "link_trace_sink.h"
#include "lot_file.h"
#include "lot_run.h"
#include "scpi_server.h"
#include "status_page.h"
#include "session_statistics.h"
#include "value_log.h"
#include "version.h"
#include "part_detector.h"
#include "measured_file.h"
#include "file_read.h"
#include "popups.h"
#include "qv4710.h"
#include "cancel.h"
#include "text_file.h"
#include "transfer_window.h"
#include "upload.h"

using namespace omx;

namespace {

enum ExitCode { done = 0, usage_error = 2, no_connection = 3, file_error = 4, not_a_configuration = 5, too_few_values = 6 };

// ---- help ---------------------------------------------------------------------

struct CommandHelp {
    const char *name;
    const char *arguments; // after the command, e.g. " FILE.cfg"
    const char *text;      // what it does, lines of the help indented by 25
};

// The commands in the order of the help.
const CommandHelp command_help[] = {
    {"identify", "", "connect and print the instrument's identification (--json: as JSON)"},
    {"scan", "", "look for instruments on the serial devices, the COM ports named by\n"
                 "OHMSENTRIX_COM<n> and GPIB addresses 0..30; prints each resource\n"
                 "that answered with its identification (each tried for --timeout,\n"
                 "default 0.5 s here)"},
    {"set", " NAME=VALUE...", "change settings of the instrument, each NAME=VALUE (range=20,\n"
                              "nplc=standard, limits=10,15, ...; set --help lists them)"},
    {"read-state", " FILE.cfg", "read the whole instrument state into a configuration file"},
    {"write-state", " FILE.cfg", "write a configuration file into the instrument"},
    {"measure", "", "measure and write the values (type CSV (ISO 8601, UTF-8), with the\n"
                    "comparator class) to standard output or to --output"},
    {"logger", "", "read data logger block --block (all values, or --from..--to) and write\n"
                   "them (type CSV (ISO 8601, UTF-8)) to standard output or to --output"},
    {"lot", " FILE.csv", "measure parts one by one, each found by itself (a value after an open\n"
                         "input), recorded when its reading has settled, into the lot FILE.csv\n"
                         "with its settings in FILE.json (a new lot, or one to continue); at\n"
                         "the end its report FILE.pdf (drawn by omx4710-report)"},
    {"log", "", "measure continuously into a series of files in --output-dir (type\n"
                "CSV (ISO 8601, UTF-8), each with its full head), a new file at each\n"
                "--rotate and after each gap of the link (connecting again every 3 s),\n"
                "until SIGTERM or SIGINT (or --seconds); ends with 0 then"},
    {"serve", "", "the instrument on the network: a SCPI socket server (--listen, default\n"
                  "localhost:5025) until SIGTERM or SIGINT; log --listen serves while logging"},
    {"spc", " FILE", "control chart, rules and capability of a file of measured values (any\n"
                     "export of the program; the limits are the file's comparator limits);\n"
                     "no instrument needed"},
};

// Every option once: its name, the name of its value (none: a switch), its
// default, the commands whose help lists it ("link": every command that
// talks to the instrument), and its lines of the help (none: told in the
// line of the option before it). The parser, the help of the tool and of each
// command come from here, in this order; the link's options first.
struct OptionSpec {
    const char *name;
    const char *value;
    const char *default_value;
    const char *commands;
    const char *help;
};

const OptionSpec option_specs[] = {
    {"resource", "RES", nullptr, "link",
     "  --resource RES         the instrument: serial:/dev/ttyUSB0, serial:COM3, serial:1 (COM port\n"
     "                         1..16), gpib:10, usbgpib:/dev/ttyACM0:10; serial:...?baud=9600\n"},
    {"serial", "PORT", nullptr, "link",
     "  --serial PORT          RS-232 on COM port PORT (1..16); OHMSENTRIX_COM<PORT> may name its device\n"},
    {"baud", "RATE", "9600", "link",
     "  --baud RATE            baud rate of --serial (1200..38400, default 9600)\n"},
    {"gpib", "ADDRESS", nullptr, "link",
     "  --gpib ADDRESS         GPIB with this primary address (0..30)\n"},
    {"timeout", "SECONDS", "10", "link scan",
     "  --timeout DURATION     how long each exchange waits for the instrument's answer (default 10 s;\n"
     "                         on GPIB the time-out code of at least as long)\n"},
    {"trace", "FILE", nullptr, "link",
     "  --trace FILE           each exchange with the instrument into FILE (time, bytes both ways,\n"
     "                         status, duration); QT_LOGGING_RULES=omx.link.debug=true: to the\n"
     "                         error output\n"},
    {"logger", "yes|no", "no", "write-state",
     "  --logger yes|no        write-state: also write the data logger layout and the slot names;\n"
     "                         yes clears the instrument's data logger (default no)\n"},
    {"count", "N", nullptr, "measure",
     "  --count N              measure: N values (a whole number from 1, 3k = 3000, 2M; default 1)\n"},
    {"seconds", "T", nullptr, "measure lot log",
     "  --seconds DURATION     measure, lot, log: for this long instead (90, 2s, 5min, 1.5h, 2d)\n"},
    {"continuous", nullptr, nullptr, "measure",
     "  --continuous           measure: until interrupted (Ctrl+C, SIGTERM, | head)\n"},
    {"block", "B", nullptr, "logger",
     "  --block B              logger: the block (0..31)\n"},
    {"from", "A", nullptr, "logger",
     "  --from A, --to Z       logger: the values A to Z of the block (default all)\n"},
    {"to", "Z", nullptr, "logger",
     nullptr},
    {"output", "FILE", nullptr, "measure logger",
     "  --output FILE          measure, logger: the file to write (default standard output)\n"},
    {"comment", "TEXT", nullptr, "measure logger log",
     "  --comment TEXT         measure, logger, log: the comment in the file's head\n"},
    {"output-dir", "DIR", nullptr, "log",
     "  --output-dir DIR       log: the folder of the files (it must exist)\n"},
    {"rotate", "WHEN", "daily", "log",
     "  --rotate daily|hourly|size=MB  log: when a new file begins (default daily, at midnight)\n"},
    {"sync", "SECONDS", "1", "log",
     "  --sync DURATION        log: each line is on the disc after at most this long (0..1h,\n"
     "                         default 1 s; 0: each line at once)\n"},
    {"listen", "ADDRESS", nullptr, "log serve",
     "  --listen [HOST:]PORT   serve, log: the SCPI server's address (default localhost:5025;\n"
     "                         beyond localhost only with --token-file)\n"},
    {"token-file", "FILE", nullptr, "log serve",
     "  --token-file FILE      serve, log: the token clients give first (SYST:PROG:AUTH \"...\")\n"},
    {"status-port", "PORT", "8025", "log serve",
     "  --status-port PORT     serve, log --listen: the status page's port on the same host (default\n"
     "                         8025; off: none)\n"},
    {"subgroup", "N", "1", "spc lot",
     "  --subgroup N           spc: values per subgroup (1..10, default 1: individuals and moving range)\n"},
    {"chart", "r|s", "r", "spc",
     "  --chart r|s            spc: subgroups charted with their range (default) or standard deviation\n"},
    {"rules", "we|nelson", "we", "spc lot",
     "  --rules we|nelson      spc: Western Electric (default) or Nelson rules\n"},
    {"baseline", "K", "0", "spc",
     "  --baseline K           spc: the control limits from the first K subgroups (default all)\n"},
    {"json", nullptr, nullptr, "spc identify",
     "  --json                 spc, identify: the figures as JSON\n"},
    {"parts", "N", nullptr, "lot",
     "  --parts N              lot: stop after N parts (or --seconds T)\n"},
    {"lot", "ID", nullptr, "lot",
     "  --lot ID, --product P, --operator O, --lower OHM, --upper OHM, --nominal OHM\n"
     "                         lot: the data and limits of a new lot (--subgroup and --rules too)\n"},
    {"product", "P", nullptr, "lot",
     nullptr},
    {"operator", "O", nullptr, "lot",
     nullptr},
    {"lower", "OHM", nullptr, "lot",
     nullptr},
    {"upper", "OHM", nullptr, "lot",
     nullptr},
    {"nominal", "OHM", nullptr, "lot",
     nullptr},
    {"settle", "K,BAND,SECONDS", nullptr, "lot",
     "  --settle K,BAND,SECONDS  lot: K values in a row within BAND (share of their mean) make a\n"
     "                         part's value; none within SECONDS: not settled (default 5,0.001,5)\n"},
};

const char *const help_tail =
    "Without --resource, --serial or --gpib the interface settings of the operating program\n"
    "(Com.stp) are used. Durations take a unit: ms, s, min, h, d (a plain number: seconds).\n"
    "\n"
    "The instrument counts as lost after three exchanges in a row without an answer (or when the\n"
    "line hangs up): the tool then stops at once. A file is written only when the instrument\n"
    "answered every exchange of its transfer (read-state, logger --output); an earlier file of that\n"
    "name stays as it was otherwise. measure writes each value's line when it is read: a file ends\n"
    "with the last whole line. Ctrl+C (SIGINT) and SIGTERM stop a measurement in the instrument\n"
    "and let go of the line; a closed standard output (| head) ends measure quietly the same way.\n"
    "\n"
    "Exit codes: 0 done, 2 usage error, 3 no connection to the instrument, lost, or an exchange\n"
    "            left unanswered (the message names what was not read or written; a failure of\n"
    "            the driver says its status: number, name and text), 4 the file cannot be read or\n"
    "            written or is no file of measured values, 5 the file is not a configuration\n"
    "            (3900 bytes), 6 spc: too few values for the chart, 130 ended by SIGINT, 143 ended\n"
    "            by SIGTERM.\n";

QString indented(const char *text, int width)
{
    return QString::fromUtf8(text).replace(QLatin1Char('\n'), QLatin1Char('\n') + QString(width, QLatin1Char(' ')));
}

// Whether an option belongs to a command's help ("link": the instrument's options).
bool listed_for(const OptionSpec &o, const char *command)
{
    return QString::fromLatin1(o.commands).split(QLatin1Char(' ')).contains(QLatin1String(command));
}

// The help lines of the options listed for `command`.
QString options_text(const char *command)
{
    QString out;
    for (const OptionSpec &o : option_specs)
        if (o.help && listed_for(o, command))
            out += QString::fromUtf8(o.help);
    return out;
}

// The whole help.
QString help_text()
{
    QString out = QStringLiteral("Usage: omx4710ctl [options] COMMAND [FILE]\n"
                                 "       omx4710ctl COMMAND --help   (that command's options)\n\nCommands:\n");
    for (const CommandHelp &c : command_help) {
        const QString head = QStringLiteral("  %1%2").arg(QLatin1String(c.name), QLatin1String(c.arguments));
        out += head.leftJustified(24) + (head.size() >= 24 ? QStringLiteral("\n") + QString(25, QLatin1Char(' '))
                                                           : QStringLiteral(" ")) +
               indented(c.text, 25) + QLatin1Char('\n');
    }
    out += QStringLiteral("\nOptions:\n");
    for (const OptionSpec &o : option_specs)
        if (o.help)
            out += QString::fromUtf8(o.help);
    out += QStringLiteral("  --version              the version\n"
                          "  -h, --help             this text (after a command: that command's)\n\n");
    return out + QString::fromUtf8(help_tail);
}

// The help of one command, or an empty text when there is no such command.
QString command_help_text(const QString &name, const QString &extra)
{
    for (const CommandHelp &c : command_help) {
        if (name != QLatin1String(c.name))
            continue;
        QString out = QStringLiteral("Usage: omx4710ctl %1 [options]%2\n\n  %3\n")
                          .arg(name, QLatin1String(c.arguments), indented(c.text, 2));
        const QString own = options_text(c.name);
        if (!own.isEmpty())
            out += QStringLiteral("\nOptions:\n") + own;
        if (name != QLatin1String("spc") && name != QLatin1String("scan")) // no instrument named
            out += QStringLiteral("\nThe instrument:\n") + options_text("link");
        return out + extra;
    }
    return {};
}

bool link_lost();

// A driver status as a failure says it: its number, its name and its text.
QString status_words(int rc)
{
    return QStringLiteral("status %1 %2: %3")
        .arg(rc)
        .arg(QString::fromLatin1(qv4710_status_name(rc)))
        .arg(QString::fromUtf8(qv4710_status_text(rc)));
}

int fail(int code, const QString &message)
{
    std::fprintf(stderr, "omx4710ctl: %s\n", qPrintable(message));
    return code;
}

// Pop-ups become lines on the error output; the logger question is answered
// by --logger.
void answer_popups(bool logger)
{
    ui::set_popup_responder([logger](const ui::PopupRequest &r) {
        if (r.kind == ui::PopupKind::Buttons && r.buttons.value(0) == QStringLiteral("Ja"))
            return ui::PopupAnswer{logger ? 1 : 2, {}, false};
        // Once the link is lost the tool says itself what was not done.
        if (!link_lost())
            std::fprintf(stderr, "omx4710ctl: %s %s\n", qPrintable(r.title), qPrintable(QString(r.text).replace('\n', ' ')));
        return ui::PopupAnswer{r.escape_button, {}, true};
    });
}

// ---- numbers of the command line -------------------------------------------

// A number of the command line, finite and within lowest..highest (a NaN or
// infinity is no number here).
std::optional<double> number_in(const QString &text, double lowest, double highest)
{
    bool ok = false;
    const double v = QLocale::c().toDouble(text, &ok);
    if (!ok || !std::isfinite(v) || v < lowest || v > highest)
        return std::nullopt;
    return v;
}

// A whole number of the command line within lowest..highest.
std::optional<int> whole_number_in(const QString &text, int lowest, int highest)
{
    const std::optional<double> v = number_in(text, lowest, highest);
    if (!v || *v != std::floor(*v))
        return std::nullopt;
    return static_cast<int>(*v);
}

// ---- the link, followed by the program's rules ------------------------------

double reply_timeout_seconds = 10.0;
LinkMonitor link_monitor;
std::int64_t unanswered_at_start = 0;

void on_exchange(int, int status)
{
    tally_exchange(status);
    link_monitor.report(status);
}

bool link_lost()
{
    return link_monitor.state() == LinkState::lost;
}

// Exchanges since the connection that brought no answer.
std::int64_t unanswered()
{
    return exchanges_without_answer() - unanswered_at_start;
}

// The instrument as --resource named it (empty: by --serial, --gpib or Com.stp).
QString instrument_resource;

QString interface_text()
{
    if (!instrument_resource.isEmpty())
        return QStringLiteral("resource %1").arg(instrument_resource);
    if (com.interface == 0 && gpib_access().access == GpibAccess::usb_adapter)
        return QStringLiteral("GPIB address %1 (USB-GPIB adapter %2)").arg(com.gpib_address).arg(gpib_access().adapter_device);
    if (com.interface == 0)
        return QStringLiteral("GPIB address %1").arg(com.gpib_address);
    return QStringLiteral("RS-232 COM%1 (%2) %3 baud").arg(com.com_port).arg(com_port_device(com.com_port)).arg(com.baud_rate);
}

// Connects with the interface settings in `com`; 0 or the driver's status.
int connect_instrument()
{
    char idn[QV4710_REPLY_SIZE] = "";
    const int rc = !instrument_resource.isEmpty()
                       ? qv4710_open_resource(instrument_resource.toUtf8().constData(), reply_timeout_seconds, idn, &ohmsentrix)
                   : com.interface == 0
                       ? qv4710_init_gpib(com.gpib_address, gpib_timeout_code(reply_timeout_seconds), 0, idn, &ohmsentrix)
                       : qv4710_init_serial(com.com_port, com.baud_rate, reply_timeout_seconds, idn, 0, &ohmsentrix);
    if (rc == 0) {
        split_identification(idn);
        check_new_version();
        link_monitor.set(LinkState::connected);
        unanswered_at_start = exchanges_without_answer();
    }
    return rc;
}

void print_identification()
{
    std::printf("manufacturer: %s\n", text_of(device.manufacturer).constData());
    std::printf("model: %s\n", text_of(device.model).constData());
    std::printf("serial number: %s\n", text_of(device.serial_number).constData());
    std::printf("firmware: %s\n", text_of(device.firmware_version).constData());
    std::printf("field 5: %s\n", text_of(device.idn_field5).constData());
    std::printf("generation: %s\n", device.new_firmware ? "newer" : "older");
    std::printf("interface: %s\n", qPrintable(interface_text()));
}

void print_identification_json()
{
    const auto text = [](const auto &field) { return QString::fromLatin1(text_of(field)); };
    const QJsonObject o{{"manufacturer", text(device.manufacturer)},
                        {"model", text(device.model)},
                        {"serial_number", text(device.serial_number)},
                        {"firmware", text(device.firmware_version)},
                        {"field5", text(device.idn_field5)},
                        {"generation", device.new_firmware ? "newer" : "older"},
                        {"interface", interface_text()},
                        {"resource", instrument_resource}};
    std::fputs(QJsonDocument(o).toJson(QJsonDocument::Indented).constData(), stdout);
}

// ---- ending early: a lost link or a signal ----------------------------------

volatile std::sig_atomic_t stop_signal = 0;

void on_signal(int signal)
{
    stop_signal = signal;
}

int signal_exit_code(int signal)
{
    return 128 + signal; // as a shell reports a program ended by the signal
}

// lot: the lot's files, opened before anything goes to the instrument.
std::unique_ptr<LotFile> lot_file;

// What the command under way leaves behind when it ends early.
struct Ending {
    bool connected = false;
    bool measuring = false;         // the instrument measures for us
    std::optional<WholeFile> aside; // a file written aside, not yet in place
    // When the link is lost: says what was not done and gives the exit code
    // (the tool ends then), or nothing to let the transfer under way end
    // itself (it is cancelled, with the line closed).
    std::function<std::optional<int>()> lost;
    bool loop_ends_on_signal = false; // log: a signal ends its loop, which closes the files
};
Ending ending;

// The transfers' progress window, without a window: nothing is shown, but a
// transfer under way can be asked to stop as the user's "Abbrechen" asks it
// (its next pause ends it, with what it read so far).
class HeadlessTransfer : public ui::TransferWindow {
public:
    void set_label(const QString &text) override { label_ = text; }
    QString label() const override { return label_; }
    void set_maximum(int maximum) override { maximum_ = maximum; }
    int maximum() const override { return maximum_; }
    void set_value(int value) override { value_ = value; }
    int value() const override { return value_; }
    void show_modal() override {}
    void hide_window() override {}
    bool shown() const override { return false; }
    void redraw() override {}
    void start_overall(const QString &, int, bool) override {}
    void set_overall(int) override {}
    void end_overall() override {}
    QString overall_text() const override { return {}; }
    void set_cancellable(bool) override {}
    bool owns(const QObject *) const override { return false; }

private:
    QString label_;
    int maximum_ = 0, value_ = 0;
};

// The instrument stops measuring (unless it cannot be reached) and the line
// is let go.
void let_go_of_instrument()
{
    if (!ending.connected)
        return;
    ending.connected = false; // once, also when a signal comes meanwhile
    const bool stop = ending.measuring && !link_lost();
    ending.measuring = false;
    if (stop) {
        qv4710_meas_stop(ohmsentrix);
        wait_until_idle();
    }
    qv4710_close(ohmsentrix);
}

[[noreturn]] void end_now(int code)
{
    let_go_of_instrument();
    ending.aside.reset(); // a file written aside is not put in place
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(code);
}

// True while the driver waits for the instrument and the server's clients
// are served meanwhile (the driver takes no call then).
bool in_driver_wait = false;

// Looked at between the exchanges of a long transfer (in its pauses): a
// lost link or a signal ends the tool at once, rather than after every
// exchange still to come has waited for its time-out.
void look_for_an_end()
{
    if (!ending.connected || in_driver_wait)
        return; // not yet, ending already, or inside an exchange
    if (stop_signal != 0 && !ending.loop_ends_on_signal)
        end_now(fail(signal_exit_code(stop_signal), QStringLiteral("stopped by signal %1").arg(int(stop_signal))));
    if (!link_lost())
        return;
    if (const std::optional<int> code = ending.lost ? ending.lost() : std::optional<int>(no_connection))
        end_now(*code);
    // Nothing more goes to the lost instrument: the exchanges still to come
    // fail at once, and the transfer ends at its next pause.
    ending.connected = false;
    qv4710_close(ohmsentrix);
    ui::request_cancel();
}

QString lost_text()
{
    return QStringLiteral("the instrument stopped answering over %1").arg(interface_text());
}

// ---- where measure and logger write -----------------------------------------

// A file (each part on the disc at once) or standard output. A write that
// fails or fits only in part (a full disc) is taken back in a file: it ends
// with the whole lines written before.
class Output {
public:
    enum class Written { yes, failed, reader_gone };

    bool open(const QString &path)
    {
        if (path.isEmpty())
            return file_.open(stdout, QIODevice::WriteOnly | QIODevice::Unbuffered);
        file_.setFileName(path);
        return file_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered);
    }
    Written write(const QByteArray &bytes)
    {
        const qint64 before = file_.isSequential() ? -1 : file_.size();
        errno = 0;
        if (file_.write(bytes) == bytes.size() && file_.flush())
            return Written::yes;
        const int error = errno;
        if (before >= 0)
            file_.resize(before);
        return error == EPIPE ? Written::reader_gone : Written::failed;
    }

private:
    QFile file_;
};

// The exit code of a failed write to the output, with its message (none when
// the reader of standard output has gone: that ends the work quietly).
int write_failure(Output::Written w, const QString &output, const QString &what_stays)
{
    if (w == Output::Written::reader_gone)
        return done;
    return fail(file_error, QStringLiteral("cannot write %1 (disc full?)%2")
                                .arg(output.isEmpty() ? QStringLiteral("the standard output") : output)
                                .arg(what_stays));
}

// ---- the commands -----------------------------------------------------------

// Values one after the other at the instrument's pace; a measurement set to
// single values is started again for each. 0, or the exit code of a failure.
// The next reading of a running measurement into `reply` with its status:
// a value, over range or a four-wire state. Nothing yet (after a short wait,
// or after an exchange that failed) gives false; so does a lost link, which
// `gone` then tells: as the program, three failed exchanges in a row lose it.
// Waits `ms` with the event loop running (a client of the SCPI server is
// answered meanwhile); a request for the instrument ends the wait early.
QEventLoop *serving_wait = nullptr;
void wait_serving(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    QEventLoop *const outer = serving_wait;
    serving_wait = &loop;
    loop.exec();
    serving_wait = outer;
}

std::optional<Reading> next_reading(int &failures, int &rc, bool &gone)
{
    ReadingStream &stream = instrument_readings();
    if (const int ms = stream.wait(); ms > 0)
        wait_serving(ms);
    const ReadingStream::Read got = stream.read();
    rc = got.status;
    if (rc == QV4710_NO_VALUE)
        return std::nullopt; // the pace waits for the next value
    if (!got.reading) {
        gone = link_lost() || ++failures >= failures_until_lost;
        return std::nullopt;
    }
    failures = 0;
    Reading reading = *got.reading;
    if (tempconf.state == 1 && tempconf.temp_source != 0) {
        double t = 0.0;
        if (qv4710_get_temp_value(ohmsentrix, &t) == 0)
            reading.settings.temperature = t;
    }
    return reading;
}

// The instrument starts measuring (the first value, or the next single one).
int start_measuring()
{
    const int rc = qv4710_meas_start(ohmsentrix);
    instrument_readings().start();
    return rc;
}

int measure(Output &out, const QString &output, std::optional<int> count, std::optional<double> seconds,
            const QString &comment)
{
    if (const Output::Written w = out.write(csv_head_text(csv_values_head(comment))); w != Output::Written::yes)
        return write_failure(w, output, QString());
    const MeasurementConfiguration &m = measurement_configuration;
    QElapsedTimer clock;
    clock.start();
    qint64 first_ms = -1;
    int rows = 0, failures = 0;
    ending.measuring = true;
    int rc = start_measuring();
    if (rc != 0)
        return fail(no_connection, QStringLiteral("the instrument does not start measuring (%1)").arg(status_words(rc)));
    const auto stays = [&] {
        return rows == 0 ? QStringLiteral(": it holds the head only")
                         : QStringLiteral(": it ends with the whole line of value %1").arg(rows);
    };
    // A count, a time, or neither: until interrupted (--continuous).
    while (count ? rows < *count : !seconds || clock.elapsed() < static_cast<qint64>(*seconds * 1000.0)) {
        if (stop_signal != 0)
            return fail(signal_exit_code(stop_signal),
                        QStringLiteral("stopped by signal %1 after %2 values").arg(int(stop_signal)).arg(rows));
        bool gone = false;
        const std::optional<Reading> reading = next_reading(failures, rc, gone);
        if (!reading) {
            if (gone)
                return fail(no_connection, QStringLiteral("%1 after %2 values (%3); no further value was read")
                                               .arg(lost_text())
                                               .arg(rows)
                                               .arg(status_words(rc)));
            continue;
        }
        MeasuredRow row = row_of_reading(*reading);
        const QDateTime now = QDateTime::fromMSecsSinceEpoch(reading->epoch_ms);
        if (first_ms < 0)
            first_ms = now.toMSecsSinceEpoch();
        row.number = rows + 1;
        row.time = iso_time(now);
        row.seconds = static_cast<double>(now.toMSecsSinceEpoch() - first_ms) / 1000.0;
        if (const Output::Written w = out.write(csv_row_text(row)); w != Output::Written::yes)
            return write_failure(w, output, stays());
        ++rows;
        if (m.continuous == 0)
            start_measuring(); // the next single value
    }
    return done;
}

// The rows of the last read-out that were read: those before the first entry
// the instrument left without a value.
QList<MeasuredRow> rows_read()
{
    QList<MeasuredRow> rows = logger_rows();
    for (qsizetype k = 0; k < rows.size(); ++k)
        if (k >= static_cast<qsizetype>(dl_data.size()) || dl_data[static_cast<std::size_t>(k)].value_text[0] == '\0') {
            rows.resize(k);
            break;
        }
    return rows;
}

// The read-out's values (those read, when it is not complete) into the
// output: a file only when every value was read, standard output with the
// values read. 0, or the exit code of a failure.
int finish_logger(Output &out, const QString &output, int block, const QString &comment)
{
    const QList<MeasuredRow> rows = rows_read();
    const int wanted = std::max(0, upload.to_index - upload.from_index + 1);
    const bool complete = !link_lost() && unanswered() == 0 && rows.size() == wanted;
    QByteArray text = csv_head_text(csv_logger_head(comment));
    for (const MeasuredRow &row : rows)
        text += csv_row_text(row);
    if (complete && ending.aside) {
        if (!ending.aside->write(text) || !ending.aside->commit())
            return fail(file_error, QStringLiteral("cannot write %1 (disc full?); an earlier file of that name stays").arg(output));
        return done;
    }
    if (!ending.aside) {
        if (const Output::Written w = out.write(text); w != Output::Written::yes)
            return write_failure(w, output, QString());
    }
    if (complete)
        return done;
    const QString not_read =
        rows.size() < wanted
            ? QStringLiteral("the values %1 to %2 of block %3 were not read")
                  .arg(upload.from_index + rows.size())
                  .arg(upload.to_index)
                  .arg(block)
            : QStringLiteral("the statistics of block %1 were not read").arg(block);
    return fail(no_connection, QStringLiteral("%1: %2%3")
                                   .arg(link_lost() ? lost_text() : QStringLiteral("the instrument left exchanges unanswered"))
                                   .arg(not_read)
                                   .arg(ending.aside ? QStringLiteral("; %1 was not written (an earlier file of that name "
                                                                      "stays)")
                                                           .arg(output)
                                                     : QStringLiteral("; the values before them are written")));
}

// The values of the active block from upload.from_index to upload.to_index.
int read_logger(Output &out, const QString &output, int block, const QString &comment)
{
    upload.values_only = 0;
    upload.with_statistics = 1;
    ending.lost = [] { return std::nullopt; }; // the values read so far are written
    if (read_data_logger_values([](int) {}) != 1)
        return fail(file_error, QStringLiteral("no memory for the read-out"));
    return finish_logger(out, output, block, comment);
}

// ---- the command line -----------------------------------------------------

// What the command line asks for, every number checked before anything goes
// to the instrument.
struct Request {
    QString command;
    QString file; // read-state, write-state
    std::optional<int> value_count;         // measure
    std::optional<double> measure_seconds;  // measure
    int logger_block = 0;                   // logger
    std::optional<std::pair<int, int>> logger_range; // logger --from, --to
    QString output_path;                    // measure, logger; read-state: its file
    QString comment;
    bool logger_layout = false; // --logger yes
    int subgroup = 1;                        // spc
    spc::ChartKind chart = spc::ChartKind::individuals;
    spc::RuleSet rules = spc::RuleSet::western_electric;
    int baseline = 0;                        // spc: 0 all
    bool json = false;
    LogOptions log;                          // log
    std::optional<ServerOptions> server;     // serve, log --listen
    std::optional<int> part_count;           // lot
    SettingChanges settings;                 // set
    LotSettings lot;                          // lot: the settings of a new one
};

class CommandLine {
public:
    CommandLine()
    {
        parser_.addOptions({help_, version_});
        for (const OptionSpec &o : option_specs) {
            QCommandLineOption option(QString::fromLatin1(o.name));
            if (o.value) {
                option.setValueName(QString::fromLatin1(o.value));
                if (o.default_value)
                    option.setDefaultValue(QString::fromLatin1(o.default_value));
            }
            parser_.addOption(option);
        }
    }

    // The request, or the exit code when the tool ends here (a usage error, or
    // the help printed).
    std::variant<Request, int> read()
    {
        if (!parser_.parse(QCoreApplication::arguments()))
            return fail(usage_error, parser_.errorText() + "\n\n" + help_text());
        if (parser_.isSet(version_)) {
            std::printf("omx4710ctl %s\n", OMX_VERSION);
            return done;
        }
        if (parser_.isSet(help_)) {
            const QString command = parser_.positionalArguments().value(0);
            const QString text = command.isEmpty() ? help_text() : command_help_text(command, command == QLatin1String("set") ? setting_words_help() : QString());
            if (text.isEmpty())
                return fail(usage_error, QStringLiteral("no command %1 (omx4710ctl --help)").arg(command));
            std::fputs(qPrintable(text), stdout);
            return done;
        }
        Request r;
        const QStringList args = parser_.positionalArguments();
        r.command = args.value(0);
        const bool spc_option = set("subgroup") || set("chart") || set("rules") ||
                                set("baseline") || (set("json") && r.command != "identify");
        if (set("continuous") && r.command != "measure")
            return fail(usage_error, QStringLiteral("--continuous belongs to measure"));
        if (r.command == "spc")
            return spc_options(r, args);
        const bool lot_option = set("parts") || set("lot") || set("product") ||
                                set("operator") || set("lower") || set("upper") ||
                                set("nominal") || set("settle");
        if (r.command == "lot") {
            if (const std::optional<int> exit = lot_options(r, args))
                return *exit;
        } else if (spc_option || lot_option) {
            return fail(usage_error, QStringLiteral("those options belong to spc and lot"));
        }
        if (r.command == "set") {
            const SettingWords words = setting_changes(args.mid(1));
            if (!words.problem.isEmpty())
                return fail(usage_error, words.problem);
            r.settings = words.changes;
        }
        r.json = set("json");
        const bool needs_file = r.command == "read-state" || r.command == "write-state" || r.command == "lot";
        const bool takes_words = r.command == "set";
        const bool writes_values = r.command == "measure" || r.command == "logger";
        const bool logs = r.command == "log";
        const bool serves = r.command == "serve" || (logs && set("listen"));
        if (!(r.command == "identify" || r.command == "scan" || takes_words || needs_file || writes_values || logs ||
              serves) ||
            (!takes_words && args.size() != (needs_file ? 2 : 1)))
            return fail(usage_error, QStringLiteral("what to do? (omx4710ctl --help)"));
        if (serves) {
            if (const std::optional<int> exit = server_options(r))
                return *exit;
        } else if (set("listen") || set("token-file") || set("status-port")) {
            return fail(usage_error, QStringLiteral("--listen, --token-file and --status-port belong to serve and log"));
        }
        if (logs) {
            if (const std::optional<int> exit = log_options(r))
                return *exit;
        } else if (set("output-dir") || set("rotate") || set("sync")) {
            return fail(usage_error, QStringLiteral("--output-dir, --rotate and --sync belong to log"));
        }
        r.file = args.value(1);
        if (r.command == "measure")
            if (const std::optional<int> exit = measure_options(r))
                return *exit;
        if (r.command == "logger")
            if (const std::optional<int> exit = logger_options(r))
                return *exit;
        if (!writes_values && !logs &&
            (set("count") || (set("seconds") && r.command != "lot") || set("block") ||
             set("from") || set("to") || set("output") || set("comment")))
            return fail(usage_error, QStringLiteral("those options belong to measure and logger"));
        if (const std::optional<int> exit = link_options(r))
            return *exit;
        if (r.command == "scan") {
            if (set("resource") || set("serial") || set("gpib"))
                return fail(usage_error, QStringLiteral("scan looks at every interface and takes only --timeout"));
            if (!set("timeout"))
                reply_timeout_seconds = 0.5;
            return r;
        }
        if (const std::optional<int> exit = interface_choice())
            return *exit;
        r.output_path = r.command == "read-state" ? r.file : value("output");
        r.comment = value("comment");
        return r;
    }

private:
    // lot FILE: --parts or --seconds, and the settings of a new lot.
    std::optional<int> lot_options(Request &r, const QStringList &args) const
    {
        if (args.size() != 2)
            return fail(usage_error, QStringLiteral("lot takes one file, NAME.csv"));
        if (set("parts") == set("seconds"))
            return fail(usage_error, QStringLiteral("lot needs --parts N or --seconds T"));
        if (set("parts")) {
            r.part_count = count_of(value("parts"), 1, 1000000000);
            if (!r.part_count)
                return fail(usage_error, QStringLiteral("--parts takes a whole number from 1"));
        } else {
            r.measure_seconds = duration_seconds(value("seconds"), 0.001, 1e7);
            if (!r.measure_seconds)
                return fail(usage_error, QStringLiteral("--seconds takes a duration above 0 with a unit ms, s, min, h or d (90, 5min, 2h; up to 10000000 s)"));
        }
        LotSettings &s = r.lot;
        s.lot = value("lot");
        s.product = value("product");
        s.operator_name = value("operator");
        for (auto [option, target] : {std::pair{"lower", &s.lower}, {"upper", &s.upper}, {"nominal", &s.nominal}})
            if (set(option)) {
                *target = number_in(value(option), -1e9, 1e9);
                if (!*target)
                    return fail(usage_error, QStringLiteral("--%1 takes a resistance in Ohm").arg(QLatin1String(option)));
            }
        if (s.lower && s.upper && !(*s.lower < *s.upper))
            return fail(usage_error, QStringLiteral("--lower must be below --upper"));
        const std::optional<int> n = whole_number_in(value("subgroup"), 1, 10);
        const QString rules = value("rules").toLower();
        if (!n || (rules != "we" && rules != "nelson"))
            return fail(usage_error, QStringLiteral("--subgroup takes 1..10, --rules we or nelson"));
        s.subgroup = *n;
        s.rules = rules;
        if (set("settle")) {
            const QStringList f = value("settle").split(QLatin1Char(','));
            const std::optional<int> k = whole_number_in(f.value(0), 1, 1000);
            const std::optional<double> band = number_in(f.value(1), 0.0, 1.0);
            const std::optional<double> limit = number_in(f.value(2), 0.01, 1e6);
            if (f.size() != 3 || !k || !band || !limit)
                return fail(usage_error, QStringLiteral("--settle takes K,BAND,SECONDS (e.g. 5,0.0001,5)"));
            s.settle_count = *k;
            s.settle_band = *band;
            s.settle_time_s = *limit;
        }
        return std::nullopt;
    }

    // serve, log --listen: where the SCPI server listens, and its token.
    std::optional<int> server_options(Request &r) const
    {
        ServerOptions o;
        if (set("listen") && !listen_address_of(value("listen"), o))
            return fail(usage_error, QStringLiteral("--listen takes [HOST:]PORT, e.g. 0.0.0.0:5025"));
        if (set("token-file")) {
            const FileBytes token = read_regular_file(value("token-file"), 4096);
            o.token = token.bytes.trimmed();
            if (token.problem != FileProblem::none || o.token.isEmpty())
                return fail(usage_error, QStringLiteral("--token-file names no readable file with a token"));
        }
        if (!o.address.isLoopback() && o.token.isEmpty())
            return fail(usage_error, QStringLiteral("--listen beyond localhost needs --token-file"));
        if (value("status-port") != QLatin1String("off")) {
            const std::optional<int> port = whole_number_in(value("status-port"), 0, 65535);
            if (!port)
                return fail(usage_error, QStringLiteral("--status-port takes a port (0..65535) or off"));
            o.status_port = static_cast<quint16>(*port);
        }
        r.server = o;
        if (r.command == "serve" && (set("count") || set("seconds") || set("output") ||
                                     set("output-dir") || set("block")))
            return fail(usage_error, QStringLiteral("serve takes --listen and --token-file"));
        return std::nullopt;
    }

    // log: --output-dir, --rotate, --sync, and --seconds for a log of a while.
    std::optional<int> log_options(Request &r) const
    {
        if (set("count") || set("block") || set("from") || set("to") ||
            set("output"))
            return fail(usage_error, QStringLiteral("log writes into --output-dir and takes neither --count, --block, "
                                                    "--from, --to nor --output"));
        const std::optional<LogOptions> rotation = rotation_of(value("rotate"));
        const std::optional<double> sync = duration_seconds(value("sync"), 0.0, 3600.0);
        if (!rotation)
            return fail(usage_error, QStringLiteral("--rotate takes daily, hourly or size=MB (a whole number of megabytes from 1)"));
        if (!sync)
            return fail(usage_error, QStringLiteral("--sync takes a duration from 0 to 1h"));
        r.log = *rotation;
        r.log.sync_s = *sync;
        r.log.folder = value("output-dir");
        if (r.log.folder.isEmpty() || !QFileInfo(r.log.folder).isDir())
            return fail(usage_error, QStringLiteral("log needs --output-dir, an existing folder"));
        if (set("seconds")) {
            r.measure_seconds = duration_seconds(value("seconds"), 0.001, 1e9);
            if (!r.measure_seconds)
                return fail(usage_error, QStringLiteral("--seconds takes a duration above 0 with a unit ms, s, min, h or d (90, 5min, 2h)"));
        }
        return std::nullopt;
    }

    // spc FILE and its options; nothing of the instrument's.
    std::variant<Request, int> spc_options(Request &r, const QStringList &args) const
    {
        if (args.size() != 2)
            return fail(usage_error, QStringLiteral("spc takes one file of measured values"));
        if (set("serial") || set("gpib") || set("resource") || set("count") ||
            set("seconds") ||
            set("block") || set("from") || set("to") || set("output") ||
            set("comment"))
            return fail(usage_error, QStringLiteral("spc reads a file and takes only --subgroup, --chart, --rules, "
                                                    "--baseline and --json"));
        r.file = args.value(1);
        const std::optional<int> n = whole_number_in(value("subgroup"), 1, 10);
        const std::optional<int> k = whole_number_in(value("baseline"), 0, 1000000000);
        const QString chart = value("chart").toLower(), rules = value("rules").toLower();
        if (!n)
            return fail(usage_error, QStringLiteral("--subgroup takes a whole number 1..10"));
        if (!k)
            return fail(usage_error, QStringLiteral("--baseline takes a whole number of subgroups (0: all)"));
        if (chart != "r" && chart != "s")
            return fail(usage_error, QStringLiteral("--chart takes r or s"));
        if (rules != "we" && rules != "nelson")
            return fail(usage_error, QStringLiteral("--rules takes we or nelson"));
        r.subgroup = *n;
        r.baseline = *k;
        r.chart = *n == 1 ? spc::ChartKind::individuals : chart == "s" ? spc::ChartKind::xbar_s : spc::ChartKind::xbar_r;
        r.rules = rules == "nelson" ? spc::RuleSet::nelson : spc::RuleSet::western_electric;
        r.json = set("json");
        return r;
    }

    // --count or --seconds.
    std::optional<int> measure_options(Request &r) const
    {
        if (int(set("count")) + int(set("seconds")) + int(set("continuous")) > 1)
            return fail(usage_error, QStringLiteral("--count, --seconds or --continuous, one of them"));
        if (set("continuous"))
            return std::nullopt; // neither a count nor a time: until interrupted
        if (set("seconds")) {
            r.measure_seconds = duration_seconds(value("seconds"), 0.001, 1e7);
            if (!r.measure_seconds)
                return fail(usage_error, QStringLiteral("--seconds takes a duration above 0 with a unit ms, s, min, h or d (90, 5min, 2h; up to 10000000 s)"));
        } else {
            const std::optional<long long> n = set("count") ? count_of(value("count"), 1, 1000000000) : 1;
            if (!n)
                return fail(usage_error, QStringLiteral("--count takes a whole number from 1, with k or M for thousands or millions (500, 3k, 2M)"));
            r.value_count = static_cast<int>(*n);
        }
        return std::nullopt;
    }

    // --block, and --from with --to.
    std::optional<int> logger_options(Request &r) const
    {
        const std::optional<int> b = whole_number_in(value("block"), 0, logger_blocks - 1);
        if (!set("block") || !b)
            return fail(usage_error, QStringLiteral("logger needs --block 0..%1").arg(logger_blocks - 1));
        r.logger_block = *b;
        if (set("from") != set("to"))
            return fail(usage_error, QStringLiteral("--from and --to go together"));
        if (set("from")) {
            const std::optional<int> a = whole_number_in(value("from"), 1, logger_capacity),
                                     z = whole_number_in(value("to"), 1, logger_capacity);
            if (!a || !z || *a > *z)
                return fail(usage_error, QStringLiteral("--from and --to take indices 1..%1, from not above to")
                                             .arg(logger_capacity));
            r.logger_range = std::pair(*a, *z);
        }
        return std::nullopt;
    }

    // One interface at most, --logger, --timeout; pop-ups are answered from here on.
    std::optional<int> link_options(Request &r) const
    {
        if (int(set("serial")) + int(set("gpib")) + int(set("resource")) > 1)
            return fail(usage_error, QStringLiteral("--resource, --serial or --gpib, one of them"));
        const QString logger_answer = value("logger").toLower();
        if (logger_answer != "yes" && logger_answer != "no")
            return fail(usage_error, QStringLiteral("--logger takes yes or no"));
        r.logger_layout = logger_answer == "yes";
        const std::optional<double> timeout_seconds = duration_seconds(value("timeout"), 0.01, 72000.0);
        if (!timeout_seconds)
            return fail(usage_error, QStringLiteral("--timeout takes a duration from 10ms to 20h with a unit ms, s, min or h (500ms, 2s)"));
        reply_timeout_seconds = *timeout_seconds;
        if (set("trace")) {
            QString problem;
            if (!trace_link_to_file(value("trace"), problem))
                return fail(file_error, problem);
        }
        answer_popups(r.logger_layout);
        return std::nullopt;
    }

    // The interface given, else the program's stored settings (Com.stp).
    std::optional<int> interface_choice() const
    {
        set_default_print_settings();
        load_port_mapping();
        load_gpib_access(); // the GPIB card's library or the USB-GPIB adapter, as the program keeps it
        if (set("resource")) {
            int kind = 0, number = 0, baud = 0;
            char device_name[QV4710_REPLY_SIZE] = "";
            const QByteArray resource = value("resource").toUtf8();
            if (qv4710_parse_resource(resource.constData(), &kind, &number, device_name, &baud) != QV4710_OK)
                return fail(usage_error, QStringLiteral("--resource takes serial:DEVICE, serial:PORT (1..16), gpib:ADDRESS "
                                                        "(0..30) or usbgpib:DEVICE:ADDRESS, a serial one with ?baud=RATE "
                                                        "(1200..38400)"));
            instrument_resource = value("resource");
            com.interface = kind == QV4710_RESOURCE_SERIAL ? 1 : 0;
            if (kind == QV4710_RESOURCE_SERIAL) {
                com.com_port = static_cast<int16_t>(number);
                com.baud_rate = baud;
            } else {
                com.gpib_address = number;
            }
        } else if (set("serial")) {
            const std::optional<int> port = whole_number_in(value("serial"), 1, 16);
            const std::optional<int> rate = whole_number_in(value("baud"), 1200, 38400);
            if (!port || !rate)
                return fail(usage_error, QStringLiteral("--serial takes a COM port 1..16, --baud a rate 1200..38400"));
            com.interface = 1;
            com.com_port = static_cast<int16_t>(*port);
            com.baud_rate = *rate;
        } else if (set("gpib")) {
            const std::optional<int> address = whole_number_in(value("gpib"), 0, 30);
            if (!address)
                return fail(usage_error, QStringLiteral("--gpib takes a primary address 0..30"));
            com.interface = 0;
            com.gpib_address = *address;
        } else if (load_com_setup() != 1) {
            return fail(usage_error, QStringLiteral("no interface given (--resource, --serial or --gpib) and no interface "
                                                    "settings of the program stored (Com.stp)"));
        }
        return std::nullopt;
    }

    // An option of the table by its name: given, and its value (or default).
    bool set(const char *name) const { return parser_.isSet(QString::fromLatin1(name)); }
    QString value(const char *name) const { return parser_.value(QString::fromLatin1(name)); }

    QCommandLineParser parser_;
    const QCommandLineOption help_{QStringList{"h", "help"}, "help"};
    const QCommandLineOption version_{"version", "version"};
};

// ---- the commands ----------------------------------------------------------

// The files, checked before anything goes to the instrument. A file the tool
// makes whole is written aside and put in place only when complete; a device
// or a pipe of that name is written to, never replaced. write-state: the
// configuration read into `image`.
std::optional<int> open_files(const Request &r, Output &out, QByteArray &image)
{
    if (r.command == "read-state" || (r.command == "logger" && !r.output_path.isEmpty())) {
        ending.aside.emplace(r.output_path);
        if (!QFileInfo(r.output_path).absoluteDir().exists() || !ending.aside->open())
            return fail(file_error, QStringLiteral("cannot write %1").arg(r.output_path));
    }
    const bool writes_values = r.command == "measure" || r.command == "logger";
    if (writes_values && !ending.aside && !out.open(r.output_path))
        return fail(file_error, QStringLiteral("cannot write %1").arg(r.output_path));
    if (r.command == "lot") {
        // a lot to continue is read now; a new one is created once the
        // instrument's identity and settings are known (its head names them)
        const bool exists = QFileInfo::exists(r.file) || QFileInfo::exists(lot_settings_path(r.file));
        if (!exists && !QFileInfo(r.file).absoluteDir().exists())
            return fail(file_error, QStringLiteral("cannot write %1").arg(r.file));
        if (exists) {
            lot_file = std::make_unique<LotFile>();
            QString error;
            if (!lot_file->open_existing(r.file, error))
                return fail(file_error, error);
            std::fprintf(stderr, "omx4710ctl: lot %s continued after %d parts, with its own settings\n",
                         qPrintable(lot_file->settings().lot), static_cast<int>(lot_file->parts().size()));
        }
    }
    if (r.command == "write-state") {
        QFile file(r.file);
        if (!file.open(QIODevice::ReadOnly))
            return fail(file_error, QStringLiteral("cannot read %1").arg(r.file));
        image = file.read(configuration_image_size + 1);
        if (image.size() != configuration_image_size)
            return fail(not_a_configuration, QStringLiteral("%1 is not a configuration file (%2 bytes, not 3900)")
                                                 .arg(r.file)
                                                 .arg(image.size()));
    }
    return std::nullopt;
}

// From here on a signal, a closed standard output or a lost link ends the
// tool through end_now(): the measurement stopped, the line let go.
void watch_for_an_end(QTimer &watch)
{
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
#ifdef SIGPIPE
    std::signal(SIGPIPE, SIG_IGN); // a closed standard output is a failed write
#endif
    qv4710_set_exchange_hook(&on_exchange);
    QObject::connect(&watch, &QTimer::timeout, look_for_an_end);
    watch.start(10);
}

std::optional<int> connect_or_fail()
{
    if (const int rc = connect_instrument(); rc != 0) {
        // The program's hints speak of its COM ports; a serial device named by
        // the resource has none.
        const bool named_device = !instrument_resource.isEmpty() && com.interface == 1 && com.com_port == 0;
        const QString hint = named_device ? QString() : connection_hint(rc);
        return fail(no_connection, QStringLiteral("no connection over %1 (%2)%3")
                                       .arg(interface_text())
                                       .arg(status_words(rc))
                                       .arg(hint.isEmpty() ? QString() : "\n" + hint));
    }
    ending.connected = true;
    if (stop_signal != 0)
        end_now(fail(signal_exit_code(stop_signal), QStringLiteral("stopped by signal %1").arg(int(stop_signal))));
    return std::nullopt;
}

int run_measure(const Request &r, Output &out)
{
    ending.lost = [] { return fail(no_connection, lost_text() + QStringLiteral(" before the measurement began")); };
    wait_until_idle();
    upload_current_state(0);
    return measure(out, r.output_path, r.value_count, r.measure_seconds, r.comment);
}

// The lot's report NAME.pdf beside it, drawn by omx4710-report (installed
// beside this tool), which links the graphics library this tool does without.
int write_lot_report(const QString &lot)
{
    const QString program = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("omx4710-report"));
    QProcess report;
    report.setProcessChannelMode(QProcess::ForwardedChannels);
    report.start(program, {lot});
    if (!report.waitForFinished(120000) || report.exitStatus() != QProcess::NormalExit || report.exitCode() != 0)
        return fail(file_error, QStringLiteral("every part is recorded in %1, but its report was not written (%2)")
                                    .arg(lot, report.error() == QProcess::FailedToStart ? program + QStringLiteral(" cannot be started")
                                                                                        : QStringLiteral("exit %1").arg(report.exitCode())));
    return done;
}

// What the SCPI server of serve and log --listen answers from the tool's
// memory: the newest value read, the statistics of the values read.
struct Served {
    SessionStatistics statistics;
    ServedReading newest; // its value, time and class
};
Served served;

// The newest value and the statistics as the server's own queries give them,
// with the time the log wrote for it.
void serve_reading(const Reading &reading, const QString &time)
{
    if (reading.ohm)
        served.statistics.add(*reading.ohm);
    served.newest = served_of(reading);
    served.newest.time = time;
}

ServedReading served_reading()
{
    ServedReading r = served.newest;
    const SessionStatistics &st = served.statistics;
    r.n = st.count();
    r.mean = st.mean();
    r.sd = st.standard_deviation();
    r.min = st.minimum();
    r.max = st.maximum();
    r.link = link_word(link_monitor.state());
    return r;
}

std::unique_ptr<StatusPage> status_page;

std::unique_ptr<ScpiServer> start_server(const ServerOptions &options)
{
    ServerBackend b;
    b.exchange = [](const QByteArray &text, bool query, QByteArray &reply) {
        if (link_lost() || !ending.connected)
            return int(QV4710_WRITE_FAILED);
        char answer[QV4710_REPLY_SIZE] = "";
        const int rc = query ? qv4710_receive_scpi(ohmsentrix, text.constData(), answer)
                             : qv4710_send_scpi(ohmsentrix, text.constData());
        wait_serving(50); // the pause the instrument needs after an exchange
        reply = answer;
        return rc;
    };
    b.reading = served_reading;
    auto server = std::make_unique<ScpiServer>(options, b);
    server->waiting = [] {
        if (serving_wait)
            serving_wait->quit();
    };
    // While an exchange waits for the instrument (up to its time-out, and a
    // silent instrument makes it wait that long), the clients are read and
    // the server's own queries and the status page answered; what is for
    // the instrument waits for the exchange to end.
    qv4710_set_wait_hook([] {
        if (in_driver_wait)
            return;
        in_driver_wait = true;
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        in_driver_wait = false;
    });
    QString error;
    if (!server->listen(error)) {
        fail(file_error, error);
        return nullptr;
    }
    std::fprintf(stderr, "omx4710ctl: SCPI server on %s:%u\n", qPrintable(options.address.toString()), server->port());
    if (options.status_port) {
        status_page = std::make_unique<StatusPage>(options.address, *options.status_port, [] { return status_json(served_reading()); });
        if (!status_page->listen(error)) {
            fail(file_error, error);
            return nullptr;
        }
        std::fprintf(stderr, "omx4710ctl: status page on http://%s:%u/\n", qPrintable(options.address.toString()),
                     status_page->port());
    }
    return server;
}

// Between two readings: the server's clients are read and what waits for
// the instrument is done.
void serve_clients(ScpiServer *server)
{
    QCoreApplication::processEvents();
    if (server && server->pending() && ending.connected && !link_lost())
        server->serve_pending();
}

// The clock of the log: the computer's, or for tests one that starts at the
// moment OMX4710CTL_CLOCK_START names (ISO 8601) and runs from there.
QDateTime log_now()
{
    static const QDateTime start = QDateTime::fromString(qEnvironmentVariable("OMX4710CTL_CLOCK_START"), Qt::ISODateWithMs);
    static QElapsedTimer since;
    if (!start.isValid())
        return QDateTime::currentDateTime();
    if (!since.isValid())
        since.start();
    return start.addMSecs(since.elapsed());
}

// After a lost link: connects again every 3 s until the instrument answers
// (true) or a signal or the end of --seconds comes first.
bool connect_again(const QElapsedTimer &clock, std::optional<double> seconds)
{
    qv4710_close(ohmsentrix);
    ending.connected = false;
    std::fprintf(stderr, "omx4710ctl: %s; connecting again every 3 s\n", qPrintable(lost_text()));
    const auto in_time = [&] { return !seconds || clock.elapsed() < static_cast<qint64>(*seconds * 1000.0); };
    while (stop_signal == 0 && in_time()) {
        if (connect_instrument() == 0) {
            ending.connected = true;
            wait_until_idle();
            upload_current_state(0); // the head of the next file names the instrument as it is now
            std::fprintf(stderr, "omx4710ctl: connected again over %s\n", qPrintable(interface_text()));
            return true;
        }
        qv4710_close(ohmsentrix);
        for (int i = 0; i < 30 && stop_signal == 0 && in_time(); ++i)
            QThread::msleep(100);
    }
    return false;
}

// serve: the instrument on the network until a signal.
int run_serve(const Request &r)
{
    ending.lost = [] { return std::nullopt; }; // connects again by itself
    ending.loop_ends_on_signal = true;
    wait_until_idle();
    const std::unique_ptr<ScpiServer> server = start_server(*r.server);
    if (!server)
        return file_error;
    QElapsedTimer clock;
    clock.start();
    while (stop_signal == 0) {
        if (link_lost() && !connect_again(clock, std::nullopt))
            break;
        serve_clients(server.get());
        wait_serving(5);
    }
    return done;
}

// Measures continuously into the series of files until a signal (or the end
// of --seconds): each value's line written at once, onto the disc within
// --sync; a new file at each rotation and after each gap of the link.
int run_log(const Request &r)
{
    ending.lost = [] { return std::nullopt; }; // the log connects again by itself
    ending.loop_ends_on_signal = true;
    wait_until_idle();
    upload_current_state(0);
    ValueLog log(r.log, [&r] { return csv_values_head(r.comment); });
    std::unique_ptr<ScpiServer> server;
    if (r.server && !(server = start_server(*r.server)))
        return file_error;
    QElapsedTimer clock;
    clock.start();
    const auto in_time = [&] { return !r.measure_seconds || clock.elapsed() < static_cast<qint64>(*r.measure_seconds * 1000.0); };
    FileStart next_file = FileStart::first;
    bool running = false;
    int failures = 0;
    QString error;
    while (stop_signal == 0 && in_time()) {
        if (!running) {
            if (link_lost() && !connect_again(clock, r.measure_seconds))
                break;
            ending.measuring = true;
            if (const int rc = start_measuring(); rc != 0) {
                if (!link_lost() && ++failures >= failures_until_lost)
                    link_monitor.set(LinkState::lost);
                continue;
            }
            failures = 0;
            running = true;
            if (!log.start_file(log_now(), next_file, error))
                return fail(file_error, error);
            std::fprintf(stderr, "omx4710ctl: logging into %s\n", qPrintable(QDir::toNativeSeparators(log.current_path())));
        }
        serve_clients(server.get());
        int rc = 0;
        bool gone = false;
        const std::optional<Reading> reading = next_reading(failures, rc, gone);
        if (!reading) {
            if (!log.sync_if_due(clock.elapsed()))
                return fail(file_error, QStringLiteral("cannot put %1 onto the disc").arg(log.current_path()));
            if (gone) {
                if (!link_lost())
                    link_monitor.set(LinkState::lost);
                running = false;
                ending.measuring = false;
                next_file = FileStart::after_gap;
                log.close(); // every line written so far on the disc
            }
            continue;
        }
        MeasuredRow row = row_of_reading(*reading);
        const QDateTime now = log_now();
        row.time = iso_time(now);
        if (!log.write(row, now, clock.elapsed(), error))
            return fail(file_error, error);
        serve_reading(*reading, row.time);
        if (measurement_configuration.continuous == 0)
            start_measuring(); // the next single value
    }
    log.close();
    std::fprintf(stderr, "omx4710ctl: %lld values in %d file(s)\n", static_cast<long long>(log.rows_written()),
                 log.files_started());
    return done;
}

// Parts one by one: each found by itself, recorded when settled (or, when it
// did not settle in time or was taken out before, with its last value and
// the class "--"), written to the lot at once; the tool then waits until the
// part is taken out.
int run_lot(const Request &r)
{
    ending.lost = [] { return fail(no_connection, lost_text() + QStringLiteral(" during the lot; every part recorded is in its file")); };
    wait_until_idle();
    upload_current_state(0);
    if (!lot_file) {
        lot_file = std::make_unique<LotFile>();
        QString error;
        if (!lot_file->create(r.file, r.lot, error, csv_lot_instrument_lines()))
            return fail(file_error, error);
    }
    const LotSettings &s = lot_file->settings();
    LotRun lot(*lot_file);
    lot.set_value_period(value_period_ms());
    QElapsedTimer clock;
    clock.start();
    int recorded = 0, failures = 0;
    ending.measuring = true;
    if (const int rc = start_measuring(); rc != 0)
        return fail(no_connection, QStringLiteral("the instrument does not start measuring (%1)").arg(status_words(rc)));
    while (r.part_count ? recorded < *r.part_count : clock.elapsed() < static_cast<qint64>(*r.measure_seconds * 1000.0)) {
        if (stop_signal != 0)
            return fail(signal_exit_code(stop_signal),
                        QStringLiteral("stopped by signal %1 after %2 parts").arg(int(stop_signal)).arg(recorded));
        int rc = 0;
        bool gone = false;
        const std::optional<Reading> reading = next_reading(failures, rc, gone);
        if (!reading) {
            if (gone)
                return fail(no_connection, QStringLiteral("%1 after %2 parts (%3)").arg(lost_text()).arg(recorded).arg(status_words(rc)));
            continue;
        }
        const LotRun::Outcome part = lot.feed(part_value(*reading), clock.elapsed());
        if (!part.error.isEmpty())
            return fail(file_error, part.error);
        if (!part.recorded)
            continue;
        const MeasuredRow &row = *part.recorded;
        ++recorded;
        std::printf("part %s: %s Ohm %s\n", qPrintable(row.part), qPrintable(row.ohm), qPrintable(row.cls));
        std::fflush(stdout);
    }
    const spc::YieldFigures y = lot_figures(lot_file->parts(), s).yield;
    std::printf("lot %s: %zu parts, first-pass yield %.4g %%, final yield %.4g %%\n", qPrintable(s.lot), y.parts,
                100 * y.first_pass, 100 * y.final);
    std::fflush(stdout);
    return write_lot_report(r.file);
}

int run_logger(const Request &r, Output &out)
{
    const int block = r.logger_block;
    ending.lost = [block] {
        return fail(no_connection, QStringLiteral("%1 before the values of block %2 were read; nothing was written")
                                       .arg(lost_text())
                                       .arg(block));
    };
    wait_until_idle();
    upload_current_state(1);
    datalog.active_block = block;
    qv4710_send_scpi(ohmsentrix, (QByteArray(qv4710::commands::select_readout_block) + QByteArray::number(block)).constData());
    QThread::msleep(50);
    const int counted = get_counts();
    const int values = active_block_values();
    upload.from_index = r.logger_range ? r.logger_range->first : 1;
    upload.to_index = r.logger_range ? r.logger_range->second : values;
    if (counted != 0 || unanswered() != 0)
        return fail(no_connection, QStringLiteral("the instrument did not say how many values block %1 holds "
                                                  "(%2); nothing was written")
                                       .arg(block)
                                       .arg(counted != 0 ? status_words(counted) : QStringLiteral("an exchange went unanswered")));
    if (upload.to_index > values)
        return fail(usage_error, QStringLiteral("block %1 holds %2 values, not %3").arg(block).arg(values).arg(upload.to_index));
    if (values == 0) {
        std::fprintf(stderr, "omx4710ctl: block %d holds no values\n", block);
        upload.to_index = 0; // the head alone
    }
    return read_logger(out, r.output_path, block, r.comment);
}

int run_read_state(const Request &r)
{
    const QString file = r.file;
    ending.lost = [file] {
        return fail(no_connection, QStringLiteral("%1 during the whole-state read; %2 was not written (an earlier "
                                                  "file of that name stays)")
                                       .arg(lost_text())
                                       .arg(file));
    };
    wait_until_idle();
    upload_current_state(1);
    qv4710_send_scpi(ohmsentrix, qv4710::commands::abort_printout);
    const QByteArray state = write_configuration_image();
    if (link_lost() || unanswered() != 0)
        return fail(no_connection, QStringLiteral("the instrument left %1 exchanges of the whole-state read "
                                                  "unanswered; %2 was not written (an earlier file of that name "
                                                  "stays)")
                                       .arg(unanswered())
                                       .arg(file));
    if (!ending.aside->write(state) || !ending.aside->commit())
        return fail(file_error, QStringLiteral("cannot write %1 (disc full?); an earlier file of that name stays").arg(file));
    std::printf("read-state: %d bytes written to %s\n", static_cast<int>(state.size()), qPrintable(file));
    return done;
}

// The file's settings go to the instrument; the identification stays that of
// the instrument connected.
int run_write_state(const Request &r, const QByteArray &image)
{
    const QString file = r.file;
    ending.lost = [file] {
        return fail(no_connection, QStringLiteral("%1 while %2 was written into it: its settings are partly those "
                                                  "of the file")
                                       .arg(lost_text())
                                       .arg(file));
    };
    const Device connected = device;
    read_configuration_image(image);
    device = connected;
    wait_until_idle();
    download_current_state();
    if (link_lost() || unanswered() != 0)
        return fail(no_connection, QStringLiteral("the instrument left %1 exchanges unanswered while %2 was "
                                                  "written into it: its settings are partly those of the file")
                                       .arg(unanswered())
                                       .arg(file));
    std::printf("write-state: %s written to the instrument%s\n", qPrintable(file),
                r.logger_layout ? " with the data logger layout and slot names" : "");
    return done;
}

// ---- spc: the figures of a file, no instrument -----------------------------

QJsonValue json_number(std::optional<double> v)
{
    return v && std::isfinite(*v) ? QJsonValue(*v) : QJsonValue();
}

QJsonObject json_line(const spc::Line &l)
{
    return {{"centre", l.centre}, {"lower", l.lower}, {"upper", l.upper}};
}

QString text_number(std::optional<double> v)
{
    return v ? QString::number(*v, 'g', 8) : QStringLiteral("-");
}

QString text_line(const spc::Line &l)
{
    return QStringLiteral("centre %1  lower %2  upper %3")
        .arg(text_number(l.centre), text_number(l.lower), text_number(l.upper));
}

// Control chart, rules and capability of a file of measured values; the
// limits are the file's comparator limits ('<' and '>').
int run_spc(const Request &r)
{
    const FileBytes bytes = read_regular_file(r.file, measured_file_max_bytes);
    if (bytes.problem != FileProblem::none)
        return fail(file_error, QStringLiteral("cannot read %1").arg(r.file));
    const MeasuredFileResult read = read_measured_file(bytes.bytes);
    if (!read.file)
        return fail(file_error, QStringLiteral("%1 is no file of measured values (line %2: %3)")
                                    .arg(r.file)
                                    .arg(read.line)
                                    .arg(read.error));
    std::vector<double> values;
    for (const MeasuredRow &row : read.file->rows) {
        bool ok = false;
        const double v = row.ohm.toDouble(&ok); // C locale
        if (ok && std::isfinite(v))
            values.push_back(v);
    }
    spc::FigureRequest asked;
    asked.subgroup = r.subgroup;
    asked.chart = r.chart;
    asked.rules = r.rules;
    asked.baseline = static_cast<std::size_t>(r.baseline);
    if (read.file->limit_count >= 2) {
        asked.tolerance.upper = read.file->limits[1];
        asked.tolerance.lower = read.file->limits[2];
    }
    const spc::Figures figures = spc::figures_of(values, asked);
    if (!figures.limits)
        return fail(too_few_values, QStringLiteral("%1 holds %2 values: too few for a chart of subgroups of %3")
                                        .arg(r.file)
                                        .arg(values.size())
                                        .arg(r.subgroup));
    const std::vector<std::vector<double>> &groups = figures.groups;
    const std::optional<spc::ChartLimits> &limits = figures.limits;
    const std::size_t baseline = figures.baseline;
    const std::vector<spc::Violation> &violations = figures.violations;
    const spc::ToleranceLimits &tolerance = asked.tolerance;
    const std::optional<spc::Capability> &cap = figures.capability;
    const char *const chart_name = r.chart == spc::ChartKind::individuals ? "individuals and moving range"
                                   : r.chart == spc::ChartKind::xbar_r    ? "means and ranges"
                                                                          : "means and standard deviations";
    const char *const rules_name = r.rules == spc::RuleSet::nelson ? "Nelson" : "Western Electric";
    const std::size_t used = groups.size() * static_cast<std::size_t>(r.subgroup);

    if (r.json) {
        QJsonArray broken;
        for (const spc::Violation &v : violations)
            broken.append(QJsonObject{{"subgroup", static_cast<qint64>(v.point + 1)},
                                      {"rule", v.rule},
                                      {"text", QString::fromStdString(spc::rule_text(r.rules, v.rule))}});
        QJsonObject o{{"file", r.file},
                      {"values", static_cast<qint64>(values.size())},
                      {"values_charted", static_cast<qint64>(used)},
                      {"subgroup", r.subgroup},
                      {"subgroups", static_cast<qint64>(groups.size())},
                      {"baseline", static_cast<qint64>(baseline)},
                      {"chart", chart_name},
                      {"rules", rules_name},
                      {"location", json_line(limits->location)},
                      {"spread", json_line(limits->spread)},
                      {"sigma_within", limits->sigma_within},
                      {"lower_limit", json_number(tolerance.lower)},
                      {"upper_limit", json_number(tolerance.upper)},
                      {"violations", broken}};
        if (cap) {
            o.insert("mean", cap->mean);
            o.insert("sigma_overall", cap->sigma_overall);
            o.insert("cp", json_number(cap->cp));
            o.insert("cpk", json_number(cap->cpk));
            o.insert("pp", json_number(cap->pp));
            o.insert("ppk", json_number(cap->ppk));
            o.insert("expected_outside_within", cap->expected_outside_within);
            o.insert("expected_outside_overall", cap->expected_outside_overall);
            o.insert("observed_outside", cap->observed_outside);
        }
        std::fputs(QJsonDocument(o).toJson(QJsonDocument::Indented).constData(), stdout);
        return done;
    }
    QString text;
    text += QStringLiteral("%1: %2 values, %3 subgroups of %4, control limits from the first %5\n")
                .arg(r.file)
                .arg(values.size())
                .arg(groups.size())
                .arg(r.subgroup)
                .arg(baseline);
    text += QStringLiteral("chart       %1\n").arg(chart_name);
    text += QStringLiteral("location    %1\n").arg(text_line(limits->location));
    text += QStringLiteral("spread      %1\n").arg(text_line(limits->spread));
    text += QStringLiteral("sigma       within %1").arg(text_number(limits->sigma_within));
    if (cap) {
        text += QStringLiteral(", overall %1\n").arg(text_number(cap->sigma_overall));
        text += QStringLiteral("limits      lower %1  upper %2 Ohm\n").arg(text_number(tolerance.lower), text_number(tolerance.upper));
        text += QStringLiteral("capability  Cp %1  Cpk %2  Pp %3  Ppk %4\n")
                    .arg(text_number(cap->cp), text_number(cap->cpk), text_number(cap->pp), text_number(cap->ppk));
        text += QStringLiteral("outside     expected %1 ppm (within sigma), %2 ppm (overall); observed %3 ppm\n")
                    .arg(text_number(cap->expected_outside_within * 1e6), text_number(cap->expected_outside_overall * 1e6),
                         text_number(cap->observed_outside * 1e6));
    } else {
        text += QStringLiteral("\nlimits      none in the file: no capability\n");
    }
    text += QStringLiteral("rules       %1: %2 broken\n").arg(rules_name).arg(violations.size());
    for (const spc::Violation &v : violations)
        text += QStringLiteral("  subgroup %1: rule %2 (%3)\n")
                    .arg(v.point + 1)
                    .arg(v.rule)
                    .arg(QString::fromStdString(spc::rule_text(r.rules, v.rule)));
    std::fputs(text.toUtf8().constData(), stdout);
    return done;
}

// The instruments this computer reaches, a line each: RESOURCE, a tab, the
// identification.
int run_scan()
{
    std::vector<char> list(1 << 16);
    const int rc = qv4710_list_resources(reply_timeout_seconds, list.data(), static_cast<int>(list.size()));
    if (rc != QV4710_OK)
        return fail(no_connection, QStringLiteral("the search for instruments failed (%1)").arg(status_words(rc)));
    std::fputs(list.data(), stdout);
    if (list[0] == '\0')
        std::fprintf(stderr, "omx4710ctl: no instrument answered\n");
    return done;
}

// set NAME=VALUE...: each setting through the driver's operation for it, the
// measurement configuration and the comparator's state changed in what was
// given only; then what the instrument holds now.
int run_set(const SettingChanges &c)
{
    wait_until_idle();
    const auto failed = [](const char *what, int rc) {
        return fail(no_connection, QStringLiteral("%1 was not set (%2)").arg(QLatin1String(what), status_words(rc)));
    };
    int rc = 0;
    if (c.range && (rc = qv4710_set_config_range(ohmsentrix, *c.range)) != 0)
        return failed("range", rc);
    if (c.measurement_changes()) {
        int type = 0, count = 0, load = 0, continuous = 0, voltage = 0, fres = 0, nplc = 0;
        if ((rc = qv4710_get_config_meas(ohmsentrix, &type, &count, &load, &continuous, &voltage, &fres, &nplc)) != 0)
            return failed("the measurement configuration", rc);
        count = c.average_count.value_or(count);
        continuous = c.continuous ? int(*c.continuous) : continuous;
        nplc = c.integration_time.value_or(nplc);
        if ((rc = qv4710_set_config_meas(ohmsentrix, type, count, load, continuous, voltage, fres, nplc)) != 0)
            return failed("the measurement configuration", rc);
    }
    if (c.limits && (rc = qv4710_set_config_2_limit_comparator(ohmsentrix, c.limits->first, c.limits->second)) != 0)
        return failed("limits", rc);
    if (c.comparator) {
        int state = 0, relative = 0, fault = 0;
        if ((rc = qv4710_get_config_comparator_mode(ohmsentrix, &state, &relative, &fault)) != 0 ||
            (rc = qv4710_set_config_comparator_mode(ohmsentrix, int(*c.comparator), relative, fault)) != 0)
            return failed("comparator", rc);
    }
    // What the instrument holds now, read back.
    int range = 0;
    if (c.range && qv4710_get_config_range(ohmsentrix, &range) == 0)
        std::printf("range: %s\n", qv4710::range_of(range).caption);
    if (c.measurement_changes()) {
        int type = 0, count = 0, load = 0, continuous = 0, voltage = 0, fres = 0, nplc = 0;
        if (qv4710_get_config_meas(ohmsentrix, &type, &count, &load, &continuous, &voltage, &fres, &nplc) == 0) {
            if (c.integration_time)
                if (const char *word = integration_time_word(nplc))
                    std::printf("nplc: %s\n", word);
            if (c.average_count)
                std::printf("average: %d\n", count);
            if (c.continuous)
                std::printf("continuous: %s\n", continuous ? "on" : "off");
        }
    }
    double lower = 0, upper = 0;
    if (c.limits && qv4710_get_config_2_limit_comparator(ohmsentrix, &lower, &upper) == 0)
        std::printf("limits: %s,%s\n", qPrintable(QString::number(lower, 'g', 10)), qPrintable(QString::number(upper, 'g', 10)));
    int state = 0, relative = 0, fault = 0;
    if (c.comparator && qv4710_get_config_comparator_mode(ohmsentrix, &state, &relative, &fault) == 0)
        std::printf("comparator: %s\n", state ? "on" : "off");
    return unanswered() == 0 ? done : fail(no_connection, QStringLiteral("the instrument left an exchange unanswered"));
}

int run(const Request &r, Output &out, const QByteArray &image)
{
    if (r.command == "identify") {
        if (r.json)
            print_identification_json();
        else
            print_identification();
        return done;
    }
    if (r.command == "set")
        return run_set(r.settings);
    if (r.command == "measure")
        return run_measure(r, out);
    if (r.command == "log")
        return run_log(r);
    if (r.command == "serve")
        return run_serve(r);
    if (r.command == "logger")
        return run_logger(r, out);
    if (r.command == "read-state")
        return run_read_state(r);
    if (r.command == "lot")
        return run_lot(r);
    return run_write_state(r, image);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("omx4710ctl"));
    CommandLine command_line;
    const std::variant<Request, int> asked = command_line.read();
    if (const int *exit = std::get_if<int>(&asked))
        return *exit;
    const Request &request = std::get<Request>(asked);
    if (request.command == "spc")
        return run_spc(request);
    if (request.command == "scan")
        return run_scan();

    Output out;
    QByteArray image;
    if (const std::optional<int> exit = open_files(request, out, image))
        return *exit;

    HeadlessTransfer transfer_window;
    upload_current_state_panel = &transfer_window;
    QTimer watch;
    watch_for_an_end(watch);
    if (const std::optional<int> exit = connect_or_fail())
        return *exit;

    int result = run(request, out, image);
    if (link_lost() && result == done)
        result = ending.lost ? ending.lost().value_or(no_connection) : no_connection;
    let_go_of_instrument();
    ending.aside.reset();
    if ((request.command == "log" || request.command == "serve") && result == done)
        return done; // a signal is how a log or a server ends
    return stop_signal != 0 ? signal_exit_code(stop_signal) : result;
}
