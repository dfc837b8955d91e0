// The display form of an instrument value text: number, one space, and the
// unit as "mOhm", "Ohm" or "kOhm"; and its value in Ohm.
#pragma once

#include <cstddef>

namespace omx {

// Rewrites the zero-terminated text (in a buffer of `size` bytes) in place
// and returns its value in Ohm, single precision. A text whose first letter
// is not after its first two characters is left as it is, with value 0.
float format_for_display(char *text, std::size_t size);

template <std::size_t N>
float format_for_display(char (&text)[N])
{
    return format_for_display(text, N);
}

} // namespace omx
