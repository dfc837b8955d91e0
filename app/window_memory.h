// What the program remembers of its window between starts: the main window's
// size and position and the measurement window's chart choices, in
// "Fenster.ini" in the program folder (a file, like the other settings).
#pragma once

#include <QString>

class QMainWindow;

namespace omx {

QString window_settings_path();
// Restores what the last run remembered (nothing on the very first start).
void restore_window_settings(QMainWindow &window);
void remember_window_settings(const QMainWindow &window);

} // namespace omx
