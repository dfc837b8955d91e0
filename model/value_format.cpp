#include "value_format.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "command_tables.h"
#include "number_text.h"

namespace omx {

float format_for_display(char *text, std::size_t size)
{
    const std::size_t length = strnlen(text, size);
    std::size_t i = 2;
    while (i < length && !std::isalpha(static_cast<unsigned char>(text[i])))
        ++i;
    if (i >= length)
        return 0.0f;

    // The unit's first ten characters, never past the text (which may fill
    // its buffer without a terminator, as a field read from a file can).
    char unit[11] = {};
    std::memcpy(unit, text + i, std::min<std::size_t>(10, length - i));
    for (char *p = unit; *p; ++p)
        *p = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    if (unit[0] == 'o')
        unit[0] = 'O';
    else if (unit[1] == 'o')
        unit[1] = 'O';

    // number, one space, unit; cut where the buffer ends
    std::size_t end = i;
    if (end + 1 < size)
        text[end++] = ' ';
    for (const char *u = unit; *u && end + 1 < size; ++u)
        text[end++] = *u;
    text[end] = '\0';

    double value = qv4710::leading_number(text);
    if (unit[0] == 'm')
        value /= qv4710::milliohm.per_ohm;
    else if (unit[0] == 'k')
        value /= qv4710::kiloohm.per_ohm;
    return static_cast<float>(value);
}

} // namespace omx
