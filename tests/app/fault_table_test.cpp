// The program under the faults of its link, end to end with its real windows
// against the virtual instrument: one table of (fault, moment, expected
// outcome). For every case the program shows the message expected (or none),
// reports the link state right, loses no exported line, and the same action
// works again once the fault is gone; the longest time its event loop was not
// served during the faulty action is printed (not asserted).
//
// Left out, and why:
// - stuck measuring at start-up: the wait for an idle instrument runs to its
//   time limit and the start goes on; that wait has its own test
//   (Program.IdleWaitEndsAtItsTimeLimitOrAtAFailedQuery), and it costs 10 s.
//   Stuck measuring matters at the STOP of a measurement, which is in the table.
// - stuck measuring and four-wire conditions at the read-out, backup, restore
//   and dialogs: they change only the measuring bit and the measured values.
// - a late reply beyond measuring: the driver never takes a late answer for
//   the answer of the exchange after it (the measuring row shows the
//   outcome); at other moments it gives the time-outs of no reply, which are
//   in the table.
// - EOT at the read-out, garbage at the backup, EOT and an over-long reply at
//   a restore and a dialog's OK: at those moments they take the path of a
//   row that is there (an answer the program cannot use, noted as under NAK;
//   a restore and a dialog mostly send commands).
// - an over-long reply at a backup: it takes the path of a refusal there (noted, and the backup
//   goes on), which the NAK row has; each costs a whole backup (some 40 s).
// - EOT (nothing to send) at a backup is not caught: "nothing to send" is also
//   the plain answer of a measurement without a new value, so it is not
//   counted as a failed exchange; such a backup holds what the program had
//   for the settings it could not read.
// - GPIB beyond a silent instrument while measuring: the virtual instrument
//   injects the other faults on its RS-232 side only (its GPIB side knows a
//   closed link, which LinkTest covers, and a silent instrument).
#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTest>
#include <QTreeWidget>
#include <cstdio>

#include "ascii_export.h"
#include "comp_conf_dialog.h"
#include "dialog_parts.h"
#include "fit_label.h"
#include "link_supervisor.h"
#include "live_view.h"
#include "measure_cycle.h"
#include "measure_panel.h"
#include "measure_panel_state.h"
#include "panel_widget.h"
#include "program_on_sim.h"
#include "quick_settings.h"
#include "readout_dialog.h"
#include "support/gap_probe.h"
#include "support/program_fixture.h"

using namespace omx;
using namespace omx::test;
using omx::harness::panel_widget;

namespace {

using sim::Fault;
enum class Moment { start_up, measuring_with_export, logger_readout, backup, restore, dialog_ok };

const char *const fault_names[] = {"NoReply", "Nak", "Eot", "Garbage", "LateReply", "Closed", "StuckMeasuring",
                                   "OverLong", "FourWire"};
const char *const moment_names[] = {"StartUp", "MeasuringWithExport", "LoggerReadout", "Backup", "Restore",
                                    "DialogOk"};

// The messages, by their first words.
const QString no_connection = QStringLiteral("Keine Verbindung zum Ohmsentrix Typ 4710.");
const QString link_lost = QStringLiteral("Die Verbindung zum Ohmsentrix 4710 ist unterbrochen.");
const QString still_measuring = QStringLiteral("Das Gerät meldet nach dem Stopp weiterhin eine laufende Messung.");
const QString no_backup = QStringLiteral("Das Backup wurde nicht erstellt: Die Verbindung zum Gerät ist");
const QString incomplete_backup = QStringLiteral("Das Backup wurde in die Datei ");
const QString not_restored = QStringLiteral("Die Datei ");
const QString not_taken = QStringLiteral("Das Gerät hat nicht alle Einstellungen angenommen.");

// The link to the instrument: RS-232, GPIB through the NI-488.2 library (the
// simulator's shim), GPIB through a USB-GPIB adapter.
enum class Via { serial, gpib, usb_gpib };

struct Case {
    Fault fault;
    Moment moment;
    QStringList messages; // the start of each message expected, in order
    LinkState link;       // while the fault lasts
    Via via = Via::serial;
};

// The link waits this long for an answer here (the program's own is 10 s; GPIB: 1 s, its next code).
constexpr double test_reply_timeout = 0.5;

const Case cases[] = {
    // The instrument does not answer as it should at start-up: the connection fails and says so.
    {Fault::no_reply, Moment::start_up, {no_connection}, LinkState::none},
    {Fault::nak, Moment::start_up, {no_connection}, LinkState::none},
    {Fault::eot, Moment::start_up, {no_connection}, LinkState::none},
    {Fault::garbage, Moment::start_up, {no_connection}, LinkState::none},
    {Fault::delay, Moment::start_up, {no_connection}, LinkState::none},
    {Fault::closed, Moment::start_up, {no_connection, QStringLiteral("Die Schnittstelle COM1 (")}, LinkState::none},
    {Fault::over_long, Moment::start_up, {no_connection}, LinkState::none},

    // Measuring with value export: a link that fails is said once, the measurement ends and the file
    // keeps every value; answers refused or unreadable show in the value display, measuring goes on.
    {Fault::no_reply, Moment::measuring_with_export, {link_lost}, LinkState::lost},
    // (garbage is the instrument answering, if wrongly: shown, never taken for a value, the link stays)
    {Fault::garbage, Moment::measuring_with_export, {}, LinkState::connected},

    {Fault::closed, Moment::measuring_with_export, {link_lost}, LinkState::lost},
    // Replies later than the time-out are never taken by the exchanges after theirs: each exchange
    // fails, so the link is lost; no value is exported that was not read.
    {Fault::delay, Moment::measuring_with_export, {link_lost}, LinkState::lost},
    {Fault::nak, Moment::measuring_with_export, {}, LinkState::connected},
    {Fault::eot, Moment::measuring_with_export, {}, LinkState::connected},
    {Fault::over_long, Moment::measuring_with_export, {}, LinkState::connected},
    {Fault::four_wire, Moment::measuring_with_export, {}, LinkState::connected},
    {Fault::stuck_measuring, Moment::measuring_with_export, {still_measuring}, LinkState::connected},
    // GPIB: an instrument that falls silent (no value, no service request, no listener) is lost as on RS-232.
    {Fault::no_reply, Moment::measuring_with_export, {link_lost}, LinkState::lost, Via::gpib},
    {Fault::no_reply, Moment::measuring_with_export, {link_lost}, LinkState::lost, Via::usb_gpib},

    // Data logger read-out: no value is shown that was not read at its place.
    {Fault::no_reply, Moment::logger_readout, {link_lost}, LinkState::lost},
    {Fault::closed, Moment::logger_readout, {link_lost}, LinkState::lost},
    {Fault::garbage, Moment::logger_readout, {}, LinkState::connected},
    {Fault::nak, Moment::logger_readout, {}, LinkState::connected},
    {Fault::over_long, Moment::logger_readout, {}, LinkState::connected},

    // Backup: a lost link leaves no file (an earlier one stays); refused settings are noted, the backup
    // goes on and is written with the slots it could not read named.
    {Fault::no_reply, Moment::backup, {link_lost, no_backup}, LinkState::lost},
    {Fault::closed, Moment::backup, {link_lost, no_backup}, LinkState::lost},
    {Fault::nak, Moment::backup, {incomplete_backup}, LinkState::connected},

    // Restore and a dialog's OK: what the instrument did not take is said, a failed link once; a
    // restore sends no more slots once the link is lost, and goes on past refused settings.
    {Fault::no_reply, Moment::restore, {link_lost, not_restored}, LinkState::lost},
    {Fault::closed, Moment::restore, {link_lost, not_restored}, LinkState::lost},
    {Fault::nak, Moment::restore, {not_restored}, LinkState::connected},
    // (a dialog's OK sends fewer exchanges than it takes to lose the link: the instrument is silent)
    {Fault::no_reply, Moment::dialog_ok, {not_taken}, LinkState::silent},
    {Fault::garbage, Moment::dialog_ok, {not_taken}, LinkState::connected},
    {Fault::nak, Moment::dialog_ok, {not_taken}, LinkState::connected},
};

class FaultTable : public ProgramTest, public ::testing::WithParamInterface<Case> {
protected:
    bool usb_gpib_adapter() const override { return GetParam().via == Via::usb_gpib; }

    void SetUp() override
    {
        ProgramTest::SetUp();
        port_link = documents.path() + "/ttyOMX";
        point_port_at_simulator();
        omx::reply_timeout = test_reply_timeout;
        install_driver_wait_hook(); // as the program runs: the windows paint while the driver waits
        set_auto_reconnect(false); // the test connects again through the menu, at its moment
        simulator->instrument().fill_logger();
        QDir().mkpath(documents.program_folder() + "/Backup");
    }
    void TearDown() override
    {
        if (measure_panel)
            CB_INTERACTIVE(PANEL_CLOSE);
        ProgramTest::TearDown();
        qv4710_set_wait_hook(nullptr);
        omx::reply_timeout = 10.0;
        set_auto_reconnect(true);
    }

    void point_port_at_simulator() { ASSERT_TRUE(harness::point_com1_at(*simulator, port_link)); }

    void inject(Fault f)
    {
        // a reply late past the time-out; a four-wire condition of the voltage cable
        const int value = f == Fault::delay ? static_cast<int>(test_reply_timeout * 1000) + 300 : 0x40;
        simulator->instrument().set_faults(sim::with_fault({}, f, value));
        if (f == Fault::closed) { // the line hangs up at the simulator's next turn
            EXPECT_TRUE(QTest::qWaitFor([this] { return simulator->hung_up(); }, 10000));
            // and its name goes with it, as a USB adapter's unplugged: the pseudo-terminal's
            // number may meanwhile belong to another test's instrument
            QFile::remove(port_link);
        }
    }
    // The fault is gone: a hung-up instrument is switched on again behind the same name.
    void clear(Fault f)
    {
        if (f == Fault::closed) {
            simulator.reset();
            simulator = std::make_unique<sim::BackgroundSimulator>(options(), gpib_socket);
            simulator->instrument().fill_logger();
            point_port_at_simulator();
        } else {
            simulator->instrument().set_faults({});
        }
        QTest::qWait(2 * static_cast<int>(test_reply_timeout * 1000)); // late replies have come and gone
    }

    // Connects again where the link was lost or never made, as the user would from the menu.
    void connect_again()
    {
        if (link_state() != LinkState::connected)
            main_panel->action(MENU_RECONNECT)->trigger();
        ASSERT_EQ(link_state(), LinkState::connected);
    }

    bool start_connected()
    {
        switch (GetParam().via) {
        case Via::serial: store_settings(1, 1); break;
        case Via::gpib: store_settings(0, 1, 10); break;
        case Via::usb_gpib: {
            store_settings(0, 0, 10);
            QFile f(documents.program_folder() + "/GpibAdapter.stp");
            if (!f.open(QIODevice::WriteOnly))
                return false;
            f.write("ACCESS=USB-ADAPTER\r\nDEVICE=" + QFile::encodeName(simulator->usb_gpib_device()) + "\r\n");
            break;
        }
        }
        if (!start_program({}) || link_state() != LinkState::connected)
            return false;
        simulator->instrument().clear_log();
        return true;
    }

    // --- measuring with value export, through the window's switches ---
    void export_on(const QString &file)
    {
        dialogs.then([](QDialog &d) {
            d.findChild<QListWidget *>("types")->setCurrentRow(0); // semicolon, decimal comma
            click(d, "ok");
        });
        popups.text(file).text("Störungen");
        panel_widget<QCheckBox>(measure_panel, "export_switch")->click();
        ASSERT_EQ(measure_store_mode, 1);
    }
    static qint64 value_lines(const QString &file)
    {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            return -1;
        return f.readAll().count('\n') - 4; // header, comment, empty line, captions
    }
    bool values_come(qint64 n)
    {
        return QTest::qWaitFor([n] { return live_session.reads() >= n; }, 10000);
    }

    // --- the data logger read-out: indices 1..70 of block 0 with date and time, the values row by row ---
    QStringList read_out()
    {
        QStringList shown;
        dialogs.then([&](QDialog &d) {
            auto &r = static_cast<ReadoutDialog &>(d);
            r.whole_block->setChecked(false);
            r.CB_Upload(1);
            r.from->setValue(1);
            r.to->setValue(70);
            r.values_only->setChecked(false);
            r.statistics->setChecked(false);
            click(d, "read");
            for (int i = 0; i < r.values->topLevelItemCount(); ++i)
                shown << r.values->topLevelItem(i)->text(1); // the value (each differs from its neighbours)
            click(d, "close");
        });
        main_panel->action(MENU_DATALOGGER_READOUT)->trigger();
        return shown;
    }
    // --- backup and restore through the file menu ---
    QString backup_file(const char *name) const { return documents.program_folder() + "/Backup/" + name; }
    // A backup file of the model's present state in every slot, written here
    // (a backup through the program takes some 40 s of its pauses).
    static QByteArray write_backup(const QString &file)
    {
        const QByteArray image = write_configuration_image();
        QByteArray bytes;
        for (int s = 0; s < 32; ++s)
            bytes += image;
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
        return bytes;
    }
    void make_backup(const QString &file)
    {
        popups.button(1).text(file);
        main_panel->action(MENU_MAKE_BACKUP)->trigger();
    }
    // Yes, the file, and (when the restore is to reach the last slot) "Nein" to the logger layout,
    // which is asked before anything is sent.
    void restore_backup(const QString &file, bool to_the_last_slot)
    {
        popups.button(1).text(file);
        if (to_the_last_slot)
            popups.button(2);
        main_panel->action(MENU_LOAD_BACKUP)->trigger();
    }

    // --- a dialog's OK: the comparator's upper limit ---
    void comparator_ok(double upper)
    {
        dialogs.then([upper](QDialog &d) {
            auto &c = static_cast<CompConfDialog &>(d);
            c.limits[1]->setValue(upper);
            click(d, "ok");
        });
        main_panel->action(MENU_COMPARATOR_CONFIG)->trigger();
    }
    double instrument_upper_limit()
    {
        return simulator->instrument().inspect([](sim::Instrument &in) { return in.settings.upper; });
    }

    // The messages (not questions or file choices) said since `from` pop-ups were asked.
    QStringList messages_since(int from) const
    {
        QStringList l;
        for (const ui::PopupRequest &r : popups.asked().mid(from))
            if (r.kind == ui::PopupKind::Message)
                l << r.text;
        return l;
    }

    QString port_link;
};

std::string case_name(const ::testing::TestParamInfo<Case> &info)
{
    const char *const vias[] = {"", "OnGpib", "OnUsbGpib"};
    return std::string(fault_names[static_cast<int>(info.param.fault)]) + "At" +
           moment_names[static_cast<int>(info.param.moment)] + vias[static_cast<int>(info.param.via)];
}

void PrintTo(const Case &c, std::ostream *os)
{
    *os << case_name({c, 0});
}

} // namespace

TEST_P(FaultTable, MessageLinkStateExportAndTheNextAction)
{
    const Case &c = GetParam();
    const std::string name = case_name({c, 0});
    // A whole backup takes some 40 s of the program's pauses, a whole restore
    // more: after a backup under no reply the backup is made again in full;
    // otherwise the next action after a backup or restore is a dialog's OK
    // (a whole restore is tested in Backups.BackupHoldsTheThirtyTwoSlotsAndRestoresThem).
    const bool full_next_action = c.fault == Fault::no_reply && c.moment == Moment::backup;
    std::unique_ptr<GapProbe> gap;
    int said_from = 0;

    // Expect the message of the table (only it, and once) and the link state.
    // A lost link is said in the window's notice, everything else in a message.
    const auto expect_outcome = [&] {
        QStringList expected = c.messages;
        const bool lost_said = expected.removeAll(link_lost) > 0;
        const QStringList said = messages_since(said_from);
        ASSERT_EQ(said.size(), expected.size()) << said.join(" | ").toStdString();
        for (int i = 0; i < said.size(); ++i)
            EXPECT_TRUE(said[i].startsWith(expected[i])) << said[i].toStdString();
        if (lost_said)
            EXPECT_TRUE(main_panel->link_notice_text().startsWith(link_lost.chopped(1)))
                << main_panel->link_notice_text().toStdString();
        else
            EXPECT_EQ(main_panel->link_notice_text(), "");
        EXPECT_EQ(link_state(), c.link);
        if (c.link == LinkState::lost) {
            // closed: a message is not even written, no exchange waits out its time-out
            EXPECT_EQ(qv4710_send_scpi(ohmsentrix, "*CLS"), QV4710_WRITE_FAILED);
        }
    };
    const auto print_gap = [&] {
        std::printf("%-36s longest event-loop gap %5lld ms\n", name.c_str(), static_cast<long long>(gap->longest_ms()));
    };

    switch (c.moment) {
    case Moment::start_up: {
        inject(c.fault);
        store_settings(1, 1);
        gap = std::make_unique<GapProbe>();
        ASSERT_TRUE(start_program({}));
        print_gap();
        expect_outcome();
        clear(c.fault);
        connect_again();
        EXPECT_TRUE(received().contains("mem:stat:name? 32")) << "the whole state is read";
        break;
    }
    case Moment::measuring_with_export: {
        ASSERT_TRUE(start_connected());
        main_panel->action(MENU_MEASUREMENT_PANEL)->trigger();
        MeasurePanel *p = measure_panel;
        ASSERT_TRUE(p);
        auto *start_stop = panel_widget<QPushButton>(p, "start_stop");
        auto *export_switch = panel_widget<QCheckBox>(p, "export_switch");
        const QString file = documents.path() + "/werte.csv";
        export_on(file);
        start_stop->click();
        ASSERT_TRUE(values_come(3));
        said_from = static_cast<int>(popups.asked().size());
        gap = std::make_unique<GapProbe>();
        inject(c.fault);
        if (c.link == LinkState::lost)
            EXPECT_TRUE(QTest::qWaitFor([] { return link_state() == LinkState::lost && measuring == 0; }, 10000));
        else
            QTest::qWait(1500);
        const QString display = panel_widget<ui::FitLabel>(p, "value_display")->text();
        if (measuring == 1)
            start_stop->click(); // STOP
        if (measure_store_mode == 1)
            export_switch->click(); // the file is closed
        print_gap();
        expect_outcome();
        EXPECT_EQ(measuring, 0);
        EXPECT_EQ(export_fhdl, nullptr);
        EXPECT_EQ(value_lines(file), live_session.reads()) << "every value read is in the file";
        if (c.fault == Fault::nak || c.fault == Fault::garbage || c.fault == Fault::over_long ||
            c.fault == Fault::four_wire) {
            EXPECT_FALSE(display.endsWith(" Ohm")) << "the display shows the fault: " << display.toStdString();
        }

        clear(c.fault);
        connect_again();
        // every display shows the instrument as it is now
        EXPECT_TRUE(main_panel->connection_text().startsWith("Verbunden")) << main_panel->connection_text().toStdString();
        if (c.link == LinkState::lost) {
            EXPECT_TRUE(main_panel->link_notice_text().startsWith("Die Verbindung ist wiederhergestellt"));
            EXPECT_EQ(panel_widget<ui::FitLabel>(p, "value_display")->text(), no_value_yet);
            EXPECT_EQ(panel_widget<ui::FitLabel>(p, "class_display")->text(), "–");
        }
        EXPECT_FALSE(p->working_light_lit());
        EXPECT_TRUE(panel_widget<QLabel>(p, "logger_count")->isEnabled());
        EXPECT_TRUE(panel_widget<QLineEdit>(p, "instrument_total")->isEnabled());
        const QString again = documents.path() + "/weiter.csv";
        export_on(again);
        start_stop->click();
        EXPECT_TRUE(values_come(3));
        start_stop->click();
        export_switch->click();
        EXPECT_EQ(value_lines(again), live_session.reads());
        EXPECT_GE(value_lines(again), 3);
        break;
    }
    case Moment::logger_readout: {
        ASSERT_TRUE(start_connected());
        const QStringList read_before = read_out();
        ASSERT_EQ(read_before.size(), 70);
        said_from = static_cast<int>(popups.asked().size());
        inject(c.fault);
        gap = std::make_unique<GapProbe>();
        const QStringList shown = read_out();
        print_gap();
        expect_outcome();
        // a row shows the value at its index, or nothing when it was not read
        QStringList wrong;
        for (int i = 0; i < shown.size() && i < 70; ++i)
            if (!shown[i].trimmed().isEmpty() && shown[i] != read_before[i])
                wrong << QString::number(i + 1) + ": " + shown[i] + " (" + read_before[i] + ")";
        EXPECT_TRUE(wrong.isEmpty()) << "values that were not read:\n" << wrong.join('\n').toStdString();

        clear(c.fault);
        connect_again();
        EXPECT_EQ(read_out().join(' ').toStdString(), read_before.join(' ').toStdString());
        break;
    }
    case Moment::backup: {
        ASSERT_TRUE(start_connected());
        const QString file = backup_file("vorher.bak");
        const QByteArray before = write_backup(file); // an earlier backup
        said_from = static_cast<int>(popups.asked().size());
        inject(c.fault);
        gap = std::make_unique<GapProbe>();
        make_backup(file); // over the earlier one
        print_gap();
        expect_outcome();
        QFile kept(file);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        if (c.link == LinkState::lost)
            EXPECT_TRUE(kept.readAll() == before) << "the earlier backup stays as it was";
        else
            EXPECT_EQ(kept.size(), 32 * 3900) << "the link held: the backup is written, its gaps named";
        kept.close();

        clear(c.fault);
        connect_again();
        if (full_next_action) {
            said_from = static_cast<int>(popups.asked().size());
            make_backup(file);
            const QStringList said = messages_since(said_from);
            EXPECT_TRUE(said.size() == 1 && said[0].startsWith("Die 32 Speicher des Geräts wurden in die Datei "))
                << said.join('|').toStdString();
            ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
            EXPECT_EQ(kept.size(), 32 * 3900);
        } else {
            comparator_ok(14.25);
            EXPECT_EQ(instrument_upper_limit(), 14.25);
        }
        break;
    }
    case Moment::restore: {
        ASSERT_TRUE(start_connected());
        const QString file = backup_file("alle.bak");
        write_backup(file);
        said_from = static_cast<int>(popups.asked().size());
        inject(c.fault);
        gap = std::make_unique<GapProbe>();
        restore_backup(file, false);
        print_gap();
        expect_outcome();

        clear(c.fault);
        connect_again();
        if (full_next_action) {
            simulator->instrument().clear_log();
            said_from = static_cast<int>(popups.asked().size());
            restore_backup(file, true);
            EXPECT_EQ(received().filter(QRegularExpression("^\\*SAV ")).size(), 32);
            const QStringList said = messages_since(said_from);
            EXPECT_TRUE(said.size() == 1 && said[0].startsWith("Die 32 Speicher der Datei ")) << said.join('|').toStdString();
        } else {
            comparator_ok(14.25);
            EXPECT_EQ(instrument_upper_limit(), 14.25);
        }
        break;
    }
    case Moment::dialog_ok: {
        ASSERT_TRUE(start_connected());
        inject(c.fault);
        gap = std::make_unique<GapProbe>();
        comparator_ok(13.5);
        print_gap();
        expect_outcome();

        clear(c.fault);
        connect_again();
        comparator_ok(14.25);
        EXPECT_EQ(instrument_upper_limit(), 14.25);
        break;
    }
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultTable, ::testing::ValuesIn(cases), case_name);
