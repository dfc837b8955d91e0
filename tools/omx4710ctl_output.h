// Where omx4710ctl's measure and logger write: a file (each part on the disc
// at once) or standard output.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cerrno>
#include <cstdio>

#include "omx4710ctl_parts.h"

namespace omx::ctl {

// A write that fails or fits only in part (a full disc) is taken back in a
// file: it ends with the whole lines written before.
class Output {
public:
    enum class Written { yes, failed, reader_gone };

    bool open(const QString &path)
    {
        if (path.isEmpty())
            return file_.open(stdout, QIODevice::WriteOnly | QIODevice::Unbuffered);
        file_.setFileName(path);
        return file_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered);
    }
    Written write(const QByteArray &bytes)
    {
        const qint64 before = file_.isSequential() ? -1 : file_.size();
        errno = 0;
        if (file_.write(bytes) == bytes.size() && file_.flush())
            return Written::yes;
        const int error = errno;
        if (before >= 0)
            file_.resize(before);
        return error == EPIPE ? Written::reader_gone : Written::failed;
    }

private:
    QFile file_;
};

// The exit code of a failed write to the output, with its message (none when
// the reader of standard output has gone: that ends the work quietly).
inline int write_failure(Output::Written w, const QString &output, const QString &what_stays)
{
    if (w == Output::Written::reader_gone)
        return done;
    return fail(file_error, QStringLiteral("cannot write %1 (disc full?)%2")
                                .arg(output.isEmpty() ? QStringLiteral("the standard output") : output)
                                .arg(what_stays));
}

} // namespace omx::ctl
