// What the program does with the records right after a configuration image
// was read from a file: the checks and texts that run on them before anything
// goes to the instrument. Shared by the configuration and backup targets.
#pragma once

#include <QByteArray>

namespace omx::fuzz {

// Sets every record to zero bytes, as at program start.
void clear_model();

// Uses the records as the program does after a load; aborts when a property
// fails. `image` is what was read (at most one image): the records must hold
// exactly its bytes.
void use_loaded_model(const QByteArray &image);

} // namespace omx::fuzz
