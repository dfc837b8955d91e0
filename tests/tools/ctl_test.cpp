// omx4710ctl end to end against the virtual instrument.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSet>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <tuple>
#include <unistd.h>

#include "lot_file.h"
#include "measured_file.h"
#include "model.h"
#include "simulator.h"
#include "spc.h"
#include "version.h"

namespace {

// The exit code is -1 when the tool crashed or was killed by a signal, a value that a normal exit
// cannot give.
struct Outcome {
    int exit_code;
    QString out, err;
};

// Parses a file that has to be readable. A failure is reported with EXPECT, since ASSERT cannot be
// used in a function that returns a value, and the caller then gets an empty file with no rows
// instead of an empty optional.
omx::MeasuredFile measured(const QByteArray &bytes)
{
    const omx::MeasuredFileResult r = omx::read_measured_file(bytes);
    EXPECT_TRUE(r.file) << r.error.toStdString();
    return r.file.value_or(omx::MeasuredFile());
}

// The rows of a file of measured values as it stands (0 while it has none).
int measured_rows(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    // Callers poll while the tool is still writing, so a file that does not parse yet counts as 0
    // rows and is no test failure.
    const omx::MeasuredFileResult r = omx::read_measured_file(f.readAll());
    return r.file ? static_cast<int>(r.file->rows.size()) : 0;
}

quint16 server_port(QProcess &p, QString &said);

class Ctl : public ::testing::Test {
protected:
    // `serve` on loopback without its status page: its SCPI port (0 when it
    // did not start; `said` holds what it said).
    quint16 serve_on_loopback(QProcess &p, QString &said)
    {
        start(p, {"--serial", "1", "serve", "--listen", "127.0.0.1:0", "--status-port", "off"});
        return server_port(p, said);
    }

    void SetUp() override { simulator = std::make_unique<omx::sim::BackgroundSimulator>(); }

    Outcome run(const QStringList &args, const QString &com1 = QString(),
                const QList<QPair<QString, QString>> &more = {})
    {
        QProcess p;
        start(p, args, com1, more);
        return finish(p);
    }
    void start(QProcess &p, const QStringList &args, const QString &com1 = QString(),
               const QList<QPair<QString, QString>> &more = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // These go in first, so the three variables set below win over an entry of the same name.
        // The rest of the test process's environment is passed on, which is how a test can name a
        // COM2 with qputenv.
        for (const auto &[name, value] : more)
            env.insert(name, value);
        env.insert("OHMSENTRIX_DOCUMENTS", documents.path());
        env.insert("OHMSENTRIX_COM1", com1.isEmpty() ? simulator->serial_device() : com1);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        p.setProcessEnvironment(env);
        p.start(CTL_PATH, args);
        EXPECT_TRUE(p.waitForStarted());
    }
    Outcome finish(QProcess &p)
    {
        // A tool that hangs fails the test after a minute. The two streams are read here, after
        // the end, so output a test has already taken from the process, as server_port() does, is
        // missing from the outcome.
        EXPECT_TRUE(p.waitForFinished(60000));
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                QString::fromLocal8Bit(p.readAllStandardOutput()), QString::fromLocal8Bit(p.readAllStandardError())};
    }
    // The commands the instrument received so far.
    std::vector<QByteArray> received()
    {
        std::vector<QByteArray> texts;
        for (const omx::sim::LogEntry &e : simulator->instrument().log())
            texts.push_back(e.text);
        return texts;
    }
    bool measuring() { return simulator->instrument().inspect([](omx::sim::Instrument &in) { return in.measuring; }); }

    QString file(const char *name) const { return work.path() + "/" + name; }

    // Two folders: the tool's documents go to the first, the files a test names to the second.
    // Kept apart, a listing of work shows just what the commands under test left there.
    QTemporaryDir documents, work;
    std::unique_ptr<omx::sim::BackgroundSimulator> simulator;
};

} // namespace

// Looks for single lines of the output rather than comparing it whole, so further fields may be
// added without breaking the test.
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
    // Loads the image into the global configuration of the test process, which is then changed and
    // written out as b.cfg. The size is asserted first, so that a short file is not loaded.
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
    // Gives the blocks values that a new layout would lose. The first write-state has to keep the
    // 500 values of block 0 and the name BLOCK_2 while it still sends the range; the second, with
    // --logger yes, renames block 2 and empties block 0.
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
    QFile long_file(file("long.cfg"));
    ASSERT_TRUE(long_file.open(QIODevice::WriteOnly));
    long_file.write(QByteArray(4096, '\0'));
    long_file.close();
    ASSERT_EQ(::mkfifo(QFile::encodeName(file("pipe.cfg")).constData(), 0600), 0);
    const Case cases[] = {
        {"no command", {"--serial", "1"}, 2},
        {"unknown command", {"--serial", "1", "dance"}, 2},
        {"missing file", {"--serial", "1", "read-state"}, 2},
        {"both interfaces", {"--serial", "1", "--gpib", "3", "identify"}, 2},
        {"bad logger answer", {"--serial", "1", "--logger", "maybe", "identify"}, 2},
        {"no stored settings", {"identify"}, 2},
        {"file to write does not exist", {"--serial", "1", "write-state", file("none.cfg")}, 4},
        {"not a configuration", {"--serial", "1", "write-state", file("short.cfg")}, 5},
        {"a configuration too long", {"--serial", "1", "write-state", file("long.cfg")}, 5},
        {"a pipe, never read to its end", {"--serial", "1", "write-state", file("pipe.cfg")}, 5},
        {"a device", {"--serial", "1", "write-state", "/dev/zero"}, 5},
        {"no instrument on the port", {"--serial", "2", "identify"}, 3},
        {"read into a folder that does not exist", {"--serial", "1", "read-state", file("no/such/x.cfg")}, 4},
        // numbers out of their range are refused, never cut to another port
        {"port beyond 16 (65537 cut to 16 bits is COM1)", {"--serial", "65537", "identify"}, 2},
        {"port 0", {"--serial", "0", "identify"}, 2},
        {"port not whole", {"--serial", "1.5", "identify"}, 2},
        {"baud rate not a number", {"--serial", "1", "--baud", "schnell", "identify"}, 2},
        {"address beyond 30", {"--gpib", "31", "identify"}, 2},
        {"time-out not a number", {"--serial", "1", "--timeout", "nan", "identify"}, 2},
        {"time-out of no length", {"--serial", "1", "--timeout", "0", "identify"}, 2},
    };
    qputenv("OHMSENTRIX_COM2", "/dev/no-such-device");
    for (const Case &c : cases) {
        const Outcome r = run(c.args);
        EXPECT_EQ(r.exit_code, c.code) << c.name << ": " << r.err.toStdString();
        if (c.code != 0) {
            EXPECT_TRUE(r.err.startsWith("omx4710ctl: ")) << c.name;
        }
        if (c.code == 5) {
            EXPECT_FALSE(r.err.contains("3901")) << c.name << ": the file's own size, not what was read: " << r.err.toStdString();
        }
    }
    qunsetenv("OHMSENTRIX_COM2");
    const Outcome help = run({"--help"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_TRUE(help.out.startsWith("Usage: omx4710ctl"));
}

TEST_F(Ctl, AFailureOfTheDriverSaysItsStatusByNumberNameAndText)
{
    qputenv("OHMSENTRIX_COM2", "/dev/no-such-device");
    const Outcome r = run({"--serial", "2", "identify"});
    qunsetenv("OHMSENTRIX_COM2");
    EXPECT_EQ(r.exit_code, 3);
    EXPECT_TRUE(r.err.contains("status -6 QV4710_BAD_ARGUMENT(6) / QV4710_SERIAL_NO_DEVICE: ")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("serielle Schnittstelle nicht vorhanden")) << r.err.toStdString();

    // A port another program holds is busy, not a question of rights.
    QProcess holder;
    QString said;
    ASSERT_NE(serve_on_loopback(holder, said), 0) << said.toStdString();
    const Outcome busy = run({"--serial", "1", "identify"});
    holder.terminate();
    finish(holder);
    EXPECT_EQ(busy.exit_code, 3);
    EXPECT_TRUE(busy.err.contains("QV4710_SERIAL_BUSY")) << busy.err.toStdString();
}

TEST_F(Ctl, EachCommandHasItsOwnHelp)
{
    // Each command is paired with words its own help has to mention; further text in the help is
    // not checked.
    const std::pair<const char *, QStringList> commands[] = {
        {"identify", {"--json", "--resource RES"}},
        {"scan", {"--timeout DURATION"}},
        {"set", {"range=auto|200m", "limits=LOWER,UPPER", "--resource RES"}},
        {"read-state", {"FILE.cfg", "--resource"}},
        {"write-state", {"--logger yes|no"}},
        {"measure", {"--count N", "--seconds DURATION", "--continuous", "--output FILE"}},
        {"logger", {"--block B", "--from A"}},
        {"lot", {"--parts N", "--settle"}},
        {"log", {"--output-dir DIR", "--rotate", "--sync DURATION", "--listen"}},
        {"serve", {"--listen", "--token-file"}},
        {"spc", {"--subgroup N", "--chart r|s"}},
    };
    for (const auto &[command, mentions] : commands) {
        const Outcome r = run({command, "--help"});
        EXPECT_EQ(r.exit_code, 0) << command;
        EXPECT_TRUE(r.out.startsWith(QStringLiteral("Usage: omx4710ctl %1 [options]").arg(command))) << r.out.toStdString();
        for (const QString &m : mentions)
            EXPECT_TRUE(r.out.contains(m)) << command << " lacks " << m.toStdString();
        // Matters for measure alone: the chart option of spc must not appear in its help. For the
        // other commands the condition is false whatever the text says.
        EXPECT_FALSE(r.out.contains("--subgroup") && QLatin1String(command) == "measure");
    }
    EXPECT_FALSE(run({"spc", "--help"}).out.contains("--resource")) << "spc needs no instrument";
    EXPECT_FALSE(run({"scan", "--help"}).out.contains("--resource")) << "scan names none";
    const Outcome unknown = run({"dance", "--help"});
    EXPECT_EQ(unknown.exit_code, 2);
    EXPECT_TRUE(unknown.err.contains("no command dance")) << unknown.err.toStdString();
    // The fixture made a new simulator for this test, so an empty log covers all the runs above.
    EXPECT_TRUE(received().empty()) << "help talks to no instrument";
}

TEST_F(Ctl, TheInstrumentNamedByAResource)
{
    simulator.reset();
    // The fixture's simulator is replaced by one that also stands behind a USB-GPIB adapter, which
    // the third argument asks for. The device path has to be taken from the new simulator, as the
    // old one's is gone.
    simulator = std::make_unique<omx::sim::BackgroundSimulator>(omx::sim::Options(), QString(), true);
    const QString device = simulator->serial_device();
    // Here the resource holds the device path itself, so the COM1 variable plays no part; further
    // down serial:1 takes the way through that variable.
    const Outcome json = run({"--resource", "serial:" + device + "?baud=9600", "identify", "--json"});
    ASSERT_EQ(json.exit_code, 0) << json.err.toStdString();
    const QJsonObject idn = QJsonDocument::fromJson(json.out.toUtf8()).object();
    EXPECT_EQ(idn["manufacturer"].toString(), "quorvel");
    EXPECT_EQ(idn["model"].toString(), "Ohmsentrix 4710");
    EXPECT_EQ(idn["serial_number"].toString(), "471012345");
    EXPECT_EQ(idn["firmware"].toString(), "V1210");
    EXPECT_EQ(idn["generation"].toString(), "newer");
    EXPECT_EQ(idn["resource"].toString(), "serial:" + device + "?baud=9600");

    const Outcome com1 = run({"--resource", "serial:1", "identify"});
    EXPECT_EQ(com1.exit_code, 0) << com1.err.toStdString();
    EXPECT_TRUE(com1.out.contains("interface: resource serial:1\n")) << com1.out.toStdString();
    // the USB-GPIB adapter's library found beside the driver
    const Outcome adapter = run({"--resource", "usbgpib:" + simulator->usb_gpib_device() + ":10", "identify"}, QString(),
                                {{"OHMSENTRIX_GPIB_LIBRARY", ""}});
    EXPECT_EQ(adapter.exit_code, 0) << adapter.err.toStdString();
    EXPECT_TRUE(adapter.out.contains("model: Ohmsentrix 4710\n"));

    // A resource that is malformed, out of range or combined with another way of naming the
    // instrument is a wrong command line and gives 2. The one well-formed resource whose device
    // does not exist gives 3. The last case is refused because spc takes no instrument at all.
    const std::pair<QStringList, int> refused[] = {
        {{"--resource", "serial:17", "identify"}, 2},
        {{"--resource", "tcpip:host", "identify"}, 2},
        {{"--resource", "gpib:10?baud=9600", "identify"}, 2},
        {{"--resource", "serial:1", "--serial", "1", "identify"}, 2},
        {{"--resource", "serial:/dev/no-such-device", "identify"}, 3},
        {{"--resource", "serial:1", "spc", file("x.csv")}, 2},
    };
    for (const auto &[args, code] : refused) {
        const Outcome r = run(args);
        EXPECT_EQ(r.exit_code, code) << args.join(' ').toStdString() << ": " << r.err.toStdString();
    }
}

TEST_F(Ctl, ScanFindsTheInstrumentItsComPortStandsFor)
{
    const Outcome r = run({"scan", "--timeout", "300ms"});
    ASSERT_EQ(r.exit_code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("serial:1\tquorvel,Ohmsentrix 4710,471012345,V1210,1.07\n")) << r.out.toStdString();
    // The list may hold more than the line looked for, so the others are checked for their form
    // only: a resource, one tab, an identification. A script can split at that tab.
    for (const QString &line : r.out.split('\n', Qt::SkipEmptyParts))
        EXPECT_EQ(line.count('\t'), 1) << line.toStdString();
    EXPECT_EQ(run({"scan", "--serial", "1"}).exit_code, 2);
}

// Compares the tool's report with what the simulator then holds. The output is matched whole,
// since it lists the named settings and no others, in the order they were given.
TEST_F(Ctl, SetChangesTheNamedSettingsAndSaysWhatTheInstrumentHoldsThen)
{
    const Outcome r = run({"--serial", "1", "set", "range=20", "nplc=long", "average=4", "limits=12.3,12.45",
                           "comparator=on"});
    ASSERT_EQ(r.exit_code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "range: 20 Ohm\nnplc: long\naverage: 4\nlimits: 12.3,12.45\ncomparator: on\n");
    simulator->instrument().inspect([](omx::sim::Instrument &in) {
        // The instrument holds codes, not the words of the command line: 20 Ohm is range 3 and
        // long is nplc 2.
        EXPECT_EQ(in.settings.range, 3);
        EXPECT_EQ(in.settings.nplc, 2);
        EXPECT_EQ(in.settings.average_count, 4);
        EXPECT_EQ(in.settings.continuous, 1) << "what was not named stays";
        EXPECT_DOUBLE_EQ(in.settings.lower, 12.3);
        EXPECT_DOUBLE_EQ(in.settings.upper, 12.45);
        EXPECT_EQ(in.settings.comparator_state, 1);
        return 0;
    });
    // The number of messages is taken before the refused runs and compared after them. The pair
    // range=20 with colour=red is the telling case: its first word is valid, so an unchanged count
    // shows that the words are checked before the first is sent. The empty list stands for set
    // without a word.
    const std::size_t before = received().size();
    for (const QStringList &bad : {QStringList{"range=3k"}, {"range=20", "colour=red"}, {"limits=15,10"}, {}}) {
        const Outcome refused = run(QStringList{"--serial", "1", "set"} + bad);
        EXPECT_EQ(refused.exit_code, 2) << bad.join(' ').toStdString();
    }
    EXPECT_EQ(received().size(), before) << "a refused word sends nothing";
}

TEST_F(Ctl, DurationsAndCountsTakeUnitsAndMeasureRunsOnUntilStopped)
{
    // 0.003k is 3, so the unit has to be applied before the count is checked for being whole;
    // checked the other way round, 0.003 would be refused.
    const Outcome counted = run({"--serial", "1", "--timeout", "2s", "measure", "--count", "0.003k"});
    ASSERT_EQ(counted.exit_code, 0) << counted.err.toStdString();
    EXPECT_EQ(measured(counted.out.toUtf8()).rows.size(), 3u);
    const Outcome timed = run({"--serial", "1", "measure", "--seconds", "700ms"});
    ASSERT_EQ(timed.exit_code, 0) << timed.err.toStdString();
    // Just a lower bound, because how many values fit into 700 ms depends on the speed of the
    // machine.
    EXPECT_GE(measured(timed.out.toUtf8()).rows.size(), 2u);
    for (const QStringList &bad : {QStringList{"--seconds", "5 minutes"}, {"--count", "3X"}, {"--seconds", "nan"},
                                   {"--continuous", "--count", "3"}, {"--timeout", "2x"}}) {
        const Outcome r = run(QStringList{"--serial", "1", "measure"} + bad);
        EXPECT_EQ(r.exit_code, 2) << bad.join(' ').toStdString();
    }
    // An option of measure is refused with another command instead of being ignored.
    EXPECT_EQ(run({"--serial", "1", "identify", "--continuous"}).exit_code, 2);

    QProcess p;
    start(p, {"--serial", "1", "measure", "--continuous", "--output", file("c.csv")});
    QElapsedTimer clock;
    clock.start();
    // Reads the growing file from outside until five rows are complete. The limit of 20 s keeps a
    // tool that writes nothing from blocking the test, and the assertion after the loop then
    // fails.
    while (measured_rows(file("c.csv")) < 5 && clock.elapsed() < 20000)
        QThread::msleep(50);
    ASSERT_GE(measured_rows(file("c.csv")), 5) << "a continuous measurement goes on";
    p.terminate();
    const Outcome stopped = finish(p);
    // 143 is 128 + 15, the number of SIGTERM, as a shell reports a process ended by that signal.
    EXPECT_EQ(stopped.exit_code, 143);
    EXPECT_FALSE(measuring()) << "SIGTERM stops the instrument";
}


TEST_F(Ctl, MeasureWritesValuesWithTheirClassToAFileOrTheOutput)
{
    // Switched on in the instrument itself, since the rows are expected to carry the class GO
    // further down.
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
        // The simulated reading varies about 12.3456 Ohm, hence a tolerance and no exact value.
        EXPECT_NEAR(row.ohm.toDouble(), 12.3456, 0.05);
        EXPECT_EQ(row.cls, "GO");
    }
    EXPECT_FALSE(simulator->instrument().inspect([](omx::sim::Instrument &in) { return in.measuring; }))
        << "the measurement is stopped";

    const Outcome timed = run({"--serial", "1", "measure", "--seconds", "1"});
    ASSERT_EQ(timed.exit_code, 0) << timed.err.toStdString();
    const omx::MeasuredFile t = measured(timed.out.toUtf8());
    EXPECT_GE(t.rows.size(), 2);
    // A row without a time counts as 99 s and so fails the bound instead of slipping through.
    EXPECT_LE(t.rows.last().seconds.value_or(99), 1.0);
}

TEST_F(Ctl, LoggerWritesABlockOrARangeOfIt)
{
    simulator->instrument().fill_logger(); // blocks 0..3: 500, 123, 45, 7 values
    // Both ends belong to the range, so 5 to 7 gives three rows. They keep their numbers within
    // the block and are not counted from 1 again.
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
    // Block 3 was filled with 7 values; without --from and --to all of them are written.
    EXPECT_EQ(measured(f.readAll()).rows.size(), 7);
}

TEST_F(Ctl, MeasureAndLoggerRefuseWhatTheyCannotDo)
{
    simulator->instrument().fill_logger();
    // Apart from the missing folder, these are wrong command lines. Several numbers look valid at
    // first: 1e10 is whole but beyond an int, nan and inf parse as doubles, and 1e999 overflows
    // one. Value 8 of block 3 is refused because that block was filled with 7, so here the tool
    // needs the instrument to know the range is wrong.
    const struct {
        const char *name;
        QStringList args;
        int code;
    } cases[] = {
        {"count and seconds", {"--serial", "1", "measure", "--count", "2", "--seconds", "1"}, 2},
        {"count zero", {"--serial", "1", "measure", "--count", "0"}, 2},
        {"count not whole", {"--serial", "1", "measure", "--count", "1.5"}, 2},
        {"seconds not a number", {"--serial", "1", "measure", "--seconds", "bald"}, 2},
        {"seconds nan", {"--serial", "1", "measure", "--seconds", "nan"}, 2},
        {"seconds inf", {"--serial", "1", "measure", "--seconds", "inf"}, 2},
        {"seconds beyond a double", {"--serial", "1", "measure", "--seconds", "1e999"}, 2},
        {"seconds negative", {"--serial", "1", "measure", "--seconds", "-1"}, 2},
        {"seconds zero", {"--serial", "1", "measure", "--seconds", "0"}, 2},
        {"count nan", {"--serial", "1", "measure", "--count", "nan"}, 2},
        {"count inf", {"--serial", "1", "measure", "--count", "inf"}, 2},
        {"count negative", {"--serial", "1", "measure", "--count", "-3"}, 2},
        {"count beyond an int", {"--serial", "1", "measure", "--count", "1e10"}, 2},
        {"count not a number", {"--serial", "1", "measure", "--count", "viele"}, 2},
        {"block not whole", {"--serial", "1", "logger", "--block", "1.5"}, 2},
        {"from nan", {"--serial", "1", "logger", "--block", "0", "--from", "nan", "--to", "3"}, 2},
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
        // Checked for each case without a condition, as none of them may succeed.
        EXPECT_TRUE(r.err.startsWith("omx4710ctl: ")) << c.name;
    }
}

namespace {

QByteArray contents(const QString &path)
{
    QFile f(path);
    // A missing file gives a text of its own, so that it cannot be mistaken for an empty one when
    // contents are compared.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
}

// Replaces the file's whole contents. A failed ASSERT leaves just this helper; the calling test is
// marked as failed but goes on.
void put(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Sets a fault of the instrument once it has received `after` more messages
// that begin with `prefix`, while the tool runs.
class FaultLater {
public:
    // Starts the watching thread at once. The instrument is held by reference, so the simulator
    // must not be replaced while this object lives; in the loops below it is destroyed at the end
    // of a round, before the next simulator is made.
    FaultLater(omx::sim::Instrument &instrument, const omx::sim::Faults &fault, const QByteArray &prefix, int after)
        : thread_([&instrument, fault, prefix, after, this] {
              const auto count = [&] {
                  int n = 0;
                  for (const omx::sim::LogEntry &e : instrument.log())
                      n += e.text.startsWith(prefix) ? 1 : 0;
                  return n;
              };
              // Counted from the messages already logged when the thread starts: with 3 DV? in the
              // log and `after` at 20, the fault comes once there are 23. An empty prefix matches
              // any message.
              const int target = count() + after;
              // The log is polled, so the fault may take effect slightly after the message that
              // completes the count.
              while (!stop_ && count() < target)
                  QThread::msleep(2);
              if (!stop_) {
                  instrument.set_faults(fault);
                  set_ = true;
              }
          })
    {
    }
    ~FaultLater()
    {
        // Ends a watch whose count was never reached, as when the tool stopped early; without the
        // flag the join would wait for messages that no longer come.
        stop_ = true;
        thread_.join();
    }
    // Tests assert this after the run: were it false, the tool would have ended without meeting
    // the fault and the checks that follow would prove nothing.
    bool set() const { return set_; }

private:
    // Declared before thread_, because members are initialised in the order of their declaration
    // and the thread uses both flags from its first moment.
    std::atomic<bool> stop_{false}, set_{false};
    std::thread thread_;
};

omx::sim::Faults hung_up()
{
    omx::sim::Faults f;
    f.closed = true;
    return f;
}

omx::sim::Faults dead()
{
    omx::sim::Faults f;
    f.no_reply = true;
    return f;
}

} // namespace

// A line that hangs up or goes dead in the middle of a transfer: the tool
// stops once the link is lost (three exchanges in a row without an answer),
// says what it did not read, exits 3 and replaces no file.
TEST_F(Ctl, ALostLinkEndsTheTransferAtOnceAndReplacesNoFile)
{
    const struct {
        const char *name;
        const char *command;
        omx::sim::Faults fault;
        const char *said;
    } cases[] = {
        {"read-state, hung up", "read-state", hung_up(), "during the whole-state read"},
        {"read-state, dead", "read-state", dead(), "during the whole-state read"},
        {"write-state, dead", "write-state", dead(), "its settings are partly those of the file"},
    };
    // A faultless run first, since the write-state case needs a valid configuration to send.
    const Outcome read = run({"--serial", "1", "read-state", file("state.cfg")});
    ASSERT_EQ(read.exit_code, 0) << read.err.toStdString();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new simulator for each case, so that the fault of the case before is gone.
        simulator = std::make_unique<omx::sim::BackgroundSimulator>();
        const bool reads = QByteArray(c.command) == "read-state";
        // read-state is aimed at a file with other contents, so that unchanged bytes afterwards
        // show that it was not replaced. write-state is given its own source file, which has to
        // stay as it was.
        const QString target = reads ? file("alt.cfg") : file("state.cfg");
        if (reads)
            put(target, "the earlier file");
        const QByteArray before = contents(target);
        QProcess p;
        QElapsedTimer t;
        t.start();
        start(p, {"--serial", "1", "--timeout", "0.3", c.command, target});
        // Forty messages of any kind get the tool past its start and into the transfer.
        FaultLater later(simulator->instrument(), c.fault, "", 40);
        const Outcome r = finish(p);
        ASSERT_TRUE(later.set());
        EXPECT_EQ(r.exit_code, 3) << r.err.toStdString();
        // At 0.3 s each, three unanswered exchanges cost about 0.9 s. The bound leaves ample room
        // for starting the tool, yet is too short for waiting out a long row of them.
        EXPECT_LT(t.elapsed(), 10000) << "not every exchange still to come waited for its time-out";
        EXPECT_TRUE(r.err.contains(c.said)) << r.err.toStdString();
        EXPECT_FALSE(r.out.contains("written"));
        EXPECT_EQ(contents(target), before);
        // The whole folder is compared, so a temporary file left behind by the tool would show up.
        // alt.cfg is removed at the end of each round, because the write-state case expects
        // state.cfg alone.
        const QStringList files = reads ? QStringList{"alt.cfg", "state.cfg"} : QStringList{"state.cfg"};
        EXPECT_EQ(QDir(work.path()).entryList(QDir::Files), files) << "nothing left aside";
        if (reads) {
            EXPECT_TRUE(r.err.contains("not written")) << r.err.toStdString();
        }
        QFile::remove(file("alt.cfg"));
    }
}

TEST_F(Ctl, ALoggerReadOutCutShortGivesOnlyTheValuesReadAndSaysWhichWereNot)
{
    const struct {
        const char *name;
        bool to_file;
        omx::sim::Faults fault;
    } cases[] = {
        {"to the standard output, hung up", false, hung_up()},
        {"to the standard output, dead", false, dead()},
        {"to a file, hung up", true, hung_up()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const bool to_file = c.to_file;
        simulator = std::make_unique<omx::sim::BackgroundSimulator>();
        simulator->instrument().fill_logger(); // block 0: 500 values
        // A copy of what the instrument holds, against which the values read are compared one by
        // one.
        const std::vector<omx::sim::LoggedValue> stored =
            simulator->instrument().inspect([](omx::sim::Instrument &in) { return in.blocks[0].values; });
        // Put there in each case, though just the last one names it as output: that run must leave
        // these bytes as they are.
        put(file("block0.csv"), "the earlier file");
        QStringList args{"--serial", "1", "--timeout", "0.3", "logger", "--block", "0"};
        if (to_file)
            args << "--output" << file("block0.csv");
        QProcess p;
        start(p, args);
        QElapsedTimer t;
        t.start();
        // 500 values at 7 an exchange take 72 exchanges, so a fault at about the twentieth falls
        // well inside the read-out.
        FaultLater later(simulator->instrument(), c.fault, "DV?", 20); // 7 values an exchange
        const Outcome r = finish(p);
        ASSERT_TRUE(later.set());
        EXPECT_EQ(r.exit_code, 3) << r.err.toStdString();
        EXPECT_LT(t.elapsed(), 15000) << "not every exchange still to come waited for its time-out";
        EXPECT_TRUE(r.err.contains("of block 0 were not read")) << r.err.toStdString();
        // A file is replaced by a complete read-out or not at all, whereas the standard output
        // gets the values that were read. The checks below therefore concern the standard output.
        if (to_file) {
            EXPECT_EQ(contents(file("block0.csv")), "the earlier file");
            EXPECT_TRUE(r.out.isEmpty());
            continue;
        }
        const omx::MeasuredFile m = measured(r.out.toUtf8());
        // The fault comes as the 20th DV? arrives: its reply may already meet it.
        ASSERT_GE(m.rows.size(), 7 * 19);
        // Together with the lower bound of 133 this proves a partial result: some exchanges
        // succeeded and the block was not finished.
        ASSERT_LT(m.rows.size(), 500);
        // The rows have to be the first ones of the block without a gap, so row k must bear the
        // number k + 1 and the value stored at k. An empty value would mean that an unread place
        // was written as a row.
        for (qsizetype k = 0; k < m.rows.size(); ++k) {
            const omx::MeasuredRow &row = m.rows[k];
            ASSERT_EQ(row.number, k + 1);
            ASSERT_FALSE(row.ohm.isEmpty()) << "row " << row.number << " holds no value";
            EXPECT_NEAR(row.ohm.toDouble(), stored[static_cast<std::size_t>(k)].ohm, 1e-3) << "row " << row.number;
        }
        // The report has to begin where the rows end: after 133 rows it names the values 134 to
        // 500.
        EXPECT_TRUE(r.err.contains(QStringLiteral("the values %1 to 500").arg(m.rows.size() + 1))) << r.err.toStdString();
    }
}

TEST_F(Ctl, MeasuringOnADeadLineStopsAfterThreeUnansweredExchanges)
{
    QProcess p;
    QElapsedTimer t;
    t.start();
    // A count far beyond what can be measured before the fault comes, so the run cannot end by
    // itself.
    start(p, {"--serial", "1", "--timeout", "0.3", "measure", "--count", "100000", "--output", file("m.csv")});
    FaultLater later(simulator->instrument(), dead(), "FE?", 5);
    const Outcome r = finish(p);
    ASSERT_TRUE(later.set());
    EXPECT_EQ(r.exit_code, 3) << r.err.toStdString();
    EXPECT_LT(t.elapsed(), 10000);
    const QByteArray written = contents(file("m.csv"));
    // Unlike a state or a logger block, a measurement keeps the rows taken before the link was
    // lost; the line end shows that the last of them is whole.
    EXPECT_TRUE(written.endsWith("\r\n"));
    const omx::MeasuredFile m = measured(written);
    // The bound is below the five FE? messages the fault waits for, so the test does not depend on
    // each of them having brought a value.
    EXPECT_GE(m.rows.size(), 3);
    for (const omx::MeasuredRow &row : m.rows)
        EXPECT_NEAR(row.ohm.toDouble(), 12.3456, 0.05);
    // The count in the message has to agree with the rows that really stand in the file.
    EXPECT_TRUE(r.err.contains(QStringLiteral("after %1 values").arg(m.rows.size()))) << r.err.toStdString();
}

namespace {

// A special file made in the test's folder: a FIFO, or (as root) a character
// device node standing for /dev/full, so that a tool that would replace it
// replaces only this node.
enum class Special { fifo, full_device };

// Returns false when the node cannot be made. For a device that is the usual outcome without root,
// and the caller then leaves the case out instead of failing.
bool make_special(const QString &path, Special kind)
{
    const QByteArray name = QFile::encodeName(path);
    if (kind == Special::fifo)
        return ::mkfifo(name.constData(), 0600) == 0;
    return ::mknod(name.constData(), S_IFCHR | 0600, makedev(1, 7)) == 0;
}

// Gives the file type without the permission bits, so a change of rights does not count as a
// replacement. lstat does not follow links, so a symbolic link put in the place of the node would
// be noticed too. 0 means that there is nothing of that name.
mode_t kind_of(const QString &path)
{
    struct stat st{};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

// Reads a FIFO to its end on a thread of its own (for at most a minute: a
// tool that replaced the FIFO never writes to it).
class FifoReader {
public:
    // O_NONBLOCK lets the open return although nobody writes yet. It happens before the
    // constructor returns, so the FIFO has a reader by the time the tool is started.
    explicit FifoReader(const QString &path)
        : fd_(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK)), thread_([this] { run(); })
    {
    }
    // Waits for the thread and then hands over what it read, which needs no lock after the join.
    // It may be called once, as a thread cannot be joined twice.
    QByteArray bytes()
    {
        thread_.join();
        return bytes_;
    }
    ~FifoReader()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }

private:
    void run()
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (fd_ >= 0 && !stop_ && std::chrono::steady_clock::now() < end) {
            pollfd p{fd_, POLLIN, 0};
            ::poll(&p, 1, 20);
            char chunk[4096];
            // A read of 0 means that no writer has the FIFO open, which is the case both before
            // the tool opens it and after it has closed it. The two are told apart by whether
            // bytes have come. An open FIFO with nothing in it gives -1, and the loop polls again.
            const ssize_t n = ::read(fd_, chunk, sizeof chunk);
            if (n > 0)
                bytes_.append(chunk, static_cast<qsizetype>(n));
            else if (n == 0 && !bytes_.isEmpty())
                break; // the writer has closed it
            else if (n == 0)
                QThread::msleep(5); // no writer yet
        }
        if (fd_ >= 0)
            ::close(fd_);
    }
    // The thread is declared last, so that the descriptor, the flag and the buffer it works with
    // exist before it starts.
    int fd_;
    std::atomic<bool> stop_{false};
    QByteArray bytes_;
    std::thread thread_;
};

} // namespace

// A FIFO or a device of the name is written to, never replaced by a file.
TEST_F(Ctl, SpecialFilesAreWrittenToNeverReplaced)
{
    simulator->instrument().fill_logger();
    // The FIFO cases have to succeed and deliver the data; on the full device writing fails, which
    // is a file error and gives 4.
    const struct {
        const char *name;
        Special kind;
        QStringList args; // %1: the special file
        int code;
    } cases[] = {
        {"read-state into a FIFO", Special::fifo, {"read-state", "%1"}, 0},
        {"logger into a FIFO", Special::fifo, {"logger", "--block", "3", "--output", "%1"}, 0},
        {"measure into a FIFO", Special::fifo, {"measure", "--count", "2", "--output", "%1"}, 0},
        {"read-state onto a full device", Special::full_device, {"read-state", "%1"}, 4},
        {"measure onto a full device", Special::full_device, {"measure", "--count", "2", "--output", "%1"}, 4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = file("special");
        // Clears the node of the round before, since neither mkfifo nor mknod replaces an existing
        // name.
        QFile::remove(path);
        if (!make_special(path, c.kind)) {
            std::printf("left out (no device nodes without root): %s\n", c.name);
            continue;
        }
        // Remembered before the run: a tool that writes a temporary file and renames it over the
        // target would turn this into a regular file.
        const mode_t kind = kind_of(path);
        QStringList args{"--serial", "1"};
        for (const QString &a : c.args)
            args << QString(a).replace("%1", path);
        // The reader has to exist before the tool starts, because opening a FIFO for writing
        // normally blocks until somebody reads from it.
        std::unique_ptr<FifoReader> reader;
        if (c.kind == Special::fifo)
            reader = std::make_unique<FifoReader>(path);
        const Outcome r = run(args);
        EXPECT_EQ(r.exit_code, c.code) << r.err.toStdString();
        EXPECT_EQ(kind_of(path), kind) << "the special file was replaced";
        // QDir::System is needed for the listing to include FIFOs and devices at all. A temporary
        // file beside the node would appear as a second name.
        EXPECT_EQ(QDir(work.path()).entryList(QDir::Files | QDir::System), QStringList{"special"}) << "nothing left aside";
        if (c.code == 4) {
            EXPECT_TRUE(r.err.contains("cannot write")) << r.err.toStdString();
            continue;
        }
        if (!reader)
            continue;
        // Returns once the tool has closed the FIFO, so the data is complete: a whole image of
        // 3900 bytes, the 7 values of block 3, or the 2 values measured.
        const QByteArray got = reader->bytes();
        if (c.args[0] == "read-state")
            EXPECT_EQ(got.size(), 3900);
        else
            EXPECT_EQ(measured(got).rows.size(), c.args[0] == "logger" ? 7 : 2);
    }
}

// A full disc in the middle of a measurement: the file ends with the last
// whole line, and the tool says so with the file error. The disc is made
// full by a file size limit for the tool (a write beyond it fits in part).
TEST_F(Ctl, MeasuringOntoAFullDiscLeavesWholeLines)
{
    const Outcome one = run({"--serial", "1", "measure", "--count", "1", "--output", file("one.csv")});
    ASSERT_EQ(one.exit_code, 0) << one.err.toStdString();
    const QByteArray sample = contents(file("one.csv"));
    // The sample ends with CR LF. Searching backwards from size - 3 passes over that last line end
    // and finds the one before it, so head is the length of everything ahead of the single value
    // and row the length of its line, CR LF included.
    const qsizetype head = sample.lastIndexOf("\r\n", sample.size() - 3) + 2;
    const qsizetype row = sample.size() - head;
    for (const double rows_that_fit : {0.5, 2.5, 3.9}) {
        SCOPED_TRACE(rows_that_fit);
        // With a head of 400 bytes and rows of 60, 2.5 rows give a limit of 550: the rows ending
        // at 460 and 520 fit and the third, which would end at 580, is cut. 0.5 leaves room for
        // the head alone, and 3.9 cuts a row shortly before its end.
        const rlim_t limit = static_cast<rlim_t>(head + rows_that_fit * row);
        QProcess p;
        // Runs in the child between fork and exec, so the limit holds for the tool and not for the
        // test. An ignored signal stays ignored across exec; with its default action SIGXFSZ would
        // kill the tool before it could report the error.
        p.setChildProcessModifier([limit] {
            std::signal(SIGXFSZ, SIG_IGN); // a write beyond the limit fails instead
            const rlimit l{limit, limit};
            ::setrlimit(RLIMIT_FSIZE, &l);
        });
        start(p, {"--serial", "1", "measure", "--count", "20", "--output", file("full.csv")});
        const Outcome r = finish(p);
        EXPECT_EQ(r.exit_code, 4) << r.err.toStdString();
        const QByteArray written = contents(file("full.csv"));
        EXPECT_LE(written.size(), static_cast<qsizetype>(limit));
        ASSERT_TRUE(written.endsWith("\r\n")) << "the file ends mid-line";
        const omx::MeasuredFile m = measured(written);
        // A row cut in the middle of its number could still parse, but would show here as a wrong
        // value.
        for (const omx::MeasuredRow &mr : m.rows)
            EXPECT_NEAR(mr.ohm.toDouble(), 12.3456, 0.05);
        // The message names the last whole row, or says that just the head was written, and must
        // agree with what the file holds.
        EXPECT_TRUE(r.err.contains(m.rows.isEmpty() ? QStringLiteral("head only")
                                                    : QStringLiteral("whole line of value %1").arg(m.rows.size())))
            << r.err.toStdString();
        EXPECT_FALSE(measuring()) << "the measurement is stopped";
    }
}

// Ctrl+C, SIGTERM and a closed pipe while measuring: the measurement is
// stopped in the instrument ("AB") and the line let go, with the usual code.
TEST_F(Ctl, SignalsAndAClosedPipeStopTheMeasurementInTheInstrument)
{
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) { // SIGHUP: the terminal closed
        SCOPED_TRACE(signal);
        QFile::remove(file("m.csv"));
        QProcess p;
        start(p, {"--serial", "1", "measure", "--seconds", "60", "--output", file("m.csv")});
        // until values come
        QElapsedTimer t;
        t.start();
        const auto rows = [&] {
            const omx::MeasuredFileResult m = omx::read_measured_file(contents(file("m.csv")));
            return m.file ? m.file->rows.size() : 0;
        };
        while (rows() < 2 && t.elapsed() < 20000)
            QThread::msleep(20);
        ASSERT_TRUE(measuring());
        const std::size_t before = received().size();
        ::kill(static_cast<pid_t>(p.processId()), signal);
        const Outcome r = finish(p);
        EXPECT_EQ(r.exit_code, 128 + signal) << r.err.toStdString();
        EXPECT_LT(t.elapsed(), 30000);
        const std::vector<QByteArray> all = received();
        const std::vector<QByteArray> after(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
        EXPECT_NE(std::find(after.begin(), after.end(), QByteArray("AB")), after.end()) << "no AB sent";
        EXPECT_FALSE(measuring());
        EXPECT_TRUE(contents(file("m.csv")).endsWith("\r\n"));
    }

    QProcess shell;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("OHMSENTRIX_DOCUMENTS", documents.path());
    env.insert("OHMSENTRIX_COM1", simulator->serial_device());
    env.insert("CTL", CTL_PATH);
    shell.setProcessEnvironment(env);
    const std::size_t before = received().size();
    QElapsedTimer t;
    t.start();
    shell.start("bash", {"-c", "\"$CTL\" --serial 1 measure --seconds 60 | head -1; echo \"status ${PIPESTATUS[0]}\""});
    ASSERT_TRUE(shell.waitForFinished(60000));
    EXPECT_LT(t.elapsed(), 30000) << "the measurement went on after the reader had gone";
    const QString out = QString::fromLocal8Bit(shell.readAllStandardOutput());
    EXPECT_TRUE(out.startsWith("# quorvel Ohmsentrix 4710,Messwerte")) << out.toStdString();
    EXPECT_TRUE(out.endsWith("status 0\n")) << out.toStdString();
    EXPECT_TRUE(shell.readAllStandardError().isEmpty()) << "a closed pipe ends quietly";
    EXPECT_FALSE(measuring());
    const std::vector<QByteArray> all = received();
    const std::vector<QByteArray> after(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
    EXPECT_NE(std::find(after.begin(), after.end(), QByteArray("AB")), after.end()) << "no AB sent";
}

// spc reads any file of measured values, with the file's comparator limits,
// and gives the same figures as the control chart module; it needs no
// instrument.
TEST_F(Ctl, SpcGivesTheFiguresOfAFileWithoutAnInstrument)
{
    std::vector<double> values;
    omx::CsvHead head;
    head.add_number(omx::head_limit_count, "2");
    // In the head the upper limit stands at index 1 and the lower at index 2, while
    // spc::capability further down is given the lower one first.
    head.add_number(omx::head_limits[1], "12.36");
    head.add_number(omx::head_limits[2], "12.33");
    QByteArray csv = omx::csv_head_text(head);
    // (i * 7) % 9 runs 0, 7, 5, 3 and so on, so the first 30 values stay between 12.341 and
    // 12.349. The ten after them are 0.008 higher, at most 12.357 and thus still below the upper
    // limit of 12.36.
    for (int i = 0; i < 40; ++i) {
        // a saw tooth about 12.345 Ohm, moving up from value 30 on
        const double v = 12.345 + 0.001 * ((i * 7) % 9 - 4) + (i >= 30 ? 0.008 : 0.0);
        values.push_back(v);
        omx::MeasuredRow row;
        row.number = i + 1;
        row.ohm = QString::number(v, 'f', 6);
        row.display = row.ohm;
        row.unit = "Ohm";
        row.cls = "GO";
        csv += omx::csv_row_text(row);
        // Taken back from the text with its six decimals, so that the expected figures are worked
        // out from the very numbers the tool reads. Without this the exact comparisons below could
        // fail in the last digits.
        values.back() = row.ohm.toDouble();
    }
    QFile f(file("lot.csv"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(csv);
    f.close();
    // Emptied so that the check for an empty log further down speaks for the spc run alone.
    simulator->instrument().clear_log();

    const Outcome r = run({"spc", file("lot.csv"), "--subgroup", "5", "--chart", "s", "--rules", "nelson", "--baseline",
                           "4", "--json"});
    ASSERT_EQ(r.exit_code, 0) << r.err.toStdString();
    const QJsonObject o = QJsonDocument::fromJson(r.out.toUtf8()).object();
    namespace spc = omx::spc;
    // 40 values in groups of 5 make 8 subgroups. The limits come from the first 4, values 1 to 20,
    // which lie before the shift; the shifted values fill subgroups 7 and 8 and so stand out
    // against them.
    const auto groups = spc::subgroups_of(values, 5);
    const std::optional<spc::ChartLimits> limits = spc::baseline_limits(groups, spc::ChartKind::xbar_s, 4);
    ASSERT_TRUE(limits);
    const std::optional<spc::Capability> cap = spc::capability(values, limits->sigma_within, {12.33, 12.36});
    ASSERT_TRUE(cap);
    EXPECT_EQ(o["values"].toInt(), 40);
    EXPECT_EQ(o["subgroups"].toInt(), 8);
    EXPECT_EQ(o["baseline"].toInt(), 4);
    EXPECT_EQ(o["chart"].toString(), "means and standard deviations");
    EXPECT_EQ(o["location"]["upper"].toDouble(), limits->location.upper);
    EXPECT_EQ(o["spread"]["centre"].toDouble(), limits->spread.centre);
    EXPECT_EQ(o["lower_limit"].toDouble(), 12.33) << "the file's '<' limit";
    EXPECT_EQ(o["upper_limit"].toDouble(), 12.36) << "the file's '>' limit";
    EXPECT_EQ(o["cpk"].toDouble(), *cap->cpk);
    EXPECT_EQ(o["ppk"].toDouble(), *cap->ppk);
    const std::vector<spc::Violation> broken =
        spc::rule_violations(spc::chart_points(groups, spc::ChartKind::xbar_s).location, limits->location,
                             spc::RuleSet::nelson);
    ASSERT_FALSE(broken.empty()) << "the shift breaks a rule";
    const QJsonArray listed = o["violations"].toArray();
    ASSERT_EQ(listed.size(), static_cast<qsizetype>(broken.size()));
    // The module numbers its points from 0, the tool's output counts subgroups from 1.
    EXPECT_EQ(listed[0]["subgroup"].toInt(), static_cast<int>(broken[0].point) + 1) << "subgroups counted from 1";
    EXPECT_EQ(listed[0]["rule"].toInt(), broken[0].rule);
    EXPECT_TRUE(received().empty()) << "no instrument is asked";

    // Without --subgroup each value is a subgroup of its own, and the chart becomes one of
    // individuals and moving ranges.
    const Outcome text = run({"spc", file("lot.csv"), "--rules", "we"});
    ASSERT_EQ(text.exit_code, 0) << text.err.toStdString();
    EXPECT_TRUE(text.out.contains("40 values, 40 subgroups of 1")) << text.out.toStdString();
    EXPECT_TRUE(text.out.contains("chart       individuals and moving range"));
    EXPECT_TRUE(text.out.contains("rules       Western Electric: "));

    // A head without rows: a valid file with nothing to work out, which has a code of its own (6).
    // The junk file is not readable as measured values and counts as a file error (4).
    QFile few(file("few.csv"));
    ASSERT_TRUE(few.open(QIODevice::WriteOnly));
    few.write(omx::csv_head_text({}));
    few.close();
    QFile junk(file("junk.csv"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("this is no file of measured values\n\x01\x02");
    junk.close();
    struct Case {
        const char *name;
        QStringList args;
        int code;
    };
    const Case cases[] = {
        {"no file", {"spc"}, 2},
        {"an interface", {"--serial", "1", "spc", file("lot.csv")}, 2},
        {"subgroup beyond 10", {"spc", file("lot.csv"), "--subgroup", "11"}, 2},
        {"unknown rules", {"spc", file("lot.csv"), "--rules", "mine"}, 2},
        {"unknown chart", {"spc", file("lot.csv"), "--chart", "x"}, 2},
        {"spc option elsewhere", {"--serial", "1", "identify", "--subgroup", "2"}, 2},
        {"missing file", {"spc", file("none.csv")}, 4},
        {"not measured values", {"spc", file("junk.csv")}, 4},
        {"no values", {"spc", file("few.csv")}, 6},
        {"a baseline of one subgroup", {"spc", file("lot.csv"), "--subgroup", "10", "--baseline", "1"}, 0},
    };
    for (const Case &c : cases) {
        const Outcome o2 = run(c.args);
        EXPECT_EQ(o2.exit_code, c.code) << c.name << ": " << o2.err.toStdString();
    }
}

// spc on files a quality engineer should not sign: values beyond any
// measurement, limits reversed, too few values are refused with a reason
// (the line named), never a hang or figures from them.
TEST_F(Ctl, SpcRefusesWhatNoMeasurementGives)
{
    const auto file_of = [](const char *upper, const char *lower, const QList<QByteArray> &values) {
        omx::CsvHead head;
        if (upper) {
            head.add_number(omx::head_limit_count, "2");
            head.add_number(omx::head_limits[1], upper);
            head.add_number(omx::head_limits[2], lower);
        }
        QByteArray csv = omx::csv_head_text(head);
        int n = 0;
        for (const QByteArray &v : values) {
            omx::MeasuredRow row;
            row.number = ++n;
            row.ohm = QString::fromLatin1(v);
            row.display = row.ohm;
            row.unit = "Ohm";
            csv += omx::csv_row_text(row);
        }
        return csv;
    };
    const QList<QByteArray> normal = {"12.1", "12.2", "12.15", "12.12", "12.18", "12.11"};
    const struct {
        const char *name;
        QByteArray bytes;
        QStringList options;
        int code;
        const char *said;
    } cases[] = {
        {"an absurd value", file_of("12.4", "12.0", QList<QByteArray>(normal) << "1e155"), {}, 4, "außerhalb"},
        {"the over-range mark", file_of("12.4", "12.0", QList<QByteArray>(normal) << "9.9E37"), {}, 4, "außerhalb"},
        {"infinity", file_of("12.4", "12.0", QList<QByteArray>(normal) << "inf"), {}, 4, "keine Zahl"},
        {"limits reversed", file_of("12.0", "12.4", normal), {}, 4, "not above"},
        {"one value", file_of(nullptr, nullptr, {"12.1"}), {}, 6, "too few"},
        {"a subgroup larger than the values", file_of(nullptr, nullptr, normal), {"--subgroup", "10"}, 6, "too few"},
    };
    for (const auto &c : cases) {
        put(file("case.csv"), c.bytes);
        QElapsedTimer t;
        t.start();
        const Outcome o = run(QStringList{"spc", file("case.csv")} + c.options);
        EXPECT_LT(t.elapsed(), 10000) << c.name;
        EXPECT_EQ(o.exit_code, c.code) << c.name << ": " << o.err.toStdString() << o.out.toStdString();
        EXPECT_TRUE(o.err.contains(c.said)) << c.name << ": " << o.err.toStdString();
    }
}

// spc on a lot gives the lot's own figures: its settled parts, its subgroup,
// rules and baseline, its limits also when one-sided; options chart it
// otherwise.
TEST_F(Ctl, SpcOnALotTakesTheLotsOwnSettingsAndSettledParts)
{
    omx::LotSettings s;
    s.lot = "L-7";
    s.lower = 12.0; // one-sided
    s.subgroup = 2;
    s.rules = "nelson";
    s.baseline = 3;
    omx::LotFile lot;
    QString error;
    ASSERT_TRUE(lot.create(file("L-7.csv"), s, error)) << error.toStdString();
    const double values[] = {12.1, 12.2, 12.15, 0, 12.12, 12.18, 12.11, 12.14, 12.16, 12.13};
    for (std::size_t i = 0; i < std::size(values); ++i) {
        omx::MeasuredRow row;
        row.part = QStringLiteral("P%1").arg(i);
        row.ohm = values[i] == 0 ? QStringLiteral("12.9") : QString::number(values[i], 'g', 10);
        row.cls = values[i] == 0 ? QStringLiteral("--") : QStringLiteral("GO"); // one part not settled
        ASSERT_TRUE(lot.append(row, error)) << error.toStdString();
    }
    const Outcome o = run({"spc", file("L-7.csv"), "--json"});
    ASSERT_EQ(o.exit_code, 0) << o.err.toStdString();
    const QJsonObject j = QJsonDocument::fromJson(o.out.toUtf8()).object();
    EXPECT_EQ(j["lot"].toString(), "L-7");
    EXPECT_EQ(j["values"].toInt(), 9) << "the settled parts alone";
    EXPECT_EQ(j["subgroup"].toInt(), 2);
    EXPECT_EQ(j["rules"].toString(), "Nelson");
    EXPECT_EQ(j["baseline"].toInt(), 3);
    EXPECT_EQ(j["lower_limit"].toDouble(), 12.0) << "a one-sided lot's limit";
    EXPECT_TRUE(j["upper_limit"].isNull());
    EXPECT_TRUE(j.contains("cpk")) << "capability against the one limit";
    const Outcome other = run({"spc", file("L-7.csv"), "--json", "--subgroup", "1"});
    ASSERT_EQ(other.exit_code, 0) << other.err.toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(other.out.toUtf8()).object()["subgroup"].toInt(), 1) << "the options say otherwise";
}

// lot: parts found by themselves in the virtual fixture, each recorded once
// when settled, with its class against the lot's limits; a second run
// continues the lot.
TEST_F(Ctl, LotRecordsEachPartOnceWhenSettledAndContinues)
{
    omx::sim::ValueSource s;
    s.kind = omx::sim::ValueSource::parts;
    // The fixture's cycle starts with each run, the first part in place
    // long enough to settle however slowly the tool starts.
    s.part_steps = {{12.0, 3.0, 0.3}, {12.5, 2.0, 0.3}};
    simulator->instrument().set_source(s);
    const QString lot = file("L7.csv");
    EXPECT_EQ(run({"--serial", "1", "lot", lot, "--parts", "2", "--lot", "L7", "--calibration-due", "30.6.2027"}).exit_code, 2)
        << "a date as YYYY-MM-DD";
    const Outcome first = run({"--serial", "1", "lot", lot, "--parts", "2", "--lot", "L7", "--lower", "11.9", "--upper",
                               "12.3", "--subgroup", "1", "--equipment", "PM-0815", "--calibration-due", "2027-06-30",
                               "--lot-size", "3"});
    ASSERT_EQ(first.exit_code, 0) << first.err.toStdString();
    simulator->instrument().set_source(s);
    const Outcome second = run({"--serial", "1", "lot", lot, "--parts", "1"});
    ASSERT_EQ(second.exit_code, 0) << second.err.toStdString();
    EXPECT_TRUE(second.err.contains("continued after 2 parts")) << second.err.toStdString();

    const omx::MeasuredFile m = measured(contents(lot));
    EXPECT_EQ(m.kind, omx::MeasuredKind::lot);
    EXPECT_TRUE(m.instrument.contains(omx::sim::Identity{}.serial_number)) << "the head names the instrument measured with";
    ASSERT_EQ(m.rows.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const double v = m.rows[i].ohm.toDouble();
        const bool twelve = std::fabs(v - 12.0) < 0.02, twelve_and_a_half = std::fabs(v - 12.5) < 0.02;
        EXPECT_TRUE(twelve || twelve_and_a_half) << v;
        EXPECT_EQ(m.rows[i].cls, twelve ? "GO" : "HI") << v;
        EXPECT_EQ(m.rows[i].number, i + 1);
        EXPECT_EQ(m.rows[i].attempt, 1);
    }
    EXPECT_NE(m.rows[0].ohm.toDouble() > 12.25, m.rows[1].ohm.toDouble() > 12.25) << "one record per part, in turn";
    QString why;
    const std::optional<omx::LotSettings> settings = omx::lot_settings_of(contents(file("L7.json")), why);
    ASSERT_TRUE(settings) << why.toStdString();
    EXPECT_EQ(settings->equipment, "PM-0815");
    EXPECT_EQ(settings->calibration_due, QDate(2027, 6, 30));
    EXPECT_EQ(settings->planned_parts, 3);
    QFile report(file("L7.pdf"));
    ASSERT_TRUE(report.open(QIODevice::ReadOnly)) << "the lot's report beside it";
    EXPECT_TRUE(report.read(5) == "%PDF-");
    EXPECT_FALSE(measuring()) << "the instrument is left idle";
    EXPECT_EQ(run({"--serial", "1", "lot", lot}).exit_code, 2) << "--parts or --seconds";
}

// log: a series of files across a midnight (the tool's clock set just before
// it) and a gap of the link, every value read in exactly one of them, each
// file with its whole head; SIGTERM ends it with 0 and the instrument stopped.
TEST_F(Ctl, LogWritesASeriesAcrossMidnightAndAGapAndEndsOnSigterm)
{
    const QDir dir(work.path());
    const auto files = [&] { return dir.entryList({"omx4710_*.csv"}, QDir::Files, QDir::Name); };
    // Counts text instead of parsing, which also works on a file whose last line is still being
    // written. It relies on the simulated values beginning with 12.
    const auto rows_in = [&](const QString &f) { return contents(dir.filePath(f)).count(",12."); }; // a value's field
    const auto wait_for = [](const std::function<bool()> &done, int ms) {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < ms)
            QThread::msleep(20);
        // Asked once more after the loop, so that a condition met during the last pause still
        // counts.
        return done();
    };
    // The sink adds to the list while the test thread goes on with its own work, hence the lock.
    std::mutex made_lock;
    std::vector<QByteArray> made; // every value the instrument made, in order
    simulator->instrument().set_log_sink([&](const omx::sim::LogEntry &e) {
        if (e.value > 0) {
            QByteArray number = e.text; // as sent: the value with its unit ("12.3464OHM")
            // Takes the unit off letter by letter, so that 12.3464OHM becomes 12.3464, the form
            // the display field of a row is compared with.
            while (!number.isEmpty() && std::isalpha(static_cast<unsigned char>(number.back())))
                number.chop(1);
            std::lock_guard lock(made_lock);
            made.push_back(number.trimmed());
        }
    });
    QProcess p;
    // The tool's clock starts 1.5 s before midnight, so the change of day comes early in the run.
    // The short time-out makes the loss of the link show quickly.
    start(p, {"--serial", "1", "--timeout", "0.3", "log", "--output-dir", work.path(), "--sync", "0.2"}, QString(),
          {{"OMX4710CTL_CLOCK_START", "2026-12-14T23:59:58.500"}});
    ASSERT_TRUE(wait_for([&] { return files().size() == 2 && rows_in(files()[1]) >= 3; }, 20000))
        << files().join(" ").toStdString();
    simulator->instrument().set_faults(omx::sim::with_fault({}, omx::sim::Fault::no_reply));
    // 2.5 s of silence cover about eight time-outs of 0.3 s, enough for the link to be given up;
    // the message about connecting again is checked below.
    QThread::msleep(2500);
    simulator->instrument().set_faults({});
    ASSERT_TRUE(wait_for([&] { return files().size() == 3 && rows_in(files()[2]) >= 3; }, 20000))
        << files().join(" ").toStdString();
    p.terminate(); // SIGTERM
    const Outcome o = finish(p);
    // For log, SIGTERM is the usual way to end and gives 0, while measure reports 143 for the same
    // signal.
    EXPECT_EQ(o.exit_code, 0) << o.err.toStdString();
    EXPECT_FALSE(measuring()) << "the instrument is left idle";
    EXPECT_TRUE(o.err.contains("connecting again")) << o.err.toStdString();

    // Taken off before the list is read, which from here on happens without the lock.
    simulator->instrument().set_log_sink({});
    // every value the instrument made at most once, in order, in the files
    const QStringList names = files();
    ASSERT_EQ(names.size(), 3);
    // The last digit of the seconds is left open, as starting the tool takes a varying time.
    EXPECT_TRUE(names[0].startsWith("omx4710_2026-12-14_23-59-5")) << names[0].toStdString();
    EXPECT_TRUE(names[1].startsWith("omx4710_2026-12-15_00-00-0")) << names[1].toStdString();
    // The reason each file was begun, in the order of the files: start of the recording, new day,
    // link interrupted. The test looks for it in the head beside the file's number in the series.
    const char *const starts[] = {"Beginn der Aufzeichnung", "neuer Tag", "nach einer Unterbrechung der Verbindung"};
    std::size_t next_made = 0;
    qsizetype rows = 0;
    for (int f = 0; f < 3; ++f) {
        const omx::MeasuredFile m = measured(contents(dir.filePath(names[f])));
        EXPECT_TRUE(m.instrument.contains(omx::sim::Identity{}.serial_number)) << names[f].toStdString();
        bool place = false, start = false;
        for (const auto &[name, value] : m.head) {
            place = place || (name == "Datei der Reihe" && value == QString::number(f + 1));
            start = start || (name == "Begonnen" && value == QString::fromUtf8(starts[f]));
        }
        EXPECT_TRUE(place && start) << names[f].toStdString();
        for (const omx::MeasuredRow &row : m.rows) {
            // The position moves forward only, and across all three files. Values made but lost in
            // the gap are passed over, while one written twice or out of order runs to the end of
            // the list and fails, unless the same reading comes again later. If a, b, c, d were
            // made, a, c, d passes and a, c, b fails.
            while (next_made < made.size() && made[next_made] != row.display.toLatin1())
                ++next_made;
            ASSERT_LT(next_made, made.size()) << "a value the instrument did not make, or out of order: "
                                              << row.display.toStdString() << " (" << names[f].toStdString() << ", row "
                                              << row.number << ", " << made.size() << " made, first "
                                              << (made.empty() ? "" : made.front().toStdString()) << ")";
            ++next_made;
        }
        rows += m.rows.size();
    }
    // The total the tool reports at its end has to equal the rows found in the files.
    EXPECT_TRUE(o.err.contains(QStringLiteral("%1 values in 3 file(s)").arg(rows))) << o.err.toStdString();
}

namespace {

// A client of the SCPI server, as a script talks to it: a line out, a line back.
class ScpiClient {
public:
    // Only begins to connect; connected() waits for the result. No event loop runs in these tests,
    // so the socket makes progress inside its waitFor calls.
    explicit ScpiClient(quint16 port) { socket_.connectToHost(QHostAddress::LocalHost, port); }
    bool connected() { return socket_.state() == QAbstractSocket::ConnectedState || socket_.waitForConnected(3000); }
    void send(const QByteArray &line)
    {
        socket_.write(line + "\n");
        socket_.waitForBytesWritten(3000);
    }
    // The next answer line, or "(none)" after `ms`.
    QByteArray ask(const QByteArray &line, int ms = 3000)
    {
        // The next line to arrive is taken as the answer. One that came too late for an earlier
        // question would be mistaken for it, so a question that timed out must really have none
        // coming.
        send(line);
        return answer(ms);
    }
    QByteArray answer(int ms = 3000)
    {
        QElapsedTimer t;
        t.start();
        // An answer may arrive in pieces, so the loop waits for a whole line and not just for
        // data. The text "(none)" keeps silence apart from an answer that is an empty line.
        while (!socket_.canReadLine() && t.elapsed() < ms)
            socket_.waitForReadyRead(20);
        return socket_.canReadLine() ? socket_.readLine().trimmed() : QByteArray("(none)");
    }
    // Whether the server closed the connection within `ms`.
    bool closed_by_server(int ms = 3000)
    {
        QElapsedTimer t;
        // The socket learns of the close inside waitForDisconnected, so its state has to be asked
        // for again after each short wait.
        t.start();
        while (socket_.state() != QAbstractSocket::UnconnectedState && t.elapsed() < ms)
            socket_.waitForDisconnected(20);
        return socket_.state() == QAbstractSocket::UnconnectedState;
    }

private:
    QTcpSocket socket_;
};

// The port the tool's server listens on, from its error output ("SCPI server on HOST:PORT").
quint16 server_port(QProcess &p, QString &said)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 15000) {
        p.waitForReadyRead(50);
        // Added to the caller's string, since the line may come in parts. The text is then gone
        // from the process, so the caller keeps it for its failure messages and for further
        // searches, such as the one for the status page.
        said += QString::fromLocal8Bit(p.readAllStandardError());
        const QRegularExpressionMatch m = QRegularExpression("SCPI server on [^ ]+:(\\d+)").match(said);
        if (m.hasMatch())
            return static_cast<quint16>(m.captured(1).toUInt());
    }
    // No server listens on port 0, so callers can take it as the sign that the announcement did
    // not come.
    return 0;
}

// The status page's port, from the same error output (after server_port).
quint16 page_port(QProcess &p, QString &said)
{
    for (int i = 0; i < 100; ++i) {
        const QRegularExpressionMatch m = QRegularExpression("status page on http://[^ ]+:(\\d+)/").match(said);
        if (m.hasMatch())
            return static_cast<quint16>(m.captured(1).toUInt());
        p.waitForReadyRead(50);
        said += QString::fromLocal8Bit(p.readAllStandardError());
    }
    return 0;
}

// A request to the status page and all it answers.
QByteArray http_exchange(quint16 port, const QByteArray &request)
{
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, port);
    EXPECT_TRUE(s.waitForConnected(3000));
    s.write(request);
    QByteArray all;
    while (s.waitForReadyRead(3000))
        all += s.readAll();
    return all + s.readAll();
}

} // namespace

// log --listen with an instrument that falls silent: while each exchange
// waits out its time-out (3 s here) the server's own queries are answered
// from memory, and once an exchange has failed they say so.
TEST_F(Ctl, TheServerAnswersWhileTheInstrumentIsSilent)
{
    QProcess p;
    // A long time-out on purpose: a server that shared its thread of work with the exchange could
    // not answer within the 2 s allowed below.
    start(p, {"--serial", "1", "--timeout", "3s", "log", "--output-dir", work.path(), "--listen", "127.0.0.1:0",
              "--status-port", "off"});
    QString said;
    const quint16 port = server_port(p, said);
    ASSERT_NE(port, 0) << said.toStdString();
    ScpiClient c(port);
    ASSERT_TRUE(c.connected());
    ASSERT_EQ(c.ask("SYST:PROG:LINK?"), "CONNECTED");
    simulator->instrument().set_faults(omx::sim::with_fault({}, omx::sim::Fault::no_reply));
    QThread::msleep(300); // inside an exchange that waits for its time-out now
    QSet<QByteArray> links;
    // Twelve rounds with a pause of 400 ms take at least 4.8 s, more than the time-out of 3 s. The
    // questions therefore fall both into the exchange under way and after its failure.
    for (int i = 0; i < 12; ++i) { // past the first time-out
        // far less than the time-out of the exchange in flight
        const QByteArray link = c.ask("SYST:PROG:LINK?", 2000);
        EXPECT_NE(link, "(none)") << "asked " << i;
        links.insert(link);
        // Two commas make three fields: the query keeps its form while the instrument is silent.
        EXPECT_EQ(c.ask("SYST:PROG:VAL?", 2000).count(','), 2);
        QThread::msleep(400);
    }
    // Which of the three states is met depends on the moment of asking, so one of them is enough.
    EXPECT_TRUE(links.contains("SILENT") || links.contains("LOST") || links.contains("RECONNECTING"))
        << QList<QByteArray>(links.begin(), links.end()).join(' ').toStdString();
    simulator->instrument().set_faults({});
    p.terminate();
    EXPECT_EQ(finish(p).exit_code, 0);
}

// A client reads the server's own errors first, then the instrument's queue,
// as SCPI clients expect (PyMeasure's check_errors): a command the
// instrument refused is said with the instrument's error and takes no lock.
TEST_F(Ctl, ServePassesTheInstrumentsErrorsOn)
{
    QProcess p;
    QString said;
    const quint16 port = serve_on_loopback(p, said);
    ASSERT_NE(port, 0) << said.toStdString();
    ScpiClient a(port);
    ASSERT_TRUE(a.connected());
    a.send("FOO:BAR");
    EXPECT_EQ(a.ask("SYST:ERR?"), "-113,\"Undefined header\"") << "the instrument's error";
    EXPECT_EQ(a.ask("SYST:ERR?"), "0,\"No error\"");
    EXPECT_EQ(a.ask("SYST:PROG:LOCK?"), "0") << "a refused command takes no lock";
    a.send("SENS:AVER:COUN 9999999");
    EXPECT_EQ(a.ask("SYST:ERR?"), "-222,\"Data out of range\"");
    EXPECT_EQ(a.ask("SYST:PROG:LOCK?"), "0");
    a.send("FOO?"); // an unknown query: no answer, the instrument's error
    EXPECT_EQ(a.ask("SYST:ERR?", 8000), "-113,\"Undefined header\"");
    a.send(QByteArray(2000, 'X')); // the server's own error comes first
    a.send("FOO:BAR");
    EXPECT_EQ(a.ask("SYST:ERR?"), "-223,\"Too much data\"");
    EXPECT_EQ(a.ask("SYST:ERR?"), "-113,\"Undefined header\"");
    a.send("INIT:CONT OFF");
    EXPECT_EQ(a.ask("SYST:ERR?"), "0,\"No error\"");
    EXPECT_EQ(a.ask("SYST:PROG:LOCK?"), "1") << "a command taken locks";
    p.terminate();
    EXPECT_EQ(finish(p).exit_code, 0);
}

// serve: the instrument's queries answered through the driver, the server's
// own from memory; one client changes the instrument at a time; a line too
// long is an error and the connection stays; no more clients than allowed.
TEST_F(Ctl, ServeSharesTheInstrumentWithItsGuards)
{
    QProcess p;
    QString said;
    const quint16 port = serve_on_loopback(p, said);
    ASSERT_NE(port, 0) << said.toStdString();
    ScpiClient a(port), b(port);
    ASSERT_TRUE(a.connected() && b.connected());
    EXPECT_EQ(a.ask("*IDN?"), "quorvel,Ohmsentrix 4710,471012345,V1210,1.07");
    EXPECT_EQ(a.ask("syst:prog:link?"), "CONNECTED") << "short forms in any case";
    EXPECT_EQ(a.ask("SYSTem:PROGram:VALue?"), "9.91E+37,\"\",\"\"") << "nothing measured yet";

    a.send(QByteArray(2000, 'X'));
    EXPECT_EQ(a.ask("SYST:ERR?"), "-223,\"Too much data\"");
    EXPECT_EQ(a.ask("*IDN?").left(7), "quorvel") << "the connection stays usable";

    a.send("INIT:CONT OFF"); // a setting: a takes the lock
    EXPECT_EQ(a.ask("SYST:PROG:LOCK?"), "1");
    EXPECT_EQ(a.ask("SYST:ERR?"), "0,\"No error\"");
    b.send("INIT:CONT ON");
    EXPECT_EQ(b.ask("SYST:ERR?"), "-203,\"Command protected\"") << "refused while a holds the lock";
    EXPECT_EQ(b.ask("*IDN?").left(7), "quorvel") << "queries for everyone";
    a.send("SYST:PROG:UNL");
    b.send("INIT:CONT ON");
    EXPECT_EQ(b.ask("SYST:ERR?"), "0,\"No error\"");
    EXPECT_EQ(b.ask("SYST:PROG:LOCK?"), "1");
    EXPECT_EQ(a.ask("SYST:PROG:LOCK?"), "0");

    std::vector<std::unique_ptr<ScpiClient>> more;
    for (int i = 0; i < 6; ++i) { // with a and b, the 8 allowed
        more.push_back(std::make_unique<ScpiClient>(port));
        ASSERT_TRUE(more.back()->connected());
    }
    EXPECT_EQ(more.back()->ask("SYST:PROG:LINK?"), "CONNECTED");
    ScpiClient ninth(port);
    EXPECT_TRUE(ninth.closed_by_server()) << "a ninth client is not taken";

    p.terminate();
    const Outcome o = finish(p);
    EXPECT_EQ(o.exit_code, 0) << o.err.toStdString();
}

// Beyond localhost only with a token; before it, nothing is answered.
TEST_F(Ctl, ServeBeyondLocalhostNeedsItsToken)
{
    EXPECT_EQ(run({"--serial", "1", "serve", "--listen", "0.0.0.0:0", "--status-port", "off"}).exit_code, 2);
    put(file("token"), "s3cr3t\n");
    const Outcome readable = run({"--serial", "1", "serve", "--listen", "0.0.0.0:0", "--token-file", file("token")});
    EXPECT_EQ(readable.exit_code, 2) << "a token others can read is refused";
    EXPECT_TRUE(readable.err.contains("chmod 600")) << readable.err.toStdString();
    // a credential systemd gave the service: its user's alone, the access list shown as the group's bits
    const QString credentials = file("credentials");
    ASSERT_TRUE(QDir().mkpath(credentials));
    put(credentials + "/token", "s3cr3t\n");
    ASSERT_EQ(::chmod(QFile::encodeName(credentials + "/token").constData(), 0440), 0);
    QProcess credential;
    start(credential, {"--serial", "1", "serve", "--listen", "0.0.0.0:0", "--token-file", credentials + "/token", "--status-port", "off"},
          QString(), {{"CREDENTIALS_DIRECTORY", credentials}});
    QString credential_said;
    EXPECT_NE(server_port(credential, credential_said), 0) << credential_said.toStdString();
    credential.terminate();
    finish(credential);
    EXPECT_EQ(run({"--serial", "1", "serve", "--listen", "0.0.0.0:0", "--token-file", file("token")}, QString(),
                  {{"CREDENTIALS_DIRECTORY", credentials}})
                  .exit_code,
              2)
        << "outside the credentials directory the token is checked as always";
    ASSERT_EQ(::chmod(QFile::encodeName(file("token")).constData(), 0600), 0);
    QProcess p;
    start(p, {"--serial", "1", "serve", "--listen", "0.0.0.0:0", "--token-file", file("token"), "--status-port", "0"});
    QString said;
    const quint16 port = server_port(p, said);
    ASSERT_NE(port, 0) << said.toStdString();
    // the status page needs the token too
    const quint16 http = page_port(p, said);
    ASSERT_NE(http, 0) << said.toStdString();
    const auto get = [http](const QByteArray &request) { return http_exchange(http, request); };
    EXPECT_TRUE(get("GET /status.json HTTP/1.1\r\n\r\n").startsWith("HTTP/1.1 401"));
    EXPECT_TRUE(get("GET /status.json?token=wrong HTTP/1.1\r\n\r\n").startsWith("HTTP/1.1 401"));
    EXPECT_TRUE(get("GET /status.json?token=s3cr3t HTTP/1.1\r\n\r\n").startsWith("HTTP/1.1 200"));
    EXPECT_TRUE(get("GET / HTTP/1.1\r\nAuthorization: Bearer s3cr3t\r\n\r\n").startsWith("HTTP/1.1 200"));
    ScpiClient silent(port); // connects and sends no token
    ASSERT_TRUE(silent.connected());
    QElapsedTimer silent_since;
    silent_since.start();
    // wrong tokens: the client closed after three, and the journal says so
    ScpiClient guesser(port);
    ASSERT_TRUE(guesser.connected());
    for (int i = 0; i < 3; ++i)
        guesser.send("SYST:PROG:AUTH \"guess\"");
    EXPECT_TRUE(guesser.closed_by_server());
    ScpiClient c(port);
    ASSERT_TRUE(c.connected());
    EXPECT_EQ(c.ask("*IDN?", 500), "(none)") << "no answer without the token";
    c.send("SYST:PROG:AUTH \"wrong\"");
    EXPECT_EQ(c.ask("SYST:ERR?", 500), "(none)");
    c.send("SYST:PROG:AUTH \"s3cr3t\"");
    EXPECT_EQ(c.ask("SYST:ERR?"), "-203,\"Command protected\"") << "what was refused before is in its queue";
    EXPECT_EQ(c.ask("*IDN?").left(7), "quorvel");
    EXPECT_TRUE(silent.closed_by_server(15000)) << "no token within its deadline: its place freed";
    EXPECT_GE(silent_since.elapsed(), 9000) << "not before the deadline";
    p.terminate();
    const Outcome o = finish(p);
    EXPECT_EQ(o.exit_code, 0);
    EXPECT_TRUE((said + o.err).contains("closed: 3 wrong tokens")) << (said + o.err).toStdString();
    EXPECT_TRUE((said + o.err).contains("closed: no token within 10 s")) << (said + o.err).toStdString();
}

// log --listen: the newest value and the statistics answered from memory
// while the log goes on; every answered value is one the file holds.
TEST_F(Ctl, LogServesItsNewestValueWhileItLogs)
{
    QProcess p;
    start(p, {"--serial", "1", "log", "--output-dir", work.path(), "--listen", "127.0.0.1:0", "--status-port", "0"});
    QString said;
    const quint16 port = server_port(p, said);
    ASSERT_NE(port, 0) << said.toStdString();
    ScpiClient c(port);
    ASSERT_TRUE(c.connected());
    QThread::msleep(500);
    QList<QByteArray> answered;
    for (int i = 0; i < 300; ++i) {
        answered.append(c.ask("SYST:PROG:VAL?"));
        QThread::msleep(2);
    }
    const QList<QByteArray> stats = c.ask("SYST:PROG:STAT?").split(',');
    // the status page: the same as the server's own queries, read only
    const quint16 http = page_port(p, said);
    ASSERT_NE(http, 0) << said.toStdString();
    const auto get = [http](const QByteArray &request) { return http_exchange(http, request); };
    const QByteArray json = get("GET /status.json HTTP/1.1\r\nHost: x\r\n\r\n");
    ASSERT_TRUE(json.startsWith("HTTP/1.1 200 OK")) << json.toStdString();
    const QJsonObject status = QJsonDocument::fromJson(json.mid(json.indexOf("\r\n\r\n") + 4)).object();
    const QByteArray newest = c.ask("SYST:PROG:VAL?");
    EXPECT_TRUE(newest.startsWith(QByteArray::number(status["value"].toDouble(), 'g', 10)) ||
                status["time"].toString() != QString::fromUtf8(newest.split(',').value(1)).remove('"'))
        << "the page's value is the server's newest: " << newest.toStdString() << " / " << json.toStdString();
    EXPECT_EQ(status["link"].toString(), "CONNECTED");
    EXPECT_GT(status["statistics"]["n"].toInt(), 0);
    EXPECT_TRUE(get("GET / HTTP/1.1\r\n\r\n").contains("<title>Ohmsentrix 4710</title>"));
    EXPECT_TRUE(get("GET /else HTTP/1.1\r\n\r\n").startsWith("HTTP/1.1 404"));
    EXPECT_TRUE(get("POST / HTTP/1.1\r\n\r\n").startsWith("HTTP/1.1 405"));
    EXPECT_TRUE(get(QByteArray(9000, 'G')).startsWith("HTTP/1.1 413")) << "a request too long is refused";
    p.terminate();
    const Outcome o = finish(p);
    ASSERT_EQ(o.exit_code, 0) << o.err.toStdString();
    const QStringList names = QDir(work.path()).entryList({"omx4710_*.csv"}, QDir::Files);
    ASSERT_EQ(names.size(), 1);
    const omx::MeasuredFile m = measured(contents(work.path() + "/" + names[0]));
    QSet<QString> times;
    for (const omx::MeasuredRow &row : m.rows)
        times.insert(row.time);
    int distinct = 0;
    QByteArray before;
    for (const QByteArray &a : answered) {
        const QList<QByteArray> f = a.split(',');
        ASSERT_EQ(f.size(), 3) << a.toStdString();
        EXPECT_TRUE(times.contains(QString::fromUtf8(f[1].mid(1, f[1].size() - 2)))) << "a value the file holds: " << a.toStdString();
        distinct += a != before;
        before = a;
    }
    EXPECT_GT(distinct, 3) << "the newest value follows the log";
    ASSERT_EQ(stats.size(), 5);
    EXPECT_GT(stats[0].toInt(), 0);
    EXPECT_LE(stats[0].toInt(), m.rows.size());
}

namespace {

// The resident memory of a process, in MB.
double resident_mb(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// Values the virtual instrument makes in turn, each telling its number:
// 10.000, 10.001, ... 10.999 Ohm.
constexpr int numbered_values = 1000;
int number_of_value(double ohm)
{
    return static_cast<int>(std::lround((ohm - 10.0) * 1000.0));
}

} // namespace

// log --listen against clients that try to stop it, starve it, steal its
// values, pass the lock, take every place or its memory: each attack is
// refused or bounded, a good client is answered meanwhile, and the files
// hold every value the instrument made while the log ran, in order, each
// once and right.
TEST_F(Ctl, NoClientStopsStarvesOrBypassesTheLog)
{
    omx::sim::ValueSource numbered;
    numbered.kind = omx::sim::ValueSource::script;
    for (int k = 0; k < numbered_values; ++k)
        numbered.sequence.push_back(10.0 + k / 1000.0);
    simulator->instrument().set_source(numbered);
    QProcess p;
    start(p, {"--serial", "1", "log", "--output-dir", work.path(), "--listen", "127.0.0.1:0", "--status-port", "off"});
    QString said;
    const quint16 port = server_port(p, said);
    ASSERT_NE(port, 0) << said.toStdString();
    ScpiClient good(port);
    ASSERT_TRUE(good.connected());
    const auto round_trip_ms = [&good] {
        QElapsedTimer t;
        t.start();
        EXPECT_EQ(good.ask("*IDN?").left(7), "quorvel");
        return t.elapsed();
    };
    QThread::msleep(1000);
    std::vector<qint64> usual;
    for (int i = 0; i < 5; ++i)
        usual.push_back(round_trip_ms());
    std::sort(usual.begin(), usual.end());
    const double rss_before = resident_mb(p.processId());
    const auto settings = [this] {
        return simulator->instrument().inspect([](omx::sim::Instrument &in) {
            return std::tuple(in.settings.nplc, in.settings.continuous, in.settings.range, in.measuring);
        });
    };
    const auto settings_before = settings();
    QList<double> served_values; // values the clients were given

    const struct Attack {
        const char *name;
        std::function<void()> run;
    } attacks[] = {
        {"commands that would stop or change the measurement",
         [&] {
             ScpiClient c(port);
             ASSERT_TRUE(c.connected());
             for (const char *line : {"AB", "*RST", "INIT:CONT OFF", "SENS:FRES:NPLC MAX", "*RCL 3", "IN",
                                      "SENS:FRES:RANG:MAN 2KOHM", "CALC:LIM:STAT 1", "*CLS", "SENS:FRES:NPLC MAX;RANG:AUTO 1",
                                      ":DISP:CONT 0.5;:ABORT", "AB;*IDN?"}) {
                 c.send(line);
                 EXPECT_EQ(c.ask("SYST:ERR?"), "-221,\"Settings conflict\"") << line;
             }
             EXPECT_EQ(c.ask("*ESR?"), "(none)") << "a query clearing the status the log reads is refused";
             EXPECT_EQ(c.ask("SYST:ERR?"), "-221,\"Settings conflict\"");
         }},
        {"values and the operation status polled",
         [&] {
             ScpiClient c(port);
             ASSERT_TRUE(c.connected());
             QElapsedTimer t;
             t.start();
             while (t.elapsed() < 3000) {
                 const QByteArray fe = c.ask("FE?");
                 const QByteArray number = fe.left(fe.indexOf("OHM"));
                 bool ok = false;
                 served_values.append(number.toDouble(&ok));
                 EXPECT_TRUE(ok) << fe.toStdString();
                 for (int i = 0; i < 3; ++i) {
                     const int status = c.ask("STAT:OPER?").toInt();
                     EXPECT_TRUE(status == 0x10 || status == 0x110) << status;
                     QThread::msleep(100);
                 }
             }
         }},
        {"a query every 40 ms, and 200 in one write",
         [&] {
             ScpiClient c(port);
             ASSERT_TRUE(c.connected());
             QElapsedTimer t;
             t.start();
             while (t.elapsed() < 3000) {
                 c.send("*IDN?");
                 QThread::msleep(40);
             }
             QByteArray many;
             for (int i = 0; i < 200; ++i)
                 many += "*IDN?\n";
             c.send(many.chopped(1));
             // one exchange of a client between two readings, the clients in turn
             for (int i = 0; i < 5; ++i)
                 EXPECT_LT(round_trip_ms(), 1000) << "the good client takes its turn";
             int answered = 0;
             while (c.answer(1000).startsWith("quorvel"))
                 ++answered;
             EXPECT_GT(answered, 20);
         }},
        {"the lock passed by a compound line, white space or a NUL",
         [&] {
             ScpiClient a(port), b(port);
             ASSERT_TRUE(a.connected() && b.connected());
             a.send("DISP:CONT 0.7"); // allowed while logging: a takes the lock
             EXPECT_EQ(a.ask("SYST:ERR?"), "0,\"No error\"");
             EXPECT_EQ(a.ask("SYST:PROG:LOCK?"), "1");
             for (const QByteArray &line : {QByteArray("sens:fres:nplc\tmax;*IDN?"), QByteArray("DISP:CONT 0.3;*IDN?"),
                                            QByteArray("*IDN?;DISP:CONT 0.3")}) {
                 b.send(line);
                 EXPECT_EQ(b.ask("SYST:ERR?"), "-203,\"Command protected\"") << line.toStdString();
             }
             b.send(QByteArray("sens:fres:nplc\tmed\0?", 20));
             EXPECT_EQ(b.ask("SYST:ERR?"), "-102,\"Syntax error\"");
             a.send("sens:fres:nplc\tmax;*IDN?");
             EXPECT_EQ(a.ask("SYST:ERR?"), "-221,\"Settings conflict\"") << "the lock's holder keeps off the log too";
             a.send("SYST:PROG:UNL");
             EXPECT_EQ(simulator->instrument().inspect([](omx::sim::Instrument &in) { return in.settings.contrast; }), 0.7);
         }},
        {"every place taken by idle and slow clients",
         [&] {
             std::vector<std::unique_ptr<ScpiClient>> idle, slow;
             for (int i = 0; i < 7; ++i) { // with the good client, every place
                 auto &group = i < 4 ? idle : slow;
                 group.push_back(std::make_unique<ScpiClient>(port));
                 ASSERT_TRUE(group.back()->connected());
             }
             QElapsedTimer t;
             t.start();
             while (t.elapsed() < 6000) { // longer than a client may idle when another needs its place
                 for (auto &s : slow)
                     s->send("*"); // a byte a second, its line never ended
                 round_trip_ms();
                 QThread::msleep(1000);
             }
             ScpiClient newcomer(port);
             ASSERT_TRUE(newcomer.connected());
             EXPECT_EQ(newcomer.ask("*IDN?").left(7), "quorvel") << "an idle client made room";
         }},
        {"answers never read",
         [&] {
             ScpiClient c(port);
             ASSERT_TRUE(c.connected());
             QByteArray many;
             for (int i = 0; i < 20000; ++i)
                 many += "SYST:PROG:STAT?\n";
             QElapsedTimer t;
             t.start();
             while (t.elapsed() < 4000) {
                 c.send(many.chopped(1));
                 EXPECT_LT(round_trip_ms(), 1000) << "the good client waits";
             }
             EXPECT_LT(resident_mb(p.processId()), rss_before + 40) << "the tool's memory stays bounded";
         }},
    };
    for (const Attack &a : attacks) {
        SCOPED_TRACE(a.name);
        a.run();
        const qint64 ms = round_trip_ms();
        EXPECT_LT(ms, std::max<qint64>(1000, 5 * usual[2])) << "the good client answered as usual after it";
        EXPECT_EQ(good.ask("SYST:PROG:LINK?"), "CONNECTED");
    }
    EXPECT_EQ(settings(), settings_before) << "the measurement's settings as the log began";
    const qint64 made_at_end = simulator->instrument().inspect([](omx::sim::Instrument &in) { return in.values_made; });
    p.terminate();
    const Outcome o = finish(p);
    ASSERT_EQ(o.exit_code, 0) << o.err.toStdString();
    EXPECT_FALSE(o.err.contains("stopped measuring")) << o.err.toStdString();

    const QStringList names = QDir(work.path()).entryList({"omx4710_*.csv"}, QDir::Files, QDir::Name);
    ASSERT_EQ(names.size(), 1) << "one file: no gap, no restart";
    const omx::MeasuredFile m = measured(contents(work.path() + "/" + names[0]));
    ASSERT_GT(m.rows.size(), 100u);
    int missing = 0;
    QSet<int> logged;
    for (std::size_t i = 0; i < m.rows.size(); ++i) {
        const int n = number_of_value(m.rows[i].ohm.toDouble());
        logged.insert(n);
        if (i > 0) {
            const int before = number_of_value(m.rows[i - 1].ohm.toDouble());
            const int step = (n - before + numbered_values) % numbered_values;
            EXPECT_GE(step, 1) << "a value twice or out of order at row " << i + 1;
            missing += std::max(0, step - 1);
        }
    }
    const double share = double(m.rows.size()) / double(m.rows.size() + missing);
    EXPECT_GE(share, 0.99) << missing << " of " << m.rows.size() + missing << " values made were not logged";
    EXPECT_LE(made_at_end - qint64(m.rows.size()), 3) << "every value made is in the file";
    for (const double v : served_values)
        EXPECT_TRUE(logged.contains(number_of_value(v))) << "a value a client got is one the log holds: " << v;
    std::printf("good client's round trip before the attacks: %lld %lld %lld ms (min median max); %zu values logged, %d missing\n",
                static_cast<long long>(usual.front()), static_cast<long long>(usual[2]), static_cast<long long>(usual.back()),
                m.rows.size(), missing);
}

namespace {

// The processor time a process has used, in seconds.
double processor_seconds(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray stat = f.readAll();
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / double(::sysconf(_SC_CLK_TCK));
}

} // namespace

// The status page under a flood of connections, with few file descriptors:
// short of descriptors it stops accepting rather than failing to without
// end (a core spinning), and the SCPI port answers again once the flood is
// gone.
TEST_F(Ctl, AFloodOfPageConnectionsWithFewDescriptorsSpinsNothing)
{
    QProcess p;
    p.setChildProcessModifier([] {
        const rlimit l{40, 40}; // fewer than the page's bound and what the tool holds besides
        ::setrlimit(RLIMIT_NOFILE, &l);
    });
    start(p, {"--serial", "1", "serve", "--listen", "127.0.0.1:0", "--status-port", "0"});
    QString said;
    const quint16 port = server_port(p, said);
    ASSERT_NE(port, 0) << said.toStdString();
    const quint16 http = page_port(p, said);
    ASSERT_NE(http, 0) << said.toStdString();
    std::vector<std::unique_ptr<QTcpSocket>> flood;
    for (int i = 0; i < 120; ++i) { // more than the page takes, and than the tool has descriptors
        flood.push_back(std::make_unique<QTcpSocket>());
        flood.back()->connectToHost(QHostAddress::LocalHost, http);
    }
    QThread::msleep(500); // the system connects them, as many as its queue takes
    const double before = processor_seconds(p.processId());
    QThread::msleep(2000);
    const double used = processor_seconds(p.processId()) - before;
    EXPECT_LT(used, 0.5) << "the tool spins while the flood lasts: " << used << " s of 2 s";
    flood.clear();
    // accepting again once descriptors are free (a client tries again, as a script would)
    QByteArray answer;
    QElapsedTimer t;
    t.start();
    while (!answer.startsWith("quorvel") && t.elapsed() < 15000) {
        ScpiClient c(port);
        if (c.connected())
            answer = c.ask("*IDN?", 1000);
        if (!answer.startsWith("quorvel"))
            QThread::msleep(200);
    }
    EXPECT_EQ(answer.left(7), "quorvel") << "the SCPI port answers again";
    p.terminate();
    EXPECT_EQ(finish(p).exit_code, 0);
}

// An instrument that stops measuring by itself (its front panel, a power
// dip) is noticed by the log: started again, in a new file whose head says
// why, and a line in the journal.
TEST_F(Ctl, TheLogStartsAnInstrumentThatStoppedMeasuringAgain)
{
    QProcess p;
    start(p, {"--serial", "1", "log", "--output-dir", work.path()});
    QElapsedTimer t;
    t.start();
    while (measured_rows(QDir(work.path()).filePath(QDir(work.path()).entryList({"omx4710_*.csv"}).value(0))) < 5 &&
           t.elapsed() < 15000)
        QThread::msleep(50);
    simulator->instrument().inspect([](omx::sim::Instrument &in) {
        in.stop_measuring();
        return 0;
    });
    QString said;
    t.restart();
    while (!said.contains("started again") && t.elapsed() < 15000) {
        p.waitForReadyRead(100);
        said += QString::fromLocal8Bit(p.readAllStandardError());
    }
    EXPECT_TRUE(said.contains("the instrument stopped measuring after")) << said.toStdString();
    t.restart();
    QStringList names;
    while (t.elapsed() < 15000) {
        names = QDir(work.path()).entryList({"omx4710_*.csv"}, QDir::Files, QDir::Name);
        if (names.size() == 2 && measured_rows(work.path() + "/" + names[1]) >= 3)
            break;
        QThread::msleep(50);
    }
    p.terminate();
    ASSERT_EQ(finish(p).exit_code, 0);
    ASSERT_EQ(names.size(), 2) << "a new file after the restart";
    EXPECT_TRUE(contents(work.path() + "/" + names[1]).contains("nachdem das Gerät aufgehört hatte zu messen (neu gestartet)"));
    EXPECT_GE(measured_rows(work.path() + "/" + names[1]), 3) << "values again";
}

// One version, the project's, shown by the tool and the program (which needs
// no display for it).
TEST_F(Ctl, VersionIsTheProjects)
{
    const Outcome tool = run({"--version"});
    EXPECT_EQ(tool.exit_code, 0);
    EXPECT_EQ(tool.out, QStringLiteral("omx4710ctl %1\n").arg(OMX_VERSION));
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The test runner sets the off-screen platform in its own environment. Both variables are
    // removed, so that the program cannot fall back on it and has to answer without a display.
    env.remove("QT_QPA_PLATFORM");
    env.remove("DISPLAY");
    program.setProcessEnvironment(env);
    program.start(PROGRAM_PATH, {"--version"});
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_EQ(QString::fromLocal8Bit(program.readAllStandardOutput()), QStringLiteral("omx4710 %1\n").arg(OMX_VERSION));
}

// Standard output is the data's: "--output -" names it, and what cannot be
// written there (a full disc: /dev/full) exits 4 as a file that cannot.
TEST_F(Ctl, StandardOutputIsWrittenOrTheExitCodeSaysSo)
{
    const Outcome dash = run({"--serial", "1", "measure", "--count", "2", "--output", "-"});
    EXPECT_EQ(dash.exit_code, 0) << dash.err.toStdString();
    EXPECT_EQ(measured(dash.out.toUtf8()).rows.size(), 2u) << "the values on standard output";
    EXPECT_FALSE(QFile::exists(QDir::current().filePath("-"))) << "no file named -";
    for (const QStringList &arguments : {QStringList{"--serial", "1", "identify"}, QStringList{"--help"}}) {
        QProcess p;
        p.setStandardOutputFile(QStringLiteral("/dev/full"));
        start(p, arguments);
        const Outcome full = finish(p);
        EXPECT_EQ(full.exit_code, 4) << arguments.join(' ').toStdString();
        EXPECT_TRUE(full.err.contains("standard output cannot be written")) << full.err.toStdString();
    }
}

// A command line the tool cannot follow says what is wrong with it, and
// suggests the command meant when one is near.
TEST_F(Ctl, AWrongCommandLineSaysWhatIsWrong)
{
    const struct {
        QStringList arguments;
        const char *said;
    } cases[] = {
        {{"mesure"}, "unknown command \"mesure\"; did you mean \"measure\"?"},
        {{"serv"}, "did you mean \"serve\"?"},
        {{"foo"}, "unknown command \"foo\" (omx4710ctl --help lists them)"},
        {{}, "no command"},
        {{"identify", "extra"}, "identify takes no file or word (\"extra\")"},
        {{"read-state"}, "read-state needs a file"},
        {{"read-state", "a.cfg", "b.cfg"}, "read-state takes one file, not also \"b.cfg\""},
        {{"--serial", "1", "--baud", "5000", "identify"}, "--baud one of the instrument's rates"},
    };
    for (const auto &c : cases) {
        const Outcome o = run(c.arguments);
        EXPECT_EQ(o.exit_code, 2) << c.arguments.join(' ').toStdString();
        EXPECT_TRUE(o.err.contains(QString::fromUtf8(c.said))) << c.arguments.join(' ').toStdString() << ": " << o.err.toStdString();
    }
    // the report and the virtual instrument tell their version, and their help on standard output
    for (const auto &[path, name] : {std::pair{REPORT_PATH, "omx4710-report"}, std::pair{SIM_PATH, "omx4710-sim"},
                                     std::pair{PROGRAM_PATH, "omx4710"}}) {
        for (const char *option : {"--version", "--help"}) {
            QProcess p;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("QT_QPA_PLATFORM", "offscreen");
            p.setProcessEnvironment(env);
            p.start(QString::fromUtf8(path), {QString::fromLatin1(option)});
            ASSERT_TRUE(p.waitForFinished(30000));
            EXPECT_EQ(p.exitCode(), 0) << name << " " << option;
            const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
            if (QByteArray(option) == "--version")
                EXPECT_EQ(out.trimmed(), QStringLiteral("%1 %2").arg(QLatin1String(name), QStringLiteral(OMX_VERSION)));
            else
                EXPECT_TRUE(out.contains("--version")) << name << ": " << out.toStdString();
        }
    }
}

// The manual page names every option the tool takes (its help comes from the
// tool's one table of options), and none the tool does not know.
TEST_F(Ctl, TheManualPageNamesTheOptionsOfTheHelp)
{
    const QRegularExpression option(QStringLiteral("--[a-z][a-z-]*"));
    QSet<QString> in_help;
    for (const QRegularExpressionMatch &m : option.globalMatch(run({"--help"}).out))
        in_help << m.captured(0);
    QFile page(QStringLiteral(MANUAL_PAGE));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    const QString roff = QString::fromUtf8(page.readAll()).replace(QStringLiteral("\\-"), QStringLiteral("-"));
    QSet<QString> in_page;
    for (const QRegularExpressionMatch &m : option.globalMatch(roff))
        in_page << m.captured(0);
    for (const char *simulator : {"--pty", "--pty-file"}) // the virtual instrument's, in an example
        in_page.remove(QString::fromLatin1(simulator));
    EXPECT_GT(in_help.size(), 30);
    for (const QString &o : in_help)
        EXPECT_TRUE(in_page.contains(o)) << "the manual page lacks " << o.toStdString();
    for (const QString &o : in_page)
        EXPECT_TRUE(in_help.contains(o)) << "the manual page names " << o.toStdString() << ", which the tool does not know";
}
