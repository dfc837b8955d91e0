// The pop-ups as windows: a question window with numbered buttons and exact
// Enter/Escape bindings, the prompt, and Qt's file and folder dialogs.
#include "popups.h"

#include "busy_cursor.h"

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QTreeView>
#include <algorithm>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <memory>

namespace omx::ui {
namespace {

// A normal arrow while the user has to answer, whatever the program showed before.
class ArrowWhileAsking {
public:
    // Qt keeps override cursors on a stack: the arrow lies over a wait cursor, which shows again
    // once the destructor pops the arrow.
    ArrowWhileAsking() { QGuiApplication::setOverrideCursor(QCursor(Qt::ArrowCursor)); }
    ~ArrowWhileAsking() { QGuiApplication::restoreOverrideCursor(); }
};

// The icon by kind: errors, questions, everything else a note.
QStyle::StandardPixmap icon_for(const PopupRequest &req)
{
    // The title is tested before the kind, so a question whose title starts with "Error" gets the
    // critical icon.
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
        // With no close button in the title bar, the answer comes from a button or a bound key.
        setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint & ~Qt::WindowCloseButtonHint);
        auto *layout = new QVBoxLayout(this);
        auto *top = new QHBoxLayout;
        auto *icon = new QLabel(this);
        const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
        icon->setPixmap(style()->standardIcon(icon_for(req)).pixmap(size, size));
        icon->setAlignment(Qt::AlignTop);
        top->addWidget(icon);
        auto *label = new QLabel(req.text, this);
        // Plain text keeps Qt from reading tags in the message as rich text.
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(false);
        top->addWidget(label, 1);
        layout->addLayout(top);
        auto *row = new QHBoxLayout;
        row->addStretch();
        for (int i = 0; i < req.buttons.size(); ++i) {
            auto *b = new QPushButton(req.buttons[i], this);
            // No button may become the dialog's default, since keyPressEvent binds Enter by
            // number.
            b->setAutoDefault(false);
            b->setDefault(false);
            // Codes start at 1: the button at index 0 ends the dialog with 1, the one at index 2
            // with 3. The index is captured by value because the loop is long over when the click
            // comes.
            connect(b, &QPushButton::clicked, this, [this, i] { done(i + 1); });
            row->addWidget(b);
            buttons_.append(b);
        }
        row->addStretch();
        layout->addLayout(row);
        // focus_button is 1-based too; 0 or a number past the last button leaves the focus to Qt.
        if (req.focus_button >= 1 && req.focus_button <= buttons_.size())
            buttons_[req.focus_button - 1]->setFocus();
    }

protected:
    void keyPressEvent(QKeyEvent *e) override
    {
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
            // Without an Enter button, Enter does nothing (a button is chosen deliberately).
            if (req_.enter_button >= 1)
                done(req_.enter_button);
            // Enter ends here even when unbound, so QDialog's own handling of the key never runs.
            return;
        }
        if (e->key() == Qt::Key_Escape) {
            if (req_.escape_button >= 1)
                done(req_.escape_button);
            return;
        }
        QDialog::keyPressEvent(e);
    }
    // QDialog also calls this when the window is asked to close, so closing gives the Escape
    // button's number. With escape_button at 0 nothing calls done() and the dialog stays open.
    void reject() override
    {
        if (req_.escape_button >= 1)
            done(req_.escape_button);
    }

private:
    // A copy, because the key handlers read it long after the constructor has returned.
    PopupRequest req_;
    QList<QPushButton *> buttons_;
};

PopupAnswer ask_with_windows(const PopupRequest &req)
{
    ArrowWhileAsking arrow;
    PopupAnswer answer;
    switch (req.kind) {
    case PopupKind::Message:
    case PopupKind::Buttons: {
        std::unique_ptr<QDialog> dialog(create_popup_dialog(req));
        answer.button = dialog->exec();
        break;
    }
    case PopupKind::Prompt: {
        std::unique_ptr<QDialog> dialog(create_popup_dialog(req));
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
        const QString suffix = QFileInfo(req.pattern).suffix();
        if (!suffix.isEmpty())
            dialog.setDefaultSuffix(suffix);
        // Qt's own dialog (where the desktop offers none): wide enough for
        // the names and the dates of the files
        dialog.resize(std::max(dialog.width(), 860), std::max(dialog.height(), 520));
        if (auto *files = dialog.findChild<QTreeView *>(QStringLiteral("treeView"))) {
            files->header()->resizeSection(0, 420);
            files->header()->resizeSection(3, 190); // the date and time whole
            files->header()->setSectionResizeMode(0, QHeaderView::Interactive);
        }
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            answer.text = dialog.selectedFiles().first();
        else
            answer.cancelled = true;
        break;
    }
    case PopupKind::FolderSelect: {
        answer.text = QFileDialog::getExistingDirectory(QApplication::activeWindow(), req.title,
                                                        req.start_folder);
        answer.cancelled = answer.text.isEmpty();
        break;
    }
    }
    return answer;
}

} // namespace

// Builds the dialog without showing it; the caller owns the result and has to delete it.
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
    edit->setMaxLength(req.max_length > 0 ? req.max_length : 32767);
    layout->addWidget(edit);
    auto *box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    QObject::connect(box, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(box);
    return dialog;
}

// Registers the windows and the busy cursor as callbacks, so the code that asks or is busy needs
// no widgets itself.
void use_popup_windows()
{
    set_popup_windows(ask_with_windows);
    set_busy_cursor_display([](bool busy) {
        if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
            return;
        // A true pushes one cursor and a false pops one, so the calls have to come in pairs.
        if (busy)
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        else
            QGuiApplication::restoreOverrideCursor();
    });
}

} // namespace omx::ui
