// Every modal dialog of the program runs through exec_dialog, so that a test
// (or the screenshot tool) can work a dialog with its real widgets instead of
// blocking on it.
#pragma once

#include <functional>

class QDialog;

namespace omx::ui {

using DialogHandler = std::function<void(QDialog &)>;

// Runs the dialog modally and returns its result. With a handler installed
// the dialog is shown, the handler works it (and should close it), and the
// result is returned without a loop of its own.
int exec_dialog(QDialog &dialog);

// Installs a handler; an empty one restores normal modal dialogs.
void set_dialog_handler(DialogHandler handler);

} // namespace omx::ui
