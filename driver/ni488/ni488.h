// The facts of the NI-488.2 interface, on both of its sides: the driver calls
// a GPIB library by them (driver/gpib_library.cpp), and the libraries of this
// system answer by them (the simulator's shim sim/gpib_shim.cpp, the USB-GPIB
// adapter library usbgpib/, the tests' scripted library
// tests/support/fake_gpib.cpp). Header only, no dependencies.
#pragma once

#define NI488_EXPORT __attribute__((visibility("default")))

namespace ni488 {

// Status word (ibsta).
inline constexpr int ERR = 0x8000;  // the call failed (iberr says why)
inline constexpr int TIMO = 0x4000; // the time-out passed
inline constexpr int END = 0x2000;  // the transfer ended with EOI or the end-of-string byte
inline constexpr int SRQI = 0x1000; // a device requests service (board)
inline constexpr int RQS = 0x0800;  // the device requests service
inline constexpr int CMPL = 0x0100; // the call is complete

// Error numbers (iberr).
inline constexpr int EDVR = 0;  // system error (the device or the link cannot be used)
inline constexpr int ECIC = 1;  // the board is not controller in charge (no device)
inline constexpr int ENOL = 2;  // no listener on the bus
inline constexpr int EARG = 4;  // an argument out of range, or an unknown device
inline constexpr int EABO = 6;  // the transfer ended at the time-out
inline constexpr int ENEB = 7;  // no board (no adapter answers)
inline constexpr int ECAP = 11; // not possible with this board

// End-of-string modes (ibeos), with the end-of-string byte in the low eight bits.
inline constexpr int REOS = 0x400;  // a read ends at the byte
inline constexpr int XEOS = 0x800;  // a write sends EOI with the byte
inline constexpr int BIN = 0x1000;  // all eight bits of the byte are compared
inline constexpr int eos_byte_mask = 0xFF;

// ibconfig options.
inline constexpr int IbcPAD = 0x1, IbcSAD = 0x2, IbcTMO = 0x3, IbcEOT = 0x4, IbcREADDR = 0x6, IbcEOSrd = 0xC,
                     IbcEOSwrt = 0xD, IbcEOScmp = 0xE, IbcEOSchar = 0xF;

// Serial poll status byte: the device requests service.
inline constexpr int status_byte_rqs = 0x40;

// Time-out codes (ibtmo, ibdev): 0 waits without end, 1..17 stand for
// 10 us, 30 us, 100 us, ... 1000 s.
inline constexpr int TNONE = 0;
inline constexpr int T10s = 13;
inline constexpr int last_timeout_code = 17;

// The milliseconds a time-out code stands for (below 1 ms rounded up to 1);
// 0 for TNONE, -1 for a code that does not exist.
constexpr int timeout_ms(int code)
{
    constexpr int table[last_timeout_code + 1] = {0,   1,    1,    1,     1,     1,      3,      10,     30,
                                                  100, 300,  1000, 3000,  10000, 30000,  100000, 300000, 1000000};
    return code >= 0 && code <= last_timeout_code ? table[code] : -1;
}

} // namespace ni488

// The entry points a library exports with C linkage (the driver takes their
// types from here when it looks them up), and the status of the last call:
// per thread through the functions, process-wide in the variables for
// programs that read those.
extern "C" {
NI488_EXPORT int ibdev(int board, int pad, int sad, int tmo, int eot, int eos);
NI488_EXPORT int ibonl(int ud, int v);
NI488_EXPORT int ibpad(int ud, int v);
NI488_EXPORT int ibtmo(int ud, int v);
NI488_EXPORT int ibeot(int ud, int v);
NI488_EXPORT int ibeos(int ud, int v);
NI488_EXPORT int ibconfig(int ud, int option, int value);
NI488_EXPORT int ibclr(int ud);
NI488_EXPORT int ibloc(int ud);
NI488_EXPORT int ibwrt(int ud, const void *buf, long cnt);
NI488_EXPORT int ibrd(int ud, void *buf, long cnt);
NI488_EXPORT int ibrsp(int ud, char *spr);
NI488_EXPORT int ibwait(int ud, int mask);

NI488_EXPORT int ThreadIbsta();
NI488_EXPORT int ThreadIberr();
NI488_EXPORT int ThreadIbcnt();
NI488_EXPORT long ThreadIbcntl();

NI488_EXPORT extern int ibsta;
NI488_EXPORT extern int iberr;
NI488_EXPORT extern int ibcnt;
NI488_EXPORT extern long ibcntl;
}
