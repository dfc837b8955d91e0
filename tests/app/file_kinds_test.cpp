// Every file the program reads or writes, of every kind a user's disc may
// hold in its place: missing, empty, truncated, larger than its kind can be,
// random bytes, a folder, a pipe, a link to /dev/zero or /dev/full. Each
// gives a clear message or is taken as its kind allows, and never a crash,
// a hang (a pipe nobody writes), all memory (/dev/zero), a model filled from
// a file that is not whole, or a device replaced by a regular file.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <functional>
#include <tuple>
#include <sys/stat.h>
#include <unistd.h>

#include "ascii_export.h"
#include "backup.h"
#include "com_setup.h"
#include "config_files.h"
#include "file_read.h"
#include "file_paths.h"
#include "gpib_access.h"
#include "model.h"
#include "review_window.h"
#include "support/program_fixture.h"
#include "text_file.h"

using namespace omx;
using namespace omx::test;

namespace {

enum class Kind { missing, empty, truncated, oversized, random, folder, pipe, dev_zero, dev_full };
const char *const kind_names[] = {"Missing", "Empty", "Truncated", "Oversized", "Random",
                                  "Folder",  "Pipe",  "DevZero",   "DevFull"};

// Random bytes: of another size than a whole image (which has no mark to
// tell it by), of the block's size where the folders in it are the point.
// What a kind may bring: a message, or nothing said (the file taken as
// absent, or as the text it is).
enum class Said { message, nothing };

struct Reader {
    const char *name;
    std::function<QString(const TempDocuments &)> path; // where the program looks
    QByteArray whole;                                    // a good file of the kind
    qint64 oversized;                                    // a size larger than the kind can be
    qint64 random;                                       // the size of random bytes in its place
    // Reads the file as the program does; `popups` answers its questions.
    std::function<void(PopupScript &, const QString &path)> read;
    std::function<Said(Kind)> expected;
};

QByteArray image_of_model()
{
    return write_configuration_image();
}

// Settings files of the program: absent, they are made anew; a wrong one is said.
Said settings_file(Kind k)
{
    return k == Kind::missing ? Said::nothing : Said::message;
}
// A settings text: any text is one (lines it does not know are skipped).
Said settings_text(Kind k)
{
    switch (k) {
    case Kind::missing:
    case Kind::empty:
    case Kind::truncated:
    case Kind::random:
        return Said::nothing;
    default:
        return Said::message;
    }
}
// A file the user chose: everything but a whole file of its kind is said.
Said chosen_file(Kind)
{
    return Said::message;
}

std::vector<Reader> readers()
{
    const QByteArray com_stp(56, '\1');
    QByteArray paths_stp(1040, '\0');
    paths_stp.replace(0, 5, "/tmp/");
    return {
        {"ComStp", [](const TempDocuments &d) { return d.program_folder() + "/Com.stp"; }, com_stp, 4096, 41,
         [](PopupScript &, const QString &) { load_com_setup(); }, settings_file},
        {"PathsStp", [](const TempDocuments &d) { return d.program_folder() + "/paths.stp"; }, paths_stp, 1 << 20, 1040,
         [](PopupScript &, const QString &) {
             LoadFilePathsFromFile(st_file_paths);
             for (int i = 0; i < 4; ++i)
                 EXPECT_TRUE(QDir::isAbsolutePath(file_path(st_file_paths, i))) << "a folder in force is a folder";
         },
         [](Kind k) {
             // too short a block is taken as absent (and written anew)
             return k == Kind::missing || k == Kind::empty || k == Kind::truncated ? Said::nothing : Said::message;
         }},
        {"ComPortsStp", [](const TempDocuments &d) { return d.program_folder() + "/ComPorts.stp"; },
         "COM2=/dev/ttyUSB0\r\n", 1 << 20, 3000, [](PopupScript &, const QString &) { load_port_mapping(); },
         settings_text},
        {"GpibAdapterStp", [](const TempDocuments &d) { return d.program_folder() + "/GpibAdapter.stp"; },
         "ACCESS=LIBRARY\r\nDEVICE=/dev/ttyUSB0\r\n", 1 << 20, 3000,
         [](PopupScript &, const QString &) { load_gpib_access(); }, settings_text},
        {"Configuration", [](const TempDocuments &d) { return d.path() + "/geraet.cfg"; },
         QByteArray(configuration_image_size, '\0'), configuration_image_size + 1, 2000,
         [](PopupScript &popups, const QString &path) {
             const QByteArray before = image_of_model();
             popups.text(path);
             EXPECT_EQ(load_configuration_from_hard_disc(st_file_paths), -1);
             EXPECT_TRUE(image_of_model() == before) << "nothing of a file that is not whole reaches the model";
         },
         chosen_file},
        {"Backup", [](const TempDocuments &d) { return d.path() + "/alle.bak"; },
         QByteArray(32 * configuration_image_size, '\0'), 32 * configuration_image_size + 1, 50000,
         [](PopupScript &popups, const QString &path) {
             popups.button(1).text(path); // yes, into the instrument; this file
             EXPECT_EQ(LoadBackupFile(st_file_paths), -1);
         },
         chosen_file},
        {"MeasuredValues", [](const TempDocuments &d) { return d.path() + "/werte.csv"; }, QByteArray(),
         measured_file_max_bytes + 1, 3000,
         [](PopupScript &, const QString &path) { EXPECT_FALSE(review_measurement_file(path)); }, chosen_file},
    };
}

struct Case {
    int reader;
    Kind kind;
};

std::vector<Case> cases()
{
    std::vector<Case> all;
    const int n = static_cast<int>(readers().size());
    for (int r = 0; r < n; ++r)
        for (int k = 0; k <= static_cast<int>(Kind::dev_full); ++k) {
            const std::string name = readers()[r].name;
            // a good file of measured values would open its window: only the kinds that are none
            if (name == "MeasuredValues" && (static_cast<Kind>(k) == Kind::truncated))
                continue;
            all.push_back({r, static_cast<Kind>(k)});
        }
    return all;
}

std::string case_name(const ::testing::TestParamInfo<Case> &info)
{
    return std::string(readers()[info.param.reader].name) + kind_names[static_cast<int>(info.param.kind)];
}

class FileKinds : public ProgramTest, public ::testing::WithParamInterface<Case> {
protected:
    // Puts a file of the kind at the path.
    void place(const QString &path, Kind kind, const Reader &r)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile::remove(path);
        const auto write = [&](const QByteArray &bytes) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        };
        switch (kind) {
        case Kind::missing:
            break;
        case Kind::empty:
            write({});
            break;
        case Kind::truncated:
            write(r.whole.left(r.whole.size() / 2));
            break;
        case Kind::oversized: {
            // sparse: the size without the bytes
            write(r.whole);
            ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), r.oversized), 0);
            break;
        }
        case Kind::random: {
            QByteArray bytes(static_cast<qsizetype>(r.random), '\0');
            QRandomGenerator generator(4710);
            for (char &c : bytes)
                c = static_cast<char>(generator.bounded(256));
            write(bytes);
            break;
        }
        case Kind::folder:
            ASSERT_TRUE(QDir().mkpath(path));
            break;
        case Kind::pipe:
            ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
            break;
        case Kind::dev_zero:
            ASSERT_TRUE(QFile::link("/dev/zero", path));
            break;
        case Kind::dev_full:
            ASSERT_TRUE(QFile::link("/dev/full", path));
            break;
        }
    }
    // The kind is still there (nothing replaced it by a regular file).
    static void expect_kept(const QString &path, Kind kind)
    {
        const QFileInfo info(path);
        switch (kind) {
        case Kind::folder:
            EXPECT_TRUE(info.isDir());
            break;
        case Kind::pipe: {
            struct stat st {};
            ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0);
            EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the pipe was replaced";
            break;
        }
        case Kind::dev_zero:
        case Kind::dev_full:
            EXPECT_TRUE(info.isSymLink()) << "the link to the device was replaced";
            break;
        default:
            break;
        }
    }
};

} // namespace

TEST_P(FileKinds, AClearMessageOrTheFileTakenAsItsKindAllowsNeverAHangOrAReplacedDevice)
{
    const Case &c = GetParam();
    const Reader r = readers()[c.reader];
    const QString path = r.path(documents);
    place(path, c.kind, r);
    const int asked_before = static_cast<int>(popups.asked().size());
    r.read(popups, path);
    QStringList messages;
    for (const ui::PopupRequest &q : popups.asked().mid(asked_before))
        if (q.kind == ui::PopupKind::Message)
            messages << q.text;
    if (r.expected(c.kind) == Said::message)
        EXPECT_FALSE(messages.isEmpty()) << "a file of this kind is said";
    else
        EXPECT_TRUE(messages.isEmpty()) << messages.join(" | ").toStdString();
    expect_kept(path, c.kind);
}

INSTANTIATE_TEST_SUITE_P(EveryFileAndKind, FileKinds, ::testing::ValuesIn(cases()), case_name);

// The files the program writes, where a device or a pipe stands: written to
// as it is (or refused at once when nobody reads the pipe), never replaced;
// a full disc is said.
struct Writer {
    const char *name;
    std::function<QString(const TempDocuments &)> path;
    std::function<bool(PopupScript &, const QString &path)> write; // true when written
};

class FileKindsWritten : public ProgramTest, public ::testing::WithParamInterface<std::tuple<int, Kind>> {
protected:
    static std::vector<Writer> writers()
    {
        return {
            {"ComStp", [](const TempDocuments &d) { return d.program_folder() + "/Com.stp"; },
             [](PopupScript &, const QString &) { return save_com_setup() == 1; }},
            {"ComPortsStp", [](const TempDocuments &d) { return d.program_folder() + "/ComPorts.stp"; },
             [](PopupScript &, const QString &) { return map_com_port(2, QStringLiteral("/dev/ttyUSB0")); }},
            {"GpibAdapterStp", [](const TempDocuments &d) { return d.program_folder() + "/GpibAdapter.stp"; },
             [](PopupScript &, const QString &) { return save_gpib_access(); }},
            {"Configuration", [](const TempDocuments &d) { return d.path() + "/geraet.cfg"; },
             [](PopupScript &popups, const QString &path) {
                 popups.text(path);
                 return save_configuration_to_hard_disc(st_file_paths) == 1;
             }},
            {"ValueExport", [](const TempDocuments &d) { return d.path() + "/werte.csv"; },
             [](PopupScript &popups, const QString &path) {
                 measure_store_mode = 1;
                 popups.text(path).text(QStringLiteral("Kommentar"));
                 ExportChoice csv;
                 csv.csv = true;
                 export_data(csv);
                 const bool written = export_fhdl && export_fhdl->isOpen() && measure_store_mode == 1;
                 close_export_file();
                 measure_store_mode = 0;
                 return written;
             }},
        };
    }
};

TEST_P(FileKindsWritten, ADeviceOrPipeIsNeverReplacedAndAFullDiscIsSaid)
{
    const auto [index, kind] = GetParam();
    const Writer w = writers()[static_cast<std::size_t>(index)];
    const QString path = w.path(documents);
    QDir().mkpath(QFileInfo(path).path());
    if (kind == Kind::pipe)
        ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else
        ASSERT_TRUE(QFile::link(kind == Kind::dev_full ? "/dev/full" : "/dev/null", path));
    const bool written = w.write(popups, path);
    if (kind == Kind::dev_zero) // standing for /dev/null: takes everything
        EXPECT_TRUE(written);
    else
        EXPECT_FALSE(written) << "a full disc and a pipe nobody reads fail at once";
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_TRUE(kind == Kind::pipe ? S_ISFIFO(st.st_mode) : S_ISLNK(st.st_mode)) << "replaced by a regular file";
}

std::string written_name(const ::testing::TestParamInfo<std::tuple<int, Kind>> &info)
{
    const char *const names[] = {"ComStp", "ComPortsStp", "GpibAdapterStp", "Configuration", "ValueExport"};
    const Kind kind = std::get<1>(info.param);
    return std::string(names[std::get<0>(info.param)]) +
           (kind == Kind::pipe ? "Pipe" : kind == Kind::dev_full ? "DevFull" : "DevNull");
}

INSTANTIATE_TEST_SUITE_P(EveryWrittenFile, FileKindsWritten,
                         ::testing::Combine(::testing::Range(0, 5),
                                            ::testing::Values(Kind::pipe, Kind::dev_zero, Kind::dev_full)),
                         written_name);
