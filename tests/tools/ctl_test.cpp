// omx4710ctl end to end against the virtual instrument.
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

#include "model.h"
#include "simulator.h"

namespace {

struct Outcome {
    int exit_code;
    QString out, err;
};

class Ctl : public ::testing::Test {
protected:
    void SetUp() override { simulator = std::make_unique<omx::sim::BackgroundSimulator>(); }

    Outcome run(const QStringList &args, const QString &com1 = QString())
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("OHMSENTRIX_DOCUMENTS", documents.path());
        env.insert("OHMSENTRIX_COM1", com1.isEmpty() ? simulator->serial_device() : com1);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        p.setProcessEnvironment(env);
        p.start(CTL_PATH, args);
        EXPECT_TRUE(p.waitForFinished(60000));
        return {p.exitCode(), QString::fromLocal8Bit(p.readAllStandardOutput()),
                QString::fromLocal8Bit(p.readAllStandardError())};
    }

    QString file(const char *name) const { return work.path() + "/" + name; }

    QTemporaryDir documents, work;
    std::unique_ptr<omx::sim::BackgroundSimulator> simulator;
};

} // namespace

TEST_F(Ctl, IdentifyPrintsTheFields)
{
    const Outcome r = run({"--serial", "1", "identify"});
    EXPECT_EQ(r.exit_code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("manufacturer: quorvel\n"));
    EXPECT_TRUE(r.out.contains("firmware: V1210\n"));
    EXPECT_TRUE(r.out.contains("generation: newer\n"));
    EXPECT_TRUE(r.out.contains("interface: RS-232 COM1"));
}

TEST_F(Ctl, ReadStateWritesAConfigurationFileAndWriteStateSendsItBack)
{
    const Outcome read = run({"--serial", "1", "read-state", file("a.cfg")});
    ASSERT_EQ(read.exit_code, 0) << read.err.toStdString();
    QFile f(file("a.cfg"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray image = f.readAll();
    ASSERT_EQ(image.size(), 3900);
    omx::read_configuration_image(image);
    EXPECT_EQ(omx::text_of(omx::device.model), "Ohmsentrix 4710");
    EXPECT_EQ(omx::text_of(omx::memory.slot_label[32]), "DEFAULT");
    EXPECT_EQ(omx::compare.limit[1], 15.0);

    // change the range and a block name in the file, then write it
    omx::measurement_configuration.range = 6;
    omx::set_text(omx::datalog.block_name[2], "VOM_SKRIPT");
    QFile out(file("b.cfg"));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(omx::write_configuration_image());
    out.close();
    simulator->instrument().fill_logger();

    const Outcome keep = run({"--serial", "1", "write-state", file("b.cfg")});
    ASSERT_EQ(keep.exit_code, 0) << keep.err.toStdString();
    simulator->instrument().inspect([](omx::sim::Instrument &in) {
        EXPECT_EQ(in.settings.range, 6);
        EXPECT_EQ(in.blocks[2].name, "BLOCK_2") << "without --logger yes the layout stays";
        EXPECT_EQ(in.blocks[0].values.size(), 500u);
        return 0;
    });
    const Outcome layout = run({"--serial", "1", "--logger", "yes", "write-state", file("b.cfg")});
    ASSERT_EQ(layout.exit_code, 0) << layout.err.toStdString();
    simulator->instrument().inspect([](omx::sim::Instrument &in) {
        EXPECT_EQ(in.blocks[2].name, "VOM_SKRIPT");
        EXPECT_TRUE(in.blocks[0].values.empty());
        return 0;
    });
}

TEST_F(Ctl, ExitCodesAScriptCanRelyOn)
{
    struct Case {
        const char *name;
        QStringList args;
        int code;
    };
    QFile short_file(file("short.cfg"));
    ASSERT_TRUE(short_file.open(QIODevice::WriteOnly));
    short_file.write(QByteArray(100, '\0'));
    short_file.close();
    const Case cases[] = {
        {"no command", {"--serial", "1"}, 2},
        {"unknown command", {"--serial", "1", "dance"}, 2},
        {"missing file", {"--serial", "1", "read-state"}, 2},
        {"both interfaces", {"--serial", "1", "--gpib", "3", "identify"}, 2},
        {"bad logger answer", {"--serial", "1", "--logger", "maybe", "identify"}, 2},
        {"no stored settings", {"identify"}, 2},
        {"file to write does not exist", {"--serial", "1", "write-state", file("none.cfg")}, 4},
        {"not a configuration", {"--serial", "1", "write-state", file("short.cfg")}, 5},
        {"no instrument on the port", {"--serial", "2", "identify"}, 3},
        {"read into a folder that does not exist", {"--serial", "1", "read-state", file("no/such/x.cfg")}, 4},
    };
    qputenv("OHMSENTRIX_COM2", "/dev/no-such-device");
    for (const Case &c : cases) {
        const Outcome r = run(c.args);
        EXPECT_EQ(r.exit_code, c.code) << c.name << ": " << r.err.toStdString();
        if (c.code != 0) {
            EXPECT_TRUE(r.err.startsWith("omx4710ctl: ")) << c.name;
        }
    }
    qunsetenv("OHMSENTRIX_COM2");
    const Outcome help = run({"--help"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_TRUE(help.out.startsWith("Usage: omx4710ctl"));
}
