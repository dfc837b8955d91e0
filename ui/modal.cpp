#include "modal.h"

#include <QDialog>

#include "callbacks.h"

namespace omx::ui {
namespace {
DialogHandler &handler()
{
    static DialogHandler h;
    return h;
}
} // namespace

int exec_dialog(QDialog &dialog)
{
    CallbackScope scope; // the dialog's own callbacks run to completion too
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
