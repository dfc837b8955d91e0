// The lot report: read from a lot's files, written as PDF with its pages, and
// drawn as pictures that hold the charts; a file that is no lot is refused.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "lot_report.h"
#include "sample_lot.h"

using namespace omx;

namespace {

// The share of a picture's pixels that are not white.
double inked(const QImage &image)
{
    // Looks at every second pixel in both directions, a quarter of the picture, which is why the
    // area is divided by 4 below.
    qint64 ink = 0;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            ink += image.pixel(x, y) != qRgb(255, 255, 255);
    return static_cast<double>(ink) / (static_cast<double>(image.width()) * image.height() / 4);
}

// A sample lot written into `dir` and read as its report (none, with the
// failure said, when either step fails).
std::optional<LotReport> sample_report(const QTemporaryDir &dir, const QString &name, const SampleLot &sample = {})
{
    QString error;
    const QString csv = write_sample_lot(dir.path(), name, sample, error);
    std::optional<LotReport> report = csv.isEmpty() ? std::nullopt : read_lot_report(csv, error);
    if (!report)
        ADD_FAILURE() << name.toStdString() << ": " << error.toStdString();
    return report;
}

} // namespace

TEST(LotReport, AWholeLotAsPdfAndPages)
{
    // The directory and its files are deleted when this goes out of scope, so everything is read
    // back before the test ends.
    QTemporaryDir dir;
    QString error;
    const QString csv = write_sample_lot(dir.path(), "L-2026-118", {}, error);
    // An empty path means the sample could not be written; the reason is then in error.
    ASSERT_FALSE(csv.isEmpty()) << error.toStdString();
    const std::optional<LotReport> report = read_lot_report(csv, error);
    ASSERT_TRUE(report) << error.toStdString();
    EXPECT_EQ(report->settings.lot, "L-2026-118");
    EXPECT_GT(report->figures.yield.measurements, report->figures.yield.parts) << "the sample has retests";
    // The violations are judged against these limits, so the test stops here if there are none.
    ASSERT_TRUE(report->figures.figures.limits);
    EXPECT_FALSE(report->figures.figures.violations.empty()) << "the sample's shift breaks rules";

    const QString pdf = dir.filePath("L.pdf");
    ASSERT_TRUE(write_lot_report_pdf(*report, pdf, error)) << error.toStdString();
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF-"));
    // The character after /Page is part of the search, because a PDF also has /Type /Pages for its
    // page tree, which must not be counted as a page.
    EXPECT_EQ(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") + bytes.count("/Type /Page "),
              lot_report_page_count(*report)) << "one PDF page per report page";

    const QList<QImage> pages = lot_report_pages(*report, 60);
    ASSERT_EQ(pages.size(), lot_report_page_count(*report));
    for (const QImage &page : pages) {
        // A4 is 210 by 297 mm, a ratio of 0.707. Pictures have whole pixels, so the ratio only
        // comes close.
        EXPECT_NEAR(static_cast<double>(page.width()) / page.height(), 210.0 / 297.0, 0.01) << "A4";
        // Bounds on both sides: a blank page would fall below 2 percent, one filled with colour
        // would exceed 50.
        EXPECT_GT(inked(page), 0.02) << "the page is drawn";
        EXPECT_LT(inked(page), 0.5);
    }
}

TEST(LotReport, ManyViolationsContinueOnFurtherPages)
{
    QTemporaryDir dir;
    QString error;
    SampleLot sample;
    sample.parts = 2000;
    // Subgroups of one make each value a point of its own, so this long lot has many points that
    // can break a rule.
    sample.subgroup = 1;
    const QString csv = write_sample_lot(dir.path(), "L-big", sample, error);
    const std::optional<LotReport> report = read_lot_report(csv, error);
    ASSERT_TRUE(report) << error.toStdString();
    // The condition for what follows: with a short list of violations the page count would say
    // nothing about continuing it.
    ASSERT_GT(report->figures.figures.violations.size(), 62u);
    EXPECT_GT(lot_report_page_count(*report), 2);
    EXPECT_EQ(lot_report_pages(*report, 30).size(), lot_report_page_count(*report));
}

TEST(LotReport, WhatIsNoLotIsRefused)
{
    QTemporaryDir dir;
    QString error;
    const QString csv = write_sample_lot(dir.path(), "L", {}, error);
    // The settings are kept beside the values under the same name. Removing them leaves a readable
    // CSV that is still no lot, and the refusal must come with a reason.
    QFile::remove(dir.filePath("L.json"));
    EXPECT_FALSE(read_lot_report(csv, error)) << "without its settings";
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(read_lot_report(dir.filePath("none.csv"), error));
}

// Each rule broken names its part by the lot table's Nr, the number of the
// part's row (that it differs from the point's place where a part was not
// charted is in LotFigures.PartsKeepTheirNumbersWhenAPartBeforeWasNotCharted).
TEST(LotReport, ViolationsNameThePartsByTheirNumbers)
{
    QTemporaryDir dir;
    for (const int subgroup : {1, 5}) {
        SampleLot sample;
        sample.subgroup = subgroup;
        const std::optional<LotReport> report = sample_report(dir, QStringLiteral("L-%1").arg(subgroup), sample);
        ASSERT_TRUE(report);
        const LotFigures &f = report->figures;
        ASSERT_FALSE(f.figures.violations.empty());
        for (const spc::Violation &v : f.figures.violations) {
            const QString line = violation_line(*report, v);
            const QString first = QString::number(f.numbers[v.point * static_cast<std::size_t>(subgroup)]);
            const QString expected = subgroup == 1 ? QStringLiteral("Teil Nr %1 ").arg(first)
                                                   : QStringLiteral("Untergruppe %1, Teile Nr %2–").arg(v.point + 1).arg(first);
            EXPECT_TRUE(line.startsWith(expected)) << line.toStdString();
        }
    }
}

// The first page says what a reader must know before trusting the figures:
// a baseline of one subgroup, no spread within (no rule can run), values at
// the end that fill no subgroup.
TEST(LotReport, WarnsOfFiguresThatCannotBeTrusted)
{
    QTemporaryDir dir;
    const std::optional<LotReport> r = sample_report(dir, "L-W");
    ASSERT_TRUE(r);
    const QString &csv = r->path;
    EXPECT_TRUE(lot_report_warnings(*r).isEmpty()) << lot_report_warnings(*r).join("; ").toStdString();

    LotSettings one = r->settings;
    one.baseline = 1;
    one.subgroup = 4; // 125 first measurements: one left off
    const LotReport short_base = lot_report_of(csv, one, r->file);
    const QStringList said = lot_report_warnings(short_base);
    EXPECT_TRUE(said.join(' ').contains("nur 1 Untergruppe")) << said.join("; ").toStdString();
    EXPECT_TRUE(said.join(' ').contains("1 Wert am Ende")) << said.join("; ").toStdString();

    LotSettings unfinished = r->settings;
    unfinished.planned_parts = 200;
    unfinished.calibration_due = QDate(2026, 12, 1); // the lot was measured on 14.12.2026
    const QString late = lot_report_warnings(lot_report_of(csv, unfinished, r->file)).join(' ');
    EXPECT_TRUE(late.contains("unvollständig: 125 von 200 Teilen")) << late.toStdString();
    EXPECT_TRUE(late.contains("am 01.12.2026 fällig, vor dem ersten Teil")) << late.toStdString();
    unfinished.planned_parts = 100;
    unfinished.calibration_due = QDate(2026, 12, 14); // due that day: still in time
    const QString more = lot_report_warnings(lot_report_of(csv, unfinished, r->file)).join(' ');
    EXPECT_TRUE(more.contains("125 statt 100")) << more.toStdString();
    EXPECT_FALSE(more.contains("Kalibrierung")) << more.toStdString();

    MeasuredFile equal = r->file;
    for (MeasuredRow &row : equal.rows)
        if (!row.ohm.isEmpty())
            row.ohm = QStringLiteral("0.01");
    const LotReport flat = lot_report_of(csv, r->settings, equal);
    EXPECT_TRUE(lot_report_warnings(flat).join(' ').contains("σ innerhalb ist 0")) << lot_report_warnings(flat).join("; ").toStdString();
}

// The parts rejected at their last measurement are listed by their IDs and
// values after the violations; a part passed at its retest is not.
TEST(LotReport, ListsThePartsRejectedAtTheirLastMeasurement)
{
    QTemporaryDir dir;
    const std::optional<LotReport> r = sample_report(dir, "L-R");
    ASSERT_TRUE(r);
    const QString &csv = r->path;
    MeasuredFile file = r->file;
    file.rows[0].cls = "HI"; // rejected, measured once
    MeasuredRow retest = file.rows[1];
    file.rows[1].cls = "LO"; // rejected at first ...
    retest.cls = "GO";       // ... passed at its retest
    retest.number = file.rows.last().number + 1;
    file.rows.append(retest);
    const LotReport report = lot_report_of(csv, r->settings, file);
    const QStringList lines = rejected_part_lines(report);
    ASSERT_EQ(lines.size(), 1) << lines.join("; ").toStdString();
    EXPECT_TRUE(lines[0].startsWith("Teil " + file.rows[0].part + " (Nr 1): ")) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].endsWith(" – HI")) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains("mOhm")) << lines[0].toStdString();
    EXPECT_EQ(lot_report_pages(report, 30).size(), lot_report_page_count(report));
}
