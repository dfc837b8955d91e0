#include "startup.h"

#include <QApplication>
#include <cstdio>

#include "ascii_export.h"
#include "busy_cursor.h"
#include "com_setup.h"
#include "gpib_access.h"
#include "command_tables.h"
#include "connection.h"
#include "file_paths.h"
#include "gpib_setup_dialog.h"
#include "interface_setup.h"
#include "link_supervisor.h"
#include "link_trace_sink.h"
#include "main_window.h"
#include "measure_cycle.h"
#include "network_access.h"
#include "version.h"
#include "quick_settings.h"
#include "measure_panel_state.h"
#include "model.h"
#include "number_text.h"
#include "pause.h"
#include "popups.h"
#include "program_folder.h"
#include "progress_window.h"
#include "qv4710.h"
#include "serial_setup_dialog.h"
#include "upload.h"
#include "window_memory.h"

#include <QElapsedTimer>

namespace omx {

void install_driver_wait_hook()
{
    qv4710_set_wait_hook([] { ui::keep_painting(); });
}

bool demonstration_requested(const QStringList &arguments)
{
    // "MESSE" and "messeXY" both count, "mess" does not, and neither does a second argument beside
    // a matching one.
    return arguments.size() == 1 &&
           arguments[0].left(5).compare(QStringLiteral("messedemo").left(5), Qt::CaseInsensitive) == 0 &&
           arguments[0].size() >= 5;
}

int setup()
{
    const int choice = ui::button_popup(
        QStringLiteral("Schnittstellen Einstellungen"), QStringLiteral("Bitte wählen Sie die Schnittstelle aus"),
        {QStringLiteral("Seriell (RS232)"), QStringLiteral("GPIB    (488.2)"), QStringLiteral("Abbrechen")}, 0, 3, 0);
    // Stays 1 even when the chosen dialog does not return 1: the program then runs on without the
    // connection follow-up. Only a choice other than 1 or 2 gives -1.
    int result = 1;
    if (choice == 1) {
        if (serial_setup() == 1)
            connection_follow_up();
    } else if (choice == 2) {
        if (gpib_setup() == 1)
            connection_follow_up();
    } else {
        delete main_panel;
        // Cleared because shutdown_program still tests and deletes this pointer after a cancelled
        // start.
        main_panel = nullptr;
        result = -1;
    }
    CreateDirFromPath(join_path(curr_dir, QStringLiteral("EXPORT")));
    return result;
}

bool start_program(const QStringList &arguments)
{
    ui::use_popup_windows();
    graphic_ctrl_loaded = 0;
    measure_store_mode = 0;
    messedemo_4710_start = demonstration_requested(arguments) ? 1 : 0;
    LoadFilePathsFromFile(st_file_paths);
    set_default_print_settings();
    curr_dir = locate_program_own_folder();
    load_port_mapping();
    load_gpib_access();

    install_link_supervision({end_measurement_without_instrument, show_instrument_anew});
    main_panel = new MainWindow;
    restore_window_settings(*main_panel);
    upload_current_state_panel = new ui::ProgressWindow(main_panel);
    main_panel->show();
    QString network_error; // the instrument on the network, as set before
    if (!apply_network_access(network_error))
        ui::message_popup(ui::error_title, network_error);

    if (load_com_setup() != 1)
        return setup() == 1;

    int rc = 0;
    {
        ui::BusyCursor busy;
        if (com.interface == 0)
            rc = qv4710_init_gpib(com.gpib_address, gpib_timeout_code(reply_timeout), 0, buf, &ohmsentrix);
        else
            rc = qv4710_init_serial(com.com_port, com.baud_rate, reply_timeout, buf, 0, &ohmsentrix);
        ui::pause(long_pause);
    }
    if (rc != 0) {
        link_failed();
        report_connection_failure(rc);
        return true;
    }
    split_identification(buf);
    check_new_version();
    set_interface_check_marks(com.interface == 0 ? 0 : 1);
    link_connected();
    take_up_connected_instrument();
    return true;
}

void shutdown_program()
{
    stop_network_access();
    discard_measure_panel(); // with the window, and no pointer left to it
    // Must happen before the delete, as the geometry is read from the living window.
    if (main_panel)
        remember_window_settings(*main_panel);
    delete main_panel;
    main_panel = nullptr;
    upload_current_state_panel = nullptr; // owned by the main window
    if (measure_store_mode == 1)
        close_export_file();
    qv4710_close(ohmsentrix);
}

int run_program(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) { // no window needed for these
        if (QByteArray(argv[i]) == "--version") {
            std::printf("omx4710 %s\n", OMX_VERSION);
            return 0;
        }
        if (QByteArray(argv[i]) == "--help" || QByteArray(argv[i]) == "-h") {
            std::printf("Usage: omx4710 [messedemo] [--trace FILE]\n"
                        "The operating program of the Ohmsentrix 4710 (a window).\n"
                        "  messedemo     the demonstration cycling of the register outputs offered\n"
                        "  --trace FILE  every exchange with the instrument into FILE\n"
                        "  --version     the program's version\n"
                        "Without a window: omx4710ctl (omx4710ctl --help).\n");
            return 0;
        }
    }
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("quorvel"));
    QApplication::setApplicationName(QStringLiteral("Ohmsentrix 4710"));
    ui::use_german_toolkit_texts();
    ui::use_decimal_point();
    install_driver_wait_hook();
    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();
    // --trace FILE: every exchange with the instrument into FILE.
    if (const qsizetype t = arguments.indexOf(QStringLiteral("--trace")); t >= 0) {
        QString problem;
        if (t + 1 >= arguments.size() || !trace_link_to_file(arguments[t + 1], problem)) {
            std::fprintf(stderr, "omx4710: %s\n",
                         qPrintable(problem.isEmpty() ? QStringLiteral("--trace needs a file") : problem));
            return 2;
        }
        arguments.remove(t, 2);
    }
    if (start_program(arguments))
        app.exec();
    shutdown_program();
    return 0;
}

} // namespace omx
