#include "main_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>

#include "backup.h"
#include "callbacks.h"
#include "com_setup.h"
#include "comp_conf_dialog.h"
#include "config_files.h"
#include "file_paths.h"
#include "file_paths_dialog.h"
#include "gpib_setup_dialog.h"
#include "info_panels.h"
#include "interface_setup.h"
#include "log_conf_dialog.h"
#include "meas_conf_dialog.h"
#include "measure_panel.h"
#include "measure_panel_state.h"
#include "memory_dialog.h"
#include "model.h"
#include "popups.h"
#include "printer_dialogs.h"
#include "printer_setup_dialog.h"
#include "readout_dialog.h"
#include "serial_setup_dialog.h"
#include "temp_conf_dialog.h"
#include "upload.h"
#include "user_export_dialog.h"

namespace omx {

MainWindow *main_panel = nullptr;

namespace {

bool quit_asked = false;

// Load configuration: the file into the model, then, on consent, into the
// instrument.
void load_configuration()
{
    if (load_configuration_from_hard_disc(st_file_paths) != 1)
        return;
    if (LG_ConfirmPopup(QStringLiteral("Frage :"), QStringLiteral("Wollen Sie die Konfiguration in das Gerät übertragen?")) == 1)
        download_current_state();
    if (meas_panel_loaded) {
        came_from_log_config = 1;
        UpdateMeasurePanel();
    }
}

std::map<MenuItem, MenuCommand> &commands()
{
    static std::map<MenuItem, MenuCommand> c = {
        {MENU_PRINTER_INTERFACE, [] { load_printer_setup(); }},
        {MENU_STORAGE_FOLDERS, [] { set_file_paths(); }},
        {MENU_INTERFACE_GPIB,
         [] {
             if (gpib_setup() == 1)
                 connection_follow_up();
         }},
        {MENU_INTERFACE_SERIAL,
         [] {
             if (serial_setup() == 1)
                 connection_follow_up();
         }},
        {MENU_EXPORT_FORMAT, [] { load_user_export_panel(); }},
        {MENU_ACTIVATE_MEMORY, [] { activate_memory(); }},
        {MENU_SAVE_MEMORY, [] { save_memory(); }},
        {MENU_MEASUREMENT_CONFIG, [] { measurement_config(); }},
        {MENU_DATALOGGER_CONFIG, [] { log_config(); }},
        {MENU_COMPARATOR_CONFIG, [] { compare_config(); }},
        {MENU_TEMPERATURE_CONFIG, [] { temp_config(); }},
        {MENU_ACCESS_CONFIG, [] { access_config(); }},
        {MENU_PRINTER_CONFIG, [] { print_config(); }},
        {MENU_MEASUREMENT_PANEL, [] { open_measure_panel(); }},
        {MENU_DATALOGGER_READOUT, [] { datalogger_readout_command(); }},
        {MENU_SAVE_CONFIGURATION, [] { save_configuration_to_hard_disc(st_file_paths); }},
        {MENU_LOAD_CONFIGURATION, [] { load_configuration(); }},
        {MENU_MAKE_BACKUP, [] { MakeBackupFile(st_file_paths); }},
        {MENU_LOAD_BACKUP, [] { LoadBackupFile(st_file_paths); }},
        {MENU_QUIT, [] { CB_Main(); }},
        {MENU_PROGRAM_INFO, [] { show_program_info(); }},
        {MENU_DEVICE_INFO, [] { show_device_info(); }},
    };
    return c;
}

const char *const not_yet = "In dieser Programmversion noch nicht verfügbar.";

} // namespace

bool menu_command_exists(MenuItem item)
{
    return commands().count(item) > 0;
}

void register_menu_command(MenuItem item, MenuCommand command)
{
    commands()[item] = std::move(command);
    if (main_panel) {
        QAction *a = main_panel->action(item);
        a->setEnabled(true);
        a->setToolTip(a->text());
        a->setStatusTip(QString());
    }
}

MainWindow::MainWindow()
{
    setWindowTitle(QStringLiteral("Ohmsentrix 4710"));
    resize(1100, 720);
    QMenuBar *bar = menuBar();

    settings_menu_ = bar->addMenu(QStringLiteral("&Einstellungen"));
    add(settings_menu_, MENU_PRINTER_INTERFACE, QStringLiteral("&Drucker-Schnittstelle..."));
    add(settings_menu_, MENU_EXPORT_FORMAT, QStringLiteral("&Export-Format..."));
    add(settings_menu_, MENU_STORAGE_FOLDERS, QStringLiteral("&Speicherorte..."));
    QMenu *interface = settings_menu_->addMenu(QStringLiteral("Sc&hnittstelle"));
    add(interface, MENU_INTERFACE_GPIB, QStringLiteral("&GPIB (IEEE 488.2)..."))->setCheckable(true);
    add(interface, MENU_INTERFACE_SERIAL, QStringLiteral("&Seriell (RS-232)..."))->setCheckable(true);

    QMenu *instrument = bar->addMenu(QStringLiteral("&Gerät"));
    add(instrument, MENU_ACTIVATE_MEMORY, QStringLiteral("Gespeicherte Einstellung &aktivieren..."));
    add(instrument, MENU_SAVE_MEMORY, QStringLiteral("Einstellung &speichern..."));
    instrument->addSeparator();
    add(instrument, MENU_MEASUREMENT_CONFIG, QStringLiteral("&Messung..."));
    add(instrument, MENU_DATALOGGER_CONFIG, QStringLiteral("&Datenlogger..."));
    add(instrument, MENU_COMPARATOR_CONFIG, QStringLiteral("&Komparator..."));
    add(instrument, MENU_TEMPERATURE_CONFIG, QStringLiteral("&Temperaturkompensation..."));
    add(instrument, MENU_ACCESS_CONFIG, QStringLiteral("Geräte&zugriff..."));
    add(instrument, MENU_PRINTER_CONFIG, QStringLiteral("D&rucker..."));

    QMenu *file = bar->addMenu(QStringLiteral("&Datei"));
    add(file, MENU_SAVE_CONFIGURATION, QStringLiteral("Konfiguration &speichern..."));
    add(file, MENU_LOAD_CONFIGURATION, QStringLiteral("Konfiguration &laden..."));
    file->addSeparator();
    add(file, MENU_MAKE_BACKUP, QStringLiteral("&Backup erstellen..."));
    add(file, MENU_LOAD_BACKUP, QStringLiteral("Backup l&aden..."));
    file->addSeparator();
    add(file, MENU_QUIT, QStringLiteral("B&eenden"));

    add(nullptr, MENU_MEASUREMENT_PANEL, QStringLiteral("&Messfenster"));
    add(nullptr, MENU_DATALOGGER_READOUT, QStringLiteral("Datenlogger a&uslesen"));

    info_menu_ = bar->addMenu(QStringLiteral("&Info"));
    add(info_menu_, MENU_PROGRAM_INFO, QStringLiteral("&Programm-Information..."));
    add(info_menu_, MENU_DEVICE_INFO, QStringLiteral("&Geräte-Information..."));

    auto *centre = new QLabel(QStringLiteral("Ohmsentrix 4710"), this);
    centre->setAlignment(Qt::AlignCenter);
    QFont f = centre->font();
    f.setPointSize(f.pointSize() * 2);
    f.setBold(true);
    centre->setFont(f);
    centre->setStyleSheet(QStringLiteral("color: palette(mid);"));
    setCentralWidget(centre);
    placeholder_ = centre;
    connection_ = new QLabel(this);
    statusBar()->addWidget(connection_, 1);
    show_connection(false);
}

void MainWindow::show_panel(QWidget *panel)
{
    takeCentralWidget(); // the placeholder is kept for later
    placeholder_->hide();
    placeholder_->setParent(this);
    setCentralWidget(panel);
    panel->show();
}

void MainWindow::remove_panel(QWidget *panel)
{
    if (centralWidget() != panel)
        return;
    takeCentralWidget();
    panel->hide();
    setCentralWidget(placeholder_);
    placeholder_->show();
}

void MainWindow::show_connection(bool connected)
{
    if (!connected) {
        connection_->setText(QStringLiteral("Keine Verbindung zum Gerät"));
        return;
    }
    const QString how = com.interface == 0
                            ? QStringLiteral("GPIB-Adresse %1").arg(com.gpib_address)
                            : QStringLiteral("RS-232 COM%1, %2 Baud").arg(com.com_port).arg(com.baud_rate);
    connection_->setText(QStringLiteral("Verbunden: %1 %2, Serien-Nr. %3, Firmware %4  –  %5")
                             .arg(QString::fromLatin1(text_of(device.manufacturer)),
                                  QString::fromLatin1(text_of(device.model)),
                                  QString::fromLatin1(text_of(device.serial_number)),
                                  QString::fromLatin1(text_of(device.firmware_version)), how));
}

QString MainWindow::connection_text() const
{
    return connection_->text();
}

QAction *MainWindow::add(QMenu *menu, MenuItem item, const QString &caption)
{
    QAction *a = menu ? menu->addAction(caption) : menuBar()->addAction(caption);
    if (menu)
        menu->setToolTipsVisible(true);
    connect(a, &QAction::triggered, this, [this, item] {
        CB_MainBar(item);
        // the marks show the interface in use, not the entry last chosen
        if (item == MENU_INTERFACE_GPIB || item == MENU_INTERFACE_SERIAL)
            apply_marks();
    });
    if (!commands().count(item)) {
        a->setEnabled(false);
        a->setToolTip(QString::fromUtf8(not_yet));
        a->setStatusTip(QString::fromUtf8(not_yet));
    }
    actions_[item] = a;
    return a;
}

void MainWindow::set_interface_marks(int interface)
{
    marks_ = interface;
    apply_marks();
}

void MainWindow::apply_marks()
{
    actions_[MENU_INTERFACE_GPIB]->setChecked(marks_ == 0);
    actions_[MENU_INTERFACE_SERIAL]->setChecked(marks_ == 1);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // Closing the window only asks; quitting discards it.
    event->ignore();
    CB_Main();
}

int CB_MainBar(int item)
{
    ui::CallbackScope scope;
    const auto it = commands().find(static_cast<MenuItem>(item));
    if (it != commands().end() && it->second)
        it->second();
    return 0;
}

int CB_Main()
{
    if (LG_ConfirmPopup(QStringLiteral("Frage :"), QStringLiteral("Wollen Sie das Programm beenden")) == 1)
        quit_user_interface();
    return 0;
}

void quit_user_interface()
{
    quit_asked = true;
    QCoreApplication::quit();
}

bool quit_requested()
{
    return quit_asked;
}

void set_interface_check_marks(int interface)
{
    if (main_panel)
        main_panel->set_interface_marks(interface);
}

void show_connection_state(bool connected)
{
    if (main_panel)
        main_panel->show_connection(connected);
}

} // namespace omx
