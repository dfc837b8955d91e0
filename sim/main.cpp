// omx4710-sim: the virtual Ohmsentrix 4710 as a program of its own.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTextStream>
#include <cstdio>
#include <utility>

#include "gpib_protocol.h"
#include "simulator.h"
#include "value_script.h"

using namespace omx::sim;

namespace {

// --fault NAME or NAME=VALUE (delay=MS, questionable=HEX).
bool apply_fault(Faults &f, const QString &setting)
{
    // The option names are matched exactly, and the last one is spelled differently from its
    // enumerator: "questionable" selects Fault::four_wire. A fault missing from this table cannot
    // be switched on from the command line.
    static const std::pair<const char *, Fault> names[] = {
        {"no-reply", Fault::no_reply},   {"nak", Fault::nak},
        {"eot", Fault::eot},             {"garbage", Fault::garbage},
        {"delay", Fault::delay},         {"closed", Fault::closed},
        {"stuck-measuring", Fault::stuck_measuring}, {"over-long", Fault::over_long},
        {"questionable", Fault::four_wire}};
    // The setting is cut at its first '=': "delay=250" gives name "delay" and value "250". Without
    // an '=' the name is the whole setting and the value is empty, which is normal for the plain
    // switches such as "nak".
    const QString name = setting.section('=', 0, 0);
    const QString value = setting.section('=', 1);
    for (const auto &[n, fault] : names)
        if (name == QLatin1String(n)) {
            // Builds on the faults already in f, so repeated --fault options add up. Only the
            // questionable bits are read as hexadecimal: "questionable=10" passes 16, while
            // "delay=10" passes 10. An empty or unreadable number becomes 0.
            f = with_fault(f, fault, fault == Fault::four_wire ? value.toInt(nullptr, 16) : value.toInt());
            return true;
        }
    // An unknown name leaves f unchanged; main then reports it and stops.
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("omx4710-sim");
    QCoreApplication::setApplicationVersion(QStringLiteral(OMX_SIM_VERSION));
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "The virtual Ohmsentrix 4710: the instrument's side of RS-232 (a new pseudo-terminal, or a given\n"
        "serial device) and of GPIB (a local socket for the shim library libomx4710-gpib).");
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption pty_file("pty-file", "Write the pseudo-terminal's device name into FILE.", "FILE");
    const QCommandLineOption pty_link("pty-link",
                                      "Make PATH a symbolic link to the pseudo-terminal: a name that stays the same "
                                      "when the simulator is started again (as a USB adapter plugged in again).",
                                      "PATH");
    const QCommandLineOption usb_gpib_pty_file(
        "usb-gpib-pty-file",
        "Also be reached through a USB-GPIB adapter (\"++\" commands, controller mode) on a new pseudo-terminal,\n"
        "and write its device name into FILE.",
        "FILE");
    const QCommandLineOption device("device", "Serve a serial device instead of a pseudo-terminal.", "DEVICE");
    const QCommandLineOption baud("baud", "Baud rate of --device (default 9600).", "BAUD", "9600");
    const QCommandLineOption gpib_socket("gpib-socket", "Local socket for the GPIB shim.", "NAME",
                                         QString::fromLatin1(default_gpib_socket));
    const QCommandLineOption gpib_address("gpib-address", "GPIB primary address (default 10).", "N", "10");
    const QCommandLineOption log("log", "Append every command received, and every value made with its number, to FILE.", "FILE");
    const QCommandLineOption fill("fill-logger", "Fill the first data logger blocks with values.");
    const QCommandLineOption idn("idn", "Identification: manufacturer,model,serial,firmware,field5.", "TEXT");
    const QCommandLineOption firmware("firmware", "Firmware field, e.g. V0396 for the older generation.", "TEXT");
    const QCommandLineOption value("value", "Measured resistance in Ohm (default 12.3456).", "OHM");
    const QCommandLineOption noise("noise", "Relative noise of the values (default 0.0002).", "REL");
    const QCommandLineOption drift("drift", "Let the value drift by REL per second.", "REL");
    const QCommandLineOption script("script", "Take the values from FILE, one per line, in Ohm.", "FILE");
    const QCommandLineOption parts("parts",
                                   "Parts put into the fixture one after the other, from FILE: a line "
                                   "\"OHM DWELL GAP\" holds a part of OHM for DWELL s (settling), then the "
                                   "input is open for GAP s; repeated.",
                                   "FILE");
    const QCommandLineOption fault("fault",
                                   "Switch on a fault: no-reply, nak, eot, garbage, delay=MS, closed,\n"
                                   "stuck-measuring, over-long, questionable=HEXBITS. May be repeated.",
                                   "FAULT");
    const QCommandLineOption wire("wire-timing", "Bytes in both directions take their time at this baud rate.", "BAUD");
    const QCommandLineOption pt100("pt100-temperature", "Temperature at the PT100 input in °C.", "C");
    const QCommandLineOption inputs("register-inputs", "Value of the register inputs (0..15).", "N");
    parser.addOptions({pty_file, pty_link, usb_gpib_pty_file, device, baud, gpib_socket, gpib_address, log, fill, idn, firmware, value, noise,
                       drift, script, parts, fault, wire, pt100, inputs});
    parser.process(app);

    Options options;
    if (parser.isSet(idn)) {
        const QList<QByteArray> f = parser.value(idn).toLatin1().split(',');
        if (f.size() != 5) {
            std::fprintf(stderr, "omx4710-sim: --idn needs five comma-separated fields\n");
            return 2;
        }
        options.identity = Identity{f[0], f[1], f[2], f[3], f[4]};
    }
    if (parser.isSet(firmware))
        options.identity.firmware = parser.value(firmware).toLatin1();
    if (parser.isSet(value))
        options.source.value = parser.value(value).toDouble();
    if (parser.isSet(noise))
        options.source.noise = parser.value(noise).toDouble();
    if (parser.isSet(drift)) {
        options.source.kind = ValueSource::drift;
        options.source.drift_per_second = parser.value(drift).toDouble();
    }
    if (parser.isSet(script)) {
        QString error;
        options.source.sequence = read_script(parser.value(script), error);
        if (options.source.sequence.empty()) {
            std::fprintf(stderr, "omx4710-sim: %s\n", qPrintable(error));
            return 2;
        }
        options.source.kind = ValueSource::script;
    }
    if (parser.isSet(parts)) {
        QString error;
        options.source.part_steps = read_parts(parser.value(parts), error);
        if (options.source.part_steps.empty()) {
            std::fprintf(stderr, "omx4710-sim: %s\n", qPrintable(error));
            return 2;
        }
        options.source.kind = ValueSource::parts;
    }
    if (parser.isSet(pt100))
        options.pt100_temperature = parser.value(pt100).toDouble();
    if (parser.isSet(inputs))
        options.register_inputs = parser.value(inputs).toInt();
    options.gpib_address = parser.value(gpib_address).toInt();
    if (parser.isSet(wire))
        options.wire_baud = parser.value(wire).toInt();

    Simulator simulator(options);
    Faults faults;
    for (const QString &f : parser.values(fault))
        if (!apply_fault(faults, f)) {
            std::fprintf(stderr, "omx4710-sim: unknown fault %s\n", qPrintable(f));
            return 2;
        }
    simulator.instrument().set_faults(faults);
    if (parser.isSet(fill))
        simulator.instrument().fill_logger();
    if (parser.isSet(log) && !simulator.log_to_file(parser.value(log))) {
        std::fprintf(stderr, "omx4710-sim: cannot write %s\n", qPrintable(parser.value(log)));
        return 2;
    }

    QString error;
    const bool serial_ok = parser.isSet(device)
                               ? simulator.open_serial_device(parser.value(device), parser.value(baud).toInt(), &error)
                               : simulator.open_pty(&error);
    if (!serial_ok) {
        std::fprintf(stderr, "omx4710-sim: %s\n", qPrintable(error));
        return 1;
    }
    if (!simulator.listen_gpib(parser.value(gpib_socket), &error)) {
        std::fprintf(stderr, "omx4710-sim: GPIB socket: %s\n", qPrintable(error));
        return 1;
    }
    if (parser.isSet(usb_gpib_pty_file) && !simulator.open_usb_gpib_pty(&error)) {
        std::fprintf(stderr, "omx4710-sim: USB-GPIB adapter: %s\n", qPrintable(error));
        return 1;
    }
    const auto write_name = [](const QString &file, const QString &device) {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly)) {
            std::fprintf(stderr, "omx4710-sim: cannot write %s\n", qPrintable(file));
            return false;
        }
        out.write(device.toLocal8Bit() + '\n');
        return true;
    };
    if (parser.isSet(pty_file) && !write_name(parser.value(pty_file), simulator.serial_device()))
        return 1;
    if (parser.isSet(usb_gpib_pty_file) && !write_name(parser.value(usb_gpib_pty_file), simulator.usb_gpib_device()))
        return 1;
    if (parser.isSet(pty_link)) {
        const QString path = parser.value(pty_link);
        QFile::remove(path);
        if (!QFile::link(simulator.serial_device(), path)) {
            std::fprintf(stderr, "omx4710-sim: cannot link %s\n", qPrintable(path));
            return 1;
        }
    }
    std::printf("omx4710-sim: RS-232 on %s, GPIB address %d on socket %s\n", qPrintable(simulator.serial_device()),
                options.gpib_address, qPrintable(parser.value(gpib_socket)));
    if (parser.isSet(usb_gpib_pty_file))
        std::printf("omx4710-sim: USB-GPIB adapter on %s\n", qPrintable(simulator.usb_gpib_device()));
    std::fflush(stdout);
    return app.exec();
}
