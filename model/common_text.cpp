/*
 * Turns calendar records into date and clock texts and edits C strings in place. t_now stores the
 * full year but leaves tm_mon counted from 0, and get_date relies on exactly that mix: a record
 * straight from localtime would print the year 2012 as 0112.
 */
#include "common_text.h"

#include <cstdio>
#include <cstring>

namespace omx {

std::tm *t_now(std::tm *t)
{
    if (!t)
        return nullptr;
    const std::time_t now = std::time(nullptr);
#ifdef _WIN32
    localtime_s(t, &now);
#else
    localtime_r(&now, t);
#endif
    t->tm_year += 1900;
    return t;
}

std::tm *tm_Copy(std::tm *destination, const std::tm *source)
{
    if (!destination || !source)
        return nullptr;
    destination->tm_sec = source->tm_sec;
    destination->tm_min = source->tm_min;
    destination->tm_hour = source->tm_hour;
    destination->tm_mday = source->tm_mday;
    destination->tm_mon = source->tm_mon;
    destination->tm_year = source->tm_year;
    destination->tm_wday = source->tm_wday;
    destination->tm_yday = source->tm_yday;
    destination->tm_isdst = source->tm_isdst;
    return destination;
}

const char *get_date(const std::tm *t)
{
    static char date_text[32];
    std::snprintf(date_text, sizeof date_text, "%02d.%02d.%04d", t->tm_mday <= 0 ? 1 : t->tm_mday,
                  t->tm_mon + 1, t->tm_year);
    return date_text;
}

const char *get_time(const std::tm *t)
{
    static char time_text[32];
    std::snprintf(time_text, sizeof time_text, "%02d:%02d:%02d", t->tm_hour, t->tm_min, t->tm_sec);
    return time_text;
}

char *strtrans(char *text, char a, char b)
{
    for (char *p = text; p && *p; ++p)
        if (*p == a)
            *p = b;
    return text;
}

char *str_kill_space(char *text)
{
    if (!text)
        return text;
    const char *start = text;
    while (*start == ' ')
        ++start;
    std::size_t n = std::strlen(start);
    while (n > 0 && start[n - 1] == ' ')
        --n;
    // Source and target overlap whenever blanks were skipped, so this must be memmove. For two
    // blanks, "ab" and one blank, start is text + 2 and n is 2, which leaves "ab".
    std::memmove(text, start, n);
    text[n] = '\0';
    return text;
}

QByteArray trimmed_answer(const QString &answer)
{
    QByteArray text = answer.toLatin1();
    str_kill_space(text.data());
    // The trim only moves the terminator and leaves the array's size as it was, so a new array is
    // built that ends at the terminator.
    return QByteArray(text.constData());
}

} // namespace omx
