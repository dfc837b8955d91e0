// Configuration files and backups of the stored slots, against the virtual
// instrument.
#include <QStatusBar>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "backup.h"
#include "config_files.h"
#include "progress_window.h"
#include "support/program_fixture.h"

using namespace omx;
using namespace omx::test;

namespace {

// Test bed for the dialogs that save and load files. A test queues the answers first, with
// popups.text for a file name and popups.button for a choice, then calls the program function and
// inspects what popups.asked() and popups.texts() recorded. Answers are used up in the order they
// were queued, so an extra or missing question in the program shifts every later one.
class ConfigFiles : public ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        // The base set-up runs first. The paths filled in here are what the tests hand to the
        // save, load and backup functions.
        LoadFilePathsFromFile(st_file_paths);
    }
    QString path(const char *name) const { return documents.program_folder() + "/Config/" + name; }
    // A file that cannot be opened reads as an empty array, which then fails the comparison with
    // the expected contents.
    static QByteArray read(const QString &p)
    {
        QFile f(p);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }
};

} // namespace

TEST_F(ConfigFiles, SavedRightAfterStartWithoutInstrumentIs3900ZeroBytes)
{
    // The answer carries no extension; reading leer.cfg below proves that saving appended it.
    popups.text(path("leer"));
    EXPECT_EQ(save_configuration_to_hard_disc(st_file_paths), 1);
    EXPECT_EQ(popups.asked()[0].title, "Speichern der Konfiguration");
    EXPECT_EQ(popups.asked()[0].pattern, "*.cfg");
    EXPECT_EQ(popups.asked()[0].start_folder, documents.program_folder() + "/Config");
    // The comparison covers length as well as content, since a QByteArray may hold zero bytes: a
    // shorter run of zeros would fail.
    EXPECT_EQ(read(path("leer.cfg")), QByteArray(3900, '\0')) << "the extension is added";
}

TEST_F(ConfigFiles, SaveAndLoadGiveBackEveryByteAndReplaceTheIdentification)
{
    // These values are spread over several structures of the model, and the last one sits in a
    // padding byte. The round trip therefore has to keep the whole image, not just the fields the
    // program uses.
    set_text(device.model, "Ohmsentrix 4710");
    device.new_firmware = 1;
    compare.limit[1] = 15.5;
    set_text(datalog.block_name[7], "SIEBEN");
    datalog.padding_644[1] = 'x';
    const QByteArray before = write_configuration_image();
    popups.text(path("a.cfg"));
    ASSERT_EQ(save_configuration_to_hard_disc(st_file_paths), 1);
    // Fills the model with 0x55 between saving and loading. Without this step a load that changed
    // nothing would pass, because the saved values would still be in memory.
    read_configuration_image(QByteArray(3900, '\x55'));
    popups.text(path("a.cfg"));
    ASSERT_EQ(load_configuration_from_hard_disc(st_file_paths), 1);
    EXPECT_EQ(popups.asked()[1].title, "Laden der Konfiguration");
    EXPECT_EQ(write_configuration_image(), before);
    EXPECT_EQ(device.new_firmware, 1);
}

TEST_F(ConfigFiles, CancelledUnopenableOrUnwritableFilesFail)
{
    // A marker value that has to survive both failed loads and the failed save; it is checked
    // after the third call.
    compare.limit[1] = 3.0;
    popups.cancel();
    EXPECT_EQ(load_configuration_from_hard_disc(st_file_paths), -1);
    popups.text(path("gibt-es-nicht.cfg"));
    EXPECT_EQ(load_configuration_from_hard_disc(st_file_paths), -1);
    EXPECT_EQ(popups.texts().last(), "Kann Datei : " + path("gibt-es-nicht.cfg") + " nicht öffnnen");
    // The folder "kein" does not exist and opening a file creates no folders, so this save fails
    // on opening.
    popups.text(documents.path() + "/kein/ordner.cfg");
    EXPECT_EQ(save_configuration_to_hard_disc(st_file_paths), -1);
    EXPECT_EQ(popups.titles().last(), "Fehler-Meldung :");
    EXPECT_EQ(compare.limit[1], 3.0);
    // Linux lets /dev/full be opened but refuses the data with "no space left", so this reaches
    // the write error rather than the open error above. Where the link cannot be made, the block
    // is skipped.
    if (QFile::link("/dev/full", path("voll.cfg"))) {
        popups.text(path("voll.cfg"));
        EXPECT_EQ(save_configuration_to_hard_disc(st_file_paths), -1) << "a full disc is no success";
        EXPECT_EQ(popups.texts().last(),
                  "Die Datei " + QDir::toNativeSeparators(path("voll.cfg")) + " konnte nicht vollständig geschrieben werden.");
    }
}

TEST_F(ConfigFiles, AFileOfAnotherSizeIsRefusedAndNothingOfItLoaded)
{
    // Covers an empty file, a much too short one, and one byte either side of 3900. The last two
    // show that the size must match exactly; a mere minimum would let 3901 through.
    for (const int size : {0, 200, 3899, 3901}) {
        QFile f(path("kurz.cfg"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray(size, '\x01'));
        f.close();
        // Both markers are set anew in each round and differ from the 0x01 bytes in the file, so a
        // partial load would show.
        measurement_configuration.range = 3;
        // Qualified because the POSIX function access() may be visible too and would make the
        // plain name ambiguous.
        omx::access.allow_fast = 7;
        popups.text(path("kurz.cfg"));
        ASSERT_EQ(load_configuration_from_hard_disc(st_file_paths), -1) << size;
        EXPECT_EQ(popups.texts().last(), "Die Datei " + QDir::toNativeSeparators(path("kurz.cfg")) +
                                             " ist keine Konfigurationsdatei (eine Konfiguration hat 3900 Bytes).");
        EXPECT_EQ(measurement_configuration.range, 3) << size;
        EXPECT_EQ(omx::access.allow_fast, 7) << size;
    }
}

TEST_F(ConfigFiles, LoadingThroughTheMenuAsksBeforeSendingTheConfiguration)
{
    store_settings(1, 1);
    ASSERT_TRUE(start_program({}));
    measurement_configuration.range = 6;
    popups.text(path("b.cfg"));
    main_panel->action(MENU_SAVE_CONFIGURATION)->trigger();
    EXPECT_TRUE(main_panel->statusBar()->currentMessage().startsWith("Konfiguration gespeichert: "))
        << "saving says it was done: " << main_panel->statusBar()->currentMessage().toStdString();
    EXPECT_TRUE(main_panel->statusBar()->currentMessage().endsWith("b.cfg"));
    measurement_configuration.range = 0;
    simulator->instrument().clear_log();

    popups.text(path("b.cfg")).button(2);
    main_panel->action(MENU_LOAD_CONFIGURATION)->trigger();
    EXPECT_EQ(popups.asked().last().text, "Wollen Sie die Konfiguration in das Gerät übertragen?");
    EXPECT_EQ(measurement_configuration.range, 6);
    EXPECT_TRUE(received().isEmpty()) << "Nein keeps the instrument's own settings";

    popups.text(path("b.cfg")).button(1).button(2);
    main_panel->action(MENU_LOAD_CONFIGURATION)->trigger();
    EXPECT_TRUE(received().contains(":SENSE:FRES:RANG:MAN 20KOHM"));
    EXPECT_EQ(simulator->instrument().inspect([](sim::Instrument &in) { return in.settings.range; }), 6);
}

namespace {

// Adds a connected instrument to the file set-up. Tests that expect received() to be empty rely on
// the log holding nothing once this set-up is done.
class Backups : public ConfigFiles {
protected:
    void SetUp() override
    {
        ConfigFiles::SetUp();
        connect_directly();
    }
    QString backup(const char *name) const { return documents.program_folder() + "/Backup/" + name; }
};

} // namespace

TEST_F(Backups, DecliningTheNoticeOpensNoFileDialog)
{
    popups.button(2);
    // Declining here returns 1, the same value as a finished backup, whereas declining the restore
    // question below returns -1. Callers cannot tell a declined backup from a completed one by the
    // result.
    EXPECT_EQ(MakeBackupFile(st_file_paths), 1);
    ASSERT_EQ(popups.asked().size(), 1);
    const ui::PopupRequest &notice = popups.asked()[0];
    EXPECT_EQ(notice.title, "Hinweis");
    EXPECT_EQ(notice.buttons, QStringList({"Ja", "Abbrechen"}));
    EXPECT_EQ(notice.enter_button, 1);
    EXPECT_EQ(notice.escape_button, 2);
    EXPECT_EQ(notice.focus_button, 2);
    EXPECT_TRUE(notice.text.startsWith("Beim Durchführen des Backups"));

    popups.button(2);
    EXPECT_EQ(LoadBackupFile(st_file_paths), -1);
    EXPECT_EQ(popups.asked().last().buttons, QStringList({"Ja", "Nein", "Abbrechen"}));
    EXPECT_EQ(popups.asked().last().focus_button, 2);
    EXPECT_TRUE(received().isEmpty());
}

TEST_F(Backups, IncompleteBackupFileIsRefusedBeforeAnythingIsSent)
{
    QFile cut(backup("kurz.bak"));
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    // 31 * 3900 + 100 = 121000 bytes: 31 whole slots and the start of another. The file is refused
    // as a whole, although its first 31 images are complete.
    cut.write(QByteArray(31 * 3900 + 100, '\0'));
    cut.close();
    popups.button(1).text(backup("kurz.bak"));
    EXPECT_EQ(LoadBackupFile(st_file_paths), -1);
    EXPECT_EQ(popups.texts().last(), "Die Datei " + QDir::toNativeSeparators(backup("kurz.bak")) +
                                         " ist keine vollständige Backup-Datei (124800 Bytes: 32 Speicher zu je "
                                         "3900 Bytes).");
    EXPECT_TRUE(received().isEmpty());
}

TEST_F(Backups, BackupThatCannotBeWrittenIsReportedAndTheInstrumentIsBackOnSlotZero)
{
    if (!QFile::exists("/dev/full"))
        GTEST_SKIP() << "needs /dev/full";
    ASSERT_TRUE(QFile::link("/dev/full", backup("voll.bak")));
    popups.button(1).text(backup("voll.bak"));
    EXPECT_EQ(MakeBackupFile(st_file_paths), -1);
    EXPECT_EQ(popups.texts().last(), "Die Datei " + QDir::toNativeSeparators(backup("voll.bak")) +
                                         " konnte nicht vollständig geschrieben werden.");
    const QStringList sent = received();
    // The first recall selects slot 0 for reading; its image cannot be written, and the second
    // recall is the return to slot 0 after the failure.
    EXPECT_EQ(sent.filter(QRegularExpression("^\\*RCL ")), QStringList({"*RCL 0", "*RCL 0"}))
        << "stops after the first slot and recalls slot 0";
    EXPECT_EQ(sent.last(), "acc:manr?") << "the model is read again";
}

TEST_F(Backups, CancelledBackupWritesNoFileAndLeavesTheInstrumentOnSlotZero)
{
    QFile earlier(backup("alt.bak"));
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("frueher");
    earlier.close();
    popups.button(1).text(backup("alt.bak"));
    // Has to exist before the call, because MakeBackupFile returns only when the backup has ended.
    // Checking clicked() afterwards makes sure that the -1 comes from the cancel and not from
    // another failure.
    const CancelWhen cancel(QStringLiteral("Speicher 2 von 32"));
    EXPECT_EQ(MakeBackupFile(st_file_paths), -1);
    ASSERT_TRUE(cancel.clicked());
    EXPECT_EQ(read(backup("alt.bak")), "frueher") << "the earlier file stays as it was";
    EXPECT_EQ(QDir(documents.program_folder() + "/Backup").entryList(QDir::Files), QStringList({"alt.bak"}))
        << "nothing written aside is left";
    // The count is of finished slots: with slot 2 still being read, slots 0 and 1 are done, hence
    // 2 of 32.
    EXPECT_EQ(popups.texts().last(),
              "Das Backup wurde nach 2 von 32 Speichern abgebrochen. Die Datei " +
                  QDir::toNativeSeparators(backup("alt.bak")) +
                  " wurde nicht geschrieben; eine frühere Datei dieses Namens bleibt unverändert. Im Gerät ist wieder "
                  "Speicher 0 aktiviert.");
    const QStringList sent = received();
    const QStringList recalls = sent.filter(QRegularExpression("^\\*RCL "));
    EXPECT_EQ(recalls, QStringList({"*RCL 0", "*RCL 1", "*RCL 2", "*RCL 0"}))
        << "slot 2 was being read when the cancel came; then slot 0 again";
    EXPECT_EQ(sent.last(), "acc:manr?") << "the state is read again";
    EXPECT_FALSE(upload_current_state_panel->shown());
    // The cast is to a reference, so a panel of another type throws and fails the test instead of
    // yielding a null pointer.
    EXPECT_FALSE(dynamic_cast<ui::ProgressWindow &>(*upload_current_state_panel).cancel_button()->isVisible())
        << "the next transfer starts clean";
}

TEST_F(Backups, CancelledRestoreSaysWhichSlotsCameFromTheFile)
{
    upload_current_state(1);
    QByteArray images;
    // 32 copies of one image give 32 * 3900 = 124800 bytes, the size a restore demands. The log is
    // cleared afterwards so that it holds only the restore's own commands.
    for (int s = 0; s < 32; ++s)
        images += write_configuration_image();
    QFile file(backup("voll.bak"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(images);
    file.close();
    simulator->instrument().clear_log();
    popups.button(1).text(backup("voll.bak"));
    const CancelWhen cancel(QStringLiteral("Speicher 3 von 32"));
    EXPECT_EQ(LoadBackupFile(st_file_paths), -1);
    ASSERT_TRUE(cancel.clicked());
    EXPECT_EQ(popups.texts().last(), "Das Laden des Backups wurde abgebrochen. Speicher 0 bis 2 wurden aus der Datei "
                                     "übertragen, die übrigen sind unverändert. Im Gerät ist wieder Speicher 0 "
                                     "aktiviert.");
    const QStringList sent = received();
    // *SAV closes each slot, after its settings have been sent. A cancel during slot 3 thus leaves
    // three stored slots, and the single *RCL 0 replaces the half-sent settings with those of slot
    // 0.
    EXPECT_EQ(sent.filter(QRegularExpression("^\\*SAV ")), QStringList({"*SAV 0", "*SAV 1", "*SAV 2"}))
        << "slot 3 was being written and is not stored";
    EXPECT_EQ(sent.filter(QRegularExpression("^\\*RCL ")), QStringList({"*RCL 0"}));
    EXPECT_EQ(sent.last(), "acc:manr?");
}

TEST_F(Backups, BackupHoldsTheThirtyTwoSlotsAndRestoresThem)
{
    // every slot with its own range, limits and name
    simulator->instrument().inspect([](sim::Instrument &in) {
        // Ranges run from 1 to 7 and repeat: slot 6 gets 7, slot 7 gets 1 again. The limits, 20 to
        // 51, differ in every slot and so reveal a mix-up between slots that share a range.
        for (int s = 0; s < 32; ++s) {
            in.slot_settings[s].range = 1 + s % 7;
            in.slot_settings[s].upper = 20.0 + s;
        }
        return 0;
    });
    popups.button(1).text(backup("alle"));
    ASSERT_EQ(MakeBackupFile(st_file_paths), 1);
    EXPECT_EQ(popups.texts().last(), "Die 32 Speicher des Geräts wurden in die Datei " +
                                         QDir::toNativeSeparators(backup("alle.bak")) + " gesichert.");
    const QByteArray file = read(backup("alle.bak"));
    ASSERT_EQ(file.size(), 124800);
    for (int s = 0; s < 32; ++s) {
        // Images follow one another without a header: slot 1 starts at byte 3900, slot 31 at
        // 120900.
        const QByteArray image = file.mid(s * 3900, 3900);
        // This and the next three checks compare parts that do not vary from slot to slot, so each
        // image must match the first one there.
        EXPECT_EQ(image.left(132), file.left(132)) << "device, slot " << s;
        EXPECT_EQ(image.mid(188 + 4, 900), file.mid(188 + 4, 900)) << "logger filters, slot " << s;
        EXPECT_EQ(image.mid(188 + 908, 1088), file.mid(188 + 908, 1088)) << "block names and sizes, slot " << s;
        EXPECT_EQ(image.mid(2828 + 4, 990), file.mid(2828 + 4, 990)) << "slot labels, slot " << s;
        // Loads each image into the model. After the loop the model holds slot 31 with range 1 +
        // 31 % 7 = 4, so the range of 1 expected at the end proves that the restore read slot 0
        // back.
        read_configuration_image(image);
        EXPECT_EQ(measurement_configuration.range, 1 + s % 7) << s;
        EXPECT_EQ(compare.limit[1], 20.0 + s) << s;
    }

    // the instrument forgets its slots; the restore brings them back
    simulator->instrument().inspect([](sim::Instrument &in) {
        // Resets every slot to default settings, so that the values checked after the restore can
        // only come from the file.
        for (auto &s : in.slot_settings)
            s = sim::Settings();
        return 0;
    });
    // Stored logger data is what makes the restore ask its extra question; block 0 is later
    // expected to hold 500 values still.
    simulator->instrument().fill_logger();
    simulator->instrument().clear_log();
    // The logger question comes before anything is sent, so that the restore then runs unattended.
    qsizetype sent_when_asked = -1;
    // Notes how many commands had gone out when the logger question appeared. The starting value
    // -1 keeps "never asked" apart from "asked with nothing sent", which is 0.
    popups.when_asked([&](const ui::PopupRequest &r) {
        if (r.text.contains("Datenlogger"))
            sent_when_asked = received().size();
    });
    // Three answers in order: "Ja" to the restore, the file name, and "Nein" to clearing the
    // logger.
    popups.button(1).text(backup("alle.bak")).button(2);
    ASSERT_EQ(LoadBackupFile(st_file_paths), 1);
    ASSERT_EQ(popups.asked().size(), 7) << "notice, file and end of the backup; question, file, logger and end of the restore";
    // Entries 0 to 2 belong to the backup, 3 is the restore question and 4 the file dialog, which
    // puts the logger question at 5.
    EXPECT_EQ(popups.asked()[5].title, "Frage :");
    EXPECT_TRUE(popups.asked()[5].text.contains("Datenlogger wird dann gelöscht"));
    EXPECT_EQ(sent_when_asked, 0) << "nothing was sent before the answer";
    EXPECT_EQ(popups.texts().last(), "Die 32 Speicher der Datei " + QDir::toNativeSeparators(backup("alle.bak")) +
                                         " wurden in das Gerät übertragen.");
    simulator->instrument().inspect([](sim::Instrument &in) {
        for (int s = 0; s < 32; ++s) {
            EXPECT_EQ(in.slot_settings[s].range, 1 + s % 7) << s;
            EXPECT_EQ(in.slot_settings[s].upper, 20.0 + s) << s;
        }
        EXPECT_EQ(in.blocks[0].values.size(), 500u) << "Nein keeps the logger data";
        EXPECT_EQ(in.settings.range, 1) << "slot 0 recalled at the end";
        return 0;
    });
    EXPECT_EQ(measurement_configuration.range, 1) << "the model holds slot 0";
    const QStringList sent = received();
    EXPECT_EQ(sent.filter(QRegularExpression("^\\*SAV ")).size(), 32);
    EXPECT_EQ(sent.last(), "acc:manr?");
}
