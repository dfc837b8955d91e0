// The numbers of the NI-488.2 interface that the adapter library answers
// with: the status word's bits, the error numbers and the ibconfig options.
#pragma once

namespace omx::usbgpib {

// Status word (ibsta).
inline constexpr int ERR = 0x8000, TIMO = 0x4000, END = 0x2000, SRQI = 0x1000, RQS = 0x0800, CMPL = 0x0100;

// Error numbers (iberr).
inline constexpr int EDVR = 0;  // system error: the serial device cannot be used
inline constexpr int EARG = 4;  // an argument out of range, or an unknown device
inline constexpr int EABO = 6;  // the transfer ended at the time-out
inline constexpr int ENEB = 7;  // no adapter answers on the serial device
inline constexpr int ECAP = 11; // not possible with this adapter

// End-of-string modes (ibeos).
inline constexpr int REOS = 0x400, XEOS = 0x800, BIN = 0x1000;

// ibconfig options.
inline constexpr int IbcPAD = 0x1, IbcSAD = 0x2, IbcTMO = 0x3, IbcEOT = 0x4, IbcREADDR = 0x6, IbcEOSrd = 0xC,
                     IbcEOSwrt = 0xD, IbcEOScmp = 0xE, IbcEOSchar = 0xF;

} // namespace omx::usbgpib
