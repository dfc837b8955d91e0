#include "link_supervisor.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QSettings>
#include <QTimer>
#include <algorithm>

#include "ascii_export.h"
#include "busy_cursor.h"
#include "callbacks.h"
#include "com_setup.h"
#include "connection.h"
#include "exchange_tally.h"
#include "interface_setup.h"
#include "program_window.h"
#include "measure_panel_state.h"
#include "pause.h"
#include "popups.h"
#include "qv4710.h"
#include "upload.h"
#include "window_memory.h"

namespace omx {

namespace {

LinkMonitor &monitor = link_monitor();
QTimer *reconnect_timer = nullptr;
MeasurementOnLink measurement; // what a loss and a return do to a measurement
bool loss_pending = false;
int attempts = 0;        // attempts to connect again since the link was lost
QDateTime lost_at;       // when it was lost
std::vector<LinkEvent> events;

const char *const auto_reconnect_key = "Verbindung/automatisch";

void note(const QString &what)
{
    events.push_back({QDateTime::currentDateTime(), what});
    link_history_changed();
}

void show_state()
{
    QString detail;
    if (monitor.state() == LinkState::lost && lost_at.isValid()) {
        detail = QStringLiteral("seit %1").arg(lost_at.toString(QStringLiteral("HH:mm:ss")));
        if (attempts > 0) // between two attempts too, not only during one
            detail += QStringLiteral(", %1 %2").arg(attempts).arg(attempts == 1 ? QStringLiteral("Versuch")
                                                                                 : QStringLiteral("Versuche"));
    } else if (monitor.state() == LinkState::reconnecting) {
        detail = QStringLiteral("Versuch %1").arg(attempts);
    }
    show_link_state(monitor.state(), detail);
}

// Nothing more goes to an instrument that does not answer: the exchanges
// still to come of a running transfer fail at once instead of each waiting
// for its time-out. Connecting again opens the link anew. While a driver
// call is still running (its wait lets this run), it is tried again shortly.
void close_lost_link()
{
    if (monitor.state() == LinkState::lost && qv4710_close(ohmsentrix) == QV4710_BUSY)
        QTimer::singleShot(10, QCoreApplication::instance(), close_lost_link);
}

// What follows the loss, once the exchange that noticed it has ended: said in
// the window without stopping anything (no question to answer), and the
// program connects again meanwhile.
void handle_loss()
{
    loss_pending = false;
    if (monitor.state() != LinkState::lost)
        return;
    close_lost_link();
    lost_at = QDateTime::currentDateTime();
    attempts = 0;
    show_state();
    const bool was_measuring = measuring == 1;
    if (measurement.end_without_instrument)
        measurement.end_without_instrument();
    const bool was_exporting = measure_store_mode == 1;
    if (was_exporting) {
        close_export_file(); // every line written so far stays in the file
        measure_store_mode = 0;
        show_store_values_switch(false);
    }
    QString text = QStringLiteral("Die Verbindung zum Ohmsentrix 4710 ist unterbrochen (seit %1).")
                       .arg(lost_at.toString(QStringLiteral("HH:mm:ss")));
    QString what = QStringLiteral("Verbindung unterbrochen");
    if (was_measuring) {
        text += QStringLiteral(" Die Messung wurde beendet.");
        what += QStringLiteral(", Messung beendet");
    }
    if (was_exporting) {
        text += QStringLiteral(" Die Exportdatei wurde geschlossen; alle bis dahin exportierten Werte sind gespeichert.");
        what += QStringLiteral(", Exportdatei geschlossen");
    }
    text += auto_reconnect()
                ? QStringLiteral(" Das Programm verbindet sich wieder, sobald das Gerät antwortet.")
                : QStringLiteral(" Verbinden Sie wieder über Einstellungen > Schnittstelle > Verbindung wiederherstellen.");
    note(what);
    show_link_notice(text, LinkState::lost);
    if (auto_reconnect() && reconnect_timer)
        reconnect_timer->start();
}

// An instrument that stopped answering, or answers again, before the link
// counts as lost: the status bar says so at once.
void handle_silence()
{
    const LinkState s = monitor.state();
    if (s != LinkState::silent && s != LinkState::connected)
        return;
    note(s == LinkState::silent ? QStringLiteral("Gerät antwortet nicht") : QStringLiteral("Gerät antwortet wieder"));
    show_state();
}

void on_exchange(int, int status)
{
    tally_exchange(status);
    if (!monitor.report(status))
        return;
    // the driver is still in its call: act after it
    if (monitor.state() != LinkState::lost)
        QTimer::singleShot(0, QCoreApplication::instance(), handle_silence);
    else if (!loss_pending) {
        loss_pending = true;
        QTimer::singleShot(0, QCoreApplication::instance(), handle_loss);
    }
}

void try_again()
{
    if (monitor.state() != LinkState::lost || !auto_reconnect() || ui::callback_running())
        return;
    reconnect_now();
}

// Connects on the stored interface with the given reply time-out.
int connect_stored_interface(double timeout_seconds)
{
    ui::BusyCursor busy;
    return com.interface == 0
               ? qv4710_init_gpib(com.gpib_address, gpib_timeout_code(timeout_seconds), 0, buf, &ohmsentrix)
               : qv4710_init_serial(com.com_port, com.baud_rate, timeout_seconds, buf, 0, &ohmsentrix);
}

} // namespace

LinkState link_state()
{
    return monitor.state();
}

const std::vector<LinkEvent> &link_history()
{
    return events;
}

void install_link_supervision(MeasurementOnLink on_link)
{
    measurement = std::move(on_link);
    qv4710_set_exchange_hook(&on_exchange);
    if (!reconnect_timer && QCoreApplication::instance()) {
        reconnect_timer = new QTimer(QCoreApplication::instance());
        reconnect_timer->setInterval(reconnect_interval_ms);
        QObject::connect(reconnect_timer, &QTimer::timeout, try_again);
    }
}

void link_connected()
{
    monitor.set(LinkState::connected);
    if (reconnect_timer)
        reconnect_timer->stop();
    note(QStringLiteral("Verbunden"));
    show_state();
}

namespace {

// Connected again after a loss (or on the user's command).
void link_found_again(int tries)
{
    monitor.set(LinkState::connected);
    if (reconnect_timer)
        reconnect_timer->stop();
    note(tries > 1 ? QStringLiteral("Wieder verbunden (%1. Versuch)").arg(tries) : QStringLiteral("Wieder verbunden"));
    // green once the state is read and the notice says so
    show_link_state(LinkState::reconnecting, QStringLiteral("Einstellungen werden gelesen"));
}

} // namespace

void link_failed()
{
    monitor.set(LinkState::none);
    if (reconnect_timer)
        reconnect_timer->stop();
    show_state();
}

int reconnect_now()
{
    ui::CallbackScope scope;
    const bool after_loss = monitor.state() == LinkState::lost;
    ++attempts;
    monitor.set(LinkState::reconnecting);
    show_state();
    qv4710_close(ohmsentrix);
    ui::pause(long_pause);
    // A short look first, so that an instrument that does not answer costs
    // little; then the link's own time-out for the work, the identification
    // not asked for again; then the start-up's steps.
    int rc = connect_stored_interface(std::min(identification_probe_timeout, reply_timeout));
    if (rc == QV4710_OK && reply_timeout > identification_probe_timeout)
        rc = qv4710_set_timeout(ohmsentrix, reply_timeout);
    ui::pause(long_pause);
    if (rc != QV4710_OK) {
        monitor.set(LinkState::lost);
        show_state();
        return rc;
    }
    split_identification(buf);
    check_new_version();
    set_interface_check_marks(com.interface == 0 ? 0 : 1);
    const int tries = attempts;
    link_found_again(tries);
    attempts = 0;
    take_up_connected_instrument(); // as at start-up
    if (measurement.show_anew)
        measurement.show_anew();
    show_state();
    if (after_loss && lost_at.isValid()) {
        const qint64 s = lost_at.secsTo(QDateTime::currentDateTime());
        show_link_notice(QStringLiteral("Die Verbindung ist wiederhergestellt (%1, nach %2 s und %3 %4). "
                                        "Die Einstellungen des Geräts wurden neu gelesen.")
                             .arg(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")))
                             .arg(s)
                             .arg(tries)
                             .arg(tries == 1 ? QStringLiteral("Versuch") : QStringLiteral("Versuchen")),
                         LinkState::connected);
    }
    return rc;
}

void reconnect_command()
{
    const int rc = reconnect_now();
    if (rc != QV4710_OK) {
        report_connection_failure(rc);
        if (auto_reconnect() && reconnect_timer)
            reconnect_timer->start();
    }
}

bool auto_reconnect()
{
    // kept with the window's settings; a choice made before they held it is taken from where it was
    const WindowSettings kept;
    const QString key = QString::fromLatin1(auto_reconnect_key);
    return kept.value(key, QSettings().value(key, true)).toBool();
}

void set_auto_reconnect(bool on)
{
    WindowSettings().set_value(QString::fromLatin1(auto_reconnect_key), on);
    if (!on && reconnect_timer)
        reconnect_timer->stop();
    else if (on && reconnect_timer && monitor.state() == LinkState::lost)
        reconnect_timer->start();
}

namespace {

// A connection through the interface dialogs (transfer/interface_setup.h):
// the link follows it, and the main window shows it.
[[maybe_unused]] const bool connection_followed = [] {
    connection_followers.failed = [] {
        link_failed();
        show_connection_state(false);
    };
    connection_followers.made = [](int interface) {
        set_interface_check_marks(interface);
        link_connected();
    };
    return true;
}();

} // namespace

} // namespace omx
