// Pop-ups of the code under test are answered at once, never shown.
#pragma once

#include <QString>

namespace omx::fuzz {

// Every pop-up is answered with its first button (or cancelled, for a
// prompt or a folder choice); a file choice gets `file` (cancelled when empty).
void answer_popups_quietly(const QString &file = QString());

} // namespace omx::fuzz
