// The main window and its menu bar: every function of the program is
// reached from here.
#pragma once

#include <QMainWindow>
#include <memory>

#include "link_state.h"
#include "program_window.h"

class QAction;
class QLabel;
class QMenu;
class QTimer;

namespace omx {

class StateWatch;

// The menu commands (their places, captions and callbacks are one table in
// main_window.cpp).
enum MenuItem {
    MENU_PRINTER_INTERFACE,
    MENU_EXPORT_FORMAT,
    MENU_STORAGE_FOLDERS,
    MENU_NETWORK_ACCESS,
    MENU_LINK_TRACE,
    MENU_INTERFACE_GPIB,
    MENU_INTERFACE_SERIAL,
    MENU_RECONNECT,
    MENU_AUTO_RECONNECT,
    MENU_LINK_HISTORY,
    MENU_ACTIVATE_MEMORY,
    MENU_SAVE_MEMORY,
    MENU_MEASUREMENT_CONFIG,
    MENU_DATALOGGER_CONFIG,
    MENU_COMPARATOR_CONFIG,
    MENU_TEMPERATURE_CONFIG,
    MENU_ACCESS_CONFIG,
    MENU_PRINTER_CONFIG,
    MENU_SAVE_CONFIGURATION,
    MENU_LOAD_CONFIGURATION,
    MENU_MAKE_BACKUP,
    MENU_LOAD_BACKUP,
    MENU_OPEN_MEASUREMENT,
    MENU_QUIT,
    MENU_MEASUREMENT_PANEL,
    MENU_LOT_WINDOW,
    MENU_DATALOGGER_READOUT,
    MENU_PROGRAM_INFO,
    MENU_DEVICE_INFO,
    MENU_ITEMS
};

// How long the notice of a link that came back stays.
inline constexpr int return_notice_ms = 20000;

class MainWindow : public QMainWindow {
public:
    MainWindow();
    ~MainWindow() override;

    QAction *action(MenuItem item) const { return actions_[item]; }
    QMenu *settings_menu() const { return settings_menu_; }
    QMenu *info_menu() const { return info_menu_; }

    // Marks the interface in use: 0 GPIB, 1 RS-232.
    void set_interface_marks(int interface);
    // The measurement panel takes the window's working area while it is open.
    void show_panel(QWidget *panel);
    void remove_panel(QWidget *panel);

    // Shows in the status bar which instrument is connected, and how.
    void show_connection(bool connected);
    // The same for every state of the link, in its colour, with a detail
    // ("seit 10:32:15", "Versuch 3").
    void show_link(LinkState state, const QString &detail = QString());
    QString connection_text() const;

    // A notice about the link under the menu bar that stops nothing: the
    // loss (red) or the return (green, going by itself after a while), with
    // "Jetzt verbinden" and the course of the link at hand.
    void show_link_notice(const QString &text, LinkState state);
    void hide_link_notice();
    QString link_notice_text() const; // empty while none is shown
    // The course of the link (losses and returns with their times), in a
    // window that stays open beside the others.
    void show_link_history();
    QWidget *link_history_window() const { return history_; }
    void refresh_link_history();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void apply_marks();
    void build_link_notice();
    QAction *actions_[MENU_ITEMS] = {};
    int marks_ = -1; // interface marked: -1 none, 0 GPIB, 1 RS-232
    QLabel *connection_ = nullptr;
    QLabel *not_sent_ = nullptr; // the settings shown are a loaded file's, not sent
    std::unique_ptr<StateWatch> state_watch_;
    QWidget *notice_ = nullptr;
    QLabel *notice_text_ = nullptr;
    QWidget *reconnect_button_ = nullptr;
    QTimer *notice_timer_ = nullptr;
    QWidget *history_ = nullptr;
    QWidget *placeholder_ = nullptr;
    QMenu *settings_menu_ = nullptr;
    QMenu *info_menu_ = nullptr;
};

// The main window while the program runs.
extern MainWindow *main_panel;

// The callback of every menu command. Returns 0.
int CB_MainBar(int item);
// The main window's close event: asks before quitting. Returns 0.
int CB_Main();
// Ends the event loop (the shutdown follows).
void quit_user_interface();
// Whether the user has asked to quit.
bool quit_requested();

} // namespace omx
