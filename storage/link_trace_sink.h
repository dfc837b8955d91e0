// Where the link trace goes (the driver's logging category "omx.link", one
// message per exchange): into a file (--trace FILE of the program and the
// tool), into the last lines kept for the program's window, and to a
// listener as each exchange ends. Other messages go where they went before.
#pragma once

#include <functional>

#include <QString>
#include <QStringList>

namespace omx {

// The most lines kept for the window.
inline constexpr int link_trace_kept_lines = 1000;

// Switches the trace on and appends each line to the file (created, or
// appended to), on the disc as it is written. False with a message when the
// file cannot be opened.
bool trace_link_to_file(const QString &path, QString &problem);

// Keeps the last link_trace_kept_lines lines while on (the trace then is on
// too); off forgets them and switches the trace off unless a file takes it.
void keep_link_trace(bool on);
QStringList kept_link_trace();
// Forgets the lines kept so far; the trace stays as it is.
void clear_kept_link_trace();

// Called with each line as its exchange ends, on the thread that made the
// exchange (an empty function: none).
void set_link_trace_listener(std::function<void(const QString &)> listener);

} // namespace omx
