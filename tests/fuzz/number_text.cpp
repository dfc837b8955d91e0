// Numbers with units as the instrument sends them ("12.3456MOHM", "1.2E+3",
// "-0.5KOHM"): the driver's value reading, the leading-number readers every
// reply goes through, the range names, and the display form of a value text.
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "comparator_limits.h"
#include "fuzz_support.h"
#include "number_text.h"
#include "qv4710.h"
#include "value_format.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // A reply as the driver holds it: terminated, in a buffer of its size.
    const auto text = std::make_unique<char[]>(size + 1);
    std::memcpy(text.get(), data, size);
    text[size] = '\0';

    const double value = convert_string_to_value(text.get());
    const char *end = nullptr;
    bool ok = false;
    const double leading = qv4710::leading_number(text.get(), &end, &ok);
    omx::fuzz::expect(end >= text.get() && end <= text.get() + std::strlen(text.get()),
                      "a number ends outside its text");
    omx::fuzz::expect(ok || leading == 0.0, "no number read, yet not zero");
    (void)qv4710::leading_int(text.get(), 10);
    (void)qv4710::leading_int(text.get(), 16);
    (void)qv4710::leading_integer(text.get(), 10);
    (void)get_range_number(text.get());

    // The texts the program makes of such a value.
    (void)qv4710::fixed(value);
    (void)qv4710::fixed(leading, 2);
    (void)omx::limit_number_text(value);

    // The display form, in place, in a buffer of exactly the text's size and
    // in one with room to spare.
    const float shown = omx::format_for_display(text.get(), size + 1);
    omx::fuzz::expect(strnlen(text.get(), size + 1) <= size, "a display text without end");
    (void)shown;
    return 0;
}
