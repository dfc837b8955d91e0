// Value export: the cost of one value line of the type CSV (ISO 8601,
// UTF-8), which puts every line onto the disc before the next read, as a
// ratio against the strongest honest reference, a bare write() and
// fdatasync() of a line as long (the disc's own cost), and beside it against
// a line of a type of export.exp (handed to the system only, never synced),
// all into a file in the given folder (default: the system's temporary
// folder; give one on the disc the exports go to). A few rounds give
// min/median/max; beside it, the lines per second the CSV type manages,
// against the fastest value rate of the instrument.
//
//   bench_export_lines [folder] [lines per round (200)] [rounds (5)]
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include "ascii_export.h"
#include "export_settings.h"
#include "model.h"
#include "read_pacing.h"
#include "spread.h"

using namespace omx;

namespace {

// Microseconds per line of `lines` values written the way of the type.
double microseconds_per_line(const QString &path, bool csv, int lines)
{
    close_export_file();
    export_as_csv = csv;
    export_fhdl = new QFile(path);
    export_fhdl->open(QIODevice::WriteOnly | QIODevice::Truncate | (csv ? QIODevice::Unbuffered : QIODevice::NotOpen));
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < lines; ++i)
        if (export_reading(reading_of(0, "12.3456OHM", reading_settings())) != 1) {
            std::fprintf(stderr, "bench_export_lines: cannot write %s\n", qPrintable(path));
            std::exit(1);
        }
    const double us = static_cast<double>(t.nsecsElapsed()) / 1000.0 / lines;
    close_export_file();
    return us;
}

// Microseconds per line of a bare write() and fdatasync() of `bytes`.
double microseconds_per_bare_line(const QString &path, const QByteArray &bytes, int lines)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
        std::fprintf(stderr, "bench_export_lines: cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < lines; ++i)
        if (::write(fd, bytes.constData(), static_cast<size_t>(bytes.size())) != bytes.size() || ::fdatasync(fd) != 0) {
            std::fprintf(stderr, "bench_export_lines: cannot write %s\n", qPrintable(path));
            std::exit(1);
        }
    const double us = static_cast<double>(t.nsecsElapsed()) / 1000.0 / lines;
    ::close(fd);
    return us;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir temporary;
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temporary.path();
    const int lines = argc > 2 ? std::atoi(argv[2]) : 200;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 5;
    ascii_exp.column_separator = ';';
    ascii_exp.decimal_separator = ',';
    const QString path = QDir(folder).filePath(QStringLiteral("bench_export_lines.csv"));
    std::vector<double> csv, shipped, bare, ratio, bare_ratio;
    // a line as long as a CSV line of the type writes
    const QByteArray line = "17,2027-01-04T09:40:00.123+01:00,12.345,12.3456,\"12.3456\",\"Ohm\",\"GO\",\"Auto\",,\r\n";
    for (int r = 0; r < rounds; ++r) {
        shipped.push_back(microseconds_per_line(path, false, lines));
        csv.push_back(microseconds_per_line(path, true, lines));
        bare.push_back(microseconds_per_bare_line(path, line, lines));
        ratio.push_back(csv.back() / shipped.back());
        bare_ratio.push_back(csv.back() / bare.back());
    }
    QFile::remove(path);
    const Spread c = spread(csv), s = spread(shipped), b = spread(bare), q = spread(ratio), bq = spread(bare_ratio);
    const double fastest_rate = 1000.0 / value_period_ms(0, 0, 1);
    std::printf("value export line, CSV type (onto the disc) against a type of export.exp, %d lines x %d rounds in %s\n",
                lines, rounds, qPrintable(folder));
    std::printf("  CSV line      min %.1f  median %.1f  max %.1f us\n", c.min, c.median, c.max);
    std::printf("  bare write()+fdatasync() of a line as long  min %.1f  median %.1f  max %.1f us\n", b.min, b.median, b.max);
    std::printf("  CSV / bare    min %.2f  median %.2f  max %.2f  (the reference: the disc's own cost)\n", bq.min, bq.median,
                bq.max);
    std::printf("  shipped line  min %.1f  median %.1f  max %.1f us (never synced)\n", s.min, s.median, s.max);
    std::printf("  CSV / shipped min %.1f  median %.1f  max %.1f\n", q.min, q.median, q.max);
    std::printf("  CSV lines per second (median) %.0f, the instrument's fastest value rate %.0f per second\n",
                1e6 / c.median, fastest_rate);
    return 0;
}
