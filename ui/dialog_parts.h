// Pieces every dialog of the program has.
#pragma once

#include <QString>

class QHBoxLayout;
class QPushButton;
class QWidget;

namespace omx::ui {

// Switches off the minimise, maximise and close frame controls of a panel
// (every panel but the main window).
void without_frame_controls(QWidget &panel);

// A row of buttons at the right edge of a dialog.
struct ButtonRow {
    QHBoxLayout *layout;
    QWidget *parent;
    // A button with an object name (tests find it by that) and a caption.
    QPushButton *add(const char *name, const QString &caption);
};

ButtonRow button_row(QWidget *parent);

} // namespace omx::ui
