/*
 * Checks how the global record com travels to Com.stp and back, and how its print fields reach a
 * QPrinter. Each ComSetupTest case starts from a zeroed record and finds the file through
 * docs.program_folder(), so a case places there what load_com_setup() is to meet. A PopupScript
 * records the messages and must exist before the call that may raise one.
 */
#include <QDir>
#include <QFile>
#include <QPrinter>
#include <cstring>
#include <gtest/gtest.h>

#include "com_setup.h"
#include "printing.h"
#include "support/popup_script.h"
#include "support/temp_documents.h"

using namespace omx;

namespace {

class ComSetupTest : public ::testing::Test {
protected:
    void SetUp() override { std::memset(&com, 0, sizeof com); }
    test::TempDocuments docs;
};

QByteArray read_file(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

} // namespace

TEST_F(ComSetupTest, WrittenFileIs56LittleEndianBytesAndReadsBackIdentically)
{
    set_default_print_settings();
    com.interface = 1;
    // Each value shows its width and byte order in the file: 3 becomes 03 00, 0x01020304 becomes
    // 04 03 02 01, and 19200 (0x4B00) becomes 00 4b 00 00.
    com.com_port = 3;
    com.gpib_address = 0x01020304;
    com.baud_rate = 19200;
    com.reserved_12[5] = 'x';
    com.reserved_52[3] = 'y';
    ASSERT_EQ(save_com_setup(), 1);

    const QByteArray bytes = read_file(docs.program_folder() + "/Com.stp");
    ASSERT_EQ(bytes.size(), 56);
    // The explicit length is needed because the literal contains zero bytes, at which QByteArray
    // would otherwise stop.
    EXPECT_EQ(bytes.left(12), QByteArray("\x01\x00\x03\x00\x04\x03\x02\x01\x00\x4b\x00\x00", 12));
    EXPECT_EQ(bytes.mid(36, 16), QByteArray("\x00\x00\x00\x00\x02\x00\x00\x00\x2c\x01\x00\x00\x2c\x01\x00\x00", 16));

    const ComSettings saved = com;
    // Without this wipe the comparison would pass even if loading filled nothing.
    std::memset(&com, 0, sizeof com);
    ASSERT_EQ(load_com_setup(), 1);
    EXPECT_EQ(std::memcmp(&com, &saved, sizeof com), 0) << "reserved bytes included";
}

TEST_F(ComSetupTest, AFileOfAnotherSizeIsSaidAndTheInterfaceChosenAnew)
{
    QDir().mkpath(docs.program_folder());
    QFile f(docs.program_folder() + "/Com.stp");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray("\x01\x00\x02\x00", 4));
    f.close();
    set_default_print_settings();
    // A value set beforehand shows whether the four bytes touched the record.
    com.gpib_address = 7;
    test::PopupScript popups;
    EXPECT_EQ(load_com_setup(), -1) << "as on a first start: the interface is asked for";
    ASSERT_EQ(popups.texts().size(), 1);
    EXPECT_TRUE(popups.texts()[0].endsWith("hat nicht die Größe einer Datei dieser Art (56 Bytes) und wird nicht gelesen."))
        << popups.texts()[0].toStdString();
    EXPECT_EQ(com.gpib_address, 7) << "nothing of it is taken";
    EXPECT_EQ(com.print_orientation, 2);
}

TEST_F(ComSetupTest, MissingFileIsAFirstStartWithoutMessage)
{
    test::PopupScript popups;
    EXPECT_EQ(load_com_setup(), -1);
    EXPECT_TRUE(popups.asked().isEmpty());
}

TEST_F(ComSetupTest, UnwritableFileReportsAndKeepsTheRecord)
{
    // A folder of that name makes opening fail for every user, which removed write permission
    // would not do for root.
    QDir().mkpath(docs.program_folder() + "/Com.stp"); // a folder where the file should be
    test::PopupScript popups;
    com.com_port = 5;
    EXPECT_EQ(save_com_setup(), -1);
    ASSERT_EQ(popups.asked().size(), 1);
    EXPECT_EQ(popups.titles()[0], "Fehler-Meldung :");
    EXPECT_EQ(popups.texts()[0], "Kann Datei : Com.stp nicht öffnnen");
    EXPECT_EQ(com.com_port, 5);
}

TEST(PrintAttributes, TakenFromTheInterfaceRecordAndAppliedToThePrinter)
{
    set_default_print_settings();
    // Only x differs from the default 300, so the printer's 600 below proves that x is the
    // resolution applied.
    com.print_x_resolution = 600;
    com.print_color_mode = 1;
    set_print_attributes();
    EXPECT_EQ(ui::print_attributes.area_height, -1);
    EXPECT_EQ(ui::print_attributes.area_width, 0);
    EXPECT_EQ(ui::print_attributes.x_resolution, 600);
    EXPECT_EQ(ui::print_attributes.y_resolution, 300);
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    ui::apply_print_attributes(ui::print_attributes, printer);
    EXPECT_EQ(printer.resolution(), 600);
    EXPECT_EQ(printer.colorMode(), QPrinter::GrayScale);
    EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Landscape);
}
