#include "main_window.h"

#include <QFile>

#include <QDir>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <iterator>
#include <map>

#include "backup.h"
#include "callbacks.h"
#include "com_setup.h"
#include "gpib_access.h"
#include "comp_conf_dialog.h"
#include "config_files.h"
#include "exchange_tally.h"
#include "file_paths.h"
#include "file_paths_dialog.h"
#include "gpib_setup_dialog.h"
#include "info_panels.h"
#include "interface_setup.h"
#include "link_supervisor.h"
#include "log_conf_dialog.h"
#include "lot_window.h"
#include "meas_conf_dialog.h"
#include "link_trace_window.h"
#include "network_access.h"
#include "measure_cycle.h"
#include "measure_panel.h"
#include "quick_settings.h"
#include "measure_panel_state.h"
#include "memory_dialog.h"
#include "model.h"
#include "popups.h"
#include "printer_dialogs.h"
#include "printer_setup_dialog.h"
#include "review_window.h"
#include "readout_dialog.h"
#include "serial_setup_dialog.h"
#include "state_changes.h"
#include "temp_conf_dialog.h"
#include "upload.h"
#include "user_export_dialog.h"

namespace omx {

// Null while there is no main window. The free functions below test it, but some menu commands use
// it directly, so it has to be set before a menu entry can be triggered.
MainWindow *main_panel = nullptr;

namespace {

// Goes from false to true in quit_user_interface() and is not set back; from then on closeEvent()
// lets the window close.
bool quit_asked = false;

// Load configuration: the file into the model, then, on consent, into the
// instrument.
void load_configuration()
{
    if (load_configuration_from_hard_disc(st_file_paths) != 1)
        return;
    // sent, the transfer announces what the instrument took; kept, the program's views show the file's settings
    if (LG_ConfirmPopup(ui::question_title, QStringLiteral("Wollen Sie die Konfiguration in das Gerät übertragen?")) == 1) {
        download_current_state();
    } else {
        set_loaded_not_sent(true);
        announce_state_change(StateChange::with_logger_layout);
    }
}

// The main menu, in the order of the menu bar: where each entry stands (a menu
// of the bar, "menu/submenu", or null for the bar itself), its caption, and
// what it does.
struct MenuEntry {
    MenuItem item;
    // Compared by address in CB_MainBar(), so an entry has to use one of the shared menu name
    // constants; the same text written out again could fail the comparison.
    const char *menu;
    // UTF-8; the letter after "&" is the entry's access key.
    const char *caption;
    // A plain function pointer: the lambdas in the table can have no captures and reach the window
    // through main_panel.
    void (*command)();
    bool checkable = false;
    // Has an effect only inside a menu; for an entry of the bar itself (menu null) the constructor
    // ignores it.
    bool separator_before = false;
    const char *shortcut = nullptr;
};

const char *const settings_menu_name = "&Einstellungen";
// The part before the slash has to match the parent menu's name exactly, "&" included, because the
// constructor looks the parent up by that text.
const char *const interface_menu_name = "&Einstellungen/Sc&hnittstelle";
const char *const instrument_menu_name = "&Gerät";
const char *const file_menu_name = "&Datei";
const char *const info_menu_name = "&Info";

// Runs an interface's setup and goes on to the follow-up only when it returns 1; after any other
// result nothing more is done here.
void connect_after(int (*setup)())
{
    if (setup() == 1)
        connection_follow_up();
}

const MenuEntry menu_entries[] = {
    {MENU_PRINTER_INTERFACE, settings_menu_name, "&Drucker-Schnittstelle...", [] { load_printer_setup(); }},
    {MENU_EXPORT_FORMAT, settings_menu_name, "&Export-Format...", [] { load_user_export_panel(); }},
    {MENU_STORAGE_FOLDERS, settings_menu_name, "&Speicherorte...", [] { set_file_paths(); }},
    {MENU_NETWORK_ACCESS, settings_menu_name, "&Netzwerk-Zugriff...", [] { network_access_command(); }},
    {MENU_LINK_TRACE, settings_menu_name, "&Verbindungsprotokoll...", [] { show_link_trace_window(main_panel); }},
    {MENU_INTERFACE_GPIB, interface_menu_name, "&GPIB (IEEE 488.2)...", [] { connect_after(gpib_setup); }, true},
    {MENU_INTERFACE_SERIAL, interface_menu_name, "&Seriell (RS-232)...", [] { connect_after(serial_setup); }, true},
    {MENU_RECONNECT, interface_menu_name, "&Verbindung wiederherstellen", [] { reconnect_command(); }, false, true},
    {MENU_AUTO_RECONNECT, interface_menu_name, "&Automatisch wieder verbinden",
     [] { set_auto_reconnect(main_panel->action(MENU_AUTO_RECONNECT)->isChecked()); }, true},
    {MENU_LINK_HISTORY, interface_menu_name, "Verbindungs&verlauf...", [] { main_panel->show_link_history(); }},
    {MENU_ACTIVATE_MEMORY, instrument_menu_name, "Gespeicherte Einstellung &aktivieren...", [] { activate_memory(); }},
    {MENU_SAVE_MEMORY, instrument_menu_name, "Einstellung &speichern...", [] { save_memory(); }},
    {MENU_MEASUREMENT_CONFIG, instrument_menu_name, "&Messung...", [] { measurement_config(); }, false, true},
    {MENU_DATALOGGER_CONFIG, instrument_menu_name, "&Datenlogger...", [] { log_config(); }},
    {MENU_COMPARATOR_CONFIG, instrument_menu_name, "&Komparator...", [] { compare_config(); }},
    {MENU_TEMPERATURE_CONFIG, instrument_menu_name, "&Temperaturkompensation...", [] { temp_config(); }},
    {MENU_ACCESS_CONFIG, instrument_menu_name, "Geräte&zugriff...", [] { access_config(); }},
    {MENU_PRINTER_CONFIG, instrument_menu_name, "D&rucker...", [] { print_config(); }},
    {MENU_SAVE_CONFIGURATION, file_menu_name, "Konfiguration &speichern...",
     [] {
         if (save_configuration_to_hard_disc(st_file_paths) == 1 && main_panel) // said, as a user wants to know
             main_panel->statusBar()->showMessage(
                 QStringLiteral("Konfiguration gespeichert: %1")
                     .arg(QDir::toNativeSeparators(QFile::decodeName(text_of(file_name)))),
                 8000);
     }},
    {MENU_LOAD_CONFIGURATION, file_menu_name, "Konfiguration &laden...", [] { load_configuration(); }},
    {MENU_MAKE_BACKUP, file_menu_name, "&Backup erstellen...", [] { MakeBackupFile(st_file_paths); }, false, true},
    {MENU_LOAD_BACKUP, file_menu_name, "Backup l&aden...", [] { LoadBackupFile(st_file_paths); }},
    {MENU_OPEN_MEASUREMENT, file_menu_name, "&Messung öffnen…", [] { open_measurement_command(); }, false, true},
    {MENU_QUIT, file_menu_name, "B&eenden", [] { CB_Main(); }, false, true, "Ctrl+Q"},
    {MENU_MEASUREMENT_PANEL, nullptr, "&Messfenster", [] { open_measure_panel(measure_cycle_handlers()); }, false,
     false, "Ctrl+M"},
    {MENU_LOT_WINDOW, nullptr, "Serien&prüfung", [] { open_lot_window(); }, false, false, "Ctrl+L"},
    {MENU_DATALOGGER_READOUT, nullptr, "Datenlogger a&uslesen", [] { datalogger_readout_command(); }},
    {MENU_PROGRAM_INFO, info_menu_name, "&Programm-Information...", [] { show_program_info(); }},
    {MENU_DEVICE_INFO, info_menu_name, "&Geräte-Information...", [] { show_device_info(); }},
};
// Compares only the number of entries; that each item stands in the table exactly once is up to
// whoever edits it, since the constructor files the actions by item.
static_assert(std::size(menu_entries) == MENU_ITEMS, "one entry for each menu command");

// Linear search by item, null when the table has no such entry; CB_MainBar() relies on that null
// to ignore unknown items.
const MenuEntry *entry_of(int item)
{
    for (const MenuEntry &e : menu_entries)
        if (e.item == item)
            return &e;
    return nullptr;
}

} // namespace

MainWindow::MainWindow()
{
    setWindowTitle(QStringLiteral("Ohmsentrix 4710"));
    resize(1100, 720);
    std::map<QString, QMenu *> menus;
    const auto menu_at = [&](const char *path) -> QMenu * {
        if (!path)
            return nullptr;
        const QString name = QString::fromUtf8(path);
        if (QMenu *m = menus[name])
            return m;
        const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
        QMenu *m = slash < 0 ? menuBar()->addMenu(name) : menus.at(name.left(slash))->addMenu(name.mid(slash + 1));
        m->setToolTipsVisible(true);
        return menus[name] = m;
    };
    for (const MenuEntry &e : menu_entries) {
        QMenu *menu = menu_at(e.menu);
        if (menu && e.separator_before)
            menu->addSeparator();
        const QString caption = QString::fromUtf8(e.caption);
        QAction *a = menu ? menu->addAction(caption) : menuBar()->addAction(caption);
        a->setCheckable(e.checkable);
        if (e.shortcut)
            a->setShortcut(QKeySequence(QString::fromLatin1(e.shortcut)));
        const MenuItem item = e.item;
        connect(a, &QAction::triggered, this, [this, item] {
            // the marks show the interface in use, not the entry last chosen
            if (item == MENU_INTERFACE_GPIB || item == MENU_INTERFACE_SERIAL)
                apply_marks();
            ui::command(this, [this, item] {
                CB_MainBar(item);
                if (item == MENU_INTERFACE_GPIB || item == MENU_INTERFACE_SERIAL)
                    apply_marks();
            });
        });
        actions_[item] = a;
    }
    actions_[MENU_AUTO_RECONNECT]->setChecked(auto_reconnect());
    settings_menu_ = menus.at(QString::fromUtf8(settings_menu_name));
    info_menu_ = menus.at(QString::fromUtf8(info_menu_name));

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
    // while the program holds a configuration it did not send, every window says so
    not_sent_ = new QLabel(QStringLiteral("Einstellungen aus Datei – nicht an das Gerät übertragen"), this);
    not_sent_->setObjectName(QStringLiteral("not_sent"));
    not_sent_->setToolTip(QStringLiteral("Die angezeigten Einstellungen sind die der geladenen Konfiguration. "
                                         "Das Gerät misst mit seinen eigenen, bis die Konfiguration übertragen "
                                         "oder die Einstellungen neu gelesen werden."));
    not_sent_->setStyleSheet(QStringLiteral("color: #8a5a00; font-weight: bold;"));
    statusBar()->addPermanentWidget(not_sent_);
    const auto show_not_sent = [this] { not_sent_->setVisible(loaded_not_sent()); };
    show_not_sent();
    state_watch_ = std::make_unique<StateWatch>([show_not_sent](StateChange) { show_not_sent(); });
    show_connection(false);
    build_link_notice();
}

MainWindow::~MainWindow() = default;

// Builds the notice bar once, hidden; show_link_notice() and hide_link_notice() then only change
// its text, colours and visibility.
void MainWindow::build_link_notice()
{
    auto *bar = new QToolBar(QStringLiteral("Verbindung"), this);
    bar->setObjectName(QStringLiteral("link_notice"));
    bar->setMovable(false);
    bar->setFloatable(false);
    // Keeps the bar out of the main window's context menu, where Qt would otherwise let the user
    // switch it on or off apart from the notice logic.
    bar->toggleViewAction()->setVisible(false);
    auto *box = new QWidget(bar);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(8, 4, 8, 4);
    notice_text_ = new QLabel(box);
    notice_text_->setWordWrap(true);
    notice_text_->setObjectName(QStringLiteral("link_notice_text"));
    row->addWidget(notice_text_, 1);
    auto *now = new QPushButton(QStringLiteral("Jetzt verbinden"), box);
    now->setObjectName(QStringLiteral("link_notice_reconnect"));
    now->setToolTip(QStringLiteral("Sofort versuchen, die Verbindung wiederherzustellen"));
    connect(now, &QPushButton::clicked, this, [this] { ui::command(this, [] { reconnect_command(); }); });
    reconnect_button_ = now;
    row->addWidget(now);
    auto *history = new QPushButton(QStringLiteral("Verlauf..."), box);
    history->setToolTip(QStringLiteral("Wann die Verbindung unterbrochen und wiederhergestellt wurde"));
    connect(history, &QPushButton::clicked, this, [this] { show_link_history(); });
    row->addWidget(history);
    auto *hide = new QPushButton(QStringLiteral("Ausblenden"), box);
    connect(hide, &QPushButton::clicked, this, [this] { hide_link_notice(); });
    row->addWidget(hide);
    bar->addWidget(box);
    // Lets the box take the bar's full width, so that the wrapped text has room and the buttons
    // stand at the right.
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    addToolBar(Qt::TopToolBarArea, bar);
    bar->hide();
    notice_ = bar;
    notice_timer_ = new QTimer(this);
    notice_timer_->setSingleShot(true);
    connect(notice_timer_, &QTimer::timeout, this, [this] { hide_link_notice(); });
}

// Only LinkState::lost gives the red notice with the reconnect button; every other state is shown
// in green and goes away by itself after return_notice_ms. A new notice replaces the one before.
// Stopping the timer on a loss matters because one still running from an earlier return would hide
// the loss.
void MainWindow::show_link_notice(const QString &text, LinkState state)
{
    const bool lost = state == LinkState::lost;
    notice_text_->setText(text);
    notice_->setStyleSheet(lost ? QStringLiteral("background: #ffebee; color: #b71c1c; font-weight: bold;")
                                : QStringLiteral("background: #e8f5e9; color: #1b5e20; font-weight: bold;"));
    reconnect_button_->setVisible(lost);
    notice_->show();
    // a return is news for a while; a loss stays until it is over or hidden
    if (lost)
        notice_timer_->stop();
    else
        notice_timer_->start(return_notice_ms);
}

void MainWindow::hide_link_notice()
{
    notice_timer_->stop();
    // The text is cleared as well as the bar hidden, because link_notice_text() reports any text
    // left in the label as a current notice.
    notice_text_->clear();
    notice_->hide();
}

QString MainWindow::link_notice_text() const
{
    // isVisible() is false for the bar while the main window itself is not shown, so a text in the
    // label counts as well.
    return notice_->isVisible() || !notice_text_->text().isEmpty() ? notice_text_->text() : QString();
}

// The dialog is made at the first call and kept as a child of the window. Closing it only hides
// it, so history_ stays valid and later calls fill and show the same dialog.
void MainWindow::show_link_history()
{
    if (!history_) {
        auto *w = new QDialog(this);
        w->setObjectName(QStringLiteral("link_history"));
        w->setWindowTitle(QStringLiteral("Verbindungsverlauf"));
        w->setModal(false);
        auto *layout = new QVBoxLayout(w);
        auto *list = new QListWidget(w);
        list->setObjectName(QStringLiteral("link_history_list"));
        layout->addWidget(list);
        auto *close = new QPushButton(QStringLiteral("Schließen"), w);
        connect(close, &QPushButton::clicked, w, &QDialog::hide);
        layout->addWidget(close, 0, Qt::AlignRight);
        w->resize(460, 300);
        history_ = w;
    }
    refresh_link_history();
    history_->show();
    history_->raise();
}

void MainWindow::refresh_link_history()
{
    // Before the history has first been opened there is nothing to fill; show_link_history() fills
    // the list itself when it makes the dialog.
    if (!history_)
        return;
    auto *list = history_->findChild<QListWidget *>();
    list->clear();
    for (const LinkEvent &e : link_history())
        list->addItem(QStringLiteral("%1   %2").arg(e.when.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")), e.what));
    // The last entry of link_history() is at the bottom, so scrolling there brings it into view
    // after each refill.
    list->scrollToBottom();
}

// Takes the current central widget out before setting the new one, because setCentralWidget()
// would delete a widget still in place, and the placeholder is needed again in remove_panel().
void MainWindow::show_panel(QWidget *panel)
{
    takeCentralWidget(); // the placeholder is kept for later
    placeholder_->hide();
    // takeCentralWidget() leaves the widget without a parent; as a child of the window again, the
    // placeholder is destroyed with it.
    placeholder_->setParent(this);
    setCentralWidget(panel);
    panel->show();
}

void MainWindow::remove_panel(QWidget *panel)
{
    // A panel that is not the one on show is left alone, so a late call cannot remove another
    // panel that has taken its place.
    if (centralWidget() != panel)
        return;
    // Taken out, not deleted: the panel has no parent afterwards and belongs to the caller again.
    takeCentralWidget();
    panel->hide();
    setCentralWidget(placeholder_);
    placeholder_->show();
}

void MainWindow::show_connection(bool connected)
{
    show_link(connected ? LinkState::connected : LinkState::none);
}

// Writes the status line from the state and from the current values in com, gpib_access() and
// device, so these have to be up to date before the call. `detail` is used only for lost and
// reconnecting.
void MainWindow::show_link(LinkState state, const QString &detail)
{
    // Interface 0 is GPIB, anything else is shown as serial. With address 12 the text is
    // "GPIB-Adresse 12"; through a USB adapter with device number 0 it becomes "GPIB-Adresse 12
    // über USB-GPIB-Adapter 0".
    QString how = com.interface == 0 ? QStringLiteral("GPIB-Adresse %1").arg(com.gpib_address)
                                     : QStringLiteral("RS-232 COM%1, %2 Baud").arg(com.com_port).arg(com.baud_rate);
    if (com.interface == 0 && gpib_access().access == GpibAccess::usb_adapter)
        how += QStringLiteral(" über USB-GPIB-Adapter %1").arg(gpib_access().adapter_device);
    QString text, colour;
    switch (state) {
    case LinkState::none:
        text = QStringLiteral("Keine Verbindung zum Gerät");
        break;
    case LinkState::connected:
        // All five texts go into one arg() call, which replaces the places in a single pass; with
        // chained calls a "%" and digit in a text from the instrument could be taken for a place
        // to fill.
        text = QStringLiteral("Verbunden: %1 %2, Serien-Nr. %3, Firmware %4  –  %5")
                   .arg(latin1(device.manufacturer), latin1(device.model), latin1(device.serial_number),
                        latin1(device.firmware_version), how);
        colour = QStringLiteral("#1b5e20");
        break;
    case LinkState::silent:
        text = QStringLiteral("Gerät antwortet nicht …  –  %1").arg(how);
        colour = QStringLiteral("#8a5a00");
        break;
    case LinkState::lost:
        // The space belongs to the detail, so an empty one leaves no gap: with "seit 10:32" the
        // line reads "… unterbrochen seit 10:32  –  …", without it "… unterbrochen  –  …".
        text = QStringLiteral("Verbindung zum Gerät unterbrochen%1  –  %2")
                   .arg(detail.isEmpty() ? QString() : QStringLiteral(" ") + detail, how);
        colour = QStringLiteral("#b71c1c");
        break;
    case LinkState::reconnecting:
        text = QStringLiteral("Verbinde wieder mit dem Gerät …%1  –  %2")
                   .arg(detail.isEmpty() ? QString() : QStringLiteral(" (") + detail + QStringLiteral(")"), how);
        colour = QStringLiteral("#8a5a00");
        break;
    }
    connection_->setText(text);
    // LinkState::none sets no colour; the empty style sheet then removes the colour of the state
    // before.
    connection_->setStyleSheet(colour.isEmpty() ? QString() : QStringLiteral("color: %1; font-weight: bold;").arg(colour));
}

QString MainWindow::connection_text() const
{
    return connection_->text();
}

// 0 marks GPIB and 1 serial; any other number clears both marks. The value is kept so that the
// menu can restore the marks after Qt has switched one on a click.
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
    // Closing the window only asks; quitting discards it. Once the user has
    // chosen to quit, the window closes without asking again.
    if (quit_asked) {
        event->accept();
        return;
    }
    // The close is refused first and the question asked afterwards; on consent
    // quit_user_interface() ends the program, otherwise the window simply stays open.
    event->ignore();
    ui::command(this, [] { CB_Main(); });
}

// Runs the command of a menu item; the result is 0 in every case, also for an item that is not in
// the table.
int CB_MainBar(int item)
{
    ui::CallbackScope scope;
    const MenuEntry *e = entry_of(item);
    if (!e)
        return 0;
    // Taken before the command so that only exchanges left unanswered during it count: 7 before
    // and 9 after brings the message, 7 and 7 does not, whatever went unanswered earlier.
    const std::int64_t unanswered = exchanges_without_answer();
    e->command();
    // A dialog of the instrument whose settings the instrument did not all
    // take says so (a lost link has said so already).
    if (e->menu == instrument_menu_name && exchanges_without_answer() != unanswered &&
        link_state() != LinkState::lost)
        ui::message_popup(ui::error_title,
                          QStringLiteral("Das Gerät hat nicht alle Einstellungen angenommen.\n"
                                         "Bitte Gerät und Verbindung prüfen."));
    return 0;
}

// Asked from the menu's quit entry and from closeEvent(); only the answer 1 quits, and the return
// value does not tell which answer was given.
int CB_Main()
{
    if (LG_ConfirmPopup(ui::question_title, QStringLiteral("Wollen Sie das Programm beenden")) == 1)
        quit_user_interface();
    return 0;
}

void quit_user_interface()
{
    // Set before quit(), because a close event that arrives while quitting has to find it true, or
    // closeEvent() would refuse it and ask again.
    quit_asked = true;
    QCoreApplication::quit();
}

bool quit_requested()
{
    return quit_asked;
}

bool main_window_open()
{
    return main_panel != nullptr;
}

// Disables the settings menu, and with it the interface submenu inside it, the info menu and the
// datalogger readout; the instrument and file menus stay usable. Has to be called again with false
// to give them back.
void dim_menu_while_measuring(bool dim)
{
    if (!main_panel)
        return;
    main_panel->settings_menu()->menuAction()->setEnabled(!dim);
    main_panel->info_menu()->menuAction()->setEnabled(!dim);
    main_panel->action(MENU_DATALOGGER_READOUT)->setEnabled(!dim);
}

// The measure window and the lot window are offered or withheld together.
void offer_measure_panel(bool offered)
{
    if (!main_panel)
        return;
    main_panel->action(MENU_MEASUREMENT_PANEL)->setEnabled(offered);
    main_panel->action(MENU_LOT_WINDOW)->setEnabled(offered);
}

void show_in_main_window(QWidget *panel)
{
    if (main_panel)
        main_panel->show_panel(panel);
}

// Has an effect only while `panel` is the one on show, as remove_panel() checks.
void remove_from_main_window(QWidget *panel)
{
    if (main_panel)
        main_panel->remove_panel(panel);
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

void show_link_state(LinkState state, const QString &detail)
{
    if (main_panel)
        main_panel->show_link(state, detail);
}

void show_link_notice(const QString &text, LinkState state)
{
    if (main_panel)
        main_panel->show_link_notice(text, state);
}

// Refills the history list if the dialog has been opened before, even while it is hidden.
void link_history_changed()
{
    if (main_panel)
        main_panel->refresh_link_history();
}

} // namespace omx
