// The program over a USB-GPIB adapter: the adapter library of the program,
// the simulator acting as the adapter on a pseudo-terminal. Start-up, state
// read, measuring by service request, data logger read-out, and the GPIB
// dialog's choice between a GPIB library and the adapter.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>

#include "fit_label.h"
#include "gpib_access.h"
#include "measure_cycle.h"
#include "measure_panel.h"
#include "measure_panel_state.h"
#include "panel_widget.h"
#include "program_folder.h"
#include "quick_settings.h"
#include "readout_dialog.h"
#include "support/program_fixture.h"

using namespace omx;
using namespace omx::test;
using omx::harness::panel_widget;

namespace {

// The fixture runs the whole program with the simulator standing in as a USB-GPIB adapter on a
// serial device. Most tests first store the adapter choice, then point the shim library's socket
// at nothing, then start the program. Every command seen by received() after that must have
// travelled through the adapter. The last two tests start without a stored choice and switch in
// the GPIB dialog instead. The choice has to be stored before start_program(), because it is read
// during start-up.
class UsbGpibProgram : public ProgramTest {
protected:
    bool usb_gpib_adapter() const override { return true; }

    void SetUp() override
    {
        ProgramTest::SetUp();
        // Taken after the base set-up, since the simulator is asked for it. The tests write this
        // name into GpibAdapter.stp or enter it in the dialog, and compare it with what the
        // program shows and saves.
        adapter = simulator->usb_gpib_device();
    }
    void TearDown() override
    {
        // A test that opened the measurement window leaves it open. It is closed through the
        // program's own callback before the base class tears the rest down.
        if (measure_panel)
            CB_INTERACTIVE(PANEL_CLOSE);
        ProgramTest::TearDown();
    }
    // The adapter chosen by an earlier run, and GPIB address 10 in "Com.stp".
    void store_adapter_choice(const QString &device)
    {
        store_settings(0, 0, 10);
        QFile f(documents.program_folder() + "/GpibAdapter.stp");
        // An ASSERT leaves only this helper. The calling test is marked as failed but still goes
        // on to start the program.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The same two CRLF-ended lines which the dialog test expects the program itself to write.
        f.write("ACCESS=USB-ADAPTER\r\nDEVICE=" + QFile::encodeName(device) + "\r\n");
    }
    // The shim library can no longer reach the simulator: what arrives came
    // through the adapter.
    static void shim_cut_off() { qputenv("OHMSENTRIX_SIM_SOCKET", "omx4710-test-nobody-listens"); }
    // A file that cannot be opened gives an empty array, so a missing file and an empty one look
    // alike to the caller.
    QByteArray file(const QString &name) const
    {
        QFile f(documents.program_folder() + "/" + name);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }
    // The GPIB dialog: access by its caption, the adapter's device, connect.
    void gpib_dialog(const QString &access, const QString &device)
    {
        // The script is queued before the menu action is triggered, because it runs when the
        // dialog opens.
        dialogs.then([=](QDialog &d) {
            auto *choice = d.findChild<QComboBox *>("access");
            auto *devices = d.findChild<QComboBox *>("adapter_device");
            ASSERT_TRUE(choice && devices);
            // findText() gives -1 for an unknown caption and would leave the box without a
            // selection, so the caption must match the entry exactly.
            choice->setCurrentIndex(choice->findText(access));
            // The device can be entered for the adapter alone. For the library the field is left
            // untouched, so callers may pass an empty device.
            EXPECT_EQ(devices->isEnabled(), access == "USB-GPIB-Adapter");
            if (devices->isEnabled())
                devices->setCurrentText(device);
            click(d, "connect");
        });
        main_panel->action(MENU_INTERFACE_GPIB)->trigger();
    }

    QString adapter;
};

} // namespace

TEST_F(UsbGpibProgram, StoredAdapterChoiceConnectsAtStartAndReadsTheState)
{
    store_adapter_choice(adapter);
    shim_cut_off();
    ASSERT_TRUE(start_program({}));
    EXPECT_TRUE(popups.asked().isEmpty()) << popups.texts().join('|').toStdString();
    // Compared in order from the very first command, so anything sent ahead of the identification
    // fails here too.
    EXPECT_EQ(received().mid(0, 4), QStringList({"*IDN?", "STAT:OPER:ENAB 256", "STAT:QUES:ENAB 528", "*SRE 136"}));
    EXPECT_TRUE(received().contains("mem:stat:name? 32")) << "the whole state read";
    EXPECT_EQ(received().last(), "HCOP:ABOR");
    EXPECT_EQ(text_of(memory.slot_label[32]), "DEFAULT");
    EXPECT_TRUE(main_panel->action(MENU_INTERFACE_GPIB)->isChecked());
    EXPECT_TRUE(main_panel->connection_text().endsWith("GPIB-Adresse 10 über USB-GPIB-Adapter " + adapter))
        << main_panel->connection_text().toStdString();
    // Start-up has redirected this variable to the adapter library; switching back in the dialog
    // must undo that.
    EXPECT_EQ(QFileInfo(qEnvironmentVariable("OHMSENTRIX_GPIB_LIBRARY")).fileName(), "libomx4710-usbgpib.so");
}

TEST_F(UsbGpibProgram, MeasuringTakesEachValueAtItsServiceRequest)
{
    store_adapter_choice(adapter);
    shim_cut_off();
    ASSERT_TRUE(start_program({}));
    main_panel->action(MENU_MEASUREMENT_PANEL)->trigger();
    ASSERT_TRUE(measure_panel);
    // Drops the start-up traffic, so the counts below cover measuring alone.
    simulator->instrument().clear_log();
    auto *start_stop = panel_widget<QPushButton>(measure_panel, "start_stop");
    // The button is set before the callback is called, for starting and for stopping alike.
    start_stop->setChecked(true);
    CB_STARTorSTOP();
    // The timer is driven by hand. Five ticks must bring at least three values, which leaves room
    // for ticks that find no service request.
    for (int i = 0; i < 5; ++i)
        CB_TimerInterrupt();
    start_stop->setChecked(false);
    CB_STARTorSTOP();
    EXPECT_GE(received().count("FE?"), 3) << received().join('|').toStdString();
    const QString shown = panel_widget<ui::FitLabel>(measure_panel, "value_display")->text();
    EXPECT_TRUE(shown.endsWith("Ohm")) << shown.toStdString();
    EXPECT_TRUE(received().contains("IN"));
    EXPECT_TRUE(received().contains("AB"));
    // Read from the instrument's own state, so the stop is proved by its effect and not just by
    // the commands sent.
    const bool measuring = simulator->instrument().inspect([](sim::Instrument &in) { return in.measuring; });
    EXPECT_FALSE(measuring);
}

TEST_F(UsbGpibProgram, DataLoggerReadOutListsTheChosenValues)
{
    simulator->instrument().fill_logger();
    store_adapter_choice(adapter);
    shim_cut_off();
    ASSERT_TRUE(start_program({}));
    int listed = 0;
    dialogs.then([&](QDialog &d) {
        auto &r = static_cast<ReadoutDialog &>(d);
        // Taking the whole block is switched off so that the from and to fields decide what is
        // read.
        r.whole_block->setChecked(false);
        r.CB_Upload(1);
        r.from->setValue(5);
        r.to->setValue(30);
        click(d, "read");
        listed = r.values->topLevelItemCount();
        click(d, "close");
    });
    upload_menue();
    // Both ends belong to the range: 30 - 5 + 1 = 26. The rows were counted inside the script,
    // while the dialog still existed.
    EXPECT_EQ(listed, 26);
    EXPECT_TRUE(popups.asked().isEmpty()) << popups.texts().join('|').toStdString();
}

TEST_F(UsbGpibProgram, TheGpibDialogSwitchesBetweenLibraryAndAdapterAndKeepsTheChoiceBesideComStp)
{
    store_settings(0, 0, 10);
    ASSERT_TRUE(start_program({})); // through the shim library
    EXPECT_TRUE(main_panel->connection_text().endsWith("GPIB-Adresse 10"));
    const QByteArray com_stp = file("Com.stp");
    // Kept because shim_cut_off() overwrites it, and the way back to the library needs the working
    // socket again.
    const QByteArray socket = qgetenv("OHMSENTRIX_SIM_SOCKET");

    shim_cut_off();
    simulator->instrument().clear_log();
    gpib_dialog("USB-GPIB-Adapter", adapter);
    EXPECT_TRUE(popups.asked().isEmpty()) << popups.texts().join('|').toStdString();
    EXPECT_EQ(received().value(0), "*IDN?");
    EXPECT_TRUE(received().contains("mem:stat:name? 32")) << "a full read follows";
    EXPECT_EQ(file("GpibAdapter.stp"), "ACCESS=USB-ADAPTER\r\nDEVICE=" + QFile::encodeName(adapter) + "\r\n");
    EXPECT_EQ(file("Com.stp"), com_stp) << "its 56 bytes stay as they were";

    // back to the library: the adapter's device is remembered
    qputenv("OHMSENTRIX_SIM_SOCKET", socket);
    simulator->instrument().clear_log();
    // No device is given here, so the device name found in the file afterwards can only be the one
    // remembered from the adapter.
    gpib_dialog("NI-488.2-Bibliothek", {});
    EXPECT_TRUE(popups.asked().isEmpty()) << popups.texts().join('|').toStdString();
    EXPECT_EQ(received().value(0), "*IDN?");
    EXPECT_EQ(file("GpibAdapter.stp"), "ACCESS=LIBRARY\r\nDEVICE=" + QFile::encodeName(adapter) + "\r\n");
    EXPECT_EQ(qgetenv("OHMSENTRIX_GPIB_LIBRARY"), GPIB_SHIM_PATH) << "the library named at the start again";
    EXPECT_TRUE(main_panel->connection_text().endsWith("GPIB-Adresse 10"));
}

TEST_F(UsbGpibProgram, AnAdapterThatIsNotThereIsNamedAndNothingIsSaved)
{
    store_settings(0, 0, 10);
    ASSERT_TRUE(start_program({}));
    // A path inside the test's own folder, where nothing creates such a device.
    const QString missing = documents.path() + "/ttyUSB9";
    gpib_dialog("USB-GPIB-Adapter", missing);
    // An ASSERT, since both texts are indexed next.
    ASSERT_EQ(popups.texts().size(), 2);
    EXPECT_TRUE(popups.texts()[0].startsWith("Keine Verbindung zum Ohmsentrix Typ 4710."));
    EXPECT_EQ(popups.texts()[1], "Den USB-GPIB-Adapter " + missing +
                                     " gibt es auf diesem Rechner nicht.\n\nGeben Sie im GPIB-Dialog das serielle "
                                     "Gerät des Adapters an.");
    EXPECT_TRUE(file("GpibAdapter.stp").isEmpty());
    EXPECT_EQ(gpib_access().access, GpibAccess::usb_adapter) << "the choice stays in memory, as the address does";
}
