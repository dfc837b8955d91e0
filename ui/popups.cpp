/*
 * Turns each kind of pop-up into a plain function call that returns the user's answer. The public
 * functions fill a PopupRequest and pass it to ask(), which hands it to the installed responder if
 * there is one, and otherwise shows a Qt dialog and blocks until it closes. The PopupAnswer
 * carries a 1-based button number, or a text with a cancelled flag, which the calling function
 * turns into its own result. The settings for toolkit texts and the decimal point stand apart from
 * this path and act on the whole application.
 */
#include "popups.h"

#include "callbacks.h"

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QStyle>
#include <QTranslator>
#include <QVBoxLayout>
#include <memory>

namespace omx::ui {
namespace {

// A local static is built on first use, so a responder can be installed at any time, even while
// other static objects are being set up.
PopupResponder &responder()
{
    static PopupResponder r;
    return r;
}

// A normal arrow while the user has to answer, whatever the program showed before.
class ArrowWhileAsking {
public:
    // Pushed in the constructor and popped in the destructor, so the former cursor returns on
    // every way out of ask().
    ArrowWhileAsking() { QGuiApplication::setOverrideCursor(QCursor(Qt::ArrowCursor)); }
    ~ArrowWhileAsking() { QGuiApplication::restoreOverrideCursor(); }
};

// The icon by kind: errors, questions, everything else a note.
QStyle::StandardPixmap icon_for(const PopupRequest &req)
{
    // The comparison is case-sensitive and looks at the start of the title only; it wins over the
    // kind tested next.
    if (req.title.startsWith(QStringLiteral("Fehler")) || req.title.startsWith(QStringLiteral("Error")))
        return QStyle::SP_MessageBoxCritical;
    if (req.kind == PopupKind::Buttons)
        return QStyle::SP_MessageBoxQuestion;
    return QStyle::SP_MessageBoxInformation;
}

// A question window with numbered buttons and exact Enter/Escape bindings.
class ButtonDialog : public QDialog {
public:
    ButtonDialog(const PopupRequest &req) : QDialog(QApplication::activeWindow()), req_(req)
    {
        setWindowTitle(req.title);
        // The flags are taken away from the dialog's current ones, so all its other window flags
        // stay as they are.
        setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint & ~Qt::WindowCloseButtonHint);
        auto *layout = new QVBoxLayout(this);
        auto *top = new QHBoxLayout;
        auto *icon = new QLabel(this);
        const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
        icon->setPixmap(style()->standardIcon(icon_for(req)).pixmap(size, size));
        icon->setAlignment(Qt::AlignTop);
        top->addWidget(icon);
        auto *label = new QLabel(req.text, this);
        // The text is shown literally, and with word wrap off its lines break only where the
        // caller put a line break.
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(false);
        top->addWidget(label, 1);
        layout->addLayout(top);
        auto *row = new QHBoxLayout;
        row->addStretch();
        for (int i = 0; i < req.buttons.size(); ++i) {
            auto *b = new QPushButton(req.buttons[i], this);
            // QDialog would otherwise choose a default button for Enter by itself, past the
            // enter_button binding.
            b->setAutoDefault(false);
            b->setDefault(false);
            // The button's place in the list plus one becomes the result of exec(): of {"Ja",
            // "Nein"} the second ends the dialog with 2.
            connect(b, &QPushButton::clicked, this, [this, i] { done(i + 1); });
            row->addWidget(b);
            buttons_.append(b);
        }
        row->addStretch();
        layout->addLayout(row);
        // The range check comes first because focus_button is 1-based and the list 0-based: 1
        // means buttons_[0], and 0 means no choice.
        if (req.focus_button >= 1 && req.focus_button <= buttons_.size())
            buttons_[req.focus_button - 1]->setFocus();
    }

protected:
    // Takes Enter, on the main keys or the keypad, and Escape away from QDialog; other keys keep
    // their normal handling. A binding below 1 swallows the key without closing the window.
    void keyPressEvent(QKeyEvent *e) override
    {
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
            // Without an Enter button, Enter does nothing (a button is chosen deliberately).
            if (req_.enter_button >= 1)
                done(req_.enter_button);
            return;
        }
        if (e->key() == Qt::Key_Escape) {
            if (req_.escape_button >= 1)
                done(req_.escape_button);
            return;
        }
        QDialog::keyPressEvent(e);
    }
    // Overridden so that no way of closing ends the dialog with QDialog's code 0, which is no
    // button's number. Without an Escape button the window simply stays.
    void reject() override
    {
        if (req_.escape_button >= 1)
            done(req_.escape_button);
    }

private:
    // Held by value, so the dialog doesn't depend on the lifetime of the caller's request.
    PopupRequest req_;
    // Non-owning: the buttons are children of the dialog, which deletes them.
    QList<QPushButton *> buttons_;
};

// The one path that all pop-ups of this file take to their answer.
PopupAnswer ask(const PopupRequest &req)
{
    CallbackScope scope; // no timer tick runs while the user is asked
    // Tested after the scope is opened, so a responder runs under the same protection from timer
    // ticks as a window does.
    if (responder())
        return responder()(req);

    ArrowWhileAsking arrow;
    PopupAnswer answer;
    switch (req.kind) {
    case PopupKind::Message:
    case PopupKind::Buttons: {
        std::unique_ptr<QDialog> dialog(create_popup_dialog(req));
        // For these kinds the result of exec() is a button number, not Accepted or Rejected.
        answer.button = dialog->exec();
        break;
    }
    case PopupKind::Prompt: {
        std::unique_ptr<QDialog> dialog(create_popup_dialog(req));
        // Here the result is the usual Accepted or Rejected, as the prompt is a plain QDialog.
        if (dialog->exec() == QDialog::Accepted)
            answer.text = dialog->findChild<QLineEdit *>()->text();
        else
            answer.cancelled = true;
        break;
    }
    case PopupKind::FileSelect: {
        QFileDialog dialog(QApplication::activeWindow(), req.title, req.start_folder, req.pattern);
        dialog.setAcceptMode(req.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        dialog.setFileMode(req.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        // QFileInfo only parses the string, so it can take the extension from a pattern: "*.txt"
        // gives "txt", and "*" gives nothing and sets no default.
        const QString suffix = QFileInfo(req.pattern).suffix();
        if (!suffix.isEmpty())
            dialog.setDefaultSuffix(suffix);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            answer.text = dialog.selectedFiles().first();
        else
            answer.cancelled = true;
        break;
    }
    case PopupKind::FolderSelect: {
        answer.text = QFileDialog::getExistingDirectory(QApplication::activeWindow(), req.title,
                                                        req.start_folder);
        // The dialog reports no separate cancel state; the empty path stands for it.
        answer.cancelled = answer.text.isEmpty();
        break;
    }
    }
    return answer;
}

} // namespace

// Returns a dialog not yet shown, owned by the caller. Every kind but Prompt gets a ButtonDialog,
// so file and folder requests aren't meant for it: ask() gives those to Qt's dialogs.
QDialog *create_popup_dialog(const PopupRequest &req)
{
    if (req.kind != PopupKind::Prompt)
        return new ButtonDialog(req);
    auto *dialog = new QDialog(QApplication::activeWindow());
    dialog->setWindowTitle(req.title);
    auto *layout = new QVBoxLayout(dialog);
    auto *label = new QLabel(req.text, dialog);
    label->setTextFormat(Qt::PlainText);
    layout->addWidget(label);
    auto *edit = new QLineEdit(dialog);
    // Without a positive limit the field takes up to 32767 characters.
    edit->setMaxLength(req.max_length > 0 ? req.max_length : 32767);
    layout->addWidget(edit);
    auto *box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    QObject::connect(box, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(box);
    return dialog;
}

bool use_german_toolkit_texts()
{
    // Static because installTranslator() doesn't take ownership: the translator has to live as
    // long as the application uses it.
    static QTranslator translator;
    // Already loaded by an earlier call, so it isn't installed a second time.
    if (!translator.isEmpty())
        return true;
    if (!translator.load(QLocale(QLocale::German, QLocale::Germany), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    // Needs an existing application object. From here Qt's own texts, such as the prompt's Cancel
    // button, come from the German catalogue.
    QCoreApplication::installTranslator(&translator);
    return true;
}

void use_decimal_point()
{
    // Acts on locales that are default-constructed from now on; a QLocale that already exists
    // keeps its settings.
    QLocale::setDefault(QLocale::c());
}

void set_popup_responder(PopupResponder r)
{
    responder() = std::move(r);
}

// The only button is number 1 and is bound to Enter, Escape and the focus, so any of them closes
// the message; the answer is dropped.
void message_popup(const QString &title, const QString &text)
{
    PopupRequest req;
    req.kind = PopupKind::Message;
    req.title = title;
    req.text = text;
    req.buttons = {QStringLiteral("OK")};
    req.enter_button = 1;
    req.escape_button = 1;
    req.focus_button = 1;
    ask(req);
}

// Returns the 1-based number of the chosen button. The three bindings use the same numbers, and 0
// leaves one unbound.
int button_popup(const QString &title, const QString &text, const QStringList &buttons,
                 int enter_button, int escape_button, int focus_button)
{
    PopupRequest req;
    req.kind = PopupKind::Buttons;
    req.title = title;
    req.text = text;
    req.buttons = buttons;
    req.enter_button = enter_button;
    req.escape_button = escape_button;
    req.focus_button = focus_button;
    return ask(req).button;
}

QString prompt_popup(const QString &title, const QString &text, int max_length)
{
    PopupRequest req;
    req.kind = PopupKind::Prompt;
    req.title = title;
    req.text = text;
    req.max_length = max_length;
    const PopupAnswer a = ask(req);
    // The cut also holds a responder's text to the limit, since that text never went through the
    // line edit. A cancelled prompt and an empty entry both read as empty.
    return a.cancelled ? QString() : a.text.left(max_length);
}

// Returns false on cancel and then leaves path untouched.
bool file_select_popup(const QString &start_folder, const QString &pattern, const QString &title,
                       bool save, QString &path)
{
    PopupRequest req;
    req.kind = PopupKind::FileSelect;
    req.title = title;
    req.start_folder = start_folder;
    req.pattern = pattern;
    req.save = save;
    const PopupAnswer a = ask(req);
    if (a.cancelled || a.text.isEmpty())
        return false;
    path = a.text;
    // Only files with the pattern's extension can be chosen.
    const QString suffix = QFileInfo(pattern).suffix();
    // Compared without regard to case, so "RUN.TXT" passes for "*.txt". For "run.dat" opening
    // fails, while saving goes on as "run.dat.txt".
    if (!suffix.isEmpty() && QFileInfo(path).suffix().compare(suffix, Qt::CaseInsensitive) != 0) {
        if (!save)
            return false;
        path += QLatin1Char('.') + suffix;
    }
    return true;
}

bool folder_select_popup(const QString &start_folder, const QString &title, QString &path)
{
    PopupRequest req;
    req.kind = PopupKind::FolderSelect;
    req.title = title;
    req.start_folder = start_folder;
    const PopupAnswer a = ask(req);
    if (a.cancelled || a.text.isEmpty())
        return false;
    path = a.text;
    return true;
}

} // namespace omx::ui

namespace omx {

// Returns 1 for "Ja" and 2 for "Nein"; Enter and the first focus mean yes, Escape means no.
int LG_ConfirmPopup(const QString &title, const QString &message)
{
    return ui::button_popup(title, message, {QStringLiteral("Ja"), QStringLiteral("Nein")}, 1, 2, 1);
}

} // namespace omx
