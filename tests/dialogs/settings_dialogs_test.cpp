// The storage folders, print settings and serial port dialogs, worked with
// their real widgets.
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QTest>
#include <cstring>
#include <gtest/gtest.h>

#include "com_setup.h"
#include "file_paths.h"
#include "file_paths_dialog.h"
#include "gpib_setup_dialog.h"
#include "interface_setup.h"
#include "printer_setup_dialog.h"
#include "qv4710.h"
#include "serial_setup_dialog.h"
#include "support/dialog_script.h"
#include "support/popup_script.h"
#include "support/temp_documents.h"

using namespace omx;
using namespace omx::test;

namespace {

// Works the folder, print, serial and GPIB dialogs through their real widgets and checks what they
// leave in the globals and in the files of a temporary documents folder. A test queues its dialog
// steps and popup answers first and then calls the function that opens the dialog, which returns
// once the steps have closed it. The globals com and st_file_paths outlive a test, so SetUp()
// refills them each time. The ConnectionHints test uses no fixture and sets the state it needs
// itself.
class SettingsDialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Has to come before the print defaults, which it would otherwise wipe out.
        std::memset(&com, 0, sizeof com);
        set_default_print_settings();
        LoadFilePathsFromFile(st_file_paths);
    }
    // Gives the raw bytes of the file. If it cannot be opened the result is empty, so a
    // before-and-after comparison works for a file that does not exist yet.
    QByteArray paths_file() const
    {
        QFile f(docs.program_folder() + "/paths.stp");
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }
    // Declared first, so it is built before the two scripts and destroyed after them.
    TempDocuments docs;
    PopupScript popups;
    DialogScript dialogs;
};

} // namespace

TEST_F(SettingsDialogs, BrowseCreatesTheFolderFirstAndOkStoresTheFields)
{
    // Neither of the two folder levels exists yet, so browsing has to create both.
    const QString wanted = docs.path() + "/neu/Konfigurationen";
    const QString chosen = docs.path() + "/anderswo";
    // The answer differs from the typed folder, which shows that the field takes the selection and
    // does not just keep its text.
    popups.text(chosen);
    dialogs.then([&](QDialog &d) {
        auto *config = d.findChild<QLineEdit *>("config");
        config->setText(wanted);
        click(d, "browse_config");
        EXPECT_TRUE(QFileInfo(wanted).isDir()) << "created before the selection opens";
        EXPECT_EQ(config->text(), chosen);
        // Typed without browsing, so this folder must not be created.
        d.findChild<QLineEdit *>("datalogger")->setText(docs.path() + "/gibt es nicht");
        click(d, "ok");
    });
    set_file_paths();
    // One popup, the folder selection: saving went through without a message.
    ASSERT_EQ(popups.asked().size(), 1);
    EXPECT_EQ(popups.asked()[0].title, "Bitte Verzeichnispfad auswählen...");
    EXPECT_EQ(popups.asked()[0].start_folder, wanted);
    EXPECT_EQ(file_path(st_file_paths, config_folder), chosen);
    EXPECT_FALSE(QFileInfo(docs.path() + "/gibt es nicht").exists()) << "a typed path is stored as typed";
    // The file is a byte image of the structure, so changing the size or order of its fields
    // changes the file format too.
    EXPECT_EQ(paths_file(), QByteArray(reinterpret_cast<const char *>(&st_file_paths), sizeof st_file_paths));
}

TEST_F(SettingsDialogs, CancelAfterBrowseAndDefaultChangesNothing)
{
    // A copy by value, to be compared after the dialog has worked on the fields.
    const FilePaths before = st_file_paths;
    const QByteArray file_before = paths_file();
    popups.text(docs.path());
    dialogs.then([&](QDialog &d) {
        click(d, "browse_backup");
        d.findChild<QLineEdit *>("measurement")->setText("/x");
        // The default is put into the field alone; nothing is stored until "ok".
        click(d, "default_measurement");
        EXPECT_EQ(d.findChild<QLineEdit *>("measurement")->text(), docs.program_folder() + "/Measurement Values");
        click(d, "cancel");
    });
    set_file_paths();
    // Compares the whole structure, including the bytes behind each path's end.
    EXPECT_EQ(std::memcmp(&before, &st_file_paths, sizeof before), 0);
    EXPECT_EQ(paths_file(), file_before);
}

TEST_F(SettingsDialogs, PathTooLongForItsFieldIsRefused)
{
    dialogs.then([&](QDialog &d) {
        // 301 characters with the slash.
        d.findChild<QLineEdit *>("backup")->setText("/" + QString(300, 'x'));
        click(d, "ok");
        EXPECT_TRUE(d.isVisible());
        // The refused "ok" leaves the dialog open, so the step must cancel it for set_file_paths()
        // to return.
        click(d, "cancel");
    });
    set_file_paths();
    ASSERT_EQ(popups.asked().size(), 1);
    EXPECT_EQ(popups.titles()[0], "Error saving file paths");
}

TEST_F(SettingsDialogs, PrintSettingsAreSavedOnOk)
{
    dialogs.then([](QDialog &d) {
        // The value comes from set_default_print_settings() in SetUp().
        EXPECT_EQ(d.findChild<QSpinBox *>("orientation")->value(), 2);
        d.findChild<QSpinBox *>("x_resolution")->setValue(600);
        d.findChild<QSpinBox *>("color_mode")->setValue(1);
        click(d, "ok");
    });
    load_printer_setup();
    EXPECT_EQ(com.print_x_resolution, 600);
    EXPECT_EQ(com.print_color_mode, 1);
    // Wiped so that the 600 read below can come from nowhere but the saved file.
    std::memset(&com, 0, sizeof com);
    ASSERT_EQ(load_com_setup(), 1);
    EXPECT_EQ(com.print_x_resolution, 600);
}

TEST_F(SettingsDialogs, PrintSettingsDialogStaysOpenWhenTheSaveFails)
{
    // A folder with the file's name makes opening it for writing fail, whatever rights the user
    // has.
    QDir().mkpath(docs.program_folder() + "/Com.stp"); // cannot be written
    dialogs.then([](QDialog &d) {
        click(d, "ok");
        EXPECT_TRUE(d.isVisible());
        click(d, "cancel");
    });
    load_printer_setup();
    EXPECT_EQ(popups.texts(), QStringList{"Kann Datei : Com.stp nicht öffnnen"});
}

TEST_F(SettingsDialogs, SerialPortsCanBeGivenADeviceThatIsKeptBetweenRuns)
{
    // An environment variable can name a port's device too, so one set on this machine must not
    // interfere.
    qunsetenv("OHMSENTRIX_COM4");
    dialogs.then([](QDialog &d) {
        auto &dialog = static_cast<SerialSetupDialog &>(d);
        // The list counts from 0, so row 3 is COM4.
        dialog.ports()->setCurrentIndex(3);
        // Entered by hand, since the test machine may have no such device. The row shows the short
        // name, while the path to assign is in Qt::UserRole.
        dialog.devices()->addItem("ttyUSB7");
        dialog.devices()->item(dialog.devices()->count() - 1)->setData(Qt::UserRole, "/dev/ttyUSB7");
        dialog.devices()->setCurrentRow(dialog.devices()->count() - 1);
        click(d, "assign");
        EXPECT_TRUE(dialog.ports()->itemText(3).contains("/dev/ttyUSB7"));
        EXPECT_TRUE(dialog.ports()->itemText(3).contains("zugeordnet"));
        click(d, "cancel");
    });
    // Cancel returns -1, yet the assignment stands: "assign" takes effect at once and does not
    // wait for "ok".
    EXPECT_EQ(serial_setup(), -1);
    EXPECT_EQ(com_port_device(4), "/dev/ttyUSB7");

    // the next run finds it in "ComPorts.stp"
    qv4710_set_port_device(4, "");
    // Without an assignment COM n falls back to ttyS(n - 1), so COM4 is ttyS3.
    EXPECT_EQ(com_port_device(4), "/dev/ttyS3");
    load_port_mapping();
    EXPECT_EQ(com_port_device(4), "/dev/ttyUSB7");
    QFile f(docs.program_folder() + "/ComPorts.stp");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "COM4=/dev/ttyUSB7\r\n");
    // An empty name removes the assignment, which would otherwise remain in the process for later
    // tests.
    map_com_port(4, QString());
    EXPECT_EQ(com_port_device(4), "/dev/ttyS3");
}

TEST_F(SettingsDialogs, SerialDialogShowsTheStoredPortAndBaudRate)
{
    com.com_port = 3;
    com.baud_rate = 19200;
    dialogs.then([](QDialog &d) {
        auto &dialog = static_cast<SerialSetupDialog &>(d);
        // Port 3 is row 2, as the rows count from 0. The baud rate is compared by its item data
        // and not by position.
        EXPECT_EQ(dialog.ports()->currentIndex(), 2);
        EXPECT_EQ(dialog.baud_rates()->currentData().toInt(), 19200);
        click(d, "cancel");
    });
    EXPECT_EQ(serial_setup(), -1);
    EXPECT_EQ(com.com_port, 3) << "cancel changes nothing";
}

TEST(ConnectionHints, TheReasonAndItsRemedy)
{
    com.com_port = 3;
    // Gives COM3 a known device, so that the hint can name it.
    qputenv("OHMSENTRIX_COM3", "/dev/ttyUSB0");
    interface_is_serial = 1;
    EXPECT_TRUE(connection_hint(QV4710_SERIAL_PERMISSION_DENIED).contains("usermod -aG"));
    EXPECT_TRUE(connection_hint(QV4710_SERIAL_PERMISSION_DENIED).contains("/dev/ttyUSB0"));
    EXPECT_TRUE(connection_hint(QV4710_SERIAL_NO_DEVICE).contains("COM3"));
    EXPECT_TRUE(connection_hint(QV4710_SERIAL_BUSY).contains("anderen Programm"));
    EXPECT_TRUE(connection_hint(231).isEmpty()) << "a silent instrument has no known reason";
    // The same function words its hint for GPIB once this global is 0.
    interface_is_serial = 0;
    EXPECT_TRUE(connection_hint(220).contains("GPIB"));
    // The environment belongs to the process, so the variable is removed for the tests that
    // follow.
    qunsetenv("OHMSENTRIX_COM3");

    for (const char *group : {"dialout", "uucp"})
        EXPECT_TRUE(permission_hint(1, "/dev/ttyS0", group).contains(QStringLiteral("usermod -aG %1").arg(group)));
    // For a device of group root the hint offers a udev rule that moves this one device to
    // dialout, instead of group membership.
    const QString root = permission_hint(2, "/dev/ttyUSB1", "root");
    EXPECT_FALSE(root.contains("usermod -aG root")) << "never advise joining root";
    EXPECT_TRUE(root.contains("KERNEL==\"ttyUSB1\"")) << root.toStdString();
    EXPECT_TRUE(root.contains("GROUP=\"dialout\""));
}

TEST_F(SettingsDialogs, EveryDialogIsWideEnoughForItsTitle)
{
    dialogs.then([](QDialog &d) {
        // Measured in the dialog's own font, with 100 pixels to spare beside the title.
        EXPECT_GE(d.width(), QFontMetrics(d.font()).horizontalAdvance(d.windowTitle()) + 100) << d.windowTitle().toStdString();
        click(d, "cancel");
    });
    gpib_setup();
}
