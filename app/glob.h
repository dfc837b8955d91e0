// Small routines shared across the program: calendar time texts, in-place
// string routines and the yes/no question.
#pragma once

#include <QByteArray>
#include <QString>

class QWidget;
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

// Asks for the new name of a data logger block or stored-settings slot:
// the trimmed answer, empty when nothing is left (or after Escape).
QByteArray ask_new_name(const QString &current_name);

// Prepares the printer attributes for a hard copy from the print settings of
// the interface record.
void set_print_attributes();

// Reads the evaluation values of the active logger block and shows them in
// the panel's four displays (named stat_minimum, stat_maximum, stat_average,
// stat_deviation), or "Gelöscht" when the block is empty. Returns 0.
int get_statistics(QWidget *panel);

// The yes/no question: 1 for "Ja" (focus, Enter), 2 for "Nein" (Escape).
int LG_ConfirmPopup(const QString &title, const QString &message);

} // namespace omx
