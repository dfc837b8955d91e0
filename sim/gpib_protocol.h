// The messages between the GPIB shim library and the virtual instrument,
// one text line each way:
//   WRT <pad> <hex data>  ->  OK | NOLISTENER
//   RD <pad>              ->  DATA <hex data> | EMPTY | NOLISTENER
//   RSP <pad>             ->  SB <status byte> | NOLISTENER
//   SRQ <pad>             ->  1 | 0
//   CLR <pad>, LOC <pad>  ->  OK | NOLISTENER
#pragma once

namespace omx::sim {
// The local socket the simulator listens on when none is given.
inline constexpr const char *default_gpib_socket = "omx4710-sim-gpib";
} // namespace omx::sim
