// "paths.stp", the four storage folders, read as at start-up (which makes
// the folders, a stored one that cannot be a folder falling back to its
// default), then each folder's name as the file dialogs start in it.
// Every '/' of the input is turned into '_' first, so that the folders the
// loader makes are names in the scratch folder, never elsewhere on the disc.
#include <QDir>
#include <QFile>
#include <cstring>
#include <unistd.h>

#include "file_paths.h"
#include "fuzz_support.h"
#include "quiet_popups.h"

namespace {

QString paths_file;
QString work_folder;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    omx::fuzz::answer_popups_quietly();
    paths_file = omx::fuzz::use_scratch_documents() + QStringLiteral("/paths.stp");
    work_folder = omx::fuzz::scratch_folder() + QStringLiteral("/work");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray bytes = omx::fuzz::bytes_of(data, size);
    bytes.replace('/', '_');
    QDir(work_folder).removeRecursively();
    QDir().mkpath(work_folder);
    omx::fuzz::expect(::chdir(QFile::encodeName(work_folder).constData()) == 0, "no work folder");
    omx::fuzz::write_file(paths_file, bytes);
    omx::FilePaths paths;
    std::memset(&paths, 0x55, sizeof paths);
    omx::LoadFilePathsFromFile(paths);
    // No folder of the file that cannot be one is made (the inputs hold no
    // '/', so none of them is absolute): nothing appears in the work folder,
    // and every folder in force is a whole absolute path.
    omx::fuzz::expect(QDir(work_folder).isEmpty(), "a stored name that is no folder was made in the work folder");
    for (int i = 0; i < 4; ++i) {
        const QString folder = omx::file_path(paths, i);
        omx::fuzz::expect(QDir::isAbsolutePath(folder), "a folder in force is not absolute");
        for (QChar c : folder)
            omx::fuzz::expect(c.unicode() >= 0x20 && c.unicode() != 0x7F, "a folder in force holds a control character");
        // Stored again as the folder dialog stores a choice: it fits, or nothing changes.
        omx::FilePaths copy = paths;
        if (!omx::set_file_path(copy, i, folder))
            omx::fuzz::expect(std::memcmp(&copy, &paths, sizeof paths) == 0, "a refused folder changed the paths");
    }
    return 0;
}
