// Every open view shows the instrument's own state after every operation
// that changes it: one table of (operation, view). After the operation the
// virtual instrument's settings are read from the instrument itself, and the
// view (the measurement window or the lot window) and the status page's
// /status.json must show them: range, comparator and its limits, temperature
// compensation, data logger.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include "command_tables.h"
#include "comp_conf_dialog.h"
#include "comparator_limits.h"
#include "lot_window.h"
#include "memory_dialog.h"
#include "network_access.h"
#include "state_changes.h"
#include "support/client_beside.h"
#include "support/measuring_fixture.h"

using namespace omx;
using namespace omx::test;

namespace {

enum class Operation { dialog_ok, quick_setting, quick_switches, load_configuration, load_configuration_kept, backup,
                       restore, activate_memory, reconnection, network_command };
enum class View { measurement_window, lot_window }; // one at a time, as the program opens them

const char *const operation_names[] = {"DialogOk", "QuickSetting", "QuickSwitches", "LoadConfiguration",
                                       "LoadConfigurationKept", "Backup", "Restore", "ActivateMemory",
                                       "Reconnection", "NetworkCommand"};

struct Case {
    Operation operation;
    View view;
};

// The settings every view shows, as the instrument holds them.
struct Truth {
    int range = 0;
    bool comparator = false;
    double upper = 0, lower = 0;
    bool tempcomp = false;
    bool logger = false;
    bool operator==(const Truth &) const = default;
};

// The settings an operation brings to the instrument (2 kOhm, the comparator
// on with limits finer than its defaults, the logger on), unlike its start.
void set_other_settings(sim::Settings &s)
{
    s.range = 5;
    s.comparator_state = 1;
    s.lower = 12.2;
    s.upper = 12.3;
    s.logger_state = 1;
}

quint16 free_port()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

class ViewsFollowState : public ProgramTest, public ::testing::WithParamInterface<Case> {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        NetworkAccess a;
        a.on = true;
        a.port = scpi_port = free_port();
        a.status_port = http_port = free_port();
        set_network_access(a);
        store_settings(1, 1);
        ASSERT_TRUE(start_program({}));
        open_view();
    }
    void TearDown() override
    {
        if (measure_panel)
            CB_INTERACTIVE(PANEL_CLOSE);
        delete lot_window;
        ProgramTest::TearDown();
    }
    void open_view()
    {
        if (GetParam().view == View::measurement_window) {
            main_panel->action(MENU_MEASUREMENT_PANEL)->trigger();
            ASSERT_NE(measure_panel, nullptr);
        } else {
            main_panel->action(MENU_LOT_WINDOW)->trigger();
            ASSERT_NE(lot_window, nullptr);
        }
    }

    Truth instrument()
    {
        return simulator->instrument().inspect([](sim::Instrument &in) {
            const sim::Settings &s = in.settings;
            return Truth{s.range, s.comparator_state == 1, s.upper, s.lower, s.tcomp_state == 1, s.logger_state == 1};
        });
    }

    // The program's model set to the other settings and back to the instrument's, for a file that holds them.
    QByteArray image_of_other_settings()
    {
        measurement_configuration.range = 5;
        compare.state = 1;
        compare.limit[1] = 12.3;
        compare.limit[2] = 12.2;
        datalog.logger_state = 1;
        const QByteArray image = write_configuration_image();
        upload_current_state(1);
        return image;
    }

    void run(Operation op)
    {
        const QString folder = documents.program_folder();
        switch (op) {
        case Operation::dialog_ok:
            dialogs.then([](QDialog &d) {
                auto &c = static_cast<CompConfDialog &>(d);
                c.limits[1]->setValue(14.5);
                click(d, "ok");
            });
            main_panel->action(MENU_COMPARATOR_CONFIG)->trigger();
            break;
        case Operation::quick_setting: {
            auto *range = harness::panel_widget<QComboBox>(measure_panel, "range");
            range->setCurrentIndex(range->findData(5));
            emit range->activated(range->currentIndex());
            break;
        }
        case Operation::quick_switches:
            for (const char *name : {"comparator_switch", "logger_switch"}) {
                auto *box = harness::panel_widget<QCheckBox>(measure_panel, name);
                QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
            }
            break;
        case Operation::load_configuration:
        case Operation::load_configuration_kept: {
            const QByteArray image = image_of_other_settings();
            QFile f(folder + "/Config/andere.cfg");
            ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(image) == image.size());
            f.close();
            if (op == Operation::load_configuration)
                popups.text(f.fileName()).button(1).button(2); // the file, send it, keep the logger's blocks
            else
                popups.text(f.fileName()).button(2); // the file, not sent
            main_panel->action(MENU_LOAD_CONFIGURATION)->trigger();
            break;
        }
        case Operation::backup:
            simulator->instrument().inspect([](sim::Instrument &in) {
                set_other_settings(in.slot_settings[0]);
                return 0;
            });
            popups.button(1).text(folder + "/Backup/b.bak");
            main_panel->action(MENU_MAKE_BACKUP)->trigger();
            break;
        case Operation::restore: {
            const QByteArray image = image_of_other_settings();
            QFile f(folder + "/Backup/r.bak");
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            for (int s = 0; s < 32; ++s)
                f.write(image);
            f.close();
            popups.button(1).text(f.fileName()).button(2);
            main_panel->action(MENU_LOAD_BACKUP)->trigger();
            break;
        }
        case Operation::activate_memory:
            simulator->instrument().inspect([](sim::Instrument &in) {
                set_other_settings(in.slot_settings[7]);
                return 0;
            });
            dialogs.then([](QDialog &d) {
                static_cast<MemoryDialog &>(d).slots_list->setCurrentRow(7);
                click(d, "activate");
            });
            main_panel->action(MENU_ACTIVATE_MEMORY)->trigger();
            break;
        case Operation::reconnection:
            simulator->instrument().inspect([](sim::Instrument &in) {
                set_other_settings(in.settings);
                return 0;
            });
            main_panel->action(MENU_RECONNECT)->trigger();
            break;
        case Operation::network_command: {
            const long long before = state_changes_announced();
            run_client([&] {
                QTcpSocket s;
                s.connectToHost(QHostAddress::LocalHost, scpi_port);
                if (s.waitForConnected(3000)) {
                    s.write(":SENSE:FRES:RANG:MAN 2KOHM\nCALC:LIM:STAT 1\n");
                    s.waitForBytesWritten(3000);
                }
            });
            EXPECT_TRUE(QTest::qWaitFor([&] { return state_changes_announced() != before; }, 10000))
                << "the program read the settings again";
            break;
        }
        }
    }

    // /status.json as a browser gets it, with the program's event loop running meanwhile.
    QJsonObject status_settings()
    {
        QByteArray body;
        run_client([&] {
            QTcpSocket s;
            s.connectToHost(QHostAddress::LocalHost, http_port);
            if (s.waitForConnected(3000)) {
                s.write("GET /status.json HTTP/1.1\r\nHost: x\r\n\r\n");
                QByteArray all;
                while (s.waitForReadyRead(3000))
                    all += s.readAll();
                body = all.mid(all.indexOf("\r\n\r\n") + 4);
            }
        });
        return QJsonDocument::fromJson(body).object()["settings"].toObject();
    }

    quint16 scpi_port = 0, http_port = 0;
};

QString limit(double ohm)
{
    return QString::fromStdString(limit_display_text(ohm));
}

} // namespace

// Every open view shows the instrument's own state, queried from it; after a
// configuration loaded and not sent, the file's settings (the instrument
// keeps its own).
TEST_P(ViewsFollowState, EveryOpenViewShowsTheInstrumentsOwnState)
{
    const Case c = GetParam();
    const Truth before = instrument();
    run(c.operation);
    Truth t = instrument();
    if (c.operation == Operation::load_configuration_kept) {
        EXPECT_EQ(t, before) << "a configuration not sent leaves the instrument as it was";
        t = Truth{5, true, 12.3, 12.2, false, true}; // the file's
    } else {
        EXPECT_NE(t, before) << "the operation changed the instrument (else the case shows nothing)";
    }

    if (c.view == View::measurement_window) {
        ASSERT_NE(measure_panel, nullptr);
        const auto w = [](const char *name) { return harness::panel_widget<QWidget>(measure_panel, name); };
        EXPECT_EQ(static_cast<QComboBox *>(w("range"))->currentData().toInt(), t.range);
        EXPECT_EQ(static_cast<QCheckBox *>(w("comparator_switch"))->isChecked(), t.comparator);
        EXPECT_EQ(static_cast<QLabel *>(w("limit_1"))->text(), "R>" + limit(t.upper));
        EXPECT_EQ(static_cast<QLabel *>(w("limit_2"))->text(), "R<" + limit(t.lower));
        EXPECT_EQ(static_cast<QCheckBox *>(w("tempcomp_switch"))->isChecked(), t.tempcomp);
        EXPECT_EQ(static_cast<QCheckBox *>(w("logger_switch"))->isChecked(), t.logger);
    } else {
        ASSERT_NE(lot_window, nullptr);
        const QString shown = harness::panel_widget<QLabel>(lot_window, "instrument_display")->text();
        EXPECT_EQ(shown.startsWith("Gerät: "), c.operation != Operation::load_configuration_kept) << shown.toStdString();
        EXPECT_TRUE(shown.contains(QString::fromLatin1(qv4710::range_of(t.range).caption) + " ·")) << shown.toStdString();
        EXPECT_TRUE(shown.contains(t.comparator ? "Komparator ein" : "Komparator aus")) << shown.toStdString();
        if (t.comparator) {
            EXPECT_TRUE(shown.contains(limit(t.lower) + " … " + limit(t.upper))) << shown.toStdString();
        }
        EXPECT_TRUE(shown.contains(t.tempcomp ? "TK ein" : "TK aus")) << shown.toStdString();
        EXPECT_TRUE(shown.contains(t.logger ? "Logger ein" : "Logger aus")) << shown.toStdString();
    }

    const QJsonObject s = status_settings();
    EXPECT_EQ(s["range"].toString(), QString::fromLatin1(qv4710::range_of(t.range).caption));
    EXPECT_EQ(s["comparator"].toObject()["on"].toBool(), t.comparator);
    const QJsonArray limits = s["comparator"].toObject()["limits"].toArray();
    ASSERT_EQ(limits.size(), 2);
    EXPECT_DOUBLE_EQ(limits[0].toDouble(), t.upper);
    EXPECT_DOUBLE_EQ(limits[1].toDouble(), t.lower);
    EXPECT_EQ(s["temperature_compensation"].toBool(), t.tempcomp);
    EXPECT_EQ(s["logger"].toObject()["on"].toBool(), t.logger);

    // a configuration kept in the program is said to be the file's, everywhere
    const bool kept = c.operation == Operation::load_configuration_kept;
    EXPECT_EQ(s["sent"].toBool(), !kept);
    EXPECT_EQ(!harness::panel_widget<QLabel>(main_panel, "not_sent")->isHidden(), kept);
    if (kept && c.view == View::measurement_window) {
        // START asks first: the instrument's own settings read, and measured with
        popups.button(2);
        QTest::mouseClick(harness::panel_widget<QPushButton>(measure_panel, "start_stop"), Qt::LeftButton);
        EXPECT_EQ(measuring, 1);
        EXPECT_EQ(measurement_configuration.range, before.range) << "the instrument's range, as measured";
        EXPECT_EQ(static_cast<QComboBox *>(harness::panel_widget<QWidget>(measure_panel, "range"))->currentData().toInt(),
                  before.range);
        QTest::mouseClick(harness::panel_widget<QPushButton>(measure_panel, "start_stop"), Qt::LeftButton);
    } else if (kept) {
        // the settings read again: the instrument's once more
        main_panel->action(MENU_RECONNECT)->trigger();
        EXPECT_NE(harness::panel_widget<QLabel>(lot_window, "instrument_display")->text().indexOf("Gerät: "), -1);
    }
    if (kept) {
        EXPECT_TRUE(harness::panel_widget<QLabel>(main_panel, "not_sent")->isHidden());
        EXPECT_TRUE(status_settings()["sent"].toBool());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Operations, ViewsFollowState,
    ::testing::Values(Case{Operation::dialog_ok, View::measurement_window}, Case{Operation::dialog_ok, View::lot_window},
                      Case{Operation::quick_setting, View::measurement_window},
                      Case{Operation::quick_switches, View::measurement_window},
                      Case{Operation::load_configuration_kept, View::measurement_window},
                      Case{Operation::load_configuration_kept, View::lot_window},
                      Case{Operation::load_configuration, View::measurement_window},
                      Case{Operation::load_configuration, View::lot_window},
                      Case{Operation::backup, View::measurement_window}, Case{Operation::restore, View::lot_window},
                      Case{Operation::activate_memory, View::measurement_window},
                      Case{Operation::activate_memory, View::lot_window},
                      Case{Operation::reconnection, View::measurement_window},
                      Case{Operation::reconnection, View::lot_window},
                      Case{Operation::network_command, View::measurement_window},
                      Case{Operation::network_command, View::lot_window}),
    [](const ::testing::TestParamInfo<Case> &info) {
        return std::string(operation_names[static_cast<int>(info.param.operation)]) +
               (info.param.view == View::measurement_window ? "_MeasurementWindow" : "_LotWindow");
    });
