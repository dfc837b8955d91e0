// omx4710ctl's commands that read values (measure, log, lot) and the
// instrument on the network (serve).
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <optional>

#include "omx4710ctl_link.h"
#include "omx4710ctl_output.h"
#include "omx4710ctl_parts.h"

#include "ascii_export.h"
#include "command_tables.h"
#include "connection.h"
#include "link_state.h"
#include "lot_file.h"
#include "lot_run.h"
#include "model.h"
#include "qv4710.h"
#include "reading_stream.h"
#include "scpi_server.h"
#include "session_statistics.h"
#include "status_page.h"
#include "upload.h"
#include "value_log.h"

namespace omx::ctl {

namespace {

// lot: the lot's files, opened before anything goes to the instrument.
std::unique_ptr<LotFile> lot_file;

// Waits `ms` with the event loop running (a client of the SCPI server is
// answered meanwhile); a request for the instrument ends the wait early,
// which the result tells (true: cut short).
QEventLoop *serving_wait = nullptr;
bool wait_serving(int ms)
{
    QEventLoop loop;
    bool whole = false;
    QTimer::singleShot(ms, &loop, [&] {
        whole = true;
        loop.quit();
    });
    QEventLoop *const outer = serving_wait;
    serving_wait = &loop;
    loop.exec();
    serving_wait = outer;
    return !whole;
}

// The rest of the pause the instrument needs after an exchange, the clients
// answered meanwhile.
void settle()
{
    if (const int ms = instrument_link.pause_left_ms(); ms > 0)
        wait_serving(ms);
}

// The next reading of a running measurement, with the status of its read in
// `rc`: a value, over range or a four-wire state. Nothing yet (after a short
// wait, or after an exchange that failed) gives none; so does a lost link,
// which `gone` then tells: as the program, three failed exchanges in a row
// lose it.
std::optional<Reading> next_reading(int &failures, int &rc, bool &gone)
{
    ReadingStream &stream = instrument_readings();
    // a client's request before the value is due goes first: read now, the
    // request would wait for this read and the pause after it
    if (const int ms = stream.wait(); ms > 0 && wait_serving(ms)) {
        rc = QV4710_NO_VALUE;
        return std::nullopt;
    }
    settle();
    const ReadingStream::Read got = stream.read();
    rc = got.status;
    if (rc == QV4710_NO_VALUE || rc == QV4710_NOT_MEASURING)
        return std::nullopt; // the pace waits for the next value; one that does not come is looked into
    if (!got.reading) {
        gone = instrument_link.lost() || ++failures >= failures_until_lost;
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

// Values one after the other at the instrument's pace; a measurement set to
// single values is started again for each. 0, or the exit code of a failure.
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
    instrument_link.measuring = true;
    int rc = start_measuring();
    if (rc != 0)
        return fail(no_connection, QStringLiteral("the instrument does not start measuring (%1)").arg(status_words(rc)));
    const auto stays = [&] {
        return rows == 0 ? QStringLiteral(": it holds the head only")
                         : QStringLiteral(": it ends with the whole line of value %1").arg(rows);
    };
    // A count, a time, or neither: until interrupted (--continuous).
    while (count ? rows < *count : !seconds || clock.elapsed() < static_cast<qint64>(*seconds * 1000.0)) {
        if (stop_signal() != 0)
            return fail(signal_exit_code(stop_signal()),
                        QStringLiteral("stopped by signal %1 after %2 values").arg(int(stop_signal())).arg(rows));
        bool gone = false;
        const std::optional<Reading> reading = next_reading(failures, rc, gone);
        if (!reading) {
            if (gone)
                return fail(no_connection, QStringLiteral("%1 after %2 values (%3); no further value was read")
                                               .arg(instrument_link.lost_text())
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

} // namespace

int run_measure(const Request &r, Output &out)
{
    instrument_link.when_lost = [] { return fail(no_connection, instrument_link.lost_text() + QStringLiteral(" before the measurement began")); };
    wait_until_idle();
    upload_current_state(0);
    return measure(out, r.output_path, r.value_count, r.measure_seconds, r.comment);
}

namespace {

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
    bool measuring = false; // the log measures: the clients keep off its measurement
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
    r.link = link_word(instrument_link.state());
    return r;
}

std::unique_ptr<StatusPage> status_page;

std::unique_ptr<ScpiServer> start_server(const ServerOptions &options)
{
    ServerBackend b;
    b.exchange = [](const QByteArray &text, bool query, QByteArray &reply) {
        if (instrument_link.lost() || !instrument_link.connected)
            return int(QV4710_WRITE_FAILED);
        settle(); // the pause after the exchange before: the answer goes back at once
        char answer[QV4710_REPLY_SIZE] = "";
        const int rc = query ? qv4710_receive_scpi(ohmsentrix, text.constData(), answer)
                             : qv4710_send_scpi(ohmsentrix, text.constData());
        reply = answer;
        return rc;
    };
    b.reading = served_reading;
    b.measuring = [] { return served.measuring; };
    b.note = [](const QString &line) { std::fprintf(stderr, "omx4710ctl: %s\n", qPrintable(line)); };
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
        if (instrument_link.in_driver_wait)
            return;
        instrument_link.in_driver_wait = true;
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        instrument_link.in_driver_wait = false;
    });
    QString error;
    if (!server->listen(error)) {
        fail(file_error, error);
        return nullptr;
    }
    std::fprintf(stderr, "omx4710ctl: SCPI server on %s:%u\n", qPrintable(options.address.toString()), server->port());
    if (options.status_port) {
        status_page = std::make_unique<StatusPage>(options.address, *options.status_port,
                                                   [] { return status_json(served_reading()); }, options.token);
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
    if (server && server->pending() && instrument_link.connected && !instrument_link.lost())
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

// Whether the instrument has stopped measuring (for whatever reason: its
// front panel, a power dip, a command from elsewhere): its operation
// condition, which no reading clears, says so.
bool instrument_stopped()
{
    settle();
    char reply[QV4710_REPLY_SIZE] = "";
    if (qv4710_receive_scpi(ohmsentrix, qv4710::commands::operation_condition, reply) != 0)
        return false; // a failed exchange is the link's to judge
    bool ok = false;
    const int condition = QByteArray(reply).trimmed().toInt(&ok);
    constexpr int measuring_bit = 0x10;
    return ok && (condition & measuring_bit) == 0;
}

} // namespace

// serve: the instrument on the network until a signal.
int run_serve(const Request &r)
{
    instrument_link.when_lost = [] { return std::nullopt; }; // connects again by itself
    instrument_link.loop_ends_on_signal = true;
    wait_until_idle();
    const std::unique_ptr<ScpiServer> server = start_server(*r.server);
    if (!server)
        return file_error;
    QElapsedTimer clock;
    clock.start();
    while (stop_signal() == 0) {
        if (instrument_link.lost() && !instrument_link.connect_again(clock, std::nullopt))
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
    instrument_link.when_lost = [] { return std::nullopt; }; // the log connects again by itself
    instrument_link.loop_ends_on_signal = true;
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
    qint64 last_value_ms = 0; // when the last reading came, or the measurement started
    QString error;
    while (stop_signal() == 0 && in_time()) {
        served.measuring = running;
        if (!running) {
            if (instrument_link.lost() && !instrument_link.connect_again(clock, r.measure_seconds))
                break;
            instrument_link.measuring = true;
            if (const int rc = start_measuring(); rc != 0) {
                if (!instrument_link.lost() && ++failures >= failures_until_lost)
                    instrument_link.set_lost();
                continue;
            }
            failures = 0;
            running = served.measuring = true;
            last_value_ms = clock.elapsed();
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
                if (!instrument_link.lost())
                    instrument_link.set_lost();
                running = false;
                instrument_link.measuring = false;
                next_file = FileStart::after_gap;
                log.close(); // every line written so far on the disc
                continue;
            }
            // no value for much longer than the instrument takes for one: is it still measuring?
            const qint64 expected = std::max<qint64>(2000, 3 * instrument_readings().period());
            if (rc == QV4710_NOT_MEASURING || clock.elapsed() - last_value_ms > expected) {
                if (instrument_stopped()) {
                    std::fprintf(stderr, "omx4710ctl: the instrument stopped measuring after %lld values; started again\n",
                                 static_cast<long long>(log.rows_written()));
                    running = false;
                    next_file = FileStart::after_restart;
                    log.close();
                } else {
                    last_value_ms = clock.elapsed(); // looked at again after as long
                }
            }
            continue;
        }
        last_value_ms = clock.elapsed();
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
    instrument_link.when_lost = [] { return fail(no_connection, instrument_link.lost_text() + QStringLiteral(" during the lot; every part recorded is in its file")); };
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
    instrument_link.measuring = true;
    if (const int rc = start_measuring(); rc != 0)
        return fail(no_connection, QStringLiteral("the instrument does not start measuring (%1)").arg(status_words(rc)));
    while (r.part_count ? recorded < *r.part_count : clock.elapsed() < static_cast<qint64>(*r.measure_seconds * 1000.0)) {
        if (stop_signal() != 0)
            return fail(signal_exit_code(stop_signal()),
                        QStringLiteral("stopped by signal %1 after %2 parts").arg(int(stop_signal())).arg(recorded));
        int rc = 0;
        bool gone = false;
        const std::optional<Reading> reading = next_reading(failures, rc, gone);
        if (!reading) {
            if (gone)
                return fail(no_connection, QStringLiteral("%1 after %2 parts (%3)").arg(instrument_link.lost_text()).arg(recorded).arg(status_words(rc)));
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

// lot: a lot to continue is read now, before anything goes to the
// instrument; a new one is created once the instrument's identity and
// settings are known (its head names them).
std::optional<int> open_lot(const Request &r)
{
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
    return std::nullopt;
}

} // namespace omx::ctl
