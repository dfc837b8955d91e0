// omx4710ctl: the operating program's instrument functions for scripts and
// headless use, on the program's own code. Here: the commands on the
// instrument's state and its data logger, and what every command shares.
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QTimer>
#include <cerrno>
#include <cstdio>
#include <poll.h>
#include <unistd.h>
#include <optional>
#include <variant>
#include <vector>

#include "omx4710ctl_link.h"
#include "omx4710ctl_output.h"
#include "omx4710ctl_parts.h"

#include "ascii_export.h"
#include "command_words.h"
#include "connection.h"
#include "file_read.h"
#include "logger_counts.h"
#include "logger_readout.h"
#include "model.h"
#include "qv4710.h"
#include "transfer_window.h"
#include "upload.h"

namespace omx::ctl {

namespace {

// The transfers' progress window, without a window: nothing is shown, but a
// transfer under way can be asked to stop as the user's "Abbrechen" asks it
// (its next pause ends it, with what it read so far).
class HeadlessTransfer : public ui::TransferWindow {
public:
    void set_title(const QString &) override {}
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

// The rows of the last read-out that were read: those before the first entry
// the instrument left without a value.
QList<MeasuredRow> rows_read()
{
    // logger_rows() gives a row for each entry of the range asked for, also for those a cancelled
    // read-out did not reach. Those have an empty value text in dl_data. The list is cut at the
    // first of them, so what remains has no gap: with five rows and the third one empty, two are
    // left.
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
    const bool complete = !instrument_link.lost() && instrument_link.unanswered() == 0 && rows.size() == wanted;
    QByteArray text = csv_head_text(csv_logger_head(comment));
    for (const MeasuredRow &row : rows)
        text += csv_row_text(row);
    if (complete && instrument_link.aside) {
        if (!instrument_link.aside->write(text) || !instrument_link.aside->commit())
            return fail(file_error, QStringLiteral("cannot write %1 (disc full?); an earlier file of that name stays").arg(output));
        return done;
    }
    if (!instrument_link.aside) {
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
                                   .arg(instrument_link.lost() ? instrument_link.lost_text() : QStringLiteral("the instrument left exchanges unanswered"))
                                   .arg(not_read)
                                   .arg(instrument_link.aside ? QStringLiteral("; %1 was not written (an earlier file of that name "
                                                                      "stays)")
                                                           .arg(output)
                                                     : QStringLiteral("; the values before them are written")));
}

// The values of the active block from upload.from_index to upload.to_index.
int read_logger(Output &out, const QString &output, int block, const QString &comment)
{
    upload.values_only = 0;
    upload.with_statistics = 1;
    instrument_link.when_lost = [] { return std::nullopt; }; // the values read so far are written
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
        instrument_link.aside.emplace(r.output_path);
        if (!QFileInfo(r.output_path).absoluteDir().exists() || !instrument_link.aside->open())
            return fail(file_error, QStringLiteral("cannot write %1").arg(r.output_path));
    }
    const bool writes_values = r.command == "measure" || r.command == "logger";
    if (writes_values && !instrument_link.aside && !out.open(r.output_path))
        return fail(file_error, QStringLiteral("cannot write %1").arg(r.output_path));
    if (r.command == "lot")
        if (const std::optional<int> exit = open_lot(r))
            return exit;
    if (r.command == "write-state") {
        // a regular file alone (a pipe or a device of that name would never end)
        const FileBytes read = read_regular_file(r.file, configuration_image_size);
        switch (read.problem) {
        case FileProblem::none:
            break;
        case FileProblem::not_a_file:
            return fail(not_a_configuration, QStringLiteral("%1 is not a configuration file (not a regular file)").arg(r.file));
        case FileProblem::too_large:
            return fail(not_a_configuration, QStringLiteral("%1 is not a configuration file (%2 bytes, not 3900)")
                                                 .arg(r.file)
                                                 .arg(QFileInfo(r.file).size()));
        default:
            return fail(file_error, QStringLiteral("cannot read %1").arg(r.file));
        }
        image = read.bytes;
        if (image.size() != configuration_image_size)
            return fail(not_a_configuration, QStringLiteral("%1 is not a configuration file (%2 bytes, not 3900)")
                                                 .arg(r.file)
                                                 .arg(image.size()));
    }
    return std::nullopt;
}

int run_logger(const Request &r, Output &out)
{
    const int block = r.logger_block;
    instrument_link.when_lost = [block] {
        return fail(no_connection, QStringLiteral("%1 before the values of block %2 were read; nothing was written")
                                       .arg(instrument_link.lost_text())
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
    if (counted != 0 || instrument_link.unanswered() != 0)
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
    instrument_link.when_lost = [file] {
        return fail(no_connection, QStringLiteral("%1 during the whole-state read; %2 was not written (an earlier "
                                                  "file of that name stays)")
                                       .arg(instrument_link.lost_text())
                                       .arg(file));
    };
    wait_until_idle();
    upload_current_state(1);
    qv4710_send_scpi(ohmsentrix, qv4710::commands::abort_printout);
    const QByteArray state = write_configuration_image();
    if (instrument_link.lost() || instrument_link.unanswered() != 0)
        return fail(no_connection, QStringLiteral("the instrument left %1 exchanges of the whole-state read "
                                                  "unanswered; %2 was not written (an earlier file of that name "
                                                  "stays)")
                                       .arg(instrument_link.unanswered())
                                       .arg(file));
    if (!instrument_link.aside->write(state) || !instrument_link.aside->commit())
        return fail(file_error, QStringLiteral("cannot write %1 (disc full?); an earlier file of that name stays").arg(file));
    // what was done, a status, on standard error: standard output stays the data's
    std::fprintf(stderr, "omx4710ctl: read-state: %d bytes written to %s\n", static_cast<int>(state.size()), qPrintable(file));
    return done;
}

// The file's settings go to the instrument; the identification stays that of
// the instrument connected.
int run_write_state(const Request &r, const QByteArray &image)
{
    const QString file = r.file;
    instrument_link.when_lost = [file] {
        return fail(no_connection, QStringLiteral("%1 while %2 was written into it: its settings are partly those "
                                                  "of the file")
                                       .arg(instrument_link.lost_text())
                                       .arg(file));
    };
    const Device connected = device;
    read_configuration_image(image);
    device = connected;
    wait_until_idle();
    download_current_state();
    if (instrument_link.lost() || instrument_link.unanswered() != 0)
        return fail(no_connection, QStringLiteral("the instrument left %1 exchanges unanswered while %2 was "
                                                  "written into it: its settings are partly those of the file")
                                       .arg(instrument_link.unanswered())
                                       .arg(file));
    std::fprintf(stderr, "omx4710ctl: write-state: %s written to the instrument%s\n", qPrintable(file),
                r.logger_layout ? " with the data logger layout and slot names" : "");
    return done;
}

int run_scan()
{
    std::vector<char> list(1 << 16);
    const int rc = qv4710_list_resources(instrument_link.reply_timeout_seconds, list.data(), static_cast<int>(list.size()));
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
    return instrument_link.unanswered() == 0 ? done : fail(no_connection, QStringLiteral("the instrument left an exchange unanswered"));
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
    // What is left is write-state: read() lets no unknown command through, and main() handles spc
    // and scan before this.
    return run_write_state(r, image);
}

} // namespace

} // namespace omx::ctl

namespace {

// Whether standard output is a pipe whose reader has gone (| head).
bool reader_gone()
{
    pollfd p{STDOUT_FILENO, POLLOUT, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & POLLERR) != 0;
}

// What a command printed is all on standard output, or the exit code says
// it is not (a full disc, /dev/full): 4, as for any file written. A reader
// that went away (| head) took what it wanted: that ends quietly.
int with_standard_output_written(int result)
{
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        if (errno == EPIPE || reader_gone())
            return result;
        std::fprintf(stderr, "omx4710ctl: standard output cannot be written\n");
        return result == omx::ctl::done ? omx::ctl::file_error : result;
    }
    return result;
}

int run_command();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return with_standard_output_written(run_command());
}

namespace {

int run_command()
{
    using namespace omx;
    using namespace omx::ctl;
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
    instrument_link.watch_for_an_end(watch);
    if (const std::optional<int> exit = instrument_link.connect_or_fail())
        return *exit;

    int result = run(request, out, image);
    if (instrument_link.lost() && result == done)
        result = instrument_link.when_lost ? instrument_link.when_lost().value_or(no_connection) : no_connection;
    instrument_link.let_go();
    instrument_link.aside.reset();
    if ((request.command == "log" || request.command == "serve") && result == done)
        return done; // a signal is how a log or a server ends
    return stop_signal() != 0 ? signal_exit_code(stop_signal()) : result;
}

} // namespace
