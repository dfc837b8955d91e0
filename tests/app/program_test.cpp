// The program's start-up, connection, menu and shutdown against the virtual
// instrument, driven as a user would with its real dialogs.
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include "measure_panel.h"
#include "measure_panel_state.h"
#include "panel_widget.h"
#include "program_folder.h"
#include "support/program_fixture.h"

using namespace omx;
using namespace omx::test;
using omx::harness::panel_widget;

namespace {

// The whole text of the connection error popup, line breaks included. Both a failed start and a
// failed reconnect through the menu are compared with it exactly.
const QString connection_message = QStringLiteral(
    "Keine Verbindung zum Ohmsentrix Typ 4710.\nFehler evtl. bei den Schnittstelleneinstellungen ?\n"
    "Datenübertragungskabel OK ?");

class Program : public ProgramTest {};

// The result of open() is not looked at: a missing Com.stp reads as an empty array, which is how
// the cancelled start shows that no settings were written.
QByteArray com_file(const TempDocuments &docs)
{
    QFile f(docs.program_folder() + "/Com.stp");
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

} // namespace

TEST_F(Program, FirstStartAsksForTheInterfaceAndConnects)
{
    // Answers are queued before start_program(), because the popup and the dialog are worked
    // through inside that call. Buttons count from 1, so 1 is the first text in the list.
    popups.button(1); // "Seriell (RS232)"
    dialogs.then([](QDialog &d) {
        auto *port = d.findChild<QComboBox *>("port");
        auto *baud = d.findChild<QComboBox *>("baud");
        ASSERT_TRUE(port && baud);
        EXPECT_EQ(port->count(), 16);
        // The list entry for COM1 shows the device that the environment variable OHMSENTRIX_COM1
        // names, so the first entry leads to that device.
        EXPECT_TRUE(port->itemText(0).contains(qEnvironmentVariable("OHMSENTRIX_COM1"))) << port->itemText(0).toStdString();
        port->setCurrentIndex(0);
        // The rate is picked by its data, not by its position. 19200 is 0x4B00, which comes back
        // below as the bytes 00 4b 00 00 at offset 8 of Com.stp.
        baud->setCurrentIndex(baud->findData(19200));
        click(d, "connect");
    });
    ASSERT_TRUE(start_program({}));

    ASSERT_EQ(popups.asked().size(), 1) << popups.texts().join("|").toStdString();
    const ui::PopupRequest &choice = popups.asked()[0];
    EXPECT_EQ(choice.title, "Schnittstellen Einstellungen");
    EXPECT_EQ(choice.text, "Bitte wählen Sie die Schnittstelle aus");
    EXPECT_EQ(choice.buttons, QStringList({"Seriell (RS232)", "GPIB    (488.2)", "Abbrechen"}));
    // Counted from 1 like the answers, 0 is none of the three buttons, while 3 for Escape is
    // "Abbrechen".
    EXPECT_EQ(choice.enter_button, 0);
    EXPECT_EQ(choice.escape_button, 3);
    EXPECT_EQ(dialogs.opened(), QStringList{"serial_setup"});

    // connected, identified, state read, settings saved
    EXPECT_EQ(text_of(device.manufacturer), "quorvel");
    EXPECT_EQ(text_of(device.firmware_version), "V1210");
    EXPECT_EQ(device.new_firmware, 1);
    // The expected value is 64000 - 32000 = 32000. It shows that the state was read, since a start
    // without a connection leaves 0 here.
    EXPECT_EQ(datalog.free_memory, 64000 - 32 * 1000);
    EXPECT_EQ(text_of(memory.slot_label[32]), "DEFAULT");
    const QByteArray stored = com_file(documents);
    ASSERT_EQ(stored.size(), 56);
    // The length is passed because the literal holds zero bytes and would otherwise end at the
    // first one. The leading 01 00 is the serial interface, low byte first; a saved GPIB choice
    // gives 00 00 there.
    EXPECT_EQ(stored.left(4), QByteArray("\x01\x00\x01\x00", 4));
    EXPECT_EQ(stored.mid(8, 4), QByteArray("\x00\x4b\x00\x00", 4));
    EXPECT_TRUE(main_panel->action(MENU_INTERFACE_SERIAL)->isChecked());
    EXPECT_FALSE(main_panel->action(MENU_INTERFACE_GPIB)->isChecked());
    EXPECT_TRUE(QFileInfo(join_path(curr_dir, "EXPORT")).isDir());
    EXPECT_EQ(received().first(), "*IDN?");
}

TEST_F(Program, FirstStartCancelledEndsWithoutTalkingToAnyPort)
{
    // The third button, "Abbrechen", is chosen before any interface is known, so start_program()
    // returns false with no main window made and nothing sent.
    popups.button(3);
    EXPECT_FALSE(start_program({}));
    EXPECT_EQ(main_panel, nullptr);
    EXPECT_TRUE(received().isEmpty());
    EXPECT_TRUE(com_file(documents).isEmpty()) << "no Com.stp written";
}

TEST_F(Program, StoredSettingsConnectAtStartAndReadTheState)
{
    // Interface 1 is serial and port 1 is COM1. With settings stored, the start must get by
    // without the interface question, so no answer is queued.
    store_settings(1, 1);
    ASSERT_TRUE(start_program({}));
    EXPECT_TRUE(popups.asked().isEmpty()) << popups.texts().join('|').toStdString();
    const QStringList sent = received();
    // At least four, so that the three opening commands and the last one are different entries; it
    // also keeps last() from being called on an empty list.
    ASSERT_GE(sent.size(), 4);
    EXPECT_EQ(sent.mid(0, 3), QStringList({"*IDN?", "AB", "STAT:OPER?"}));
    EXPECT_EQ(sent.last(), "HCOP:ABOR");
    EXPECT_GT(pc_speed_factor, 0.0);
    EXPECT_EQ(print.printing, 0);
    EXPECT_TRUE(main_panel->action(MENU_INTERFACE_SERIAL)->isChecked());
    EXPECT_EQ(main_panel->connection_text(),
              "Verbunden: quorvel Ohmsentrix 4710, Serien-Nr. 471012345, Firmware V1210  –  RS-232 COM1, 9600 Baud");
}

TEST_F(Program, StoredGpibSettingsConnectThroughTheGpibLibrary)
{
    // Interface 0 is GPIB and 10 is the instrument's address, which the connection text must
    // repeat at its end.
    store_settings(0, 0, 10);
    ASSERT_TRUE(start_program({}));
    EXPECT_TRUE(popups.asked().isEmpty()) << popups.texts().join('|').toStdString();
    EXPECT_TRUE(main_panel->action(MENU_INTERFACE_GPIB)->isChecked());
    // After the identification the GPIB start sends three enable commands where the serial start
    // goes on with AB and STAT:OPER?.
    EXPECT_EQ(received().mid(0, 4), QStringList({"*IDN?", "STAT:OPER:ENAB 256", "STAT:QUES:ENAB 528", "*SRE 136"}));
    EXPECT_EQ(received().last(), "HCOP:ABOR");
    EXPECT_TRUE(main_panel->connection_text().endsWith("GPIB-Adresse 10"));
}

TEST_F(Program, FailedConnectionAtStartShowsTheMessageAndTheProgramRuns)
{
    store_settings(1, 2);
    // COM2 is pointed at a name that does not exist in the test's own folder, so opening it fails
    // whatever ports the computer has. This must be set before the start, which opens the port.
    qputenv("OHMSENTRIX_COM2", QFile::encodeName(documents.path() + "/no-such-tty"));
    ASSERT_TRUE(start_program({}));
    // Two popups in a fixed order: first the general connection message, then one that names the
    // port tried.
    ASSERT_EQ(popups.asked().size(), 2);
    EXPECT_EQ(popups.titles()[0], "Fehler-Meldung :");
    EXPECT_EQ(popups.texts()[0], connection_message);
    EXPECT_EQ(popups.titles()[1], "Meldung :");
    EXPECT_TRUE(popups.texts()[1].contains("COM2")) << popups.texts()[1].toStdString();
    EXPECT_FALSE(main_panel->action(MENU_INTERFACE_SERIAL)->isChecked()) << "marks stay as loaded";
    EXPECT_FALSE(main_panel->action(MENU_INTERFACE_GPIB)->isChecked());
    EXPECT_EQ(datalog.free_memory, 0) << "no state read";
    EXPECT_EQ(main_panel->connection_text(), "Keine Verbindung zum Gerät");
    EXPECT_TRUE(received().isEmpty());
    // The environment belongs to the whole process, so the variable is taken out again for the
    // tests that follow.
    qunsetenv("OHMSENTRIX_COM2");
}

TEST_F(Program, ReconnectingThroughTheMenuReadsTheStateAgain)
{
    store_settings(1, 1);
    ASSERT_TRUE(start_program({}));
    // Drops the commands of the start, so that received() below holds only what the reconnection
    // sent.
    simulator->instrument().clear_log();

    dialogs.then([](QDialog &d) {
        auto *address = d.findChild<QSpinBox *>("address");
        ASSERT_TRUE(address);
        EXPECT_EQ(address->value(), 10);
        click(d, "connect");
    });
    // The dialog is answered and the connection made before trigger() returns, so the checks can
    // follow directly without waiting.
    main_panel->action(MENU_INTERFACE_GPIB)->trigger();
    EXPECT_TRUE(main_panel->action(MENU_INTERFACE_GPIB)->isChecked());
    EXPECT_FALSE(main_panel->action(MENU_INTERFACE_SERIAL)->isChecked());
    const QStringList sent = received();
    EXPECT_EQ(sent.mid(0, 4), QStringList({"*IDN?", "STAT:OPER:ENAB 256", "STAT:QUES:ENAB 528", "*SRE 136"}));
    EXPECT_TRUE(sent.contains("mem:stat:name? 32")) << "a full read follows";
    EXPECT_EQ(com_file(documents).left(2), QByteArray("\x00\x00", 2)) << "GPIB saved";

    // a failed serial connection keeps the marks of the interface in use
    qputenv("OHMSENTRIX_COM3", "/dev/no-such-tty");
    // Index 2 is the third port, COM3, which the variable set just before leads to a device that
    // does not exist.
    dialogs.then([](QDialog &d) {
        d.findChild<QComboBox *>("port")->setCurrentIndex(2);
        click(d, "connect");
    });
    main_panel->action(MENU_INTERFACE_SERIAL)->trigger();
    // value(0) gives an empty string if no popup came, so the check fails instead of reading past
    // the list. It also shows that the GPIB connection before raised no popup.
    EXPECT_EQ(popups.texts().value(0), connection_message);
    EXPECT_TRUE(main_panel->action(MENU_INTERFACE_GPIB)->isChecked());
    EXPECT_FALSE(main_panel->action(MENU_INTERFACE_SERIAL)->isChecked());
    // A failed attempt leaves memory and file different: com.interface is already 1 from the
    // dialog, while Com.stp still begins with 00 00 from the last connection that worked.
    EXPECT_EQ(com.interface, 1) << "the dialog's values stay in memory";
    EXPECT_EQ(com_file(documents).left(2), QByteArray("\x00\x00", 2)) << "but not in the file";
    qunsetenv("OHMSENTRIX_COM3");
}

TEST_F(Program, QuitAsksAndOnlyJaEndsTheProgram)
{
    store_settings(1, 1);
    ASSERT_TRUE(start_program({}));
    // Button 2 is "Nein" and button 1 is "Ja". Each answer serves one question, so a new one is
    // queued before every attempt to quit.
    popups.button(2);
    main_panel->action(MENU_QUIT)->trigger();
    EXPECT_FALSE(quit_requested());
    EXPECT_EQ(popups.asked().last().title, "Frage :");
    EXPECT_EQ(popups.asked().last().text, "Wollen Sie das Programm beenden");

    popups.button(2);
    // Closing the window goes through the same question as the menu entry, and must be refused in
    // the same way.
    main_panel->close();
    EXPECT_FALSE(quit_requested());
    EXPECT_TRUE(main_panel->isVisible()) << "closing the window answered Nein leaves it open";

    popups.button(1);
    main_panel->close();
    EXPECT_TRUE(quit_requested());
}

TEST_F(Program, QuittingFromTheMenuAsksOnce)
{
    store_settings(1, 1);
    ASSERT_TRUE(start_program({}));
    main_panel->show();
    // The second answer, "Nein", is there for a question that must not come. If closing the window
    // during the quit asked again, asked() would hold two entries instead of one.
    popups.button(1).button(2);
    // The program's own event loop: quitting closes its windows.
    QTimer::singleShot(0, [] { main_panel->action(MENU_QUIT)->trigger(); });
    // A guard against hanging: if quitting does not end the event loop within 5 s, it ends with 1,
    // and the check for 0 fails.
    QTimer::singleShot(5000, [] { QCoreApplication::exit(1); });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_TRUE(quit_requested());
    EXPECT_EQ(popups.asked().size(), 1);
}

TEST_F(Program, ReconnectingRefreshesAnOpenMeasurementWindow)
{
    store_settings(1, 1);
    ASSERT_TRUE(start_program({}));
    main_panel->action(MENU_MEASUREMENT_PANEL)->trigger();
    ASSERT_TRUE(measure_panel);
    // The range is changed in the instrument alone, behind the program's back. The program can
    // learn of the 6 only by reading the state again when it reconnects.
    simulator->instrument().inspect([](sim::Instrument &in) {
        in.settings.range = 6;
        return 0;
    });
    dialogs.then([](QDialog &d) { click(d, "connect"); });
    main_panel->action(MENU_INTERFACE_GPIB)->trigger();
    EXPECT_EQ(measurement_configuration.range, 6);
    // Compares the data of the chosen entry, not its position, so the check holds however the list
    // is ordered.
    EXPECT_EQ(panel_widget<QComboBox>(measure_panel, "range")->currentData().toInt(), 6);
}

TEST_F(Program, InformationPanelsShowProgramAndInstrument)
{
    store_settings(1, 1);
    ASSERT_TRUE(start_program({}));
    QStringList shown;
    // Adds every line edit as name=text to one list shared by both panels, so the comparison at
    // the end also fixes the order of fields and panels.
    auto read_fields = [&](QDialog &d) {
        for (QLineEdit *f : d.findChildren<QLineEdit *>())
            shown << f->objectName() + "=" + f->text();
        click(d, "ok");
        EXPECT_FALSE(d.isVisible());
    };
    // The same handler is queued twice, once for each of the two menu entries triggered next.
    dialogs.then(read_fields).then(read_fields);
    main_panel->action(MENU_PROGRAM_INFO)->trigger();
    main_panel->action(MENU_DEVICE_INFO)->trigger();
    EXPECT_EQ(shown, QStringList({"Produkt=Ohmsentrix 4710", "Version=V2012.1.0.0", "Firmware=V1210",
                                  "Seriennummer=471012345", "Kennung=1.07"}));
}

TEST_F(Program, EveryMenuEntryIsThereAndUnbuiltOnesSaySo)
{
    store_settings(1, 1);
    ASSERT_TRUE(start_program({}));
    for (int i = 0; i < MENU_ITEMS; ++i) {
        QAction *a = main_panel->action(static_cast<MenuItem>(i));
        ASSERT_NE(a, nullptr) << i;
        // An entry may be disabled, but then its tooltip must not be empty.
        if (!a->isEnabled()) {
            EXPECT_FALSE(a->toolTip().isEmpty()) << a->text().toStdString();
        }
    }
    EXPECT_TRUE(main_panel->action(MENU_STORAGE_FOLDERS)->isEnabled());
    EXPECT_TRUE(main_panel->action(MENU_PRINTER_INTERFACE)->isEnabled());
}

TEST_F(Program, ShutdownClosesTheInstrumentHandle)
{
    store_settings(1, 1);
    ASSERT_TRUE(start_program({}));
    // Kept in a local variable, so that the check does not depend on what the shutdown leaves in
    // the global handle.
    const int handle = ohmsentrix;
    shutdown_program();
    EXPECT_EQ(main_panel, nullptr);
    // A second close of the same handle returns the error 221, which shows that shutdown_program()
    // had closed it already.
    EXPECT_EQ(qv4710_close(handle), 221) << "already closed";
}

TEST_F(Program, IdleWaitEndsAtItsTimeLimitOrAtAFailedQuery)
{
    char idn[QV4710_REPLY_SIZE];
    // Opens the handle directly, without start_program(), so that nothing but wait_until_idle() is
    // under test.
    ASSERT_EQ(qv4710_init_serial(1, 9600, 0.3, idn, 0, &ohmsentrix), 0);
    ASSERT_EQ(qv4710_meas_start(ohmsentrix), 0);
    sim::Faults stuck;
    // The simulator now goes on measuring whatever it is told, so the wait can end only at its
    // limit of 0.3 s, with the measuring bit still set.
    stuck.stuck_measuring = true;
    simulator->instrument().set_faults(stuck);
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(wait_until_idle(0.3));
    EXPECT_LT(t.elapsed(), 2000);
    EXPECT_TRUE(status_register & MEASURING_MASK);

    simulator->instrument().set_faults({});
    // With the fault gone the same 0.3 s are enough. The test sends no stop of its own; it comes
    // from wait_until_idle().
    EXPECT_TRUE(wait_until_idle(0.3)) << "a stop ends the measurement";

    sim::Faults silent;
    silent.no_reply = true;
    simulator->instrument().set_faults(silent);
    t.restart();
    // The limit is 10 s, but the call must be back within 2 s: a query without a reply ends the
    // wait at once instead of being repeated up to the limit.
    EXPECT_FALSE(wait_until_idle(10.0));
    EXPECT_LT(t.elapsed(), 2000) << "a failed query ends the wait";
    simulator->instrument().set_faults({});
}

// At start-up an instrument that goes on measuring is waited for with a word
// after a moment, and the user may stop waiting.
TEST_F(Program, StartUpSaysWhatItWaitsForAndTheUserMayStopWaiting)
{
    sim::Faults stuck;
    stuck.stuck_measuring = true;
    simulator->instrument().set_faults(stuck);
    // The instrument must be measuring before the program starts, or there would be nothing to
    // wait for and no window to see.
    simulator->instrument().inspect([](sim::Instrument &in) { in.start_measuring(); });
    store_settings(1, 1);
    QString said;
    QElapsedTimer clock;
    clock.start();
    // -1 means the window has not been seen yet; any later value also keeps the watcher from
    // clicking twice.
    qint64 shown_at = -1;
    QTimer watch;
    // Runs from the event loop while start_program() is still waiting, which is the only way to
    // press the button during that call.
    watch.callOnTimeout([&] {
        // The cast gives null both when there is no window yet and when the pointer holds another
        // kind, so one test covers both.
        auto *w = dynamic_cast<ui::ProgressWindow *>(upload_current_state_panel);
        if (!w || shown_at >= 0 || !w->shown() || !w->cancel_button()->isVisible())
            return;
        // Time and text are taken before the click, since the click ends the wait and the window
        // may go with it.
        shown_at = clock.elapsed();
        said = w->label();
        w->cancel_button()->click();
    });
    watch.start(5);
    ASSERT_TRUE(start_program({}));
    const qint64 took = clock.elapsed();
    EXPECT_EQ(said, QStringLiteral("Warte, bis das Gerät die Messung beendet …"));
    // The clock started before the connection was made, so the notice can hardly be early; the 100
    // ms are allowance for timing.
    EXPECT_GE(shown_at, idle_wait_notice_ms - 100) << "not for a short wait";
    EXPECT_LT(took, 8000) << "the wait ended when the user stopped it, not at its limit of 10 s";
    EXPECT_TRUE(received().contains("mem:stat:name? 32")) << "and the start goes on";
    simulator->instrument().set_faults({});
}

// The cases ask for exactly one argument that begins with "messe" in any mixture of case:
// "MeSsExyz" counts, "mess" is one letter short, and a second argument rules it out.
TEST(StartupRules, DemonstrationModeFromTheOneArgument)
{
    struct Case {
        QStringList args;
        bool demo;
    };
    const Case cases[] = {
        {{"messedemo"}, true}, {{"MESSEDEMO"}, true}, {{"messe"}, true},   {{"MeSsExyz"}, true},
        {{"mess"}, false},     {{}, false},           {{"messedemo", "x"}, false}, {{"demo"}, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(demonstration_requested(c.args), c.demo) << c.args.join(' ').toStdString();
}

// The cases fit an order by the last two digits first, then the first two: V1296 and V0397 give 0,
// V0497 and V1298 give 1. A last pair of 49 ranks after 99, so V0149 gives 1, while V1250 gives 0.
// Text that is too short or lacks the leading V gives 1.
TEST(StartupRules, FirmwareGeneration)
{
    struct Case {
        const char *firmware;
        int generation;
    };
    const Case cases[] = {{"V0497", 1}, {"V1298", 1}, {"V0149", 1}, {"V0397", 0}, {"V1250", 0},
                          {"", 1},      {"V12", 1},   {"V1296", 0}, {"X1210", 1}};
    for (const Case &c : cases) {
        set_text(device.firmware_version, c.firmware);
        // Neither valid result, so a value left over from the case before cannot pass for this
        // one.
        device.new_firmware = -1;
        check_new_version();
        EXPECT_EQ(device.new_firmware, c.generation) << c.firmware;
    }
}

TEST(StartupRules, IdentificationFieldsAreCutToTheirFields)
{
    // Six parts for five fields: the overlong serial number is cut without shifting the firmware
    // after it, and the last field takes the whole rest, comma included.
    split_identification("quorvel,Ohmsentrix 4710,SERIAL-NUMBER-TOO-LONG,V0497,1.07,extra");
    EXPECT_EQ(text_of(device.manufacturer), "quorvel");
    EXPECT_EQ(text_of(device.model), "Ohmsentrix 4710");
    EXPECT_EQ(text_of(device.serial_number), "SERIAL-NUMBER-") << "14 characters and the terminator";
    EXPECT_EQ(text_of(device.firmware_version), "V0497");
    EXPECT_EQ(text_of(device.idn_field5), "1.07,extra");
    // Called on fields that are already filled: the model must become empty, so a short reply does
    // not leave parts of the previous instrument behind.
    split_identification("only");
    EXPECT_EQ(text_of(device.manufacturer), "only");
    EXPECT_EQ(text_of(device.model), "");
}
