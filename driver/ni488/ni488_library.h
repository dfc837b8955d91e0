// What an NI-488.2 library of this system keeps of its last call, the way
// programs read it: the status word, the error number and the byte count per
// thread (ThreadIbsta, ThreadIberr, ThreadIbcnt, ThreadIbcntl) and in the
// process-wide variables ibsta, iberr, ibcnt and ibcntl.
//
// It defines those variables and functions: include it in the one source file
// of a library that defines the entry points, and nowhere else.
#pragma once

#include "ni488.h"

// An entry point of the library.
#define NI488_API extern "C" NI488_EXPORT

extern "C" {
NI488_EXPORT int ibsta = 0;
NI488_EXPORT int iberr = 0;
NI488_EXPORT int ibcnt = 0;
NI488_EXPORT long ibcntl = 0;
}

namespace ni488::library {

// The status of the calling thread's last call.
thread_local int t_ibsta = 0;
thread_local int t_iberr = 0;
thread_local long t_ibcnt = 0; // set by the call before it ends

// Ends a call with its status word (and, with ERR, its error number): the
// thread's status and the variables take it, with the byte count so far.
int done(int status, int error = 0)
{
    ibsta = t_ibsta = status;
    if (status & ERR)
        iberr = t_iberr = error;
    ibcnt = static_cast<int>(t_ibcnt);
    ibcntl = t_ibcnt;
    return status;
}

} // namespace ni488::library

NI488_API int ThreadIbsta() { return ni488::library::t_ibsta; }
NI488_API int ThreadIberr() { return ni488::library::t_iberr; }
NI488_API int ThreadIbcnt() { return static_cast<int>(ni488::library::t_ibcnt); }
NI488_API long ThreadIbcntl() { return ni488::library::t_ibcnt; }
