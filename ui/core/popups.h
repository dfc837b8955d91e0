// Every modal pop-up of the program goes through these functions. The program
// shows them as windows; a test (or the command-line tool) installs a
// responder that answers them and records what was asked, so that nothing
// ever blocks on a modal window.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QDialog;

namespace omx::ui {

enum class PopupKind { Message, Buttons, Prompt, FileSelect, FolderSelect };

struct PopupRequest {
    PopupKind kind = PopupKind::Message;
    QString title;
    QString text;
    QStringList buttons; // Buttons: captions in order, answered by number from 1
    int enter_button = 0;  // 0 = none
    int escape_button = 0; // 0 = none
    int focus_button = 0;  // 0 = the toolkit's default
    int max_length = 0;    // Prompt
    QString start_folder;  // FileSelect, FolderSelect
    QString pattern;       // FileSelect, for example "*.cfg"
    bool save = false;     // FileSelect: save (true) or load
};

struct PopupAnswer {
    int button = 0;     // Buttons: the number pressed
    QString text;       // Prompt: the text typed; File/FolderSelect: the path
    bool cancelled = false;
};

using PopupResponder = std::function<PopupAnswer(const PopupRequest &)>;

// The window of a message, button or prompt pop-up (for tests and pictures).
QDialog *create_popup_dialog(const PopupRequest &request);

// Qt's own dialogs and buttons speak German (file dialogs, "Abbrechen").
// Returns false when Qt's German translations are not installed.
bool use_german_toolkit_texts();

// Numbers are shown with one decimal separator everywhere: the decimal point
// the instrument's values and limit texts carry, also in number fields and
// chart axes, whatever the system's locale.
void use_decimal_point();

// The program asks with windows from here on, and shows the busy cursor.
// Without windows (the command-line tool) a pop-up's text goes to the error
// output and it counts as escaped.
void use_popup_windows();
// What use_popup_windows installs (kept apart so that a program without
// windows does not take the window code with it).
void set_popup_windows(PopupResponder windows);

// Installs a responder in place of the windows; an empty one restores them.
void set_popup_responder(PopupResponder responder);

// Message with an OK button.
void message_popup(const QString &title, const QString &text);
// Up to three buttons; returns the number (1..3) of the button pressed.
int button_popup(const QString &title, const QString &text, const QStringList &buttons,
                 int enter_button, int escape_button, int focus_button);
// Text entry of at most max_length characters; empty after Escape.
QString prompt_popup(const QString &title, const QString &text, int max_length);
// File selection restricted to the pattern's extension; false when cancelled.
bool file_select_popup(const QString &start_folder, const QString &pattern, const QString &title,
                       bool save, QString &path);
// Folder selection; false when cancelled.
bool folder_select_popup(const QString &start_folder, const QString &title, QString &path);

// The titles of the program's pop-ups.
inline const QString error_title = QStringLiteral("Fehler-Meldung :");
inline const QString note_title = QStringLiteral("Meldung :");
inline const QString question_title = QStringLiteral("Frage :");
inline const QString confirm_delete_title = QStringLiteral("Bitte löschen bestätigen");
inline const QString measuring_title = QStringLiteral("Messung läuft");

} // namespace omx::ui

namespace omx {

// The yes/no question: 1 for "Ja" (focus, Enter), 2 for "Nein" (Escape).
int LG_ConfirmPopup(const QString &title, const QString &message);

} // namespace omx
