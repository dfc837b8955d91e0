/*
 * Lets the user edit the file extension and the two separators kept in ascii_exp, in a modal
 * dialog. The constructor calls load_export_para() before it builds the widgets, because they take
 * their initial values from ascii_exp. Only the OK handler writes to ascii_exp again and calls
 * save_export_para(); Cancel closes the dialog without touching either.
 */
#include "user_export_dialog.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "dialog_parts.h"
#include "export_settings.h"
#include "modal.h"
#include "model.h"
#include "popups.h"

namespace omx {

namespace {

// The separators offered: the character and how it is named.
void fill_separators(QComboBox *box, std::initializer_list<std::pair<char, const char *>> choices, char current)
{
    // Going through unsigned char keeps the item number in 0..255 even where char is signed; ';'
    // is stored as 59. The search below must convert the same way to find it.
    for (const auto &[c, name] : choices)
        box->addItem(QString::fromUtf8(name), static_cast<int>(static_cast<unsigned char>(c)));
    int i = box->findData(static_cast<int>(static_cast<unsigned char>(current)));
    // A current separator that is not among the choices gets an entry of its own, so pressing OK
    // keeps it: '#' appears as "'#'".
    if (i < 0) {
        box->addItem(QStringLiteral("'%1'").arg(QChar::fromLatin1(current)), static_cast<int>(static_cast<unsigned char>(current)));
        i = box->count() - 1;
    }
    box->setCurrentIndex(i);
}

} // namespace

UserExportDialog::UserExportDialog()
{
    setObjectName(QStringLiteral("user_export"));
    setWindowTitle(QStringLiteral("Export-Format (Benutzer)"));
    ui::without_frame_controls(*this);
    set_text(ascii_exp.format_file, "user.for");
    load_export_para();

    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    extension_ = ui::named(new QLineEdit(QString::fromLatin1(text_of(ascii_exp.extension)), this), "extension");
    extension_->setMaxLength(10);
    column_ = ui::named(new QComboBox(this), "column_separator");
    fill_separators(column_, {{';', "Semikolon  ;"}, {',', "Komma  ,"}, {'\t', "Tabulator"}, {' ', "Leerzeichen"}, {'|', "Strich  |"}},
                    ascii_exp.column_separator);
    decimal_ = ui::named(new QComboBox(this), "decimal_separator");
    fill_separators(decimal_, {{',', "Komma  ,"}, {'.', "Punkt  ."}}, ascii_exp.decimal_separator);
    form->addRow(QStringLiteral("Dateierweiterung:"), extension_);
    form->addRow(QStringLiteral("Spaltentrenner:"), column_);
    form->addRow(QStringLiteral("Dezimaltrenner:"), decimal_);
    layout->addLayout(form);
    ui::ButtonRow buttons = ui::button_row(this);
    QPushButton *ok = buttons.add("ok", QStringLiteral("OK"));
    ok->setDefault(true);
    QPushButton *cancel = buttons.add("cancel", QStringLiteral("Abbrechen"));
    layout->addLayout(buttons.layout);
    connect(ok, &QPushButton::clicked, this, [this] { CB_UserExportOk(); });
    connect(cancel, &QPushButton::clicked, this, [this] { CB_UserExportCancel(); });
}

int UserExportDialog::CB_UserExportOk()
{
    const QString ext = extension_->text();
    // ".txt" passes; ".tx" is too short and "text" lacks the dot. The dialog then stays open, with
    // ascii_exp unchanged.
    if (ext.size() < 4 || !ext.startsWith(QLatin1Char('.'))) {
        ui::message_popup(ui::error_title,
                          QStringLiteral("Unzulässige Dateierweiterung.Beispiel : <.txt>"));
        return 0;
    }
    // The dot and three characters are kept, so ".text" is stored as ".tex".
    set_text(ascii_exp.extension, ext.left(4).toLatin1().constData());
    ascii_exp.column_separator = static_cast<char>(column_->currentData().toInt());
    ascii_exp.decimal_separator = static_cast<char>(decimal_->currentData().toInt());
    save_export_para();
    accept();
    return 0;
}

int UserExportDialog::CB_UserExportCancel()
{
    reject();
    return 0;
}

void load_user_export_panel()
{
    UserExportDialog dialog;
    ui::exec_dialog(dialog);
}

} // namespace omx
