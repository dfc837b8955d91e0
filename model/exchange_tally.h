// The exchanges with the instrument that brought no answer the program can
// use, counted for the whole program by the link supervision. A transfer that
// reads many settings compares the count before and after: when it grew, part
// of what it read did not come from the instrument.
#pragma once

#include <cstdint>

namespace omx {

// True for a status that brought no usable answer: the link failed, the
// instrument refused the message, or its reply broke the protocol, was too
// long or could not be read.
// "Nothing to send" is not counted: it is also the plain answer of a
// measurement that has no new value yet.
bool brought_no_answer(int status);

// Counts one exchange's status.
void tally_exchange(int status);

// Exchanges that brought no usable answer since the program started.
std::int64_t exchanges_without_answer();

} // namespace omx
