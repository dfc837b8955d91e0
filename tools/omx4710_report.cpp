// omx4710-report LOT.csv [--output FILE.pdf] [--pages PREFIX]
// The report of a lot (its CSV file with the JSON file beside it) as PDF,
// NAME.pdf beside the lot unless --output says otherwise; --pages also
// writes each page as PREFIX-N.png (100 dpi). Needs no screen: it draws on
// Qt's offscreen platform unless QT_QPA_PLATFORM names another.
// Exit codes: 0 written, 2 wrong arguments, 4 a file could not be read or written.
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <cstdio>

#include "lot_report.h"
#include "version.h"

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral(OMX_VERSION));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The report of a lot of parts as PDF."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("LOT.csv"), QStringLiteral("the lot's file of parts"));
    const QCommandLineOption output(QStringLiteral("output"), QStringLiteral("the PDF file (default: beside the lot)"),
                                    QStringLiteral("FILE.pdf"));
    const QCommandLineOption pages(QStringLiteral("pages"), QStringLiteral("also each page as PREFIX-N.png"),
                                   QStringLiteral("PREFIX"));
    parser.addOptions({output, pages});
    const bool parsed = parser.parse(QCoreApplication::arguments());
    if (parsed && parser.isSet(help)) {
        std::printf("%s", qPrintable(parser.helpText()));
        return 0;
    }
    if (parsed && parser.isSet(version)) {
        std::printf("omx4710-report %s\n", OMX_VERSION);
        return 0;
    }
    if (!parsed || parser.positionalArguments().size() != 1) {
        std::fprintf(stderr, "omx4710-report: %s\nusage: omx4710-report LOT.csv [--output FILE.pdf] [--pages PREFIX]\n",
                     qPrintable(parser.errorText()));
        return 2;
    }
    const QString lot = parser.positionalArguments().front();
    QString error;
    const std::optional<omx::LotReport> report = omx::read_lot_report(lot, error);
    if (!report) {
        std::fprintf(stderr, "omx4710-report: %s\n", qPrintable(error));
        return 4;
    }
    const QFileInfo info(lot);
    const QString pdf = parser.isSet(output) ? parser.value(output)
                                             : info.dir().filePath(info.completeBaseName() + QStringLiteral(".pdf"));
    if (!omx::write_lot_report_pdf(*report, pdf, error)) {
        std::fprintf(stderr, "omx4710-report: %s\n", qPrintable(error));
        return 4;
    }
    if (parser.isSet(pages)) {
        const QList<QImage> images = omx::lot_report_pages(*report);
        for (qsizetype i = 0; i < images.size(); ++i) {
            const QString png = QStringLiteral("%1-%2.png").arg(parser.value(pages)).arg(i + 1);
            if (!images[i].save(png)) {
                std::fprintf(stderr, "omx4710-report: cannot write %s\n", qPrintable(png));
                return 4;
            }
        }
    }
    std::printf("%s: %d pages\n", qPrintable(pdf), omx::lot_report_page_count(*report));
    return 0;
}
