/*
 * Prompts for a new name with the current one shown in the text and returns the trimmed answer;
 * callers take an empty result as no change.
 */
#include "name_prompt.h"

#include "common_text.h"
#include "popups.h"

namespace omx {

QByteArray ask_new_name(const QString &current_name)
{
    return trimmed_answer(ui::prompt_popup(
        QStringLiteral("Beschriftung ändern"),
        QStringLiteral("Der aktuelle Name von diesem Block ist : \n\n%1\n\nÄndern Sie diesen Namen indem Sie das neue "
                       "Text eingeben\nBitte keine Leerzeichen eingegeben.\n\nDrücken Sie <ESC> zum Abbruch.")
            .arg(current_name),
        10));
}

} // namespace omx
