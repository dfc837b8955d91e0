// A configuration file (.cfg) loaded as the File menu loads it: the file
// chosen in the configuration folder, read into the records when it is a
// whole configuration (nothing of any other file), then the checks and texts
// the program makes from them.
#include "config_files.h"
#include "file_paths.h"
#include "fuzz_support.h"
#include "loaded_model.h"
#include "model.h"
#include "quiet_popups.h"

namespace {

omx::FilePaths paths;
QString chosen;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    omx::fuzz::use_scratch_documents();
    omx::AssignDefaultFilePaths(paths);
    omx::CreateStorageDirectories(paths);
    chosen = omx::file_path(paths, omx::config_folder) + QStringLiteral("/fuzz.cfg");
    omx::fuzz::answer_popups_quietly(chosen);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray image = omx::fuzz::bytes_of(data, size);
    omx::fuzz::write_file(chosen, image);
    omx::fuzz::clear_model();
    const QByteArray cleared = omx::write_configuration_image();
    const bool whole = image.size() == omx::configuration_image_size;
    omx::fuzz::expect((omx::load_configuration_from_hard_disc(paths) == 1) == whole,
                      "a whole configuration was not loaded, or another file was");
    if (!whole) {
        omx::fuzz::expect(omx::write_configuration_image() == cleared, "a file that is no configuration reached the model");
        return 0;
    }
    omx::fuzz::use_loaded_model(image);
    return 0;
}
