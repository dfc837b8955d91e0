// GPIB through an NI-488.2-compatible system library loaded at run time, and
// the small device manager on top of it. Descriptors handed out by OpenDev
// are the manager's own (1, 2, ...); every call runs on the I/O worker, so the
// library's per-thread status belongs to the call that made it.
#pragma once

#include "ni488.h"

namespace qv4710::gpib {

// Bits of the GPIB status word.
using ni488::CMPL;
using ni488::END;
using ni488::ERR;
using ni488::RQS;
using ni488::SRQI;
using ni488::TIMO;

// The time-out a time-out code of ibtmo stands for, in milliseconds; 0 for
// code 0 (no time-out) and for codes that do not exist.
constexpr int timeout_ms(int timeout_code)
{
    const int ms = ni488::timeout_ms(timeout_code);
    return ms > 0 ? ms : 0;
}
inline constexpr int default_timeout_ms = ni488::timeout_ms(ni488::T10s);

// Device manager: a new device for the instrument prefix (the name is not
// used), or a value <= 0 when the library gives none.
int OpenDev(const char *name, const char *prefix);
int CloseDev(int device);
// Closes every device opened under the prefix.
int CloseInstrDevs(const char *prefix);

// The library's calls on a manager descriptor; each returns the status word
// (ERR when the descriptor is unknown or there is no library).
int ibpad(int device, int address);
int ibtmo(int device, int timeout_code);
int ibeos(int device, int eos);
int ibconfig(int device, int option, int value);
int ibclr(int device);
int ibwrt(int device, const char *data, long length);
// Reads at most max_count bytes; count receives the byte count of the transfer.
int ibrd(int device, char *buffer, long max_count, long *count);
int ibloc(int device);
int ibrsp(int device, char *status_byte);
int ibwait(int device, int mask);
// The library's error number after the last call.
int iberr();

} // namespace qv4710::gpib
