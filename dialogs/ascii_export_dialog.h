// The ASCII export dialog: the user picks the export type, then the export
// runs (measured values or the last data logger read-out).
#pragma once

#include <QDialog>

class QListWidget;
class QPushButton;

namespace omx {

// Opens the dialog (modal) and returns when it is closed.
void open_ascii_export_dialog();

class AsciiExportDialog : public QDialog {
public:
    AsciiExportDialog();
    QListWidget *types() const { return types_; }

    int CB_AsciiExport();
    int CB_AsciiExportOk();
    int CB_AsciiExportList();
    int CB_AsciiExportCancel();
    // Cancel, Escape and the window's close button: value export stays off.
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QListWidget *types_;
    QPushButton *ok_, *cancel_;
    bool filled_ = false;
};

} // namespace omx
