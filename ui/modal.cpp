#include "modal.h"

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <algorithm>

#include "callbacks.h"

namespace omx::ui {
namespace {
DialogHandler &handler()
{
    static DialogHandler h;
    return h;
}
// Wide enough for its title beside the window frame's own controls.
void fit_title(QDialog &dialog)
{
    const int title = QFontMetrics(QApplication::font("QMdiSubWindowTitleBar")).horizontalAdvance(dialog.windowTitle());
    const int frame_controls = 120;
    dialog.setMinimumWidth(std::max({dialog.minimumWidth(), dialog.minimumSizeHint().width(), title + frame_controls}));
}

} // namespace

int exec_dialog(QDialog &dialog)
{
    CallbackScope scope; // the dialog's own callbacks run to completion too
    DeafScope deaf;      // and its controls are served by its own loop only
    fit_title(dialog);
    if (handler()) {
        dialog.setModal(true);
        dialog.show();
        handler()(dialog);
        if (dialog.isVisible())
            dialog.reject();
        return dialog.result();
    }
    return dialog.exec();
}

void set_dialog_handler(DialogHandler h)
{
    handler() = std::move(h);
}

} // namespace omx::ui
