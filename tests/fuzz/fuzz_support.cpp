/*
 * Gives the fuzz targets files on disc and a way to stop on a failed check. The scratch folder is
 * made once and shared by later calls, so writing to the same path replaces the previous input's
 * file. Failures print to stderr and call abort(), which libFuzzer reports as a crash.
 */
#include "fuzz_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

namespace omx::fuzz {

QString scratch_folder()
{
    // The destructor removes the folder at a normal exit; abort() skips it.
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/omx4710-fuzz-XXXXXX"));
    if (!dir.isValid()) {
        std::fprintf(stderr, "fuzz: no scratch folder\n");
        std::abort();
    }
    return dir.path();
}

QString use_scratch_documents()
{
    const QString documents = scratch_folder() + QStringLiteral("/documents");
    qputenv("OHMSENTRIX_DOCUMENTS", QFile::encodeName(documents));
    const QString program = documents + QStringLiteral("/quorvel/Ohmsentrix 4710");
    QDir().mkpath(program);
    return program;
}

void write_file(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "fuzz: cannot write %s\n", qPrintable(path));
        std::abort();
    }
}

QList<QByteArray> parts(const uint8_t *data, size_t size, char separator)
{
    return bytes_of(data, size).split(separator);
}

void expect(bool condition, const char *what)
{
    if (condition)
        return;
    std::fprintf(stderr, "fuzz: property failed: %s\n", what);
    std::abort();
}

} // namespace omx::fuzz
