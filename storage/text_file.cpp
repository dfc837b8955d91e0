/*
 * Turns program text into CR LF Latin-1 bytes and splits such bytes into lines again, and writes
 * files so that a regular target changes only on success. WholeFile picks its route in the
 * constructor: a QSaveFile for a regular or not yet existing path, a plain QFile for a device or
 * pipe. Callers go through open, write and commit in that order; one failed write marks the object
 * as failed, and commit then refuses.
 */
#include "text_file.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace omx {

QByteArray text_file_bytes(const QString &text)
{
    QByteArray out;
    out.reserve(text.size() + text.size() / 16);
    for (QChar c : text) {
        if (c == QLatin1Char('\n')) {
            out.append("\r\n", 2);
        } else if (c == QLatin1Char('\r')) {
            // a CR of the text is part of the line end written above
        } else {
            out.append(c.unicode() <= 0xFF ? static_cast<char>(c.unicode()) : '?');
        }
    }
    return out;
}

QList<QByteArray> text_file_lines(const QByteArray &bytes)
{
    QList<QByteArray> lines;
    qsizetype start = 0;
    while (start < bytes.size()) {
        // A line end at the very end opens no further line: "a\r\nb\r\n" gives a and b, and empty
        // input gives an empty list.
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0)
            end = bytes.size();
        QByteArray line = bytes.mid(start, end - start);
        if (line.endsWith('\r'))
            line.chop(1);
        lines.append(line);
        start = end + 1;
    }
    return lines;
}

WholeFile::WholeFile(const QString &path) : path_(path)
{
    const QFileInfo target(path);
    if (target.exists() && !target.isFile())
        file_ = std::make_unique<QFile>(path); // a device or a pipe: written as it is
    else
        file_ = std::make_unique<QSaveFile>(path);
}

WholeFile::~WholeFile()
{
    // Still open here means commit did not put the file in place, so the temporary file is dropped
    // and the old target stays.
    if (auto *aside = qobject_cast<QSaveFile *>(file_.get()); aside && aside->isOpen())
        aside->cancelWriting();
}

bool WholeFile::open()
{
    if (!qobject_cast<QSaveFile *>(file_.get()))
        return open_for_writing(*static_cast<QFile *>(file_.get()), QIODevice::WriteOnly | QIODevice::Truncate);
    return file_->open(QIODevice::WriteOnly | QIODevice::Truncate);
}

bool open_for_writing(QFile &file, QIODevice::OpenMode mode)
{
#ifndef _WIN32
    const QFileInfo target(file.fileName());
    if (target.exists() && !target.isFile()) {
        // A device or a pipe: opened without waiting (a pipe nobody reads
        // fails at once instead of holding the program), then written as usual.
        const int fd = ::open(QFile::encodeName(file.fileName()).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return false;
        struct stat st {};
        if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
            ::close(fd);
            return false;
        }
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        // On success the QFile owns the descriptor and closes it; on failure it must be closed
        // here.
        if (file.open(fd, mode & ~QIODevice::Truncate, QFileDevice::AutoCloseHandle))
            return true;
        ::close(fd);
        return false;
    }
#endif
    return file.open(mode);
}

// Once failed_ is set the || stops early, so later parts are not written at all.
bool WholeFile::write(const QByteArray &bytes)
{
    // Each part reaches the disc at once, so that a full disc is noticed at
    // the part that did not fit.
    failed_ = failed_ || file_->write(bytes) != bytes.size() || !file_->flush();
    return !failed_;
}

bool WholeFile::commit()
{
    if (auto *aside = qobject_cast<QSaveFile *>(file_.get())) {
        if (failed_) {
            aside->cancelWriting();
            return false;
        }
        return aside->commit();
    }
    // Bytes sent to a device cannot be taken back, so only the result is reported, and the device
    // is closed either way.
    const bool flushed = !failed_ && file_->flush();
    file_->close();
    return flushed;
}

bool write_whole_file(const QString &path, const QByteArray &bytes)
{
    WholeFile file(path);
    return file.open() && file.write(bytes) && file.commit();
}

bool write_text_file(const QString &path, const QString &text)
{
    return write_whole_file(path, text_file_bytes(text));
}

bool read_text_file_lines(const QString &path, QList<QByteArray> &lines, FileProblem *problem)
{
    const FileBytes file = read_regular_file(path, settings_text_max_bytes);
    if (problem)
        *problem = file.problem;
    // On failure lines keeps what the caller had in it; problem, when given, is set in both cases.
    if (file.problem != FileProblem::none)
        return false;
    lines = text_file_lines(file.bytes);
    return true;
}

} // namespace omx
