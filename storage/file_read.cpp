/*
 * Reads a file whole, but only a regular one within a size limit, and returns the kind of problem
 * beside the bytes. Type and size are checked before the first byte is read, and the size once
 * more afterwards. Other functions turn a problem into German text and push written data through
 * to the disc. Nothing here sets wrong_size: a caller that needs an exact size compares it and
 * sets that itself.
 */
#include "file_read.h"

#include <QFile>
#include <QFileInfo>

#ifdef _WIN32
#include <io.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace omx {

FileBytes read_regular_file(const QString &path, qint64 max_bytes)
{
    FileBytes r;
    QFile file;
#ifndef _WIN32
    // Opened without waiting (a pipe would wait for a writer), then asked
    // what it is: no other file can take its place between the two.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // ENOTDIR means that a parent in the path is no folder, so the file cannot exist either.
        // Other errors, such as denied access, count as unreadable.
        r.problem = errno == ENOENT || errno == ENOTDIR ? FileProblem::missing : FileProblem::unreadable;
        return r;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        r.problem = FileProblem::unreadable;
        return r;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        r.problem = FileProblem::not_a_file;
        return r;
    }
    if (st.st_size > max_bytes) {
        ::close(fd);
        r.problem = FileProblem::too_large;
        return r;
    }
    // From here on `file` owns the descriptor and closes it when it is destroyed. The returns
    // before this point must close it themselves.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        r.problem = FileProblem::unreadable;
        return r;
    }
#else
    const QFileInfo info(path);
    if (!info.exists()) {
        r.problem = FileProblem::missing;
        return r;
    }
    if (!info.isFile()) {
        r.problem = FileProblem::not_a_file;
        return r;
    }
    if (info.size() > max_bytes) {
        r.problem = FileProblem::too_large;
        return r;
    }
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly)) {
        r.problem = FileProblem::unreadable;
        return r;
    }
#endif
    // One byte more than allowed tells a file that grew meanwhile.
    r.bytes = file.read(max_bytes + 1);
    // With a limit of 56 up to 57 bytes are read, and 57 mean too large. A read error goes first,
    // as the number of bytes then says nothing.
    if (file.error() != QFileDevice::NoError)
        r.problem = FileProblem::unreadable;
    else if (r.bytes.size() > max_bytes)
        r.problem = FileProblem::too_large;
    // No partial content goes out with a problem.
    if (r.problem != FileProblem::none)
        r.bytes.clear();
    return r;
}

QString file_problem_text(const QString &path, FileProblem problem, qint64 max_bytes)
{
    const QString &name = path;
    // Without a default label a compiler can warn when a new problem has no text.
    switch (problem) {
    case FileProblem::none:
        return {};
    case FileProblem::missing:
        return QStringLiteral("Die Datei %1 gibt es nicht.").arg(name);
    case FileProblem::not_a_file:
        return QStringLiteral("%1 ist keine gewöhnliche Datei (ein Ordner, ein Gerät oder eine Pipe) und wird nicht gelesen.")
            .arg(name);
    case FileProblem::too_large:
        return QStringLiteral("Die Datei %1 ist größer, als eine Datei dieser Art sein kann (höchstens %2 Bytes), "
                              "und wird nicht gelesen.")
            .arg(name)
            .arg(max_bytes);
    // Here max_bytes is the exact size, not a limit.
    case FileProblem::wrong_size:
        return QStringLiteral("Die Datei %1 hat nicht die Größe einer Datei dieser Art (%2 Bytes) und wird nicht gelesen.")
            .arg(name)
            .arg(max_bytes);
    case FileProblem::unreadable:
        return QStringLiteral("Die Datei %1 kann nicht gelesen werden.").arg(name);
    }
    return {};
}

bool sync_to_disc(QFile &file)
{
    // fsync covers only what the system already has, so Qt's own buffer must be emptied first.
    if (!file.flush())
        return false;
#ifdef _WIN32
    return _commit(file.handle()) == 0;
#else
    return ::fsync(file.handle()) == 0;
#endif
}

} // namespace omx
