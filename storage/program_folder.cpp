/*
 * Works out where the program keeps its data: a folder under the documents folder, and an own
 * folder holding "format.for" and "EXPORT". For the latter, locate_program_own_folder() supplies
 * the executable's folder and a per-user one, and resolve_program_own_folder() picks between them,
 * filling the per-user one when it is chosen.
 */
#include "program_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

#ifdef Q_OS_WIN
#include <shlobj.h>
#include <windows.h>
#endif

namespace omx {

// Must be set before format_folder() is called; while empty, that gives "/format.for", at the
// root.
QString curr_dir;

QString GetCommonDocumentsPath()
{
#ifdef Q_OS_WIN
    PWSTR path = nullptr;
    QString result;
    if (SHGetKnownFolderPath(FOLDERID_PublicDocuments, 0, nullptr, &path) == S_OK)
        result = QString::fromWCharArray(path);
    // Runs after a failed call too; CoTaskMemFree accepts null.
    CoTaskMemFree(path);
    return QDir::toNativeSeparators(result);
#else
    const QByteArray forced = qgetenv("OHMSENTRIX_DOCUMENTS");
    QString folder = forced.isEmpty()
                         ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                         : QFile::decodeName(forced);
    // "/home/a//" becomes "/home/a", while a lone "/" stays.
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return QDir::toNativeSeparators(folder);
#endif
}

bool CreateDirFromPath(const QString &path)
{
    if (path.isEmpty())
        return false;
    // The result is judged by the check below, which also fails when a file has that name.
    QDir().mkpath(path);
    return QFileInfo(path).isDir();
}

QString join_path(const QString &folder, const QString &name)
{
    return QDir::toNativeSeparators(folder + QLatin1Char('/') + name);
}

QString program_folder()
{
    return join_path(join_path(GetCommonDocumentsPath(), QStringLiteral("quorvel")),
                     QStringLiteral("Ohmsentrix 4710"));
}

namespace {

bool folder_is_writable(const QString &folder)
{
    // Creating a real file also catches read-only mounts, which permission flags may not show; the
    // destructor removes it.
    QTemporaryFile probe(folder + QStringLiteral("/.write-probe-XXXXXX"));
    return probe.open();
}

void copy_missing_files(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    const QDir source(from);
    for (const QFileInfo &f : source.entryInfoList(QDir::Files)) {
        const QString target = to + QLatin1Char('/') + f.fileName();
        // Files already there are kept, so a user's changed formats outlast later starts.
        if (!QFileInfo::exists(target))
            QFile::copy(f.filePath(), target);
    }
}

} // namespace

QString resolve_program_own_folder(const QString &executable_folder, const QString &user_folder)
{
    QString shipped = executable_folder + QStringLiteral("/format.for");
    // With the executable in "/usr/bin", this means "/usr/share/omx4710/format.for".
    if (!QFileInfo(shipped).isDir())
        shipped = executable_folder + QStringLiteral("/../share/omx4710/format.for");

    QString chosen = executable_folder;
    // Tests the executable's folder, not `shipped`, so formats found under "share" always lead to
    // the user folder.
    if (!QFileInfo(executable_folder + QStringLiteral("/format.for")).isDir() ||
        !folder_is_writable(executable_folder)) {
        chosen = user_folder;
        if (QFileInfo(shipped).isDir())
            copy_missing_files(shipped, user_folder + QStringLiteral("/format.for"));
        else
            QDir().mkpath(user_folder + QStringLiteral("/format.for"));
    }
    CreateDirFromPath(chosen + QStringLiteral("/EXPORT"));
    return QDir::toNativeSeparators(QDir::cleanPath(chosen));
}

QString locate_program_own_folder()
{
    const QString user_folder =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
        QStringLiteral("/quorvel/Ohmsentrix 4710");
    return resolve_program_own_folder(QCoreApplication::applicationDirPath(), user_folder);
}

QString format_folder()
{
    return join_path(curr_dir, QStringLiteral("format.for"));
}

} // namespace omx
