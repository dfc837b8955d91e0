/*
 * Records each pop-up request and then answers it: messages get button 1 without using the queue,
 * other kinds take the oldest queued answer. The responder captures this, so the destructor
 * removes it.
 */
#include "popup_script.h"

namespace omx::test {

PopupScript::PopupScript()
{
    ui::set_popup_responder([this](const ui::PopupRequest &req) {
        asked_.append(req);
        // The watcher runs after the request is recorded, so asked() already holds it, and before
        // an answer leaves the queue.
        if (watch_)
            watch_(req);
        if (req.kind == ui::PopupKind::Message)
            return ui::PopupAnswer{1, {}, false};
        if (answers_.isEmpty()) // unscripted questions are escaped
            return ui::PopupAnswer{req.escape_button, {}, true};
        return answers_.takeFirst();
    });
}

PopupScript::~PopupScript()
{
    ui::set_popup_responder({});
}

PopupScript &PopupScript::button(int number)
{
    answers_.append(ui::PopupAnswer{number, {}, false});
    return *this;
}

PopupScript &PopupScript::text(const QString &typed)
{
    answers_.append(ui::PopupAnswer{0, typed, false});
    return *this;
}

PopupScript &PopupScript::cancel()
{
    answers_.append(ui::PopupAnswer{0, {}, true});
    return *this;
}

QStringList PopupScript::titles() const
{
    QStringList l;
    for (const auto &r : asked_)
        l << r.title;
    return l;
}

QStringList PopupScript::texts() const
{
    QStringList l;
    for (const auto &r : asked_)
        l << r.text;
    return l;
}

} // namespace omx::test
