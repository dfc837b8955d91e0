// omx4710ctl end to end against the virtual instrument.
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

#include "measured_file.h"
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

namespace {

omx::MeasuredFile measured(const QByteArray &bytes)
{
    const omx::MeasuredFileResult r = omx::read_measured_file(bytes);
    EXPECT_TRUE(r.file) << r.error.toStdString();
    return r.file.value_or(omx::MeasuredFile());
}

} // namespace

TEST_F(Ctl, MeasureWritesValuesWithTheirClassToAFileOrTheOutput)
{
    simulator->instrument().inspect([](omx::sim::Instrument &in) { in.settings.comparator_state = 1; });
    const Outcome counted = run({"--serial", "1", "measure", "--count", "4", "--output", file("m.csv"), "--comment",
                                 "Prüfstand 3"});
    ASSERT_EQ(counted.exit_code, 0) << counted.err.toStdString();
    QFile f(file("m.csv"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const omx::MeasuredFile m = measured(f.readAll());
    EXPECT_EQ(m.kind, omx::MeasuredKind::values);
    EXPECT_EQ(m.comment, "Prüfstand 3");
    EXPECT_EQ(m.limit_count, 2);
    ASSERT_EQ(m.rows.size(), 4);
    for (const omx::MeasuredRow &row : m.rows) {
        EXPECT_NEAR(row.ohm.toDouble(), 12.3456, 0.05);
        EXPECT_EQ(row.cls, "GO");
    }
    EXPECT_FALSE(simulator->instrument().inspect([](omx::sim::Instrument &in) { return in.measuring; }))
        << "the measurement is stopped";

    const Outcome timed = run({"--serial", "1", "measure", "--seconds", "1"});
    ASSERT_EQ(timed.exit_code, 0) << timed.err.toStdString();
    const omx::MeasuredFile t = measured(timed.out.toUtf8());
    EXPECT_GE(t.rows.size(), 2);
    EXPECT_LE(t.rows.last().seconds.value_or(99), 1.0);
}

TEST_F(Ctl, LoggerWritesABlockOrARangeOfIt)
{
    simulator->instrument().fill_logger(); // blocks 0..3: 500, 123, 45, 7 values
    const Outcome range = run({"--serial", "1", "logger", "--block", "2", "--from", "5", "--to", "7"});
    ASSERT_EQ(range.exit_code, 0) << range.err.toStdString();
    const omx::MeasuredFile r = measured(range.out.toUtf8());
    EXPECT_EQ(r.kind, omx::MeasuredKind::logger);
    ASSERT_EQ(r.rows.size(), 3);
    EXPECT_EQ(r.rows[0].number, 5);
    EXPECT_EQ(r.rows[2].number, 7);
    EXPECT_EQ(r.rows[1].seconds, 1.5);

    const Outcome whole = run({"--serial", "1", "logger", "--block", "3", "--output", file("b3.csv")});
    ASSERT_EQ(whole.exit_code, 0) << whole.err.toStdString();
    QFile f(file("b3.csv"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(measured(f.readAll()).rows.size(), 7);
}

TEST_F(Ctl, MeasureAndLoggerRefuseWhatTheyCannotDo)
{
    simulator->instrument().fill_logger();
    const struct {
        const char *name;
        QStringList args;
        int code;
    } cases[] = {
        {"count and seconds", {"--serial", "1", "measure", "--count", "2", "--seconds", "1"}, 2},
        {"count zero", {"--serial", "1", "measure", "--count", "0"}, 2},
        {"count not whole", {"--serial", "1", "measure", "--count", "1.5"}, 2},
        {"seconds not a number", {"--serial", "1", "measure", "--seconds", "bald"}, 2},
        {"logger without block", {"--serial", "1", "logger"}, 2},
        {"block out of range", {"--serial", "1", "logger", "--block", "32"}, 2},
        {"from without to", {"--serial", "1", "logger", "--block", "0", "--from", "3"}, 2},
        {"from after to", {"--serial", "1", "logger", "--block", "0", "--from", "9", "--to", "3"}, 2},
        {"beyond the block's values", {"--serial", "1", "logger", "--block", "3", "--from", "1", "--to", "8"}, 2},
        {"measure options elsewhere", {"--serial", "1", "--count", "3", "identify"}, 2},
        {"output folder missing", {"--serial", "1", "measure", "--output", file("no/such/m.csv")}, 4},
    };
    for (const auto &c : cases) {
        const Outcome r = run(c.args);
        EXPECT_EQ(r.exit_code, c.code) << c.name << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.startsWith("omx4710ctl: ")) << c.name;
    }
}
