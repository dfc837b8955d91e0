// The instrument's command set.
#pragma once

#include "scpi.h"

namespace omx::sim {

class Instrument;

// Carries out one parsed message on the instrument.
void execute(Instrument &instrument, const Message &message);

} // namespace omx::sim
