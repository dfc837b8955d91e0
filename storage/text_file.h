// Text files of the program: single-byte Latin-1, lines ended by CR LF on
// every platform.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace omx {

// The text as Latin-1 bytes with every line break written as CR LF.
// Characters outside Latin-1 become '?'.
QByteArray text_file_bytes(const QString &text);

// Splits file bytes into lines: LF or CR LF ends a line; a last line without
// line end is a line too. The bytes are returned unchanged otherwise.
QList<QByteArray> text_file_lines(const QByteArray &bytes);

// Writes the text as a whole file (replacing it); false when it cannot be written.
bool write_text_file(const QString &path, const QString &text);

// Reads all lines of a text file; false when it cannot be opened.
bool read_text_file_lines(const QString &path, QList<QByteArray> &lines);

} // namespace omx
