// omx4710ctl: the operating program's instrument functions for scripts and
// headless use, on the program's own code.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QDateTime>
#include <QElapsedTimer>
#include <QSaveFile>
#include <QThread>
#include <cmath>
#include <cstdio>
#include <optional>

#include "ascii_export.h"
#include "com_setup.h"
#include "command_tables.h"
#include "connection.h"
#include "gpib_access.h"
#include "logger_counts.h"
#include "logger_readout.h"
#include "measure_display.h"
#include "read_pacing.h"
#include "model.h"
#include "popups.h"
#include "qv4710.h"
#include "upload.h"

using namespace omx;

namespace {

enum ExitCode { done = 0, usage_error = 2, no_connection = 3, file_error = 4, not_a_configuration = 5 };

const char *const help_text =
    "Usage: omx4710ctl [options] COMMAND [FILE]\n"
    "\n"
    "Commands:\n"
    "  identify               connect and print the instrument's identification\n"
    "  read-state FILE.cfg    read the whole instrument state into a configuration file\n"
    "  write-state FILE.cfg   write a configuration file into the instrument\n"
    "  measure                measure and write the values (type CSV (ISO 8601, UTF-8), with the\n"
    "                         comparator class) to standard output or to --output\n"
    "  logger                 read data logger block --block (all values, or --from..--to) and write\n"
    "                         them (type CSV (ISO 8601, UTF-8)) to standard output or to --output\n"
    "\n"
    "Options:\n"
    "  --serial PORT          RS-232 on COM port PORT (1..16); OHMSENTRIX_COM<PORT> may name its device\n"
    "  --baud RATE            baud rate of --serial (default 9600)\n"
    "  --gpib ADDRESS         GPIB with this primary address (0..30)\n"
    "  --logger yes|no        write-state: also write the data logger layout and the slot names;\n"
    "                         yes clears the instrument's data logger (default no)\n"
    "  --count N              measure: N values (default 1)\n"
    "  --seconds T            measure: for T seconds instead\n"
    "  --block B              logger: the block (0..31)\n"
    "  --from A, --to Z       logger: the values A to Z of the block (default all)\n"
    "  --output FILE          measure, logger: the file to write (default standard output)\n"
    "  --comment TEXT         measure, logger: the comment in the file's head\n"
    "  -h, --help             this text\n"
    "\n"
    "Without --serial or --gpib the interface settings of the operating program (Com.stp) are used.\n"
    "\n"
    "Exit codes: 0 done, 2 usage error, 3 no connection to the instrument,\n"
    "            4 the file cannot be read or written, 5 the file is not a configuration (3900 bytes).\n";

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
        std::fprintf(stderr, "omx4710ctl: %s %s\n", qPrintable(r.title), qPrintable(QString(r.text).replace('\n', ' ')));
        return ui::PopupAnswer{r.escape_button, {}, true};
    });
}

QString interface_text()
{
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
    const int rc = com.interface == 0 ? qv4710_init_gpib(com.gpib_address, 13, 0, idn, &ohmsentrix)
                                      : qv4710_init_serial(com.com_port, com.baud_rate, 10.0, idn, 0, &ohmsentrix);
    if (rc == 0) {
        split_identification(idn);
        check_new_version();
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

// Where measure and logger write: a file (each line on the disc at once) or standard output.
class Output {
public:
    bool open(const QString &path)
    {
        if (path.isEmpty())
            return file_.open(stdout, QIODevice::WriteOnly | QIODevice::Unbuffered);
        file_.setFileName(path);
        return file_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered);
    }
    bool write(const QByteArray &bytes) { return file_.write(bytes) == bytes.size() && file_.flush(); }

private:
    QFile file_;
};

// Values one after the other at the instrument's pace; a measurement set to
// single values is started again for each. 0, or the exit code of a failure.
int measure(Output &out, std::optional<int> count, std::optional<double> seconds, const QString &comment)
{
    if (!out.write(csv_head_text(csv_values_head(comment))))
        return fail(file_error, QStringLiteral("cannot write the output"));
    const MeasurementConfiguration &m = measurement_configuration;
    const int period = value_period_ms(m.nplc, m.average_type, m.average_count);
    QElapsedTimer clock;
    clock.start();
    qint64 first_ms = -1;
    int rows = 0, failures = 0;
    int rc = qv4710_meas_start(ohmsentrix);
    if (rc != 0) {
        qv4710_meas_stop(ohmsentrix);
        return fail(no_connection, QStringLiteral("the instrument does not start measuring (status %1)").arg(rc));
    }
    int result = done;
    while (count ? rows < *count : clock.elapsed() < static_cast<qint64>(*seconds * 1000.0)) {
        char reply[QV4710_REPLY_SIZE] = "";
        rc = qv4710_meas_read_string(ohmsentrix, reply);
        if (rc == QV4710_NO_VALUE) {
            QThread::msleep(static_cast<unsigned long>(std::max(5, period / 4)));
            continue;
        }
        QByteArray shown;
        if (rc == 0) {
            shown = display_for_reply(QByteArray(reply), m.display_mode).text;
        } else if (rc == QV4710_OVER_RANGE || (rc >= QV4710_FRES_FIRST && rc <= QV4710_FRES_LAST)) {
            qstrcpy(reply, rc == QV4710_OVER_RANGE ? ">>>" : "");
            shown = rc == QV4710_OVER_RANGE ? display_for_reply(">>>", 0).text : status_text(rc).toLatin1();
        } else {
            if (++failures >= 3) { // as the program: three failed exchanges in a row lose the link
                result = fail(no_connection, QStringLiteral("the instrument stopped answering (status %1)").arg(rc));
                break;
            }
            continue;
        }
        failures = 0;
        std::optional<double> temperature;
        if (tempconf.state == 1 && tempconf.temp_source != 0) {
            double t = 0.0;
            if (qv4710_get_temp_value(ohmsentrix, &t) == 0)
                temperature = t;
        }
        MeasuredRow row = row_of_reading(reply, shown, reading_context(temperature));
        const QDateTime now = QDateTime::currentDateTime();
        if (first_ms < 0)
            first_ms = now.toMSecsSinceEpoch();
        row.number = ++rows;
        row.time = iso_time(now);
        row.seconds = static_cast<double>(now.toMSecsSinceEpoch() - first_ms) / 1000.0;
        if (!out.write(csv_row_text(row))) {
            result = fail(file_error, QStringLiteral("cannot write the output"));
            break;
        }
        if (m.continuous == 0)
            qv4710_meas_start(ohmsentrix); // the next single value
    }
    qv4710_meas_stop(ohmsentrix);
    wait_until_idle();
    return result;
}

// The values of the active block from upload.from_index to upload.to_index.
int read_logger(Output &out, const QString &comment)
{
    upload.values_only = 0;
    upload.with_statistics = 1;
    if (read_data_logger_values([](int) {}) != 1)
        return fail(file_error, QStringLiteral("no memory for the read-out"));
    QByteArray text = csv_head_text(csv_logger_head(comment));
    for (const MeasuredRow &row : logger_rows())
        text += csv_row_text(row);
    if (!out.write(text))
        return fail(file_error, QStringLiteral("cannot write the output"));
    return done;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("omx4710ctl"));
    QCommandLineParser parser;
    const QCommandLineOption help({"h", "help"}, "help");
    const QCommandLineOption serial("serial", "port", "PORT");
    const QCommandLineOption baud("baud", "baud", "RATE", "9600");
    const QCommandLineOption gpib("gpib", "address", "ADDRESS");
    const QCommandLineOption logger("logger", "logger", "yes|no", "no");
    const QCommandLineOption count("count", "count", "N");
    const QCommandLineOption seconds("seconds", "seconds", "T");
    const QCommandLineOption block("block", "block", "B");
    const QCommandLineOption from("from", "from", "A");
    const QCommandLineOption to("to", "to", "Z");
    const QCommandLineOption output("output", "output", "FILE");
    const QCommandLineOption comment("comment", "comment", "TEXT");
    parser.addOptions({help, serial, baud, gpib, logger, count, seconds, block, from, to, output, comment});
    if (!parser.parse(QCoreApplication::arguments()))
        return fail(usage_error, parser.errorText() + "\n\n" + help_text);
    if (parser.isSet(help)) {
        std::fputs(help_text, stdout);
        return done;
    }
    const QStringList args = parser.positionalArguments();
    const QString command = args.value(0);
    const bool needs_file = command == "read-state" || command == "write-state";
    const bool writes_values = command == "measure" || command == "logger";
    if (!(command == "identify" || needs_file || writes_values) || args.size() != (needs_file ? 2 : 1))
        return fail(usage_error, QStringLiteral("what to do? (omx4710ctl --help)"));
    // measure and logger: their options, checked before anything goes to the instrument
    const auto number_of = [&](const QCommandLineOption &o, double lowest, double highest) -> std::optional<double> {
        bool ok = false;
        const double v = QLocale::c().toDouble(parser.value(o), &ok);
        if (!ok || v < lowest || v > highest)
            return std::nullopt;
        return v;
    };
    std::optional<int> value_count;
    std::optional<double> measure_seconds;
    int logger_block = 0, logger_from = 0, logger_to = 0;
    if (command == "measure") {
        if (parser.isSet(count) && parser.isSet(seconds))
            return fail(usage_error, QStringLiteral("--count or --seconds, not both"));
        if (parser.isSet(seconds)) {
            measure_seconds = number_of(seconds, 0.001, 1e7);
            if (!measure_seconds)
                return fail(usage_error, QStringLiteral("--seconds takes a number of seconds above 0"));
        } else {
            const std::optional<double> n = parser.isSet(count) ? number_of(count, 1, 1e9) : std::optional<double>(1);
            if (!n || *n != std::floor(*n))
                return fail(usage_error, QStringLiteral("--count takes a whole number from 1"));
            value_count = static_cast<int>(*n);
        }
    }
    if (command == "logger") {
        const std::optional<double> b = number_of(block, 0, logger_blocks - 1);
        if (!parser.isSet(block) || !b || *b != std::floor(*b))
            return fail(usage_error, QStringLiteral("logger needs --block 0..%1").arg(logger_blocks - 1));
        logger_block = static_cast<int>(*b);
        if (parser.isSet(from) != parser.isSet(to))
            return fail(usage_error, QStringLiteral("--from and --to go together"));
        if (parser.isSet(from)) {
            const std::optional<double> a = number_of(from, 1, logger_capacity), z = number_of(to, 1, logger_capacity);
            if (!a || !z || *a != std::floor(*a) || *z != std::floor(*z) || *a > *z)
                return fail(usage_error, QStringLiteral("--from and --to take indices 1..%1, from not above to")
                                             .arg(logger_capacity));
            logger_from = static_cast<int>(*a);
            logger_to = static_cast<int>(*z);
        }
    }
    if (!writes_values && (parser.isSet(count) || parser.isSet(seconds) || parser.isSet(block) || parser.isSet(from) ||
                           parser.isSet(to) || parser.isSet(output) || parser.isSet(comment)))
        return fail(usage_error, QStringLiteral("those options belong to measure and logger"));
    if (parser.isSet(serial) && parser.isSet(gpib))
        return fail(usage_error, QStringLiteral("--serial or --gpib, not both"));
    const QString logger_answer = parser.value(logger).toLower();
    if (logger_answer != "yes" && logger_answer != "no")
        return fail(usage_error, QStringLiteral("--logger takes yes or no"));
    answer_popups(logger_answer == "yes");

    set_default_print_settings();
    load_port_mapping();
    load_gpib_access(); // the GPIB card's library or the USB-GPIB adapter, as the program keeps it
    if (parser.isSet(serial) || parser.isSet(gpib)) {
        bool ok = true;
        if (parser.isSet(serial)) {
            com.interface = 1;
            com.com_port = static_cast<int16_t>(parser.value(serial).toInt(&ok));
            bool baud_ok = false;
            com.baud_rate = parser.value(baud).toInt(&baud_ok);
            ok = ok && baud_ok;
        } else {
            com.interface = 0;
            com.gpib_address = parser.value(gpib).toInt(&ok);
        }
        if (!ok)
            return fail(usage_error, QStringLiteral("port, baud rate and address are numbers"));
    } else if (load_com_setup() != 1) {
        return fail(usage_error, QStringLiteral("no interface given and no interface settings stored (Com.stp)"));
    }

    // The file is checked before anything goes to the instrument.
    if (command == "read-state" && !QFileInfo(args[1]).absoluteDir().exists())
        return fail(file_error, QStringLiteral("cannot write %1: no such folder").arg(args[1]));
    Output out;
    if (writes_values && !out.open(parser.value(output)))
        return fail(file_error, QStringLiteral("cannot write %1").arg(parser.value(output)));
    QByteArray image;
    if (command == "write-state") {
        QFile file(args[1]);
        if (!file.open(QIODevice::ReadOnly))
            return fail(file_error, QStringLiteral("cannot read %1").arg(args[1]));
        image = file.read(configuration_image_size + 1);
        if (image.size() != configuration_image_size)
            return fail(not_a_configuration, QStringLiteral("%1 is not a configuration file (%2 bytes, not 3900)")
                                                 .arg(args[1])
                                                 .arg(image.size()));
    }

    if (const int rc = connect_instrument(); rc != 0) {
        const QString hint = connection_hint(rc);
        return fail(no_connection, QStringLiteral("no connection over %1 (status %2)%3")
                                       .arg(interface_text())
                                       .arg(rc)
                                       .arg(hint.isEmpty() ? QString() : "\n" + hint));
    }

    int result = done;
    if (command == "identify") {
        print_identification();
    } else if (command == "measure") {
        wait_until_idle();
        upload_current_state(0);
        result = measure(out, value_count, measure_seconds, parser.value(comment));
    } else if (command == "logger") {
        wait_until_idle();
        upload_current_state(1);
        datalog.active_block = logger_block;
        qv4710_send_scpi(ohmsentrix,
                         (QByteArray(qv4710::commands::select_readout_block) + QByteArray::number(logger_block)).constData());
        QThread::msleep(50);
        get_counts();
        const int values = active_block_values();
        upload.from_index = parser.isSet(from) ? logger_from : 1;
        upload.to_index = parser.isSet(from) ? logger_to : values;
        if (values == 0)
            std::fprintf(stderr, "omx4710ctl: block %d holds no values\n", logger_block);
        if (upload.to_index > values) {
            result = fail(usage_error, QStringLiteral("block %1 holds %2 values, not %3").arg(logger_block).arg(values).arg(upload.to_index));
        } else {
            if (values == 0)
                upload.to_index = 0; // the head alone
            result = read_logger(out, parser.value(comment));
        }
    } else if (command == "read-state") {
        wait_until_idle();
        upload_current_state(1);
        qv4710_send_scpi(ohmsentrix, qv4710::commands::abort_printout);
        QSaveFile file(args[1]);
        const QByteArray state = write_configuration_image();
        if (!file.open(QIODevice::WriteOnly) || file.write(state) != state.size() || !file.commit())
            result = fail(file_error, QStringLiteral("cannot write %1").arg(args[1]));
        else
            std::printf("read-state: %d bytes written to %s\n", static_cast<int>(state.size()), qPrintable(args[1]));
    } else {
        // The file's settings go to the instrument; the identification stays
        // that of the instrument connected.
        const Device connected = device;
        read_configuration_image(image);
        device = connected;
        wait_until_idle();
        download_current_state();
        std::printf("write-state: %s written to the instrument%s\n", qPrintable(args[1]),
                    logger_answer == "yes" ? " with the data logger layout and slot names" : "");
    }
    qv4710_close(ohmsentrix);
    return result;
}
