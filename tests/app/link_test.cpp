// A lost instrument is noticed, said once, and found again, on both links,
// against the virtual instrument.
#include <QAction>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTest>
#include <sys/resource.h>

#include "ascii_export.h"
#include "link_supervisor.h"
#include "measure_cycle.h"
#include "measure_panel.h"
#include "measure_panel_state.h"
#include "support/program_fixture.h"

using namespace omx;
using namespace omx::test;

namespace {

class Link : public ProgramTest {
protected:
    // COM1 is a link to the simulator's pseudo-terminal, as a USB adapter's
    // name stays while the device behind it changes.
    void SetUp() override
    {
        ProgramTest::SetUp();
        port_link = documents.path() + "/ttyOMX";
        point_port_at_simulator();
    }
    void point_port_at_simulator()
    {
        QFile::remove(port_link);
        ASSERT_TRUE(QFile::link(simulator->serial_device(), port_link));
        qputenv("OHMSENTRIX_COM1", QFile::encodeName(port_link));
    }
    // The instrument is switched off, then on again.
    void switch_off() { simulator.reset(); }
    void switch_on() { simulator = std::make_unique<sim::BackgroundSimulator>(options(), gpib_socket); }

    QString status_bar() const { return main_panel->statusBar()->findChild<QLabel *>()->text(); }
    // Runs what the program does after a driver call (the loss is handled then).
    static void settle() { QCoreApplication::processEvents(); }

    static double cpu_seconds()
    {
        rusage u{};
        getrusage(RUSAGE_SELF, &u);
        return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    }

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
    p->start_stop->setChecked(true);
    CB_STARTorSTOP();
    for (int i = 0; i < 6; ++i)
        CB_TimerInterrupt();

    switch_off();
    QElapsedTimer t;
    t.start();
    while (link_state() != LinkState::lost && t.elapsed() < 5000) {
        CB_TimerInterrupt();
        settle();
    }
    settle();
    ASSERT_EQ(link_state(), LinkState::lost);
    EXPECT_EQ(popups.texts().size(), 1) << popups.texts().join("|").toStdString();
    EXPECT_TRUE(popups.texts().value(0).startsWith("Die Verbindung zum Ohmsentrix Typ 4710 ist unterbrochen."));
    EXPECT_EQ(popups.titles().value(0), "Fehler-Meldung :");
    EXPECT_EQ(measuring, 0);
    EXPECT_FALSE(p->start_stop->isChecked());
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
    EXPECT_EQ(popups.texts().size(), 1) << "said once";

    switch_on();
    point_port_at_simulator();
    EXPECT_EQ(reconnect_now(), 0);
    EXPECT_EQ(link_state(), LinkState::connected);
    EXPECT_TRUE(status_bar().startsWith("Verbunden"));
    EXPECT_TRUE(received().contains("mem:stat:name? 32")) << "the state is read again";
    EXPECT_EQ(measure_panel, p) << "the measurement window stays open";
}

TEST_F(Link, LostOnGpibIsFoundAgainByItself)
{
    set_auto_reconnect(true);
    store_settings(0, 1, 10);
    ASSERT_TRUE(start_program({}));
    ASSERT_EQ(link_state(), LinkState::connected);
    switch_off();
    for (int i = 0; i < failures_until_lost; ++i)
        qv4710_send_scpi(ohmsentrix, "*CLS");
    settle();
    ASSERT_EQ(link_state(), LinkState::lost);
    EXPECT_TRUE(popups.texts().value(0).endsWith("sobald das Gerät antwortet."));

    switch_on(); // on the same socket
    QElapsedTimer t;
    t.start();
    while (link_state() != LinkState::connected && t.elapsed() < 3 * reconnect_interval_ms)
        QTest::qWait(100);
    EXPECT_EQ(link_state(), LinkState::connected);
    EXPECT_TRUE(received().contains("*IDN?"));
    EXPECT_TRUE(status_bar().startsWith("Verbunden"));
}

TEST_F(Link, WithoutAutomaticReconnectionTheMenuConnectsAgain)
{
    set_auto_reconnect(false);
    store_settings(1, 1);
    ASSERT_TRUE(start_program({}));
    EXPECT_FALSE(main_panel->action(MENU_AUTO_RECONNECT)->isChecked());
    switch_off();
    for (int i = 0; i < failures_until_lost; ++i)
        qv4710_send_scpi(ohmsentrix, "*CLS");
    settle();
    ASSERT_EQ(link_state(), LinkState::lost);
    EXPECT_TRUE(popups.texts().value(0).contains("Verbindung wiederherstellen"));

    // Still off: the attempt says so.
    main_panel->action(MENU_RECONNECT)->trigger();
    EXPECT_EQ(link_state(), LinkState::lost);
    EXPECT_EQ(popups.texts().filter(QRegularExpression("^Keine Verbindung zum Ohmsentrix Typ 4710\\.")).size(), 1);

    switch_on();
    point_port_at_simulator();
    main_panel->action(MENU_RECONNECT)->trigger();
    EXPECT_EQ(link_state(), LinkState::connected);
    set_auto_reconnect(true);
}
