#include "link_supervisor.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTimer>

#include "ascii_export.h"
#include "busy_cursor.h"
#include "callbacks.h"
#include "com_setup.h"
#include "connection.h"
#include "exchange_tally.h"
#include "interface_setup.h"
#include "main_window.h"
#include "measure_cycle.h"
#include "measure_panel.h"
#include "measure_panel_state.h"
#include "pause.h"
#include "popups.h"
#include "qv4710.h"
#include "upload.h"

namespace omx {

double serial_reply_timeout = 10.0;

namespace {

LinkMonitor monitor;
QTimer *reconnect_timer = nullptr;
bool loss_pending = false;

const char *const auto_reconnect_key = "Verbindung/automatisch";

void show_state()
{
    show_link_state(monitor.state());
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

// What follows the loss, once the exchange that noticed it has ended.
void handle_loss()
{
    loss_pending = false;
    if (monitor.state() != LinkState::lost)
        return;
    close_lost_link();
    show_state();
    const bool was_measuring = measuring == 1;
    end_measurement_without_instrument();
    const bool was_exporting = measure_store_mode == 1;
    if (was_exporting) {
        close_export_file(); // every line written so far stays in the file
        measure_store_mode = 0;
        set_store_values_switch(false);
    }
    QString text = QStringLiteral("Die Verbindung zum Ohmsentrix Typ 4710 ist unterbrochen.\n\n");
    if (was_measuring)
        text += QStringLiteral("Die Messung wurde beendet.\n");
    if (was_exporting)
        text += QStringLiteral("Die Exportdatei wurde geschlossen; alle bis dahin exportierten Werte sind gespeichert.\n");
    text += auto_reconnect()
                ? QStringLiteral("\nDas Programm verbindet sich wieder, sobald das Gerät antwortet.")
                : QStringLiteral("\nVerbinden Sie wieder über Einstellungen > Schnittstelle > Verbindung wiederherstellen.");
    ui::message_popup(ui::error_title, text);
    if (auto_reconnect() && reconnect_timer)
        reconnect_timer->start();
}

void on_exchange(int, int status)
{
    tally_exchange(status);
    if (monitor.report(status) && !loss_pending) {
        loss_pending = true; // the driver is still in its call: act after it
        QTimer::singleShot(0, QCoreApplication::instance(), handle_loss);
    }
}

void try_again()
{
    if (monitor.state() != LinkState::lost || !auto_reconnect() || ui::callback_running())
        return;
    reconnect_now();
}

} // namespace

LinkState link_state()
{
    return monitor.state();
}

void install_link_supervision()
{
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
    show_state();
}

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
    monitor.set(LinkState::reconnecting);
    show_state();
    qv4710_close(ohmsentrix);
    ui::pause(long_pause);
    int rc;
    {
        ui::BusyCursor busy;
        rc = com.interface == 0 ? qv4710_init_gpib(com.gpib_address, 13, 0, buf, &ohmsentrix)
                                : qv4710_init_serial(com.com_port, com.baud_rate, serial_reply_timeout, buf, 0, &ohmsentrix);
    }
    if (rc != QV4710_OK) {
        monitor.set(LinkState::lost);
        show_state();
        return rc;
    }
    split_identification(buf);
    check_new_version();
    set_interface_check_marks(com.interface == 0 ? 0 : 1);
    link_connected();
    {
        ui::BusyCursor busy;
        upload_current_state(1);
    }
    if (meas_panel_loaded)
        UpdateMeasurePanel();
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
    return QSettings().value(QString::fromLatin1(auto_reconnect_key), true).toBool();
}

void set_auto_reconnect(bool on)
{
    QSettings().setValue(QString::fromLatin1(auto_reconnect_key), on);
    if (!on && reconnect_timer)
        reconnect_timer->stop();
    else if (on && reconnect_timer && monitor.state() == LinkState::lost)
        reconnect_timer->start();
}

} // namespace omx
