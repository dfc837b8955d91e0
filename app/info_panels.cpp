/*
 * Shows two modal panels of read-only fields, both built from one dialog class that is given
 * labels and a pair of callbacks. A label also serves as the object name of its field, and the
 * fill callbacks find the fields by that name, so both spellings must agree. Showing the dialog
 * triggers the fill callback, and OK runs the callback that accepts it.
 */
#include "info_panels.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "dialog_parts.h"
#include "modal.h"
#include "model.h"
#include "version.h"

namespace omx {
namespace {

// A panel of read-only fields and an OK button.
class InfoPanel : public QDialog {
public:
    // Both callbacks are called without a null check, so they must be given. on_show is stored for
    // showEvent, while on_ok lives in the button's connection.
    InfoPanel(const QString &title, const QStringList &labels, int (*on_show)(QDialog &), int (*on_ok)(QDialog &))
        : on_show_(on_show)
    {
        setWindowTitle(title);
        ui::without_frame_controls(*this);
        auto *layout = new QVBoxLayout(this);
        auto *form = new QFormLayout;
        for (const QString &label : labels) {
            auto *field = new QLineEdit(this);
            field->setReadOnly(true);
            // The name is the bare label; the colon is added only to the visible text, so
            // "Version" is found although the row reads "Version:".
            field->setObjectName(label);
            field->setMinimumWidth(220);
            form->addRow(label + QLatin1Char(':'), field);
        }
        layout->addLayout(form);
        auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
        buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("ok"));
        // OK closes the panel only because the callback calls accept().
        connect(buttons, &QDialogButtonBox::accepted, this, [this, on_ok] { on_ok(*this); });
        layout->addWidget(buttons);
    }

protected:
    // Filling at show time rather than in the constructor means the values are those held when the
    // panel appears.
    void showEvent(QShowEvent *e) override
    {
        QDialog::showEvent(e);
        on_show_(*this);
    }

private:
    int (*on_show_)(QDialog &);
};

// A name that matches no field is passed over silently, leaving that field empty.
void set_field(QDialog &panel, const char *name, const QString &text)
{
    if (auto *f = panel.findChild<QLineEdit *>(QString::fromLatin1(name)))
        f->setText(text);
}

} // namespace

int CB_PInfo(QDialog &panel)
{
    set_field(panel, "Produkt", QStringLiteral("Ohmsentrix 4710"));
    // Only %1 is replaced, and ".0" is appended literally: a version of 2.3 would read "V2.3.0".
    set_field(panel, "Version", QStringLiteral("V%1.0").arg(QLatin1String(OMX_VERSION)));
    return 0;
}

// Takes the texts from the device record as it stands; this function starts no exchange itself.
int CB_DInfo(QDialog &panel)
{
    set_field(panel, "Firmware", QString::fromLatin1(text_of(device.firmware_version)));
    set_field(panel, "Seriennummer", QString::fromLatin1(text_of(device.serial_number)));
    set_field(panel, "Kennung", QString::fromLatin1(text_of(device.idn_field5)));
    return 0;
}

int CB_PInfoOk(QDialog &panel)
{
    panel.accept();
    return 0;
}

int CB_DInfoOk(QDialog &panel)
{
    panel.accept();
    return 0;
}

void show_program_info()
{
    // The panel lives on the stack, so exec_dialog has to block until it is closed.
    InfoPanel panel(QStringLiteral("Programm-Information"), {QStringLiteral("Produkt"), QStringLiteral("Version")},
                    &CB_PInfo, &CB_PInfoOk);
    panel.setObjectName(QStringLiteral("program_info"));
    ui::exec_dialog(panel);
}

void show_device_info()
{
    InfoPanel panel(QStringLiteral("Geräte-Information"),
                    {QStringLiteral("Firmware"), QStringLiteral("Seriennummer"), QStringLiteral("Kennung")}, &CB_DInfo,
                    &CB_DInfoOk);
    panel.setObjectName(QStringLiteral("device_info"));
    ui::exec_dialog(panel);
}

} // namespace omx
