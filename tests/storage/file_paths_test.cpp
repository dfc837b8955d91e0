/*
 * Checks how four folder paths are loaded, changed and stored, all through the global
 * st_file_paths and the file paths.stp in the test's program folder. Loading fills the struct,
 * creates the folders and falls back to default paths when the file is absent, short or
 * unreadable. The tests mostly load, change something on disc or in the struct, then load again
 * and compare. Between two loads the struct is zeroed, so that what is found afterwards has come
 * from the file.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstring>
#include <gtest/gtest.h>

#include "file_paths.h"
#include "support/popup_script.h"
#include "support/temp_documents.h"

using namespace omx;

namespace {

class FilePathsTest : public ::testing::Test {
protected:
    // The struct is global and outlives a test; zeroing it keeps one test's paths out of the next.
    void SetUp() override { std::memset(&st_file_paths, 0, sizeof st_file_paths); }
    test::TempDocuments docs;
    test::PopupScript popups;
    QString paths_file() const { return docs.program_folder() + "/paths.stp"; }
};

// The position here is the index given to file_path, so the order has to match the order of the
// fields.
const char *const defaults[4] = {"Backup", "Config", "Measurement Values", "Datalogger"};

} // namespace

TEST_F(FilePathsTest, FirstStartCreatesTheFoldersAndWritesTheDefaults)
{
    LoadFilePathsFromFile(st_file_paths);
    for (int i = 0; i < 4; ++i) {
        const QString expected = docs.program_folder() + "/" + defaults[i];
        EXPECT_EQ(file_path(st_file_paths, i), expected);
        EXPECT_TRUE(QFileInfo(expected).isDir()) << defaults[i];
    }
    QFile f(paths_file());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // Four fields of 260 bytes each. The size must stop the test here, as the memcmp below would
    // read past a shorter buffer.
    ASSERT_EQ(bytes.size(), 1040);
    EXPECT_EQ(std::memcmp(bytes.constData(), &st_file_paths, 1040), 0);
    EXPECT_TRUE(popups.asked().isEmpty());
}

TEST_F(FilePathsTest, DeletedFolderIsCreatedAgainAtTheNextStart)
{
    LoadFilePathsFromFile(st_file_paths);
    const QString config = file_path(st_file_paths, config_folder);
    ASSERT_TRUE(QDir(config).removeRecursively());
    std::memset(&st_file_paths, 0, sizeof st_file_paths);
    LoadFilePathsFromFile(st_file_paths);
    EXPECT_TRUE(QFileInfo(config).isDir());
}

TEST_F(FilePathsTest, StoredPathsReadBackIdentically)
{
    LoadFilePathsFromFile(st_file_paths);
    const QString mine = docs.path() + "/Meine Messwerte";
    ASSERT_TRUE(set_file_path(st_file_paths, measurement_folder, mine));
    SaveFilePathsToFile(st_file_paths);
    const FilePaths saved = st_file_paths;
    std::memset(&st_file_paths, 0, sizeof st_file_paths);
    LoadFilePathsFromFile(st_file_paths);
    EXPECT_EQ(std::memcmp(&st_file_paths, &saved, sizeof saved), 0);
    EXPECT_EQ(file_path(st_file_paths, measurement_folder), mine);
    EXPECT_TRUE(QFileInfo(mine).isDir()) << "a stored folder is created at start like the defaults";
}

TEST_F(FilePathsTest, ShortFileIsTreatedLikeAMissingOne)
{
    QDir().mkpath(docs.program_folder());
    QFile f(paths_file());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Ten bytes, far less than the 1040 of a whole file; loading has to write the file anew at
    // full size.
    f.write("/somewhere", 10);
    f.close();
    LoadFilePathsFromFile(st_file_paths);
    EXPECT_EQ(file_path(st_file_paths, backup_folder), docs.program_folder() + "/Backup");
    EXPECT_EQ(QFileInfo(paths_file()).size(), 1040);
}

TEST_F(FilePathsTest, PathThatDoesNotFitItsFieldIsRefused)
{
    AssignDefaultFilePaths(st_file_paths);
    const QString before = file_path(st_file_paths, 0);
    // 260 characters leave no room for the terminating null in a field of 260; the 259 further
    // down just fit.
    EXPECT_FALSE(set_file_path(st_file_paths, 0, "/" + QString(259, 'x')));
    EXPECT_EQ(file_path(st_file_paths, 0), before);
    EXPECT_TRUE(set_file_path(st_file_paths, 0, "/" + QString(258, 'x')));
}

TEST_F(FilePathsTest, UnwritableProgramFolderShowsTheLoadingMessage)
{
    QDir().mkpath(docs.program_folder() + "/paths.stp/blocked"); // a folder where the file should be
    LoadFilePathsFromFile(st_file_paths);
    ASSERT_EQ(popups.asked().size(), 1);
    EXPECT_EQ(popups.titles()[0], "Error loading file paths");
    EXPECT_EQ(popups.texts()[0], "The stored file paths could not be loaded! Default file paths will be set!");
    EXPECT_EQ(file_path(st_file_paths, datalogger_folder), docs.program_folder() + "/Datalogger");
}
