// The storage folders dialog: where configurations, backups and the two
// kinds of export go by default.
#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace omx {

// Opens the dialog (modal).
void set_file_paths();

class FilePathsDialog : public QDialog {
public:
    FilePathsDialog();

    // The field of a storage folder index (0 backups, 1 configurations,
    // 2 measured values, 3 data logger).
    QLineEdit *field(int index) const { return fields_[index]; }
    QPushButton *ok_button() const { return ok_; }
    QPushButton *cancel_button() const { return cancel_; }

    int CB_DIRS_PanelBtnOK();
    int CB_DIRS_PanelBtnCancel();

private:
    // The browse and default buttons of a storage folder index.
    int browse(int index);
    int use_default(int index);

    QLineEdit *fields_[4];
    QPushButton *browse_[4];
    QPushButton *defaults_[4];
    QPushButton *ok_, *cancel_;
};

} // namespace omx
