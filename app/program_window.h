// What the parts of the program below the main window ask of it: its menu,
// its working area and its status of the link. Each does nothing while there
// is no main window (main_window.cpp keeps them).
#pragma once

#include <QString>

#include "link_state.h"

class QWidget;

namespace omx {

// Whether the main window is there.
bool main_window_open();
// The settings and information menus and the data logger readout are dimmed
// while a measurement runs.
void dim_menu_while_measuring(bool dim);
// The menu commands that open the measurement window and the lot window
// ("Serienprüfung") are offered only while neither is open: both take the
// working area.
void offer_measure_panel(bool offered);
// The measurement window takes the main window's working area while it is open.
void show_in_main_window(QWidget *panel);
void remove_from_main_window(QWidget *panel);

// Marks the interface in use in the main menu.
void set_interface_check_marks(int interface);
// Shows the connection in the main window.
void show_connection_state(bool connected);
void show_link_state(LinkState state, const QString &detail = QString());
void show_link_notice(const QString &text, LinkState state);
// The course of the link changed: an open history window shows it.
void link_history_changed();

} // namespace omx
