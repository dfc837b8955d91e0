// Reading whole files: the program's own settings files and the files a user
// chooses. Only a regular file is read (a device, a pipe or a folder in its
// place is refused at once, without waiting on it), and only up to the
// largest size its kind can have, so that no file makes the program hang or
// take all memory.
#pragma once

#include <QByteArray>
#include <QString>

class QFile;

namespace omx {

enum class FileProblem {
    none,
    missing,    // there is no file of that name
    not_a_file, // a folder, a device, a pipe or a socket
    too_large,  // larger than its kind can be
    wrong_size, // not the one size its kind has (said by the caller that knows it)
    unreadable, // no permission, or a read error
};

struct FileBytes {
    FileProblem problem = FileProblem::none;
    QByteArray bytes;
};

// The largest sizes of the files the program reads.
inline constexpr qint64 settings_text_max_bytes = 64 * 1024;        // ComPorts.stp, GpibAdapter.stp, export types
inline constexpr qint64 measured_file_max_bytes = 512LL * 1024 * 1024; // an export opened for review

// The whole file, when it is a regular file of at most `max_bytes`.
FileBytes read_regular_file(const QString &path, qint64 max_bytes);

// What keeps the file from being read, in a German sentence naming it (empty
// for none).
QString file_problem_text(const QString &path, FileProblem problem, qint64 max_bytes);

// Puts what was written to the open file onto the disc, not only into the
// system's cache (a power cut loses nothing before it); false when it failed.
bool sync_to_disc(QFile &file);

} // namespace omx
