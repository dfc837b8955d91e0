// Numbers in texts, independent of the C locale: what the instrument receives
// and what the program reads from it or writes to files never depends on the
// user's language settings.
#pragma once

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>

namespace qv4710 {

// Fixed-point notation with the given number of decimals, a point as the
// decimal separator and no grouping ("%.6f" in the C locale).
inline std::string fixed(double value, int decimals = 6)
{
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    if (r.ec != std::errc())
        return std::isnan(value) ? "nan" : (value < 0 ? "-inf" : "inf");
    return std::string(buf, r.ptr);
}

// A setting's value as "%f" writes it (six decimals), with up to ten where
// the value has them, for the settings the instrument holds finer than a
// millionth (the PT100 coefficients, a limit or the reference of 12.3456
// mOhm): they go back whole, the float's noise beyond the tenth decimal
// does not.
inline std::string fixed_exact(double value)
{
    std::string text = fixed(value, 10);
    const std::size_t point = text.find('.');
    if (point == std::string::npos)
        return text;
    std::size_t end = text.size();
    while (end > point + 7 && text[end - 1] == '0')
        --end;
    text.resize(end);
    return text;
}

// The decimal integer ("%d").
inline std::string decimal(long long value)
{
    return std::to_string(value);
}

// The integer with at least two digits, a leading zero when needed ("%02d").
inline std::string two_digits(int value)
{
    std::string s = std::to_string(value < 0 ? -value : value);
    if (s.size() < 2)
        s.insert(0, 1, '0');
    return value < 0 ? "-" + s : s;
}

inline bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Skips white space and a sign; returns the rest and whether it was negative.
inline const char *after_space_and_sign(const char *p, bool &negative)
{
    while (is_space(*p))
        ++p;
    negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    return p;
}

// The leading integer of a text in the given radix, after white space and an
// optional sign ("%d" / "%x" of sscanf). `ok` tells whether digits were found.
inline long long leading_integer(const char *text, int radix = 10, bool *ok = nullptr)
{
    if (ok)
        *ok = false;
    if (!text)
        return 0;
    bool negative = false;
    const char *p = after_space_and_sign(text, negative);
    if (radix == 16 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X'))
        p += 2;
    long long value = 0;
    const auto r = std::from_chars(p, p + std::strlen(p), value, radix);
    if (r.ptr == p)
        return 0;
    if (ok)
        *ok = true;
    if (r.ec == std::errc::result_out_of_range)
        return 0;
    return negative ? -value : value;
}

inline int leading_int(const char *text, int radix = 10, bool *ok = nullptr)
{
    const long long v = leading_integer(text, radix, ok);
    if (v > 2147483647LL || v < -2147483648LL)
        return 0;
    return static_cast<int>(v);
}

// The leading decimal number of a text: white space, sign, digits, decimal
// point and exponent; reading stops at the first character that does not
// belong to it. 0.0 when there is none.
inline double leading_number(const char *text, const char **end = nullptr, bool *ok = nullptr)
{
    if (ok)
        *ok = false;
    if (end)
        *end = text;
    if (!text)
        return 0.0;
    bool negative = false;
    const char *p = after_space_and_sign(text, negative);
    double value = 0.0;
    const auto r = std::from_chars(p, p + std::strlen(p), value, std::chars_format::general);
    if (r.ptr == p)
        return 0.0;
    if (ok)
        *ok = true;
    if (end)
        *end = r.ptr;
    if (r.ec == std::errc::result_out_of_range) {
        // beyond double: a negative exponent makes it zero, else infinity
        const char *e = p;
        while (e < r.ptr && *e != 'e' && *e != 'E')
            ++e;
        value = (e + 1 < r.ptr && e[1] == '-') ? 0.0 : HUGE_VAL;
    }
    return negative ? -value : value;
}

} // namespace qv4710
