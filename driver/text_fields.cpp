/*
 * Cuts replies into words and comma-separated fields, and checks names before they are put into a
 * command. Fields are counted from 0, and field_count and field agree on empty ones: "a,,b" has
 * three, the middle one empty. The readers expect terminated, non-null text; only bad_name accepts
 * null, as a bad name.
 */
#include <algorithm>
#include <cstring>

#include "driver_internal.h"

namespace qv4710 {

void copy_text(char *destination, std::size_t size, const char *source, std::size_t length)
{
    if (!destination || size == 0)
        return;
    // Keeps one byte for the terminator: size 8 and length 10 copy 7 characters. memmove allows
    // source and destination to overlap.
    const std::size_t n = std::min(length, size - 1);
    std::memmove(destination, source, n);
    destination[n] = '\0';
}

std::string first_word(const char *text)
{
    const char *p = text;
    while (*p && is_space(*p))
        ++p;
    const char *start = p;
    while (*p && !is_space(*p))
        ++p;
    return std::string(start, p);
}

std::string field(const char *text, int index)
{
    const char *p = text;
    for (int i = 0; i < index; ++i) {
        p = std::strchr(p, ',');
        if (!p)
            return {};
        ++p;
    }
    const char *end = std::strchr(p, ',');
    return end ? std::string(p, end) : std::string(p);
}

int field_count(const char *text)
{
    return 1 + static_cast<int>(std::count(text, text + std::strlen(text), ','));
}


void blanks_to_underscores(char *name)
{
    for (char *p = name; *p; ++p)
        if (*p == ' ')
            *p = '_';
}

bool changes_command(const char *text)
{
    for (const char *p = text; *p; ++p) {
        // Unsigned, so that bytes from 0x80 up do not turn negative and pass for control
        // characters.
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c < 0x20 || c == 0x7F || c == ';' || c == ',' || c == '"')
            return true;
    }
    return false;
}

bool bad_name(const char *name, int code)
{
    if (!name || std::strlen(name) > max_name || changes_command(name)) {
        driver_error = code;
        return true;
    }
    return false;
}

} // namespace qv4710
