#include "backup.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QStringList>

#include "busy_cursor.h"
#include "config_files.h"
#include "connection.h"
#include "exchange_tally.h"
#include "file_read.h"
#include "link_state.h"
#include "long_transfer.h"
#include "model.h"
#include "popups.h"
#include "transfer_window.h"
#include "qv4710.h"
#include "text_file.h"
#include "upload.h"

namespace omx {

namespace {

// A true result leaves the path in the global file_name, which configuration files share, so
// callers decode it from there before another dialog can replace it.
bool choose_backup_file(const FilePaths &paths, const QString &title, bool save)
{
    return choose_file(paths, backup_folder, QStringLiteral("*.bak"), title, save);
}

// `title`: what runs, for the window's title.
void slot_progress(const QString &title, const char *label, int slot, int maximum)
{
    const QString text = QString::fromUtf8(label) + QLatin1Char(' ') + QString::number(slot);
    progress_start(text.toUtf8().constData(), maximum);
    if (upload_current_state_panel) {
        upload_current_state_panel->set_title(title);
        upload_current_state_panel->redraw();
        if (slot == 0)
            upload_current_state_panel->show_modal();
    }
}

// Runs the slots of a backup or restore as one transfer the user may cancel,
// counted in slots. False when cancelled.
bool run_slots(const std::function<void(LongTransfer &overall)> &transfer)
{
    LongTransfer overall(QStringLiteral("Speicher"), backup_slots, true);
    try {
        transfer(overall);
    } catch (const ui::Cancelled &) {
        // The exception leaves the transfer in the middle of a slot. Counters the lambda captured
        // by reference keep their values, so the caller's message can still name the slots
        // finished before the cancel.
        return false;
    }
    return true;
}

// Whether the link held: only a lost link ends a backup or a restore.
bool link_held()
{
    return link_monitor().state() != LinkState::lost;
}

// The end of every backup and restore, also a cancelled one: slot 0 recalled
// and the whole state read.
void back_on_slot_zero()
{
    const ui::CleanupScope cleanup;
    // The recall comes first so that the read after it fetches the settings of slot 0; until then
    // the model holds those of the last slot handled.
    qv4710_get_config_memory(ohmsentrix, 0);
    upload_current_state(1);
}

} // namespace

int GenerateBackup(int slot)
{
    slot_progress(QStringLiteral("Backup erstellen"), "Lese Geräteeinstellung Nr.", slot, slot == 0 ? 89 : 25);
    {
        const ui::BusyCursor busy;
        if (slot == 0)
            read_logger_layout_and_labels(true);
        read_settings_after_layout();
    }
    if (slot > 30)
        progress_hide();
    return 0;
}

int RestoreBackup(int slot, bool with_layout)
{
    slot_progress(QStringLiteral("Backup laden"), "Schreibe Geräteeinstellung Nr.", slot, 89);
    with_layout = with_layout && slot == backup_slots - 1;
    {
        const ui::BusyCursor busy;
        if (with_layout)
            write_logger_layout_and_labels();
        else
            read_logger_layout_and_labels(false);
        write_settings_after_layout();
    }
    if (slot > 30)
        progress_hide();
    return 0;
}

bool read_backup_images(QIODevice &file, const std::function<void(int slot)> &restore)
{
    // With images of 3900 bytes the file needs 32 * 3900 = 124800 bytes. A longer file passes here
    // and its rest is ignored; LoadBackupFile insists on the exact size beforehand.
    if (file.size() < qint64(backup_slots) * configuration_image_size)
        return false;
    for (int slot = 0; slot < backup_slots; ++slot) {
        // Reads on from the device's current position, so the file must stand at its start. Each
        // image replaces the one before in the model, which is why restore has to finish with a
        // slot before it returns.
        read_configuration_image(file.read(configuration_image_size));
        restore(slot);
    }
    return true;
}

int MakeBackupFile(const FilePaths &paths)
{
    const int answer = ui::button_popup(
        QStringLiteral("Hinweis"),
        QStringLiteral("Beim Durchführen des Backups werden ausschließlich die im Speicher 0-31 gesicherte Einstellungen "
                       "in eine Backup-Datei geschrieben.\r\nFalls Sie die aktuellen Einstellungen noch keinem "
                       "Gerätespeicher zugeordnet haben (PARAmeter->EINST. SPEICHER->SPEIchern),\r\nwerden diese NICHT "
                       "in die Backup-Datei übernommen. Möchten Sie trotzdem fortfahren?"),
        {QStringLiteral("Ja"), QStringLiteral("Abbrechen")}, 1, 2, 2);
    // Declining gives 1 just as a finished backup does, so a result of 1 doesn't prove that a file
    // was written.
    if (answer != 1)
        return 1;
    if (!choose_backup_file(paths, QStringLiteral("Backup-Datei erstellen"), true))
        return -1;
    // The backup is written aside and put in place only when all 32 slots are
    // in it: a failed backup leaves an earlier file of that name untouched.
    WholeFile file(QFile::decodeName(text_of(file_name)));
    if (!file.open()) {
        cannot_open_file(file.fileName());
        return -1;
    }
    // A slot whose settings the instrument refused or left unreadable is
    // noted and the backup goes on; only a lost link ends it (the file is
    // then not put in place: the slots left would hold stale settings).
    std::vector<int> incomplete;
    bool written = true;
    int slots_read = 0;
    const bool complete = run_slots([&](LongTransfer &overall) {
        for (int slot = 0; slot < backup_slots && written && link_held(); ++slot) {
            // Taken before the recall, so that a recall without an answer marks the slot too.
            // However many exchanges fail, the slot is listed once.
            const std::int64_t unanswered = exchanges_without_answer();
            qv4710_get_config_memory(ohmsentrix, slot);
            GenerateBackup(slot);
            if (exchanges_without_answer() != unanswered)
                incomplete.push_back(slot);
            // An incomplete slot is written as well, because leaving out its image would move all
            // later slots one place forward in the file.
            written = file.write(write_configuration_image());
            overall.done(++slots_read);
        }
    });
    // Noted before slot 0 is recalled, since those exchanges could change the link state and the
    // messages below must tell how the slots ended.
    const bool held = link_held();
    // From here on, written covers the commit too. After a cancel or a lost link the commit is
    // skipped, and an earlier file stays as it was.
    if (complete && held && written)
        written = file.commit();
    if (!complete || !held || !written)
        progress_hide(); // the window of the slots would otherwise stay up
    back_on_slot_zero();
    const QString path = QDir::toNativeSeparators(file.fileName());
    if (!complete) {
        // The file was never put in place.
        ui::message_popup(ui::note_title, QStringLiteral("Das Backup wurde nach %1 von %2 Speichern abgebrochen. Die Datei "
                                                         "%3 wurde nicht geschrieben; eine frühere Datei dieses Namens "
                                                         "bleibt unverändert. Im Gerät ist wieder Speicher 0 aktiviert.")
                                              .arg(slots_read)
                                              .arg(backup_slots)
                                              .arg(path));
        return -1;
    }
    if (!written) {
        // A cut backup would later restore stale settings into the missing slots.
        cannot_write_file(file.fileName());
        return -1;
    }
    // Still reached after a lost link because the skipped commit leaves written true. The link may
    // also fail during slot 31, and then all 32 slots are counted but no file is put in place.
    if (!held) {
        ui::message_popup(ui::error_title,
                          QStringLiteral("Das Backup wurde nicht erstellt: Die Verbindung zum Gerät ist nach %1 von %2 "
                                         "Speichern unterbrochen.\nEine vorhandene Datei %3 bleibt unverändert.")
                              .arg(slots_read)
                              .arg(backup_slots)
                              .arg(path));
        return -1;
    }
    // Here the file is in place although the result is -1: the caller learns that slots are
    // doubtful, and the message names them.
    if (!incomplete.empty()) {
        ui::message_popup(ui::error_title,
                          QStringLiteral("Das Backup wurde in die Datei %1 geschrieben, aber unvollständig: Das Gerät hat "
                                         "Einstellungen der Speicher %2 nicht übertragen; dort stehen die Werte, die das "
                                         "Programm zuvor hatte.")
                              .arg(path, slot_list(incomplete)));
        return -1;
    }
    ui::message_popup(ui::note_title, QStringLiteral("Die %1 Speicher des Geräts wurden in die Datei %2 gesichert.")
                                          .arg(backup_slots)
                                          .arg(path));
    return 1;
}

int LoadBackupFile(const FilePaths &paths)
{
    const int answer = ui::button_popup(QStringLiteral("Backup-Datei laden"),
                                        QStringLiteral("Wollen Sie die Konfiguration in das Gerät übertragen?"),
                                        {QStringLiteral("Ja"), QStringLiteral("Nein"), QStringLiteral("Abbrechen")}, 1,
                                        3, 2);
    if (answer != 1)
        return -1;
    if (!choose_backup_file(paths, QStringLiteral("Backup-Datei laden"), false))
        return -1;
    const QString path = QFile::decodeName(text_of(file_name));
    const qint64 backup_size = qint64(backup_slots) * configuration_image_size;
    // The whole file is in memory before anything is sent, so a read error can't stop a restore
    // between two slots.
    FileBytes read = read_regular_file(path, backup_size);
    if (read.problem == FileProblem::missing || read.problem == FileProblem::unreadable) {
        cannot_open_file(path);
        return -1;
    }
    if (read.problem != FileProblem::none || read.bytes.size() != backup_size) {
        // Missing slots would be overwritten with whatever the program holds;
        // a longer file is not one of ours.
        ui::message_popup(ui::error_title,
                          QStringLiteral("Die Datei %1 ist keine vollständige Backup-Datei (%2 Bytes: 32 Speicher zu je "
                                         "%3 Bytes).")
                              .arg(QDir::toNativeSeparators(path))
                              .arg(backup_size)
                              .arg(configuration_image_size));
        return -1;
    }
    QBuffer file(&read.bytes);
    file.open(QIODevice::ReadOnly);
    // Asked before the transfer starts, so that it then runs unattended.
    const bool with_layout = ask_logger_question();
    std::vector<int> refused;
    int slots_written = 0;
    bool layout_changed = false;
    const bool complete = run_slots([&](LongTransfer &overall) {
        read_backup_images(file, [&](int slot) {
            // Returning skips just this slot. The loop in read_backup_images runs on, and the
            // images left still pass through the model without being sent.
            if (!link_held())
                return; // only a lost link ends the restore: the slots left are not sent
            const std::int64_t unanswered = exchanges_without_answer();
            // Set before slot 31 is sent, so that a cancel in the middle of it still reports the
            // layout as changed.
            layout_changed = layout_changed || (with_layout && slot == backup_slots - 1);
            RestoreBackup(slot, with_layout);
            // The reverse of the backup's order: the settings go out first and are then stored
            // under the slot number. A cancel inside RestoreBackup skips this call, so the slot
            // under way isn't stored.
            qv4710_set_config_memory(ohmsentrix, slot);
            if (exchanges_without_answer() != unanswered)
                refused.push_back(slot);
            overall.done(++slots_written);
        });
    });
    file.close();
    const bool held = link_held();
    if (!complete || !held)
        progress_hide();
    back_on_slot_zero();
    const QString native = QDir::toNativeSeparators(path);
    const QString layout = layout_changed ? QStringLiteral(" Die Aufteilung des Datenloggers wurde bereits geändert; "
                                                           "seine Blöcke sind gelöscht.")
                                          : QString();
    // Slots count from 0, so 5 transferred slots read "Speicher 0 bis 4". None at all needs its
    // own sentence, as the range would end at -1.
    const QString done = slots_written == 0 ? QStringLiteral("Kein Speicher wurde übertragen.")
                                            : QStringLiteral("Speicher 0 bis %1 wurden aus der Datei übertragen, die übrigen "
                                                             "sind unverändert.")
                                                  .arg(slots_written - 1);
    if (!complete) {
        ui::message_popup(ui::note_title, QStringLiteral("Das Laden des Backups wurde abgebrochen. %1%2 Im Gerät ist "
                                                         "wieder Speicher 0 aktiviert.")
                                              .arg(done, layout));
        return -1;
    }
    if (!held) {
        ui::message_popup(ui::error_title, QStringLiteral("Die Datei %1 wurde nicht vollständig in das Gerät übertragen: "
                                                          "Die Verbindung zum Gerät ist unterbrochen. %2%3")
                                               .arg(native, done, layout));
        return -1;
    }
    // The slots not listed were transferred and stay so; -1 doesn't mean that the instrument is
    // unchanged.
    if (!refused.empty()) {
        ui::message_popup(ui::error_title,
                          QStringLiteral("Die Datei %1 wurde in das Gerät übertragen, aber das Gerät hat Einstellungen der "
                                         "Speicher %2 nicht angenommen.")
                              .arg(native, slot_list(refused)));
        return -1;
    }
    ui::message_popup(ui::note_title, QStringLiteral("Die %1 Speicher der Datei %2 wurden in das Gerät übertragen%3.")
                                          .arg(backup_slots)
                                          .arg(native)
                                          .arg(with_layout ? QStringLiteral(", mit der Aufteilung des Datenloggers und "
                                                                            "den Namen der Speicher")
                                                           : QString()));
    return 1;
}

QString slot_list(const std::vector<int> &numbers)
{
    QStringList names;
    for (int s : numbers)
        names << QString::number(s);
    // An empty list gives an empty text and {5} gives "5". Returning here also keeps takeLast from
    // running on an empty list.
    if (names.size() < 2)
        return names.join(QString());
    const QString last = names.takeLast();
    return names.join(QStringLiteral(", ")) + QStringLiteral(" und ") + last;
}

} // namespace omx
