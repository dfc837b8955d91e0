// Calendar time texts and small in-place string routines shared across the
// program.
#pragma once

#include <QByteArray>
#include <QString>
#include <ctime>

namespace omx {

// Fills the record with the local time, the year as the full year (2012).
std::tm *t_now(std::tm *t);
// Copies the nine calendar fields; null when either pointer is null.
std::tm *tm_Copy(std::tm *destination, const std::tm *source);
// "%02d.%02d.%04d" of day, month + 1 and year; a day of 0 or less is written as 1.
// Returns a static buffer that the next call overwrites.
const char *get_date(const std::tm *t);
// "%02d:%02d:%02d" of hours, minutes and seconds; static buffer as above.
const char *get_time(const std::tm *t);
// Replaces every a by b, in place.
char *strtrans(char *text, char a, char b);
// Removes leading and trailing blanks (spaces only), in place.
char *str_kill_space(char *text);

// A prompt's answer as Latin-1 with leading and trailing blanks removed.
QByteArray trimmed_answer(const QString &answer);

} // namespace omx
