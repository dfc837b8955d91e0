// The data logger read-out, its export, and the user's export format.
#include <QCheckBox>
#include <QDir>
#include <QPushButton>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTreeWidget>

#include "ascii_export.h"
#include "export_settings.h"
#include "file_paths.h"
#include "logger_readout.h"
#include "program_folder.h"
#include "readout_dialog.h"
#include "support/program_fixture.h"
#include "user_export_dialog.h"

using namespace omx;
using namespace omx::test;

namespace {

// Drives the logger read-out and its export through the dialogs a user works with, while a
// simulated instrument answers. A test queues steps with dialogs.then() and popup answers with
// popups.text(), then calls a menu function such as upload_menue(), which opens the dialog and
// returns after the queued steps have run. Steps and answers must therefore be queued before that
// call. Results are judged from the table rows, the commands the simulator logged, the popups
// shown, the exported file and globals such as upload and dl_mem_counts. The plain TEST cases call
// the estimating, parsing and line-building functions directly.
class Readout : public ProgramTest {
protected:
    void SetUp() override
    {
        // Comes first because the lines below already use the simulator.
        ProgramTest::SetUp();
        simulator->instrument().fill_logger(); // blocks 0..3: 500, 123, 45, 7 values
        store_settings(1, 1);
        ASSERT_TRUE(start_program({}));
        // Drops the start-up traffic, so that received() holds just what the test itself causes.
        simulator->instrument().clear_log();
    }
    // Reads from..to of the active block with the dialog's controls.
    void read(int from, int to, bool values_only, bool statistics, const std::function<void(ReadoutDialog &)> &after = {})
    {
        // The cast below takes for granted that the next dialog to open is the read-out dialog;
        // queueing a step for another dialog in between would break it.
        dialogs.then([=](QDialog &d) {
            auto &r = static_cast<ReadoutDialog &>(d);
            r.whole_block->setChecked(false);
            // The handler is called by hand because setChecked() does not emit clicked() the way a
            // user's click does.
            r.CB_Upload(1);
            // A spin box clamps to its range, so from and to must lie within the count of the
            // active block, or fewer values than intended are read.
            r.from->setValue(from);
            r.to->setValue(to);
            r.values_only->setChecked(values_only);
            r.statistics->setChecked(statistics);
            click(d, "read");
            // Runs between reading and closing, while the table is filled and the dialog still
            // exists. An empty std::function tests as false, so callers without a check skip it.
            if (after)
                after(r);
            click(d, "close");
        });
        upload_menue();
    }
    // Reads indices 5..7 and exports them as semicolon/decimal comma into file.
    void export_indices_5_to_7(const QString &file)
    {
        // Needs two steps, taken in the order the dialogs open: the first works the read-out
        // dialog, and its click on "export" brings up the format dialog that the second one
        // answers.
        dialogs
            .then([](QDialog &d) {
                auto &r = static_cast<ReadoutDialog &>(d);
                r.whole_block->setChecked(false);
                r.CB_Upload(1);
                r.from->setValue(5);
                r.to->setValue(7);
                click(d, "read");
                click(d, "export");
                click(d, "close");
            })
            .then([](QDialog &e) {
                e.findChild<QListWidget *>("types")->setCurrentRow(0); // semicolon, decimal comma
                click(e, "ok");
            });
        // The answers are used in order: first the file name, given without its extension, then
        // the comment that goes into the export's header.
        popups.text(file).text("Charge 12");
        upload_menue();
    }
    // Flattens each table row to "index|value|date|time", so that a test can compare one string.
    // Statistics rows carry their whole text in the first column. Call it from a dialog step,
    // before the dialog is closed.
    static QStringList rows(ReadoutDialog &r)
    {
        QStringList l;
        for (int i = 0; i < r.values->topLevelItemCount(); ++i) {
            QStringList cols;
            for (int c = 0; c < 4; ++c)
                cols << r.values->topLevelItem(i)->text(c);
            l << cols.join('|');
        }
        return l;
    }
};

} // namespace

// Reading is split into as many bulk requests as fit, and the rest is fetched one value at a time.
// A bulk request carries 7 values with date and time, or 20 when just the values are wanted.
TEST_F(Readout, BulkRequestsCarrySevenOrTwentyValues)
{
    // bulk and single are the expected numbers of requests. The query texts end in "0," and so
    // match requests for block 0; filter() looks for them as case-sensitive substrings.
    struct Case {
        int from, to;
        bool values_only;
        int bulk, single;
        const char *bulk_query, *single_query;
    };
    // Worked through: 1 to 7 is one request of 7; 1 to 6 is too short for one, so 6 singles; 1 to
    // 45 without times is 2 * 20 + 5 singles; 101 to 120 is exactly one request of 20.
    const Case cases[] = {
        {1, 7, false, 1, 0, "DV? 0,", "dat:data:all? 0,"},
        {1, 6, false, 0, 6, "DV? 0,", "dat:data:all? 0,"},
        {1, 45, true, 2, 5, "DA? 0,", "DAT:DATA:FRES? 0,"},
        {101, 120, true, 1, 0, "DA? 0,", "DAT:DATA:FRES? 0,"},
    };
    for (const Case &c : cases) {
        // Without this the requests of the earlier cases would be counted again.
        simulator->instrument().clear_log();
        QStringList shown;
        read(c.from, c.to, c.values_only, false, [&](ReadoutDialog &r) { shown = rows(r); });
        const QStringList sent = received();
        EXPECT_EQ(sent.filter(c.bulk_query).size(), c.bulk) << c.from << "-" << c.to;
        EXPECT_EQ(sent.filter(c.single_query).size(), c.single) << c.from << "-" << c.to;
        // Has to be an ASSERT: first() and last() below must not be called on an empty list.
        ASSERT_EQ(shown.size(), c.to - c.from + 1);
        // Rows are numbered by logger index and not from 1, so the last case has to start with
        // "101|12.".
        EXPECT_TRUE(shown.first().startsWith(QString::number(c.from) + "|12.")) << shown.first().toStdString();
        EXPECT_TRUE(shown.first().contains(" Ohm"));
        // Values-only requests bring no date or time, so the two last columns are checked just for
        // the other kind: a date with a four-digit year, then four two-digit groups.
        if (!c.values_only) {
            EXPECT_TRUE(QRegularExpression("\\|\\d\\d\\.\\d\\d\\.\\d{4}\\|\\d\\d:\\d\\d:\\d\\d:\\d\\d$")
                            .match(shown.last())
                            .hasMatch())
                << shown.last().toStdString();
        }
        // The count is still there after the dialog has closed, unlike the values themselves.
        EXPECT_EQ(dl_mem_counts, c.to - c.from + 1);
    }
}

TEST_F(Readout, CancelledReadOutShowsTheValuesReadSoFar)
{
    // Must be a named object created before read(): a temporary would be gone before the progress
    // text appears. 70 is ten requests of seven, so the text it waits for falls on the end of a
    // request.
    const CancelWhen cancel(QStringLiteral("Wert 70 von 500"));
    QStringList shown;
    read(1, 500, false, false, [&](ReadoutDialog &r) { shown = rows(r); });
    ASSERT_TRUE(cancel.clicked());
    // The click may take effect some requests later, so the exact count is not fixed; the checks
    // below are written in terms of dl_mem_counts.
    ASSERT_GE(dl_mem_counts, 70);
    EXPECT_LT(dl_mem_counts, 500);
    EXPECT_EQ(dl_mem_counts % 7, 0) << "whole requests of seven";
    EXPECT_EQ(shown.size(), dl_mem_counts);
    // Reading started at index 1, so the last row's index equals the number of values kept.
    EXPECT_TRUE(shown.last().startsWith(QString::number(dl_mem_counts) + "|12.")) << shown.last().toStdString();
    EXPECT_EQ(popups.texts().last(), QStringLiteral("Das Auslesen wurde nach %1 von 500 Werten abgebrochen. Die "
                                                    "gelesenen Werte werden angezeigt.")
                                         .arg(dl_mem_counts));
    // One request for each seven values kept, for example 70 / 7 = 10: nothing was fetched and
    // then thrown away.
    EXPECT_EQ(received().filter("DV? 0,").size(), dl_mem_counts / 7);
}

TEST_F(Readout, WholeBlockWithStatisticsListsTheStatisticsFirst)
{
    dialogs.then([](QDialog &d) {
        auto &r = static_cast<ReadoutDialog &>(d);
        r.whole_block->setChecked(true);
        r.CB_Upload(1);
        // From 3 to 2 would be refused for a partial read, so passing here shows that the two
        // fields are not looked at.
        r.from->setValue(3);
        r.to->setValue(2); // ignored for a whole block
        r.statistics->setChecked(true);
        click(d, "read");
        const QStringList l = rows(r);
        // Four statistics rows come before the 500 values. A failing ASSERT leaves just this
        // lambda, which keeps the indexing below from running past the list.
        ASSERT_EQ(l.size(), 4 + 500);
        EXPECT_TRUE(l[0].startsWith("Statistik Minimum   12.")) << l[0].toStdString();
        EXPECT_TRUE(l[3].startsWith("Statistik Std.Abweichung   ")) << l[3].toStdString();
        EXPECT_TRUE(l[4].startsWith("1|"));
        // Value n stands in row n + 3, so value 500 is l[503].
        EXPECT_TRUE(l[503].startsWith("500|"));
        EXPECT_TRUE(r.graph_button->isEnabled());
        EXPECT_TRUE(r.export_button->isEnabled());
        click(d, "close");
    });
    upload_menue();
    // The range is set to the full block, 1 to 500, in place of the 3 and 2 typed above.
    EXPECT_EQ(upload.from_index, 1);
    EXPECT_EQ(upload.to_index, 500);
    EXPECT_GT(dblmax, dblmin);
    EXPECT_TRUE(dl_data.empty()) << "closing frees the read-out";
}

TEST_F(Readout, FromAfterToIsRefusedAndTheSameBlockSendsNothing)
{
    dialogs.then([&](QDialog &d) {
        auto &r = static_cast<ReadoutDialog &>(d);
        // Cleared inside the step, so that whatever opening the dialog sent does not count.
        simulator->instrument().clear_log();
        r.block_list->setCurrentIndex(0);
        // setCurrentIndex() does not emit activated(), which Qt keeps for a user's choice, so the
        // signal is sent by hand. Block 0 is already active, hence no command is expected.
        emit r.block_list->activated(0);
        EXPECT_TRUE(received().isEmpty());
        r.whole_block->setChecked(false);
        r.CB_Upload(1);
        r.from->setValue(9);
        r.to->setValue(3);
        click(d, "read");
        EXPECT_EQ(r.values->topLevelItemCount(), 0);
        // an empty block dims the read-out
        r.block_list->setCurrentIndex(5);
        emit r.block_list->activated(5);
        EXPECT_FALSE(r.read_button->isEnabled());
        // contains() compares whole entries, so this is the exact command for changing to block 5.
        EXPECT_TRUE(received().contains("DAT:SEL:BLOC 5"));
        click(d, "close");
    });
    upload_menue();
    // Comparing the full list also shows that choosing the empty block brings up no message; the
    // one popup comes from the range 9 to 3.
    EXPECT_EQ(popups.texts(), QStringList{"Auswahl nicht zulässig \n'von' muss keiner sein als 'bis'"});
}

TEST_F(Readout, FromAndToReachTheCountOfTheChosenBlock)
{
    // Set before upload_menue(), so that the dialog finds it when it opens.
    upload.all_values = 0;
    dialogs.then([&](QDialog &d) {
        auto &r = static_cast<ReadoutDialog &>(d);
        // The limits are right from the moment the dialog opens, with no block chosen by hand.
        EXPECT_EQ(r.from->maximum(), 500) << "block 0 holds 500 values";
        EXPECT_EQ(r.to->maximum(), 500);
        r.block_list->setCurrentIndex(1);
        emit r.block_list->activated(1);
        // Changing to block 1 brings the limit down from 500 to 123.
        EXPECT_EQ(r.to->maximum(), 123);
        click(d, "close");
    });
    upload_menue();
}

// The estimate counts whole bulk requests and leaves out the values fetched singly. The second
// argument selects 20 values a request instead of 7.
TEST(ReadoutEstimate, TransferTimeFollowsTheRequests)
{
    EXPECT_EQ(transfer_time(500, false, true, 0.0), 0.0) << "before the first full read the factor is 0";
    // 500 / 7 gives 71 whole requests, the 3 values left over are ignored: 71 * 120 * 0.01 * 0.7 =
    // 59.64.
    EXPECT_DOUBLE_EQ(transfer_time(500, false, true, 0.01), 71 * 120 * 0.01 * 0.7);
    // 45 / 20 gives 2 whole requests, so 2 * 120 * 0.01 = 2.4.
    EXPECT_DOUBLE_EQ(transfer_time(45, true, false, 0.01), 2 * 120 * 0.01);
    // Six values do not fill a request of seven, so the result is 0 even with a factor above 0.
    EXPECT_EQ(transfer_time(6, false, false, 0.5), 0.0);
}

TEST(ReadoutParsing, DatesAndTimesAreTakenByLength)
{
    // An entry is eight comma-separated fields: the value, three for the date and four for the
    // time. The 16 fields here give two entries, and values of different length (10 and 7
    // characters) must not shift the fields after them.
    const QList<LoggerEntry> entries =
        parse_values_with_time("12.3456OHM,24,12,2012,13,05,59,42,1.0KOHM,01,01,2013,00,00,00,00", true);
    ASSERT_EQ(entries.size(), 2);
    EXPECT_STREQ(entries[0].value_text, "12.3456OHM");
    EXPECT_STREQ(entries[0].date, "24.12.2012");
    EXPECT_STREQ(entries[0].time, "13:05:59:42");
    EXPECT_STREQ(entries[1].value_text, "1.0KOHM");
    // With false the year has two digits and stays that way in the entry; widen_year() is what
    // adds the century.
    const QList<LoggerEntry> old = parse_values_with_time("5OHM,31,12,99,23,59,59,99", false);
    ASSERT_EQ(old.size(), 1);
    EXPECT_STREQ(old[0].date, "31.12.99");
    EXPECT_STREQ(old[0].time, "23:59:59:99");
    // 99 becomes 1999 and 05 becomes 2005, so the century depends on the two digits.
    EXPECT_EQ(widen_year("31.12.99"), "31.12.1999");
    EXPECT_EQ(widen_year("01.01.05"), "01.01.2005");
    EXPECT_EQ(parse_values_only("1OHM,2OHM,3OHM").size(), 3);
}

TEST_F(Readout, DataLoggerExportNumbersTheLinesByLoggerIndex)
{
    // Fills st_file_paths, from which the file selection gets the start folder checked below.
    LoadFilePathsFromFile(st_file_paths);
    const QString file = documents.path() + "/logger";
    export_indices_5_to_7(file);
    EXPECT_EQ(popups.asked()[0].start_folder, documents.program_folder() + "/Datalogger");
    QFile f(file + ".csv");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << popups.texts().join('|').toStdString();
    // Splitting at the line feed leaves the carriage return on each line, which is why the
    // expected texts end in \\r.
    const QList<QByteArray> lines = f.readAll().split('\n');
    // Five header lines and three value lines.
    ASSERT_GE(lines.size(), 8);
    EXPECT_TRUE(lines[0].startsWith("quorvel Ohmsentrix Typ 4710 : ; "));
    EXPECT_EQ(lines[1], "Datalogger: ; 0, BLOCK_0 ;\r") << "no statistics: straight to the comment";
    EXPECT_EQ(lines[2], "Kommentar : ; Charge 12 ;\r");
    EXPECT_EQ(lines[3], "\r");
    // The file is written in Latin-1, so the umlaut is one byte; comparing with UTF-8 would fail.
    EXPECT_EQ(lines[4], QStringLiteral("Zähler ; Wert ; Einheit ; Datum ; Uhrzeit ;\r").toLatin1());
    // The first column is the logger index, so the lines start at 5, and the value has a decimal
    // comma.
    EXPECT_TRUE(lines[5].startsWith("5 ; 12,")) << lines[5].constData();
    EXPECT_TRUE(lines[6].startsWith("6 ; "));
    EXPECT_TRUE(lines[7].startsWith("7 ; "));
    // The unit stands in a column of its own. The time is 11 characters long: four pairs of digits
    // and three colons.
    EXPECT_TRUE(QRegularExpression("^7 ; [0-9,]+ ; Ohm ; \\d\\d\\.\\d\\d\\.\\d{4} ; [0-9:]{11} ;\\r$")
                    .match(QString::fromLatin1(lines[7]))
                    .hasMatch())
        << lines[7].constData();
}

TEST_F(Readout, DataLoggerExportThatCannotBeWrittenIsReported)
{
    LoadFilePathsFromFile(st_file_paths);
    // Opening a file for writing does not create missing folders, so this path has to fail.
    const QString file = documents.path() + "/no such folder/logger";
    export_indices_5_to_7(file);
    EXPECT_FALSE(QFile::exists(file + ".csv"));
    EXPECT_EQ(popups.texts().last(), "Kann Datei : " + file + ".csv nicht öffnnen")
        << "a file that cannot be created is said at once, before the read-out";
}

TEST(ExportLines, ValueLinesAndDecimalSeparators)
{
    // The text is split at the blank into value and unit. Each line has four separators, so the
    // columns stay aligned even where one is empty.
    EXPECT_EQ(value_line("12.345 mOhm", "10:04:07", ';', ','), "10:04:07 ; 12,345 ; mOhm ;  ;\n");
    EXPECT_EQ(value_line(">>> Over Range", "10:04:07", ';', ','),
              QStringLiteral("10:04:07 ; Übersteuert    ;  ;  ;\n").toLatin1());
    // This text is treated like an over-range value: the fixed wording takes the value column and
    // the unit stays empty.
    EXPECT_EQ(value_line("Ref.Mess.", "10:04:07", '\t', '.'),
              QStringLiteral("10:04:07 \t Übersteuert    \t  \t  \t\n").toLatin1());
    EXPECT_EQ(with_decimal_separator("12.50 mOhm", ','), "12,50 mOhm");
}

TEST_F(Readout, UserExportFormatChecksTheExtension)
{
    curr_dir = documents.path();
    // QFile::open() does not create the folder, so it has to be there first.
    QDir().mkpath(format_folder());
    QFile user(format_folder() + "/user.for");
    ASSERT_TRUE(user.open(QIODevice::WriteOnly));
    // Each line begins with the setting, followed by blanks and its description. The last line has
    // no line end, and the dialog has to cope with that.
    user.write("1000 \t\t   Max Anzahl der Zeilen\r\n.txt        Datei Extension\r\n,         Dezimal Trenner\r\n;         SpaltenTrenner");
    // Closing writes out the buffer, so that the dialog reads the complete file.
    user.close();
    dialogs.then([](QDialog &d) {
        auto &u = static_cast<UserExportDialog &>(d);
        EXPECT_EQ(u.extension()->text(), ".txt");
        EXPECT_EQ(u.column_separator()->currentData().toInt(), ';');
        // Refused for the missing dot; ".tx" below is refused for being too short. Either way the
        // dialog stays open and can be corrected.
        u.extension()->setText("txt");
        click(d, "ok");
        u.extension()->setText(".tx");
        click(d, "ok");
        EXPECT_TRUE(d.isVisible());
        u.extension()->setText(".dat");
        u.column_separator()->setCurrentIndex(u.column_separator()->findData('\t'));
        click(d, "ok");
    });
    load_user_export_panel();
    EXPECT_EQ(popups.texts(), QStringList({"Unzulässige Dateierweiterung.Beispiel : <.txt>",
                                           "Unzulässige Dateierweiterung.Beispiel : <.txt>"}));
    ASSERT_TRUE(user.open(QIODevice::ReadOnly));
    // Just the settings at the start of lines two and four change; descriptions, spacing and the
    // missing last line end are kept. The tab is stored as the character itself.
    EXPECT_EQ(user.readAll(), "1000 \t\t   Max Anzahl der Zeilen\r\n.dat        Datei Extension\r\n,         Dezimal "
                              "Trenner\r\n\t         SpaltenTrenner");
}
