/*
 * Covers the export type list, the format files it names, the choice of the program's own folder
 * and the replacing of whole files. The parser tests work on text in memory and on local
 * structures. The file tests go through the globals curr_dir, ascii_exp and export_types, so they
 * point curr_dir at a folder first and name the format in ascii_exp.format_file before loading or
 * saving. Messages are caught by a PopupScript, which lets a test check both their wording and
 * their absence.
 */
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>

#include "export_settings.h"
#include "model.h"
#include "program_folder.h"
#include "support/popup_script.h"
#include "text_file.h"

using namespace omx;

namespace {

QList<QByteArray> lines_of(const char *text)
{
    return text_file_lines(QByteArray(text));
}

// Flattens a table to "name=file" strings. last_index is the index of the last entry, not a count,
// so the loop includes it and an empty table needs a value below 0.
QStringList names(const ExportTypeTable &t)
{
    QStringList l;
    for (int i = 0; i <= t.last_index; ++i)
        l << QString::fromLatin1(t.entries[i].name) + "=" + QString::fromLatin1(t.entries[i].format_file);
    return l;
}

// Builds n lines without an end marker, for instance "Typ1 f1.for"; callers append "<ende>" where
// they want one.
QByteArray numbered_types(int n)
{
    QByteArray text;
    for (int i = 1; i <= n; ++i)
        text += "Typ" + QByteArray::number(i) + " f" + QByteArray::number(i) + ".for\r\n";
    return text;
}

} // namespace

TEST(ExportTypes, ListEndsAtEndeOrAtTheEndOfTheFile)
{
    struct Case {
        const char *file;
        QStringList expected;
        bool too_many;
    };
    // Besides the two ways of ending, the cases fix that blank or tab separates the fields and
    // further words are ignored, that an empty line still takes up an entry, and that text behind
    // "<ende>" on its own line is dropped. Overlong fields are cut, the name to 20 characters and
    // the file to 14.
    const Case cases[] = {
        {"Semikolon semi.for\r\nTab\ttab.for extra words\r\n<ende>\r\nNach nach.for\r\n",
         {"Semikolon=semi.for", "Tab=tab.for"}, false},
        {"A a.for\r\nB b.for", {"A=a.for", "B=b.for"}, false},
        {"A a.for\r\n\r\nB b.for\r\n<ende>", {"A=a.for", "=", "B=b.for"}, false},
        {"<ende> A a.for\r\nB b.for\r\n", {}, false},
        {"Ein_sehr_langer_Typname_mit_mehr lange_formatdatei.for\r\n",
         {"Ein_sehr_langer_Typn=lange_formatda"}, false},
    };
    for (const Case &c : cases) {
        // Zeroed, last_index would mean one entry, so the "<ende>" case passes only if the parser
        // sets it itself.
        ExportTypeTable table{};
        EXPECT_EQ(parse_export_types(lines_of(c.file), table), c.too_many) << c.file;
        EXPECT_EQ(names(table), c.expected) << c.file;
    }
}

TEST(ExportTypes, TenthEntryStopsTheList)
{
    ExportTypeTable table{};
    EXPECT_FALSE(parse_export_types(text_file_lines(numbered_types(9) + "<ende>\r\n"), table));
    EXPECT_EQ(table.last_index, 8);

    // Ten entries already count as too many, although all ten are kept and the end marker follows
    // directly: storing the tenth ends the reading. With nine, the marker is reached first and the
    // result is false.
    EXPECT_TRUE(parse_export_types(text_file_lines(numbered_types(10) + "<ende>\r\n"), table));
    EXPECT_EQ(table.last_index, 9);

    EXPECT_TRUE(parse_export_types(text_file_lines(numbered_types(12)), table));
    EXPECT_EQ(table.last_index, 9);
    EXPECT_STREQ(table.entries[9].name, "Typ10");
}

TEST(ExportFormat, ReadsNumberExtensionAndTheFirstCharacterOfLinesThreeAndFour)
{
    AsciiExp s{};
    // The number and the extension are words, so the blank before .csv is skipped. The separators
    // are taken unskipped from the first column, which is why the tab counts here and the blank
    // does below.
    parse_export_format(lines_of("250 Max\r\n .csv   Datei\r\n,  Dezimal\r\n\t SpaltenTrenner"), s);
    EXPECT_EQ(s.max_lines, 250);
    EXPECT_STREQ(s.extension, ".csv");
    EXPECT_EQ(s.decimal_separator, ',');
    EXPECT_EQ(s.column_separator, '\t');

    parse_export_format(lines_of("1\r\n.dat\r\n \r\n;"), s);
    EXPECT_EQ(s.decimal_separator, ' ') << "a blank is a separator too";
    EXPECT_EQ(s.column_separator, ';');
}

TEST(ExportFormat, WrittenFormIsExactAndReadsBack)
{
    AsciiExp s{};
    set_text(s.extension, ".txt");
    s.decimal_separator = ',';
    s.column_separator = ';';
    s.max_lines = 1000;
    // The text has bare line feeds and none after the last line; the carriage returns appear only
    // in the saved file.
    const QByteArray text = export_format_text(s);
    EXPECT_EQ(text, QByteArray("1000 \t\t   Max Anzahl der Zeilen\n"
                               ".txt        Datei Extension\n"
                               ",         Dezimal Trenner\n"
                               ";         SpaltenTrenner"));
    AsciiExp back{};
    parse_export_format(text_file_lines(text), back);
    // Comparing raw bytes also covers what lies behind the end of the extension, so both
    // structures have to start zeroed.
    EXPECT_EQ(std::memcmp(&back, &s, sizeof s), 0);
}

class ExportFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_dir_ = curr_dir;
        // Set before format_folder() is used, so that the format files are created in the
        // temporary folder and not among the real ones.
        curr_dir = dir_.path();
        QDir().mkpath(format_folder());
    }
    void TearDown() override { curr_dir = saved_dir_; }
    void put(const char *name, const QByteArray &bytes)
    {
        // The file is closed, and its bytes written out, when f goes out of scope; the code under
        // test can then read it at once.
        QFile f(format_folder() + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QTemporaryDir dir_;
    QString saved_dir_;
    test::PopupScript popups;
};

TEST_F(ExportFilesTest, SavedUserFormatIsWrittenWithCrLfAndLoadsBack)
{
    std::memset(&ascii_exp, 0, sizeof ascii_exp);
    set_text(ascii_exp.format_file, "user.for");
    set_text(ascii_exp.extension, ".txt");
    ascii_exp.decimal_separator = ',';
    ascii_exp.column_separator = ';';
    ascii_exp.max_lines = 1000;
    ASSERT_EQ(save_export_para(), 1);
    QFile f(format_folder() + "/user.for");
    // Opened without QIODevice::Text, since Qt would then turn CR LF into LF and hide the line
    // ends being checked.
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("1000 \t\t   Max Anzahl der Zeilen\r\n"
                                      ".txt        Datei Extension\r\n"
                                      ",         Dezimal Trenner\r\n"
                                      ";         SpaltenTrenner"));
    // Both fields are spoiled so that only a real load can bring back 1000 and ';'.
    ascii_exp.max_lines = 0;
    ascii_exp.column_separator = 0;
    ASSERT_EQ(load_export_para(), 1);
    EXPECT_EQ(ascii_exp.max_lines, 1000);
    EXPECT_EQ(ascii_exp.column_separator, ';');
    EXPECT_TRUE(popups.asked().isEmpty());
}

TEST_F(ExportFilesTest, MissingFilesAreReportedAndChangeNothing)
{
    set_text(ascii_exp.format_file, "fehlt.for");
    // 77 serves as a marker: it must survive the failed load.
    ascii_exp.max_lines = 77;
    EXPECT_EQ(load_export_para(), -1);
    EXPECT_EQ(ascii_exp.max_lines, 77);
    EXPECT_EQ(get_export_types(), -1);
    EXPECT_EQ(popups.texts(), QStringList({"Kann Datei : fehlt.for nicht öffnnen",
                                           "Kann Datei : export.exp nicht öffnnen"}));
    EXPECT_EQ(popups.titles(), QStringList({"Fehler-Meldung :", "Fehler-Meldung :"}));
}

TEST_F(ExportFilesTest, TooManyTypesShowTheMessageAndKeepTen)
{
    put("export.exp", numbered_types(11));
    // The surplus is reported but is no failure: the result is still 1 and the first ten types
    // remain usable.
    EXPECT_EQ(get_export_types(), 1);
    EXPECT_EQ(popups.texts(), QStringList{"Zu viele Export Type"});
    EXPECT_EQ(export_types.last_index, 9);
}

TEST(ShippedFormats, EveryShippedTypeNamesAReadableFormatFile)
{
    const QString saved = curr_dir;
    curr_dir = QCoreApplication::applicationDirPath();
    test::PopupScript popups;
    ASSERT_EQ(get_export_types(), 1);
    ASSERT_GE(export_types.last_index, 3);
    bool has_user = false;
    for (int i = 0; i <= export_types.last_index; ++i) {
        // Cleared for each type, so that a value missing from one format file is not covered by
        // that of the file before.
        std::memset(&ascii_exp, 0, sizeof ascii_exp);
        set_text(ascii_exp.format_file, export_types.entries[i].format_file);
        EXPECT_EQ(load_export_para(), 1) << export_types.entries[i].format_file;
        EXPECT_EQ(std::strlen(ascii_exp.extension), 4u);
        EXPECT_EQ(ascii_exp.extension[0], '.');
        // With equal separators a decimal number could not be told from two columns.
        EXPECT_NE(ascii_exp.decimal_separator, ascii_exp.column_separator);
        has_user |= QByteArray(export_types.entries[i].format_file) == "user.for";
    }
    EXPECT_TRUE(has_user);
    EXPECT_TRUE(popups.asked().isEmpty());
    curr_dir = saved;
}

TEST(ProgramOwnFolder, WritableExecutableFolderWithFormatsIsUsed)
{
    QTemporaryDir exe, user;
    QDir().mkpath(exe.path() + "/format.for");
    const QString chosen = resolve_program_own_folder(exe.path(), user.path() + "/data");
    // The result is compared with a cleaned path, as the function's answer is in that form.
    EXPECT_EQ(chosen, QDir::cleanPath(exe.path()));
    EXPECT_TRUE(QFileInfo(exe.path() + "/EXPORT").isDir());
}

TEST(ProgramOwnFolder, ReadOnlyExecutableFolderFallsBackToASeededUserFolder)
{
    QTemporaryDir exe, user;
    QDir().mkpath(exe.path() + "/format.for");
    QFile f(exe.path() + "/format.for/export.exp");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    QFile::setPermissions(exe.path(), QFile::ReadOwner | QFile::ExeOwner);
    // Permissions do not stop a privileged user such as root, so an actual attempt to write
    // decides whether the case can be tested.
    QFile probe(exe.path() + "/probe");
    const bool still_writable = probe.open(QIODevice::WriteOnly);
    probe.remove();
    if (still_writable) {
        QFile::setPermissions(exe.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        GTEST_SKIP() << "this user can write into read-only folders";
    }
    const QString chosen = resolve_program_own_folder(exe.path(), user.path() + "/data");
    // Write permission returns before the checks, because QTemporaryDir could not delete the
    // folder's contents without it.
    QFile::setPermissions(exe.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(chosen, QDir::cleanPath(user.path() + "/data"));
    EXPECT_TRUE(QFileInfo::exists(user.path() + "/data/format.for/export.exp"));
}

TEST(ProgramOwnFolder, FolderWithoutFormatsFallsBackToASeededUserFolder)
{
    QTemporaryDir install, user;
    // An installed layout: bin/ without format files, share/omx4710/format.for beside it.
    QDir().mkpath(install.path() + "/bin");
    QDir().mkpath(install.path() + "/share/omx4710/format.for");
    QFile f(install.path() + "/share/omx4710/format.for/user.for");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("1\r\n.txt\r\n,\r\n;");
    f.close();
    const QString user_folder = user.path() + "/data";
    // The formats are looked for beside bin/, under share/omx4710, and copied to the user folder,
    // which also gets its EXPORT folder.
    const QString chosen = resolve_program_own_folder(install.path() + "/bin", user_folder);
    EXPECT_EQ(chosen, QDir::cleanPath(user_folder));
    EXPECT_TRUE(QFileInfo::exists(user_folder + "/format.for/user.for"));
    EXPECT_TRUE(QFileInfo(user_folder + "/EXPORT").isDir());

    // A user's own format is not overwritten by the shipped one at the next start.
    QFile mine(user_folder + "/format.for/user.for");
    ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
    mine.write("7\r\n.dat\r\n.\r\n,");
    mine.close();
    // The second call stands for the next start: seeding may add files but must leave the changed
    // user.for alone.
    resolve_program_own_folder(install.path() + "/bin", user_folder);
    QFile again(user_folder + "/format.for/user.for");
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), QByteArray("7\r\n.dat\r\n.\r\n,"));
}

TEST(WholeFile, AnEarlierFileStaysUntilTheNewOneIsCompleteAndDevicesAreNeverReplaced)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/einstellung.cfg";
    ASSERT_TRUE(write_whole_file(path, "alt"));
    {
        // The inner block makes the destructor run without a commit, after which the name must
        // still lead to "alt".
        WholeFile file(path);
        ASSERT_TRUE(file.open());
        ASSERT_TRUE(file.write("neu, aber nicht fertig"));
        // no commit: a crash or a cancelled write
    }
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "alt");
    // Closed and opened again below, because a handle kept open could go on showing the replaced
    // file.
    old.close();
    ASSERT_TRUE(write_whole_file(path, "neu"));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "neu");

    // A name standing for a device is written to, not replaced by a file.
    const QString device = dir.path() + "/geraet";
    // The link gives the device an ordinary name in the temporary folder. /dev/null must not have
    // become a regular file afterwards.
    ASSERT_TRUE(QFile::link("/dev/null", device));
    EXPECT_TRUE(write_whole_file(device, "x"));
    EXPECT_FALSE(QFileInfo("/dev/null").isFile());
    if (QFile::link("/dev/full", dir.path() + "/voll")) {
        // On Linux /dev/full answers writes with "no space left", so the failure is tested without
        // filling a disc.
        EXPECT_FALSE(write_whole_file(dir.path() + "/voll", QByteArray(100000, 'x'))) << "a full disc fails";
        EXPECT_FALSE(QFileInfo("/dev/full").isFile());
    }
}
