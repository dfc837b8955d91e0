// The user's own export format ("user.for"): extension and the two separators.
#pragma once

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace omx {

// Opens the dialog (modal).
void load_user_export_panel();

class UserExportDialog : public QDialog {
public:
    UserExportDialog();
    QLineEdit *extension() const { return extension_; }
    QComboBox *column_separator() const { return column_; }
    QComboBox *decimal_separator() const { return decimal_; }

    int CB_UserExportOk();
    int CB_UserExportCancel();

private:
    QLineEdit *extension_;
    QComboBox *column_, *decimal_;
};

} // namespace omx
