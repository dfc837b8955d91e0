// A lot measured part by part, the same in the window and in the tool:
// readings go in, each part comes out as one row written to the lot's file
// (with its ID, its settled value and its class against the lot's limits),
// and the lot's figures (control chart, rules, capability, yield) are read
// from its rows.
#pragma once
#include <QString>
#include <optional>
#include <vector>

#include "lot_file.h"
#include "part_detector.h"
#include "spc.h"

namespace omx {

// The value a part gives from a reading: in Ohm, or none (over range, an
// open input, a four-wire state).
std::optional<double> part_value(const Reading &reading);

class LotRun {
public:
    explicit LotRun(LotFile &file);

    // The ID the next part gets (typed or scanned); empty: its running number.
    void set_next_id(const QString &id) { next_id_ = id.trimmed(); }
    const QString &next_id() const { return next_id_; }

    // A part recorded, or none; `error` (German) when writing it failed.
    struct Outcome {
        std::optional<MeasuredRow> recorded;
        bool settled = false;
        QString error;
    };
    // Automatic: one reading (none: the input open or over range) at `ms` on
    // any steady clock. A part is recorded when its reading settled, when it
    // did not settle in time, or when it was taken out before.
    Outcome feed(std::optional<double> ohm, qint64 ms);
    // The instrument's value period: a gap of several periods without
    // readings does not count against a settling part (see SettleRule).
    void set_value_period(int period_ms);
    // On request ("Messen"): the reading now is the part's value; none
    // records nothing (no part in the fixture).
    Outcome measure_now(std::optional<double> ohm);

    PartDetector::State state() const { return detector_.state(); }
    LotFile &file() { return file_; }

private:
    Outcome record(double ohm, bool settled);
    LotFile &file_;
    PartDetector detector_;
    QString next_id_;
};

// What a lot's rows show: the values charted (the settled values of the
// parts' first measurements, in the order measured: a retest would count a
// part twice) with the part of each, the figures of the chart pair against
// the lot's limits, and the yield (which counts the retests).
struct LotFigures {
    std::vector<double> values;
    std::size_t retests_left_off = 0; // settled retests, in the list but not charted
    std::vector<QString> parts;  // the part of each value
    std::vector<int> numbers;    // the number of its row in the lot (the table's Nr)
    spc::RuleSet rules = spc::RuleSet::western_electric;
    spc::Figures figures;
    spc::YieldFigures yield;
    QString first_time, last_time; // ISO 8601, of the first and last row
    // The parts of a chart point (a subgroup): "7", or "7–11".
    QString parts_of_point(std::size_t point, int subgroup) const;
    // The rows' numbers (the table's Nr) of a chart point: "10", or "10–14".
    QString numbers_of_point(std::size_t point, int subgroup) const;
    // A chart point named by its rows and parts: "Nr 10 (SN-1001)",
    // "Nr 10–14 (P1–P5)" (the part left out where it is the number itself).
    QString point_name(std::size_t point, int subgroup) const;
};

// One row of a lot as its figures need it, read once (a window keeps them
// as the lot grows, so that each new part costs no reading of the others).
struct LotEntry {
    std::optional<double> charted; // the settled value of a first measurement; none for an unsettled part
    bool settled_retest = false;   // a retest's settled value, not charted
    QString part;
    int number = 0;                // its row's number in the lot
    spc::PartResult result;
    QString time;
};
LotEntry lot_entry(const MeasuredRow &row);

LotFigures lot_figures(const std::vector<LotEntry> &entries, const LotSettings &settings);
LotFigures lot_figures(const QList<MeasuredRow> &rows, const LotSettings &settings);

} // namespace omx
