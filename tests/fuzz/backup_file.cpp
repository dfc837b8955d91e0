// A backup file (.bak) read as its restore reads it: the 32 slot images one
// after another into the records, each checked and used before the next.
#include <QFile>

#include "backup.h"
#include "fuzz_support.h"
#include "loaded_model.h"
#include "model.h"

namespace {

QString backup_path;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    backup_path = omx::fuzz::scratch_folder() + QStringLiteral("/fuzz.bak");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = omx::fuzz::bytes_of(data, size);
    omx::fuzz::write_file(backup_path, bytes);
    QFile file(backup_path);
    omx::fuzz::expect(file.open(QIODevice::ReadOnly), "the backup file cannot be opened");
    omx::fuzz::clear_model();
    int restored = 0;
    const bool complete = omx::read_backup_images(file, [&](int slot) {
        omx::fuzz::expect(slot == restored, "a slot was skipped or repeated");
        ++restored;
        omx::fuzz::use_loaded_model(bytes.mid(qsizetype(slot) * omx::configuration_image_size,
                                              omx::configuration_image_size));
    });
    const bool whole = bytes.size() >= qsizetype(omx::backup_slots) * omx::configuration_image_size;
    omx::fuzz::expect(complete == whole, "a backup was taken for complete when short, or the other way");
    omx::fuzz::expect(restored == (whole ? omx::backup_slots : 0), "not every slot or a slot of a short file restored");
    return 0;
}
