// The prompt for a new name of a data logger block or stored-settings slot.
#pragma once

#include <QByteArray>
#include <QString>

namespace omx {

// Asks for the new name: the trimmed answer, empty when nothing is left (or
// after Escape).
QByteArray ask_new_name(const QString &current_name);

} // namespace omx
