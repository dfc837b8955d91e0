// A lost instrument is noticed, said once, and found again, on both links,
// against the virtual instrument.
#include <QAction>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QStatusBar>
#include <QTest>
#include <sys/resource.h>

#include "ascii_export.h"
#include "dialog_parts.h"
#include "fit_label.h"
#include "link_supervisor.h"
#include "live_view.h"
#include "measure_cycle.h"
#include "measure_panel.h"
#include "measure_panel_state.h"
#include "panel_widget.h"
#include "window_memory.h"
#include "support/program_fixture.h"

using namespace omx;
using namespace omx::test;
using omx::harness::panel_widget;

namespace {

// Fixture for the link tests. Each test starts the program against the simulator, destroys the
// simulator to play the loss, then builds a new one and checks what the main window, the
// measurement panel and the link history say. Driver calls are made directly by the tests, so
// settle() has to follow them before the handling of a loss can be checked.
class Link : public ProgramTest {
protected:
    // COM1 is a link to the simulator's pseudo-terminal, as a USB adapter's
    // name stays while the device behind it changes.
    void SetUp() override
    {
        // Must come first: the next two lines use the documents folder and the simulator of the
        // base fixture.
        ProgramTest::SetUp();
        port_link = documents.path() + "/ttyOMX";
        point_port_at_simulator();
    }
    // To be called again after switch_on() in the RS232 tests, since the new simulator is another
    // object than the one the link was made for. A failed ASSERT_TRUE here leaves only this
    // helper, while the test goes on.
    void point_port_at_simulator() { ASSERT_TRUE(harness::point_com1_at(*simulator, port_link)); }
    // The instrument is switched off, then on again.
    void switch_off() { simulator.reset(); }
    // The new simulator gets the same gpib_socket, so a GPIB test needs no further step to reach
    // it.
    void switch_on() { simulator = std::make_unique<sim::BackgroundSimulator>(options(), gpib_socket); }

    QString status_bar() const { return main_panel->connection_text(); }
    QString notice() const { return main_panel->link_notice_text(); }
    // Runs what the program does after a driver call (the loss is handled then).
    static void settle() { QCoreApplication::processEvents(); }

    // User plus system time of the whole process, all threads included. For example 1 s + 250000
    // µs user and 0 s + 50000 µs system give 1.3.
    static double cpu_seconds()
    {
        rusage u{};
        getrusage(RUSAGE_SELF, &u);
        return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    }

    // This path stays the same for the whole test; only what it points at changes.
    QString port_link;
};

} // namespace

TEST_F(Link, LostWhileMeasuringOnRs232IsSaidOnceKeepsTheExportAndIsFoundAgain)
{
    store_settings(1, 1);
    ASSERT_TRUE(start_program({}));
    EXPECT_EQ(link_state(), LinkState::connected);
    EXPECT_TRUE(status_bar().startsWith("Verbunden"));
    main_panel->action(MENU_MEASUREMENT_PANEL)->trigger();
    MeasurePanel *p = measure_panel;
    ASSERT_TRUE(p);

    const QString file = documents.path() + "/werte.csv";
    export_fhdl = new QFile(file);
    ASSERT_TRUE(export_fhdl->open(QIODevice::WriteOnly));
    measure_store_mode = 1;
    panel_widget<QPushButton>(p, "start_stop")->setChecked(true);
    CB_STARTorSTOP();
    for (int i = 0; i < 6; ++i)
        CB_TimerInterrupt();

    switch_off();
    // The first exchange without an answer already shows.
    CB_TimerInterrupt();
    settle();
    EXPECT_EQ(link_state(), LinkState::silent);
    EXPECT_TRUE(status_bar().startsWith("Gerät antwortet nicht")) << status_bar().toStdString();
    EXPECT_EQ(panel_widget<ui::FitLabel>(p, "value_display")->text(), "Gerät antwortet nicht");
    QElapsedTimer t;
    t.start();
    while (link_state() != LinkState::lost && t.elapsed() < 5000) {
        CB_TimerInterrupt();
        settle();
    }
    settle();
    ASSERT_EQ(link_state(), LinkState::lost);
    // Said in the window, with no question that would hold everything up.
    EXPECT_TRUE(popups.texts().isEmpty()) << popups.texts().join("|").toStdString();
    EXPECT_TRUE(notice().startsWith("Die Verbindung zum Ohmsentrix 4710 ist unterbrochen (seit "))
        << notice().toStdString();
    EXPECT_TRUE(notice().contains("Die Messung wurde beendet."));
    EXPECT_TRUE(notice().contains("alle bis dahin exportierten Werte sind gespeichert"));
    EXPECT_EQ(link_history().back().what, "Verbindung unterbrochen, Messung beendet, Exportdatei geschlossen");
    EXPECT_EQ(measuring, 0);
    // every display as a stop leaves it
    EXPECT_FALSE(p->working_light_lit());
    EXPECT_TRUE(panel_widget<QLabel>(p, "logger_count")->isEnabled());
    EXPECT_TRUE(panel_widget<QLineEdit>(p, "class_0")->isEnabled());
    EXPECT_TRUE(panel_widget<QLineEdit>(p, "instrument_total")->isEnabled());
    EXPECT_EQ(panel_widget<ui::FitLabel>(p, "value_display")->text(), "Keine Verbindung zum Gerät");
    EXPECT_FALSE(panel_widget<QPushButton>(p, "start_stop")->isChecked());
    EXPECT_EQ(export_fhdl, nullptr) << "the export file is closed";
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const int lines = written.readAll().count('\n');
    EXPECT_GE(lines, 1) << "the values exported before the loss are in the file";
    EXPECT_TRUE(status_bar().startsWith("Verbindung zum Gerät unterbrochen"));

    // While lost the program waits quietly: ticks send nothing.
    const double cpu_before = cpu_seconds();
    for (int i = 0; i < 20; ++i) {
        CB_TimerInterrupt();
        QTest::qWait(50);
    }
    std::printf("CPU while the link is lost: %.1f ms in 1 s\n", (cpu_seconds() - cpu_before) * 1000.0);
    EXPECT_TRUE(popups.texts().isEmpty());

    // START while the link is lost keeps the session of before: none of its values is gone
    const std::int64_t kept = live_session.reads();
    ASSERT_GT(kept, 0);
    panel_widget<QPushButton>(p, "start_stop")->setChecked(true);
    CB_STARTorSTOP();
    settle();
    EXPECT_EQ(live_session.reads(), kept);
    if (measuring == 1) {
        panel_widget<QPushButton>(p, "start_stop")->setChecked(false);
        CB_STARTorSTOP();
    }

    switch_on();
    point_port_at_simulator();
    simulator->instrument().inspect([](sim::Instrument &in) { in.start_measuring(); }); // it went on by itself
    EXPECT_EQ(reconnect_now(), 0);
    EXPECT_EQ(link_state(), LinkState::connected);
    EXPECT_TRUE(status_bar().startsWith("Verbunden"));
    const QStringList log = received();
    ASSERT_TRUE(log.contains("mem:stat:name? 32")) << "the state is read again";
    EXPECT_LT(log.indexOf("AB"), log.indexOf("mem:stat:name? 32")) << "after the measurement was stopped";
    EXPECT_FALSE(simulator->instrument().inspect([](sim::Instrument &in) { return in.measuring; }));
    EXPECT_EQ(measure_panel, p) << "the measurement window stays open";
    EXPECT_TRUE(notice().startsWith("Die Verbindung ist wiederhergestellt")) << notice().toStdString();
    EXPECT_EQ(panel_widget<ui::FitLabel>(p, "value_display")->text(), no_value_yet)
        << "nothing the lost instrument said stays";
    EXPECT_EQ(panel_widget<ui::FitLabel>(p, "class_display")->text(), "–");
    EXPECT_EQ(link_history().back().what, "Wieder verbunden");
}

TEST_F(Link, LostOnGpibIsFoundAgainByItself)
{
    set_auto_reconnect(true);
    store_settings(0, 1, 10);
    ASSERT_TRUE(start_program({}));
    ASSERT_EQ(link_state(), LinkState::connected);
    switch_off();
    // Makes exactly as many driver calls as it takes to lose the link, with no measurement
    // running.
    for (int i = 0; i < failures_until_lost; ++i)
        qv4710_send_scpi(ohmsentrix, "*CLS");
    settle();
    ASSERT_EQ(link_state(), LinkState::lost);
    EXPECT_TRUE(notice().endsWith("sobald das Gerät antwortet.")) << notice().toStdString();

    switch_on(); // on the same socket
    // the attempts every few seconds find it (however loaded the machine)
    QElapsedTimer t;
    // 60 s is only the upper limit; the loop ends as soon as the link is back. qWait() keeps the
    // event loop running meanwhile, and nothing here asks for a reconnection.
    t.start();
    while (link_state() != LinkState::connected && t.elapsed() < 60000)
        QTest::qWait(50);
    EXPECT_EQ(link_state(), LinkState::connected);
    EXPECT_TRUE(received().contains("*IDN?"));
    EXPECT_TRUE(status_bar().startsWith("Verbunden"));
}

// Found again, the instrument is taken up as at the start: one
// identification (after the short look, the link's own time-out without
// asking again), its pause, the idle wait, the whole state, the printout
// aborted: the same exchanges as the start-up's.
TEST_F(Link, FoundAgainTheInstrumentIsTakenUpAsAtTheStart)
{
    set_auto_reconnect(false);
    store_settings(1, 1);
    ASSERT_TRUE(start_program({}));
    const QStringList at_start = received();
    ASSERT_EQ(at_start.first(), "*IDN?");
    ASSERT_EQ(at_start.last(), "HCOP:ABOR");
    switch_off();
    for (int i = 0; i < failures_until_lost; ++i)
        qv4710_send_scpi(ohmsentrix, "*CLS");
    settle();
    ASSERT_EQ(link_state(), LinkState::lost);
    main_panel->action(MENU_RECONNECT)->trigger(); // still off
    EXPECT_TRUE(status_bar().contains("1 Versuch")) << "the attempts counted between them: " << status_bar().toStdString();
    switch_on();
    point_port_at_simulator();
    main_panel->action(MENU_RECONNECT)->trigger();
    ASSERT_EQ(link_state(), LinkState::connected);
    EXPECT_TRUE(status_bar().startsWith("Verbunden")) << status_bar().toStdString();
    EXPECT_EQ(received(), at_start);
    const auto log = simulator->instrument().log();
    ASSERT_GE(log.size(), 2u);
    EXPECT_GE(log[1].ms - log[0].ms, 48) << "the pause after the identification";
    set_auto_reconnect(true);
}

TEST_F(Link, WithoutAutomaticReconnectionTheMenuConnectsAgain)
{
    // Set before the program starts, so that the menu entry comes up unchecked.
    set_auto_reconnect(false);
    store_settings(1, 1);
    ASSERT_TRUE(start_program({}));
    EXPECT_FALSE(main_panel->action(MENU_AUTO_RECONNECT)->isChecked());
    // kept in the program's own file with the window's settings, not in the user's settings of the system
    EXPECT_EQ(QSettings(window_settings_path(), QSettings::IniFormat).value("Verbindung/automatisch").toString(), "false");
    switch_off();
    for (int i = 0; i < failures_until_lost; ++i)
        qv4710_send_scpi(ohmsentrix, "*CLS");
    settle();
    ASSERT_EQ(link_state(), LinkState::lost);
    EXPECT_TRUE(notice().contains("Verbindung wiederherstellen"));

    // Still off: the attempt says so.
    main_panel->action(MENU_RECONNECT)->trigger();
    EXPECT_EQ(link_state(), LinkState::lost);
    // An attempt the user asked for answers with a popup, unlike the loss itself, which is told in
    // the window. Exactly one such message may appear.
    EXPECT_EQ(popups.texts().filter(QRegularExpression("^Keine Verbindung zum Ohmsentrix Typ 4710\\.")).size(), 1);

    switch_on();
    // The link has to lead to the new simulator before the menu entry is triggered, or the attempt
    // would go to the old target.
    point_port_at_simulator();
    main_panel->action(MENU_RECONNECT)->trigger();
    EXPECT_EQ(link_state(), LinkState::connected);
    // Puts back the setting this test turned off at its start.
    set_auto_reconnect(true);
}
