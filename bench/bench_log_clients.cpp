// omx4710ctl log --listen against busy network clients: how many of the
// values the virtual instrument made the log wrote, and how long a good
// client waits for an answer through to the instrument (*IDN?), with 0, 1,
// 10 and 50 busy clients each sending *IDN? as fast as it is answered (those
// without a place try again every 100 ms). The reference is the same log in
// the same run with no busy client.
//
//   bench_log_clients [rounds (3)] [seconds per run (6)]
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "measured_file.h"
#include "simulator.h"
#include "spread.h"

using namespace omx;

namespace {

struct Run {
    double logged_share = 0;       // values written / values made
    std::vector<double> round_trips_ms;
};

void busy_client(quint16 port, const std::atomic<bool> &stop)
{
    while (!stop) {
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, port);
        if (!s.waitForConnected(1000))
            continue;
        while (!stop && s.state() == QAbstractSocket::ConnectedState) {
            s.write("*IDN?\n");
            s.waitForBytesWritten(1000);
            while (!stop && !s.canReadLine() && s.state() == QAbstractSocket::ConnectedState)
                s.waitForReadyRead(50);
            if (s.canReadLine() && s.readLine().startsWith('-'))
                break; // no place: closed by the server
        }
        if (!stop)
            QThread::msleep(100);
    }
}

Run run_log(sim::BackgroundSimulator &simulator, int busy, double seconds)
{
    QTemporaryDir documents, out;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("OHMSENTRIX_DOCUMENTS", documents.path());
    env.insert("OHMSENTRIX_COM1", simulator.serial_device());
    QProcess tool;
    tool.setProcessEnvironment(env);
    const qint64 made_before = simulator.instrument().inspect([](sim::Instrument &in) { return in.values_made; });
    tool.start(QStringLiteral(OMX4710CTL), {"--serial", "1", "log", "--output-dir", out.path(), "--listen", "127.0.0.1:0",
                                            "--status-port", "off"});
    QString said;
    quint16 port = 0;
    for (QElapsedTimer t; !t.isValid() || (t.elapsed() < 15000 && port == 0);) {
        if (!t.isValid())
            t.start();
        tool.waitForReadyRead(50);
        said += QString::fromLocal8Bit(tool.readAllStandardError());
        const QRegularExpressionMatch m = QRegularExpression("SCPI server on [^ ]+:(\\d+)").match(said);
        if (m.hasMatch())
            port = static_cast<quint16>(m.captured(1).toUInt());
    }
    if (port == 0) {
        std::fprintf(stderr, "the log did not start: %s\n", qPrintable(said));
        std::exit(1);
    }
    QTcpSocket good;
    good.connectToHost(QHostAddress::LocalHost, port);
    good.waitForConnected(3000); // the good client's place first
    std::atomic<bool> stop = false;
    std::vector<std::thread> clients;
    for (int i = 0; i < busy; ++i)
        clients.emplace_back(busy_client, port, std::cref(stop));
    Run r;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < seconds * 1000) {
        QElapsedTimer t;
        t.start();
        good.write("*IDN?\n");
        good.waitForBytesWritten(1000);
        while (!good.canReadLine() && t.elapsed() < 10000)
            good.waitForReadyRead(20);
        good.readLine();
        r.round_trips_ms.push_back(t.nsecsElapsed() / 1e6);
        QThread::msleep(200);
    }
    stop = true;
    for (std::thread &c : clients)
        c.join();
    tool.terminate();
    tool.waitForFinished(30000);
    const qint64 made = simulator.instrument().inspect([](sim::Instrument &in) { return in.values_made; }) - made_before;
    qint64 rows = 0;
    for (const QString &name : QDir(out.path()).entryList({"omx4710_*.csv"}, QDir::Files)) {
        QFile f(out.path() + "/" + name);
        f.open(QIODevice::ReadOnly);
        const MeasuredFileResult m = read_measured_file(f.readAll());
        rows += m.file ? m.file->rows.size() : 0;
    }
    r.logged_share = made > 0 ? double(rows) / double(made) : 0;
    return r;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 3;
    const double seconds = argc > 2 ? std::atof(argv[2]) : 6;
    sim::BackgroundSimulator simulator;
    const int busy_counts[] = {0, 1, 10, 50};
    std::vector<std::vector<double>> shares(4), trips(4);
    for (int round = 0; round < rounds; ++round)
        for (int k = 0; k < 4; ++k) {
            const Run r = run_log(simulator, busy_counts[k], seconds);
            shares[k].push_back(r.logged_share);
            trips[k].push_back(spread(r.round_trips_ms).median);
            std::fprintf(stderr, "round %d, %d busy clients: done\n", round + 1, busy_counts[k]);
        }
    const double reference_trip = spread(trips[0]).median;
    std::printf("omx4710ctl log --listen with busy clients (*IDN? as fast as answered), %d rounds of %.0f s\n", rounds, seconds);
    std::printf("  logged/made: values the log wrote / values the instrument made (goal >= 0.99)\n");
    std::printf("  good client: its *IDN? round trip, median of a run, ms; and / the same with no busy client\n");
    std::printf("  busy clients   logged/made min  median     max   round trip ms min  median     max   / no busy min  median     max\n");
    for (int k = 0; k < 4; ++k) {
        const Spread s = spread(shares[k]), t = spread(trips[k]);
        std::printf("  %12d   %15.3f %7.3f %7.3f   %17.0f %7.0f %7.0f   %13.2f %7.2f %7.2f\n", busy_counts[k], s.min,
                    s.median, s.max, t.min, t.median, t.max, t.min / reference_trip, t.median / reference_trip,
                    t.max / reference_trip);
    }
    return 0;
}
