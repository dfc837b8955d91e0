// The link trace: each exchange with the instrument (the bytes both ways in
// readable form, its status and duration) as one message of the Qt logging
// category "omx.link", at debug level. Off unless the category is switched
// on (QT_LOGGING_RULES="omx.link.debug=true", or a program's --trace): then
// nothing is collected, and each hook costs one check of the category.
// (No Qt header here: the transport's code names a constant "slots".)
#pragma once

#include <string>

namespace qv4710::trace {

#ifndef QV4710_WITHOUT_LINK_TRACE
// Whether the category is on (one atomic read).
bool on();

// Bytes the exchange in flight wrote and read (only while the trace is on).
void sent(const char *data, int count);
void received(const char *data, int count);

// Ends the exchange in flight: one message naming the link, the bytes, the
// status and the time since its first byte.
void exchange_ended(const char *link, int status);
#else
// Built without the trace (the benchmark's reference): nothing at all.
constexpr bool on() { return false; }
inline void sent(const char *, int) {}
inline void received(const char *, int) {}
inline void exchange_ended(const char *, int) {}
#endif

// A byte text in readable form: printable ASCII as it is, control bytes by
// their names (<STX>, <ETX>, <EOT>, <ACK>, <NAK>, <LF>, <CR>), others as <xx>.
std::string readable(const std::string &bytes);

} // namespace qv4710::trace
