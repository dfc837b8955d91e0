/*
 * Prepares environment variables and stored settings, then starts the program from inside the
 * calling process. start_on_com1 stores the COM1 settings before start_program runs, and counts a
 * start that leaves ohmsentrix at 0 as failed.
 */
#include "program_on_sim.h"

#include <QFile>

#include "com_setup.h"
#include "connection.h"
#include "popups.h"
#include "simulator.h"
#include "startup.h"

namespace omx::harness {

void prepare_program(const QString &documents)
{
    qputenv("OHMSENTRIX_DOCUMENTS", QFile::encodeName(documents));
    ui::use_decimal_point();
    install_driver_wait_hook();
}

bool point_com1_at(const sim::BackgroundSimulator &simulator, const QString &port_link)
{
    if (port_link.isEmpty()) {
        qputenv("OHMSENTRIX_COM1", simulator.serial_device().toLocal8Bit());
        return true;
    }
    // QFile::link does not replace an existing name, so the link to an earlier simulator has to go
    // first.
    QFile::remove(port_link);
    const bool linked = QFile::link(simulator.serial_device(), port_link);
    qputenv("OHMSENTRIX_COM1", QFile::encodeName(port_link));
    return linked;
}

bool store_com1_settings()
{
    set_default_print_settings();
    com.interface = 1;
    com.com_port = 1;
    com.baud_rate = 9600;
    com.gpib_address = 10;
    return save_com_setup() == 1;
}

bool start_on_com1(const QStringList &arguments)
{
    store_com1_settings();
    return start_program(arguments) && ohmsentrix != 0;
}

} // namespace omx::harness
