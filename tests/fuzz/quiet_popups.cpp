/*
 * Installs a responder that chooses its answer by the kind of pop-up, so that a target runs on
 * without a user.
 */
#include "quiet_popups.h"

#include "popups.h"

namespace omx::fuzz {

void answer_popups_quietly(const QString &file)
{
    // The file name is captured by value because the responder is kept after this function
    // returns.
    ui::set_popup_responder([file](const ui::PopupRequest &request) {
        ui::PopupAnswer answer;
        answer.button = 1;
        switch (request.kind) {
        case ui::PopupKind::FileSelect:
            answer.text = file;
            answer.cancelled = file.isEmpty();
            break;
        case ui::PopupKind::Prompt:
        case ui::PopupKind::FolderSelect:
            answer.cancelled = true;
            break;
        default:
            break;
        }
        return answer;
    });
}

} // namespace omx::fuzz
