// omx4710ctl's link to the instrument, followed by the program's rules.
#include "omx4710ctl_link.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QThread>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <algorithm>
#include <cstdlib>

#include "omx4710ctl_parts.h"

#include "cancel.h"
#include "com_setup.h"
#include "connection.h"
#include "exchange_tally.h"
#include "gpib_access.h"
#include "model.h"
#include "qv4710.h"
#include "upload.h"

namespace omx::ctl {

Link instrument_link;

namespace {

volatile std::sig_atomic_t asked_to_stop = 0;

void on_signal(int signal)
{
    asked_to_stop = signal;
}

QElapsedTimer &steady_clock()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer c;
        c.start();
        return c;
    }();
    return clock;
}

void on_exchange(int, int status)
{
    exchange_done(status);
}

} // namespace

void exchange_done(int status)
{
    tally_exchange(status);
    instrument_link.report(status);
    instrument_link.last_exchange_ms_ = steady_clock().elapsed();
}

int Link::pause_left_ms() const
{
    if (last_exchange_ms_ < 0)
        return 0;
    return static_cast<int>(std::max<qint64>(0, last_exchange_ms_ + pause_after_exchange_ms - steady_clock().elapsed()));
}

int stop_signal()
{
    return asked_to_stop;
}

int signal_exit_code(int signal)
{
    return 128 + signal; // as a shell reports a program ended by the signal
}

std::int64_t Link::unanswered() const
{
    return exchanges_without_answer() - unanswered_at_start_;
}

QString Link::interface_text() const
{
    if (!resource.isEmpty())
        return QStringLiteral("resource %1").arg(resource);
    if (com.interface == 0 && gpib_access().access == GpibAccess::usb_adapter)
        return QStringLiteral("GPIB address %1 (USB-GPIB adapter %2)").arg(com.gpib_address).arg(gpib_access().adapter_device);
    if (com.interface == 0)
        return QStringLiteral("GPIB address %1").arg(com.gpib_address);
    return QStringLiteral("RS-232 COM%1 (%2) %3 baud").arg(com.com_port).arg(com_port_device(com.com_port)).arg(com.baud_rate);
}

QString Link::lost_text() const
{
    return QStringLiteral("the instrument stopped answering over %1").arg(interface_text());
}

int Link::connect()
{
    char idn[QV4710_REPLY_SIZE] = "";
    const int rc = !resource.isEmpty()
                       ? qv4710_open_resource(resource.toUtf8().constData(), reply_timeout_seconds, idn, &ohmsentrix)
                   : com.interface == 0
                       ? qv4710_init_gpib(com.gpib_address, gpib_timeout_code(reply_timeout_seconds), 0, idn, &ohmsentrix)
                       : qv4710_init_serial(com.com_port, com.baud_rate, reply_timeout_seconds, idn, 0, &ohmsentrix);
    if (rc == 0) {
        split_identification(idn);
        check_new_version();
        monitor_.set(LinkState::connected);
        unanswered_at_start_ = exchanges_without_answer();
    }
    return rc;
}

std::optional<int> Link::connect_or_fail()
{
    if (const int rc = connect(); rc != 0) {
        // The program's hints speak of its COM ports; a serial device named by
        // the resource has none.
        const bool named_device = !resource.isEmpty() && com.interface == 1 && com.com_port == 0;
        const QString hint = named_device ? QString() : connection_hint(rc);
        return fail(no_connection, QStringLiteral("no connection over %1 (%2)%3")
                                       .arg(interface_text())
                                       .arg(status_words(rc))
                                       .arg(hint.isEmpty() ? QString() : "\n" + hint));
    }
    connected = true;
    if (asked_to_stop != 0)
        end_now(fail(signal_exit_code(asked_to_stop), QStringLiteral("stopped by signal %1").arg(int(asked_to_stop))));
    return std::nullopt;
}

bool Link::connect_again(const QElapsedTimer &clock, std::optional<double> seconds)
{
    qv4710_close(ohmsentrix);
    connected = false;
    std::fprintf(stderr, "omx4710ctl: %s; connecting again every 3 s\n", qPrintable(lost_text()));
    const auto in_time = [&] { return !seconds || clock.elapsed() < static_cast<qint64>(*seconds * 1000.0); };
    while (asked_to_stop == 0 && in_time()) {
        if (connect() == 0) {
            connected = true;
            wait_until_idle();
            upload_current_state(0); // the head of the next file names the instrument as it is now
            std::fprintf(stderr, "omx4710ctl: connected again over %s\n", qPrintable(interface_text()));
            return true;
        }
        qv4710_close(ohmsentrix);
        for (int i = 0; i < 30 && asked_to_stop == 0 && in_time(); ++i)
            QThread::msleep(100);
    }
    return false;
}

void Link::let_go()
{
    if (!connected)
        return;
    connected = false; // once, also when a signal comes meanwhile
    const bool stop = measuring && !lost();
    measuring = false;
    if (stop) {
        qv4710_meas_stop(ohmsentrix);
        wait_until_idle();
    }
    qv4710_close(ohmsentrix);
}

void Link::end_now(int code)
{
    let_go();
    aside.reset(); // a file written aside is not put in place
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(code);
}

// Looked at between the exchanges of a long transfer (in its pauses): a lost
// link or a signal ends the tool at once, rather than after every exchange
// still to come has waited for its time-out.
void Link::look_for_an_end()
{
    if (!connected || in_driver_wait)
        return; // not yet, ending already, or inside an exchange
    if (asked_to_stop != 0 && !loop_ends_on_signal)
        end_now(fail(signal_exit_code(asked_to_stop), QStringLiteral("stopped by signal %1").arg(int(asked_to_stop))));
    if (!lost())
        return;
    if (const std::optional<int> code = when_lost ? when_lost() : std::optional<int>(no_connection))
        end_now(*code);
    // Nothing more goes to the lost instrument: the exchanges still to come
    // fail at once, and the transfer ends at its next pause.
    connected = false;
    qv4710_close(ohmsentrix);
    ui::request_cancel();
}

void Link::watch_for_an_end(QTimer &watch)
{
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
#ifdef SIGHUP
    std::signal(SIGHUP, on_signal); // the terminal closed: as SIGTERM
#endif
#ifdef SIGPIPE
    std::signal(SIGPIPE, SIG_IGN); // a closed standard output is a failed write
#endif
    qv4710_set_exchange_hook(&on_exchange);
    QObject::connect(&watch, &QTimer::timeout, [this] { look_for_an_end(); });
    watch.start(10);
}

void print_identification()
{
    std::printf("manufacturer: %s\n", text_of(device.manufacturer).constData());
    std::printf("model: %s\n", text_of(device.model).constData());
    std::printf("serial number: %s\n", text_of(device.serial_number).constData());
    std::printf("firmware: %s\n", text_of(device.firmware_version).constData());
    std::printf("field 5: %s\n", text_of(device.idn_field5).constData());
    std::printf("generation: %s\n", device.new_firmware ? "newer" : "older");
    std::printf("interface: %s\n", qPrintable(instrument_link.interface_text()));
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
                        {"interface", instrument_link.interface_text()},
                        {"resource", instrument_link.resource}};
    std::fputs(QJsonDocument(o).toJson(QJsonDocument::Indented).constData(), stdout);
}

} // namespace omx::ctl
