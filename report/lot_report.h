// The lot report: a German A4 document of a lot for quality assurance (the
// instrument, settings, limits, lot data, time span, statistics and
// capability, histogram, control charts, rule violations, classes with
// yields, signature lines), written as PDF or drawn as page pictures.
#pragma once

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "lot_run.h"
#include "measured_file.h"

namespace omx {

struct LotReport {
    QString path;           // the lot's CSV file
    LotSettings settings;
    MeasuredFile file;
    LotFigures figures;
    QDateTime made = QDateTime::currentDateTime(); // when the report was made, with its time zone
};

// Reads a lot (its CSV file and the JSON file beside it); none, with a German
// message, when it is not one.
std::optional<LotReport> read_lot_report(const QString &csv_path, QString &error);
// The report of a lot from its settings and rows as they are.
LotReport lot_report_of(const QString &csv_path, const LotSettings &settings, const MeasuredFile &file);

// Writes the report as PDF; false with a German message.
bool write_lot_report_pdf(const LotReport &report, const QString &pdf_path, QString &error);
// The report's pages as pictures at `dpi`.
QList<QImage> lot_report_pages(const LotReport &report, int dpi = 100);
// How many pages the report has.
int lot_report_page_count(const LotReport &report);
// A line of the report's list of rules broken: the part by its row's number
// (the lot table's Nr) and ID, or the subgroup with its parts; the rule.
QString violation_line(const LotReport &report, const spc::Violation &violation);
// The parts rejected at their last measurement (its class not GO), in the
// order first measured: "Teil SH-00012 (Nr 12): 10,0312 mOhm – HI".
QStringList rejected_part_lines(const LotReport &report);
// What a reader must know before trusting the figures (said on the first
// page): a baseline of one subgroup, a sigma within of 0, values that fill
// no subgroup.
QStringList lot_report_warnings(const LotReport &report);

} // namespace omx
