#include "interface_setup.h"

#include <QFileInfo>

#include "busy_cursor.h"
#include "com_setup.h"
#include "command_tables.h"
#include "connection.h"
#include "measure_panel_state.h"
#include "model.h"
#include "pause.h"
#include "popups.h"
#include "qv4710.h"
#include "upload.h"

namespace omx {

char buf[500];
double reply_timeout = 10.0;
ConnectionFollowers connection_followers;

void report_connection_failure(int code)
{
    ui::message_popup(ui::error_title,
                      QStringLiteral("Keine Verbindung zum Ohmsentrix Typ 4710.\nFehler evtl. bei den "
                                     "Schnittstelleneinstellungen ?\nDatenübertragungskabel OK ?"));
    const QString hint = connection_hint(code);
    if (!hint.isEmpty())
        ui::message_popup(ui::note_title, hint);
}

namespace {

// What follows an init on either link: the message on failure, else the check
// marks, the identification, the status line and "Com.stp".
int finish_connection(int rc, int interface)
{
    if (rc != 0) {
        if (connection_followers.failed)
            connection_followers.failed();
        report_connection_failure(rc);
        return -1;
    }
    // Comes before the made follower, which may rely on the identification being taken.
    split_identification(buf);
    if (connection_followers.made)
        connection_followers.made(interface);
    return save_com_setup() == 1 ? 1 : 0;
}

} // namespace

int connect_serial(int port, int baud_rate)
{
    com.com_port = static_cast<int16_t>(port);
    com.baud_rate = baud_rate;
    qv4710_close(ohmsentrix);
    ui::pause(long_pause);
    com.interface = 1;
    return finish_connection(qv4710_init_serial(com.com_port, com.baud_rate, reply_timeout, buf, 0, &ohmsentrix), 1);
}

int connect_gpib(int address, const GpibAccessSettings &access)
{
    com.gpib_address = address;
    // An open GPIB handle has to be closed while its own library is still in use; a serial handle
    // doesn't depend on that choice.
    if (access != gpib_access()) {
        if (!interface_is_serial)
            qv4710_close(ohmsentrix);
        use_gpib_access(access);
    }
    const int rc = qv4710_init_gpib(com.gpib_address, gpib_timeout_code(reply_timeout), 0, buf, &ohmsentrix);
    com.interface = 0;
    const int result = finish_connection(rc, 0);
    // The access choice is saved only once the other settings are; if that fails, 1 becomes 0,
    // connected but not saved.
    if (result == 1 && !save_gpib_access())
        return 0;
    return result;
}

void take_up_connected_instrument()
{
    wait_until_idle();
    {
        ui::BusyCursor busy;
        upload_current_state(1); // the open views show the state read
    }
    qv4710_send_scpi(ohmsentrix, qv4710::commands::abort_printout);
    ui::pause(long_pause);
    print.printing = 0;
}

void connection_follow_up()
{
    check_new_version();
    ui::BusyCursor busy;
    upload_current_state(1); // the open views show the state just read
}

} // namespace omx
