// Pieces every dialog of the program has.
#pragma once

#include <QLabel>
#include <QString>
#include <functional>

class QHBoxLayout;
class QPushButton;
class QWidget;

namespace omx::ui {

// Gives a new control the object name tests and the program find it by.
template <class Control>
Control *named(Control *control, const char *name)
{
    control->setObjectName(QString::fromLatin1(name));
    return control;
}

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

// A text that reports left clicks.
class ClickableLabel : public QLabel {
public:
    using QLabel::QLabel;
    std::function<void()> on_click;

protected:
    void mousePressEvent(QMouseEvent *event) override;
};

// Display-only: the control shows its value but takes no input, without
// looking dimmed. Off again: an input control.
void set_display_only(QWidget *control, bool display_only);
bool is_display_only(const QWidget *control);

// Locked: a control that cannot change now (while a measurement runs) looks
// dimmed, says why in its tooltip and, hovered or clicked, in the window's
// status bar, and takes no click or key (it counts as display-only). Off
// again: as it was before.
void set_locked(QWidget *control, bool locked, const QString &why);
bool is_locked(const QWidget *control);

// The mouse wheel over a drop-down or number field below `root` scrolls what
// holds it instead of changing its value: a setting changes only by a
// deliberate click or key.
void wheel_scrolls_past_selectors(QWidget *root);

} // namespace omx::ui
