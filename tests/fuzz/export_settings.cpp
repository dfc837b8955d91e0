// "export.exp" (the export types) and a format file, read as the export
// dialog reads them: the input is the list, a zero byte, then the format file.
#include <QDir>
#include <cstring>

#include "export_settings.h"
#include "fuzz_support.h"
#include "quiet_popups.h"
#include "model.h"
#include "program_folder.h"

namespace {

QString list_file, format_file;

// The array reference keeps N, the field's own size, and strnlen stops there: in a char[4] field
// "abc" gives 3 and passes, while four characters without a zero give 4 and fail.
template <std::size_t N>
void expect_terminated(const char (&field)[N], const char *what)
{
    omx::fuzz::expect(strnlen(field, N) < N, what);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    omx::fuzz::answer_popups_quietly();
    omx::curr_dir = omx::fuzz::scratch_folder();
    QDir().mkpath(omx::format_folder());
    list_file = omx::join_path(omx::format_folder(), QStringLiteral("export.exp"));
    format_file = omx::join_path(omx::format_folder(), QStringLiteral("user.for"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = omx::fuzz::bytes_of(data, size);
    // Only the first zero byte divides: "a\0b\0c" gives the list "a" and a format file of "b\0c".
    // Without one, the whole input is the list and the format file is empty.
    const qsizetype zero = bytes.indexOf('\0');
    omx::fuzz::write_file(list_file, zero < 0 ? bytes : bytes.left(zero));
    omx::fuzz::write_file(format_file, zero < 0 ? QByteArray() : bytes.mid(zero + 1));

    std::memset(&omx::export_types, 0, sizeof omx::export_types);
    // The table outlives each input. last_index is inclusive, so the zero left by memset would
    // already claim one entry; -1 is the empty table.
    omx::export_types.last_index = -1;
    omx::fuzz::expect(omx::get_export_types() == 1, "a readable export.exp was not read");
    omx::fuzz::expect(omx::export_types.last_index >= -1 && omx::export_types.last_index < omx::max_export_types,
                      "the last export type is outside the table");
    for (int i = 0; i <= omx::export_types.last_index; ++i) {
        expect_terminated(omx::export_types.entries[i].name, "an export type name without end");
        expect_terminated(omx::export_types.entries[i].format_file, "a format file name without end");
    }

    std::memset(&omx::ascii_exp, 0, sizeof omx::ascii_exp);
    // The memset has wiped the name, so it is set again before loading; it matches the file
    // written above.
    omx::set_text(omx::ascii_exp.format_file, "user.for");
    omx::fuzz::expect(omx::load_export_para() == 1, "a readable format file was not read");
    expect_terminated(omx::ascii_exp.format_file, "the format file name without end");
    expect_terminated(omx::ascii_exp.extension, "the extension without end");
    (void)omx::export_format_text(omx::ascii_exp);
    return 0;
}
