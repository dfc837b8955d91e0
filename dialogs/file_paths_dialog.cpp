/*
 * Shows the four storage folders as editable rows and takes them over together on OK. The browse
 * and default buttons change only the text of a field, though they pass a path to
 * CreateDirFromPath straight away. OK tries every text on a copy of st_file_paths and replaces and
 * saves the shared record only when all of them fit.
 */
#include "file_paths_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "dialog_parts.h"
#include "file_paths.h"
#include "modal.h"
#include "popups.h"
#include "program_folder.h"

namespace omx {

FilePathsDialog::FilePathsDialog()
{
    setObjectName(QStringLiteral("file_paths"));
    setWindowTitle(QStringLiteral("Speicherorte"));
    ui::without_frame_controls(*this);
    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    // in the order of the dialog: configurations, backups, measured values, data logger
    const int order[4] = {config_folder, backup_folder, measurement_folder, datalogger_folder};
    const QString captions[4] = {QStringLiteral("Konfigurationen:"), QStringLiteral("Backups:"),
                                 QStringLiteral("Messwerte:"), QStringLiteral("Datenlogger:")};
    const char *const names[4] = {"backup", "config", "measurement", "datalogger"};
    for (int row = 0; row < 4; ++row) {
        // row is the place on screen, i the storage index. Captions follow row; the widget arrays
        // and object names follow i, so the top row is "config" although field(0) is the backup
        // folder.
        const int i = order[row];
        fields_[i] = new QLineEdit(file_path(st_file_paths, i), this);
        fields_[i]->setObjectName(QString::fromLatin1(names[i]));
        fields_[i]->setMinimumWidth(520);
        // Keeps the start of a long path in view instead of its end.
        fields_[i]->setCursorPosition(0);
        browse_[i] = new QPushButton(QStringLiteral("Durchsuchen..."), this);
        browse_[i]->setObjectName(QStringLiteral("browse_") + QString::fromLatin1(names[i]));
        defaults_[i] = new QPushButton(QStringLiteral("Standard"), this);
        defaults_[i]->setObjectName(QStringLiteral("default_") + QString::fromLatin1(names[i]));
        grid->addWidget(new QLabel(captions[row], this), row, 0);
        grid->addWidget(fields_[i], row, 1);
        grid->addWidget(browse_[i], row, 2);
        grid->addWidget(defaults_[i], row, 3);
        // i is captured by value, since the loop variable is gone by the time the button is
        // clicked.
        connect(browse_[i], &QPushButton::clicked, this, [this, i] { browse(i); });
        connect(defaults_[i], &QPushButton::clicked, this, [this, i] { use_default(i); });
    }
    layout->addLayout(grid);
    ui::ButtonRow buttons = ui::button_row(this);
    ok_ = buttons.add("ok", QStringLiteral("OK"));
    ok_->setDefault(true);
    cancel_ = buttons.add("cancel", QStringLiteral("Abbrechen"));
    layout->addLayout(buttons.layout);
    connect(ok_, &QPushButton::clicked, this, [this] { CB_DIRS_PanelBtnOK(); });
    connect(cancel_, &QPushButton::clicked, this, [this] { CB_DIRS_PanelBtnCancel(); });
}

int FilePathsDialog::browse(int index)
{
    const QString current = fields_[index]->text();
    // The field's path is prepared before the popup gets it as its starting folder. If the popup
    // returns false, the field keeps its text.
    CreateDirFromPath(current);
    QString chosen;
    if (ui::folder_select_popup(current, QStringLiteral("Bitte Verzeichnispfad auswählen..."), chosen))
        fields_[index]->setText(chosen);
    return 0;
}

int FilePathsDialog::use_default(int index)
{
    const QString path = default_file_path(index);
    CreateDirFromPath(path);
    fields_[index]->setText(path);
    return 0;
}

int FilePathsDialog::CB_DIRS_PanelBtnOK()
{
    // Works on a copy: if the third path is too long, the first two have not reached st_file_paths
    // either.
    FilePaths paths = st_file_paths;
    for (int i = 0; i < 4; ++i)
        if (!set_file_path(paths, i, fields_[i]->text())) {
            // Paths are tried by storage index, so with several too long the backup folder is
            // named first although it stands in the second row. The path is inserted last, so a
            // "%1" within it is not taken for a placeholder.
            ui::message_popup(QStringLiteral("Error saving file paths"),
                              QStringLiteral("The path is too long (at most %1 characters):\n%2")
                                  .arg(file_path_size - 1)
                                  .arg(fields_[i]->text()));
            return 0;
        }
    st_file_paths = paths;
    SaveFilePathsToFile(st_file_paths);
    accept();
    return 0;
}

// Needs no undo, because the shared record is written only on OK.
int FilePathsDialog::CB_DIRS_PanelBtnCancel()
{
    reject();
    return 0;
}

void set_file_paths()
{
    FilePathsDialog dialog;
    ui::exec_dialog(dialog);
}

} // namespace omx
