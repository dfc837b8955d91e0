// omx4710ctl: the operating program's instrument functions for scripts and
// headless use, on the program's own code.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cstdio>

#include "com_setup.h"
#include "command_tables.h"
#include "connection.h"
#include "gpib_access.h"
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
    "\n"
    "Options:\n"
    "  --serial PORT          RS-232 on COM port PORT (1..16); OHMSENTRIX_COM<PORT> may name its device\n"
    "  --baud RATE            baud rate of --serial (default 9600)\n"
    "  --gpib ADDRESS         GPIB with this primary address (0..30)\n"
    "  --logger yes|no        write-state: also write the data logger layout and the slot names;\n"
    "                         yes clears the instrument's data logger (default no)\n"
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
    parser.addOptions({help, serial, baud, gpib, logger});
    if (!parser.parse(QCoreApplication::arguments()))
        return fail(usage_error, parser.errorText() + "\n\n" + help_text);
    if (parser.isSet(help)) {
        std::fputs(help_text, stdout);
        return done;
    }
    const QStringList args = parser.positionalArguments();
    const QString command = args.value(0);
    const bool needs_file = command == "read-state" || command == "write-state";
    if (!(command == "identify" || needs_file) || args.size() != (needs_file ? 2 : 1))
        return fail(usage_error, QStringLiteral("what to do? (omx4710ctl --help)"));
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
