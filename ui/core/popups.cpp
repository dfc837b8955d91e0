/*
 * Turns questions to the user into a PopupRequest and hands it to ask, which picks who answers: an
 * installed responder first, then the windows, and with neither the error output. The calling
 * function then converts the PopupAnswer into a plain result. Both answerers are shared by the
 * whole program, and replacing one takes effect from the next question on. The toolkit's language
 * and number format are set up here as well.
 */
#include "popups.h"

#include "callbacks.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <cstdio>

namespace omx::ui {
namespace {

PopupResponder &responder()
{
    // Built at first use, so it can be set during static initialisation whatever the order of the
    // files.
    static PopupResponder r;
    return r;
}

// The windows, when the program uses them (popup_windows.cpp).
PopupResponder &windows()
{
    static PopupResponder w;
    return w;
}

PopupAnswer ask(const PopupRequest &req)
{
    CallbackScope scope; // no timer tick runs while the user is asked
    // Declared after the callback scope so that it ends first: waiting commands may run when the
    // callback scope ends, and this scope must no longer keep their pauses from serving input.
    DeafScope deaf;
    if (responder())
        return responder()(req);
    if (windows())
        return windows()(req);
    // No one to ask (a program without windows): the text goes to the error
    // output and the pop-up counts as escaped.
    std::fprintf(stderr, "%s %s\n", qPrintable(req.title), qPrintable(req.text));
    PopupAnswer answer;
    answer.button = req.escape_button;
    answer.cancelled = true;
    return answer;
}

} // namespace

void set_popup_windows(PopupResponder windows_responder)
{
    windows() = std::move(windows_responder);
}

bool use_german_toolkit_texts()
{
    static QTranslator translator;
    // The translator stays empty until a load succeeds, so a repeated call installs nothing twice
    // and a failed one can be tried again.
    if (!translator.isEmpty())
        return true;
    if (!translator.load(QLocale(QLocale::German, QLocale::Germany), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    QCoreApplication::installTranslator(&translator);
    return true;
}

void use_decimal_point()
{
    QLocale::setDefault(QLocale::c());
}

void set_popup_responder(PopupResponder r)
{
    responder() = std::move(r);
}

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
    // The cut applies to a responder's text too: "abcdef" with a max_length of 4 gives "abcd". An
    // empty result can also mean that nothing was typed.
    return a.cancelled ? QString() : a.text.left(max_length);
}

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
    // With the pattern "*.cfg", "run.CFG" passes as it is, while "run.txt" is refused for loading
    // and becomes "run.txt.cfg" for saving. A pattern without an extension accepts every name.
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

int LG_ConfirmPopup(const QString &title, const QString &message)
{
    // With no one to ask, the escape button counts, so the result is 2 ("Nein").
    return ui::button_popup(title, message, {QStringLiteral("Ja"), QStringLiteral("Nein")}, 1, 2, 1);
}

} // namespace omx
