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

#include "omx4710ctl_parts.h"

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

namespace omx::ctl {

// Of the link, shared with the command line.
double reply_timeout_seconds = 10.0;
QString instrument_resource;

namespace {


// ---- the link, followed by the program's rules ------------------------------

LinkMonitor link_monitor;
std::int64_t unanswered_at_start = 0;

void on_exchange(int, int status)
{
    tally_exchange(status);
    link_monitor.report(status);
}

} // namespace

bool link_lost()
{
    return link_monitor.state() == LinkState::lost;
}

namespace {

// Exchanges since the connection that brought no answer.
std::int64_t unanswered()
{
    return exchanges_without_answer() - unanswered_at_start;
}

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

} // namespace omx::ctl

int main(int argc, char **argv)
{
    using namespace omx;
    using namespace omx::ctl;
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("omx4710ctl"));
    const std::variant<Request, int> asked = read_command_line();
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
