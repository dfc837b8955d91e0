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
    QPushButton *browse_button(int index) const { return browse_[index]; }
    QPushButton *default_button(int index) const { return defaults_[index]; }
    QPushButton *ok_button() const { return ok_; }
    QPushButton *cancel_button() const { return cancel_; }

    int CB_DIRS_PanelBtnOK();
    int CB_DIRS_PanelBtnCancel();
    int CB_SelectConfigFilePath() { return browse(1); }
    int CB_SelectConfigFileDefPath() { return use_default(1); }
    int CB_SelectBackupFilePath() { return browse(0); }
    int CB_SelectBackUpFileDefPath() { return use_default(0); }
    int CB_SelectMeasValFilePath() { return browse(2); }
    int CB_SelectMeasValFileDefPath() { return use_default(2); }
    int CB_SelectDataLoggerFilePath() { return browse(3); }
    int CB_SelectDataLoggerFileDefPath() { return use_default(3); }

private:
    int browse(int index);
    int use_default(int index);

    QLineEdit *fields_[4];
    QPushButton *browse_[4];
    QPushButton *defaults_[4];
    QPushButton *ok_, *cancel_;
};

} // namespace omx
