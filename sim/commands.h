// The instrument's command set.
#pragma once

#include "scpi_syntax.h"

namespace omx::sim {

class Instrument;

// Carries out one parsed message on the instrument.
void execute(Instrument &instrument, const scpi::Message &message);

} // namespace omx::sim
