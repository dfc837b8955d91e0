// Writes a sample lot (NAME.csv and NAME.json in DIR, made values with a
// shift, retests of the parts outside) for the second implementation in
// tests/python/test_report.py; prints the CSV's path.
//   sample_lot_writer DIR NAME PARTS SUBGROUP we|nelson both|upper SEED
#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>

#include "sample_lot.h"

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 8) {
        std::fputs("sample_lot_writer DIR NAME PARTS SUBGROUP RULES both|upper SEED\n", stderr);
        return 2;
    }
    omx::SampleLot sample;
    sample.parts = std::atoi(argv[3]);
    sample.subgroup = std::atoi(argv[4]);
    sample.rules = QString::fromLatin1(argv[5]);
    sample.upper_only = QByteArray(argv[6]) == "upper";
    sample.seed = static_cast<unsigned>(std::strtoul(argv[7], nullptr, 10));
    QString error;
    const QString csv = omx::write_sample_lot(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]), sample, error);
    if (csv.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    std::printf("%s\n", qPrintable(csv));
    return 0;
}
