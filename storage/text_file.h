// Text files of the program: single-byte Latin-1, lines ended by CR LF on
// every platform.
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QString>
#include <memory>

#include "file_read.h"

class QFile;
class QFileDevice;

namespace omx {

// The text as Latin-1 bytes with every line break written as CR LF.
// Characters outside Latin-1 become '?'.
QByteArray text_file_bytes(const QString &text);

// Splits file bytes into lines: LF or CR LF ends a line; a last line without
// line end is a line too. The bytes are returned unchanged otherwise.
QList<QByteArray> text_file_lines(const QByteArray &bytes);

// A file written aside and put in place whole when it is complete, so that a
// crash or a full disc never leaves half a file in place of the old one. A
// path that names a device or a pipe (not a regular file) is written to
// directly: it is never replaced.
class WholeFile {
public:
    explicit WholeFile(const QString &path);
    ~WholeFile();
    bool open();
    // False once any write failed.
    bool write(const QByteArray &bytes);
    // Puts the file in place; false (and nothing replaced) when anything failed.
    bool commit();
    QString fileName() const { return path_; }

private:
    QString path_;
    std::unique_ptr<QFileDevice> file_;
    bool failed_ = false;
};

// Opens a file for writing as QFile::open does, but a device or a pipe in
// its place without waiting (a pipe that nobody reads fails at once).
bool open_for_writing(QFile &file, QIODevice::OpenMode mode);

// Writes the bytes as a whole file that way; false when it cannot be written.
bool write_whole_file(const QString &path, const QByteArray &bytes);
// Writes the text as a whole file that way; false when it cannot be written.
bool write_text_file(const QString &path, const QString &text);

// Reads all lines of a settings text file (a regular file of at most
// settings_text_max_bytes, see file_read.h); false when it cannot be read,
// and why in `problem` when given.
bool read_text_file_lines(const QString &path, QList<QByteArray> &lines, FileProblem *problem = nullptr);

} // namespace omx
