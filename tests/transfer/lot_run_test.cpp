// A lot run: readings in, one row per part out, with the typed or running
// ID, its retests and its class against one- or two-sided limits; and the
// figures read back from the rows.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>
#include <cmath>

#include "lot_run.h"
#include "spc_painting.h"

using namespace omx;

namespace {

// Feeds made-up readings to a LotRun and compares the rows it returns, and the figures computed
// from them, with tables of expected results. Lot creates the CSV file in a temporary directory,
// limits() fills its settings, and a LotRun then works on that open file, so the file has to exist
// first. present() plays one part, its readings and then an open input, and collects any row that
// comes back.
struct Lot {
    // Declared before the file because members are destroyed in reverse order: the file goes
    // first, then its directory.
    QTemporaryDir dir;
    LotFile file;
    explicit Lot(LotSettings s)
    {
        QString error;
        EXPECT_TRUE(file.create(dir.filePath("L.csv"), s, error)) << error.toStdString();
    }
};

LotSettings limits(std::optional<double> lower, std::optional<double> upper)
{
    LotSettings s;
    s.lot = "L1";
    s.lower = lower;
    s.upper = upper;
    // Three agreeing readings settle a part here: 10.5 three times gets a class, while 10.0 and
    // 11.0 alone get "--".
    s.settle_count = 3;
    return s;
}

// A part in the fixture: `values` readings 100 ms apart, then the input open.
void present(LotRun &run, qint64 &ms, std::initializer_list<double> values, std::vector<MeasuredRow> &rows)
{
    // The caller's clock is moved on before each reading and keeps its value afterwards, so times
    // rise from part to part.
    for (double v : values) {
        const LotRun::Outcome o = run.feed(v, ms += 100);
        EXPECT_TRUE(o.error.isEmpty());
        if (o.recorded)
            rows.push_back(*o.recorded);
    }
    const LotRun::Outcome gone = run.feed(std::nullopt, ms += 100);
    if (gone.recorded)
        rows.push_back(*gone.recorded);
}

} // namespace

TEST(LotRun, EachPartOnceWithItsIdRetestAndClass)
{
    Lot lot(limits(9.9, 10.1));
    LotRun run(lot.file);
    qint64 ms = 0;
    std::vector<MeasuredRow> rows;
    run.set_next_id("  SN-001 ");
    present(run, ms, {12.0, 10.0, 10.0, 10.0, 10.0, 10.0}, rows); // settles after the first value's overshoot
    present(run, ms, {10.5, 10.5, 10.5}, rows);                  // no ID typed: its running number
    run.set_next_id("SN-001");
    present(run, ms, {9.5, 9.5, 9.5}, rows);                     // the first part again
    present(run, ms, {10.0, 11.0}, rows);                        // taken out before it settled
    ASSERT_EQ(rows.size(), 4u);
    const struct {
        const char *part;
        int attempt;
        const char *cls;
        double ohm;
    } expected[] = {{"SN-001", 1, "GO", 10.0}, {"2", 1, "HI", 10.5}, {"SN-001", 2, "LO", 9.5}, {"4", 1, "--", 11.0}};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].part, expected[i].part) << i;
        EXPECT_EQ(rows[i].attempt, expected[i].attempt) << i;
        EXPECT_EQ(rows[i].cls, expected[i].cls) << i;
        EXPECT_DOUBLE_EQ(rows[i].ohm.toDouble(), expected[i].ohm) << i;
        EXPECT_EQ(rows[i].number, static_cast<int>(i) + 1);
        ASSERT_TRUE(rows[i].seconds) << "every row has its seconds since the lot's first part: " << i;
        EXPECT_GE(*rows[i].seconds, i == 0 ? 0.0 : *rows[i - 1].seconds) << i;
        EXPECT_FALSE(rows[i].range.isEmpty()) << "and the range in force: " << i;
    }
    EXPECT_EQ(lot.file.parts().size(), 4) << "every part on the disc";

    const LotFigures f = lot_figures(lot.file.parts(), lot.file.settings());
    EXPECT_EQ(f.values, (std::vector<double>{10.0, 10.5})) << "neither an unsettled part nor a retest is charted";
    EXPECT_EQ(f.parts, (std::vector<QString>{"SN-001", "2"}));
    EXPECT_EQ(f.retests_left_off, 1u) << "the retest stays in the list";
    EXPECT_EQ(f.yield.parts, 3u);
    EXPECT_EQ(f.yield.measurements, 4u);
    EXPECT_DOUBLE_EQ(f.yield.first_pass, 1.0 / 3) << "SN-001 passed at first";
    EXPECT_DOUBLE_EQ(f.yield.final, 0.0) << "its retest failed";
    ASSERT_TRUE(f.figures.limits);
    EXPECT_EQ(f.parts_of_point(0, 1), "SN-001");
    EXPECT_EQ(f.numbers, (std::vector<int>{1, 2}));
    EXPECT_EQ(f.point_name(0, 1), "Nr 1 (SN-001)");
    EXPECT_EQ(f.point_name(1, 1), "Nr 2") << "a part without an ID is its number";
}

// A part before others that did not settle: the chart's points and every
// rule broken name the part by its row in the lot, not by the point's place.
TEST(LotFigures, PartsKeepTheirNumbersWhenAPartBeforeWasNotCharted)
{
    Lot lot(limits(9.0, 11.0));
    QList<MeasuredRow> rows;
    for (int i = 0; i < 30; ++i) {
        MeasuredRow r;
        r.number = i + 1;
        r.part = QStringLiteral("SN-%1").arg(1000 + i);
        r.ohm = QString::number(i == 20 ? 10.9 : 10.0 + 0.01 * (i % 3));
        r.cls = i == 0 || i == 5 ? QString::fromLatin1(unsettled_class) : QStringLiteral("GO");
        rows.push_back(r);
    }
    LotSettings s = lot.file.settings();
    s.baseline = 10;
    const LotFigures f = lot_figures(rows, s);
    ASSERT_EQ(f.values.size(), 28u);
    EXPECT_EQ(f.numbers.front(), 2) << "part Nr 1 did not settle";
    const auto far = std::find_if(f.figures.violations.begin(), f.figures.violations.end(),
                                  [](const spc::Violation &v) { return v.rule == 1; });
    ASSERT_NE(far, f.figures.violations.end()) << "10.9 lies far beyond the limits of the baseline";
    EXPECT_EQ(f.values[far->point], 10.9);
    EXPECT_EQ(f.point_name(far->point, 1), "Nr 21 (SN-1020)");
    const auto [location, spread] = chart_pictures(f, s);
    EXPECT_EQ(location.keys[far->point], 21);
    EXPECT_EQ(spread.keys, location.keys);
}

TEST(LotRun, OneSidedLimitsAndMeasuringOnRequest)
{
    // A value equal to a limit still passes: 2.0 is GO between 1.0 and 2.0, and 2.0000001 is
    // already HI.
    const struct {
        std::optional<double> lower, upper;
        double ohm;
        const char *cls;
    } cases[] = {
        {std::nullopt, 10.0, 9.0, "GO"},  {std::nullopt, 10.0, 10.5, "HI"}, {1.0, std::nullopt, 0.5, "LO"},
        {1.0, std::nullopt, 1e6, "GO"},   {1.0, 2.0, 2.0, "GO"},             {1.0, 2.0, 2.0000001, "HI"},
    };
    for (const auto &c : cases) {
        Lot lot(limits(c.lower, c.upper));
        LotRun run(lot.file);
        EXPECT_FALSE(run.measure_now(std::nullopt).recorded) << "no part in the fixture: nothing recorded";
        // One reading is enough on request; the settle count of 3 does not apply.
        const LotRun::Outcome o = run.measure_now(c.ohm);
        ASSERT_TRUE(o.recorded);
        EXPECT_EQ(o.recorded->cls, c.cls) << c.ohm;
    }
}

TEST(LotFigures, SubgroupsNameTheirPartsAndTheBaselineIsKept)
{
    Lot lot(limits(9.0, 11.0));
    LotSettings s = lot.file.settings();
    s.subgroup = 2;
    s.baseline = 2;
    QList<MeasuredRow> rows;
    // Subgroup means are 10.05, 9.95 and 10.85, with the last 10.0 left over. The baseline centre
    // is (10.05 + 9.95) / 2 = 10.0; with the third subgroup it would be about 10.28.
    const double values[] = {10.0, 10.1, 9.9, 10.0, 10.8, 10.9, 10.0};
    for (int i = 0; i < 7; ++i) {
        MeasuredRow r;
        r.part = QStringLiteral("P%1").arg(i + 1);
        r.ohm = QString::number(values[i]);
        r.cls = "GO";
        rows.push_back(r);
    }
    const LotFigures f = lot_figures(rows, s);
    ASSERT_TRUE(f.figures.limits);
    EXPECT_EQ(f.figures.groups.size(), 3u) << "the seventh value waits for its subgroup";
    EXPECT_EQ(f.figures.baseline, 2u);
    EXPECT_NEAR(f.figures.limits->location.centre, 10.0, 1e-12) << "from the first two subgroups only";
    EXPECT_EQ(f.parts_of_point(0, 2), QStringLiteral("P1–P2"));
    EXPECT_EQ(f.parts_of_point(3, 2), QString()) << "no such subgroup";
    EXPECT_FALSE(f.figures.violations.empty()) << "the third subgroup lies far above the kept limits";
}
