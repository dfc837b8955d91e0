// Readings against the virtual instrument: the PC's class of every reading
// agrees with the instrument's own counters where the reply's digits decide
// it, and is undecided (never a wrong class) where they cannot: a table of
// ranges, limits on and off the range's display steps, and values on and
// next to the limits. The instrument gives one value again and again, so
// that all its counts fall into one class.
#include <QElapsedTimer>
#include <QTest>

#include "ascii_export.h"
#include "reading_stream.h"
#include "support/program_fixture.h"

using namespace omx;
using namespace omx::test;

namespace {

class Readings : public ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        connect_directly();
    }
};

struct Case {
    int range;
    double lower, upper;
    double value;   // what the instrument measures, Ohm
    bool decided;   // whether the reply's digits tell the class
};

} // namespace

TEST_F(Readings, ThePcsClassIsTheInstrumentsWhereTheDigitsDecideAndUndecidedElsewhere)
{
    const Case cases[] = {
        // 2 kOhm shows 0.1 Ohm steps; limits on those steps
        {5, 12.2, 12.3, 12.1, true},   // a step below the lower limit: LO
        {5, 12.2, 12.3, 12.2, false},  // on the limit: the instrument's value may lie either side of it
        {5, 12.2, 12.3, 12.3, false},
        {5, 12.2, 12.3, 12.4, true},   // HI
        {5, 12.2, 12.3, 12.23, false}, // shown 12.2: on the limit again
        // limits finer than the steps
        {5, 12.2, 12.34567, 12.3, false}, // within a step of 12.34567
        {5, 12.2, 12.34567, 12.36, false},
        {5, 12.2, 12.34567, 12.5, true},  // HI for certain
        {5, 12.2, 12.34567, 12.0, true},  // LO for certain
        // 20 Ohm shows 0.0001 Ohm steps: 12.34567 is still finer, by less
        {3, 12.2, 12.34567, 12.3, true},     // GO
        {3, 12.2, 12.34567, 12.3457, false}, // shown 12.3457, less than a step from 12.34567
        {3, 12.2, 12.34567, 12.3458, true},  // HI
        {3, 12.2, 12.34567, 12.1999, true},  // LO: a step below the lower limit
        {3, 12.2, 12.3, 12.2, false},
    };
    ReadingStream stream;
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("range %1, limits %2 / %3, value %4")
                         .arg(c.range)
                         .arg(c.lower, 0, 'g', 10)
                         .arg(c.upper, 0, 'g', 10)
                         .arg(c.value, 0, 'g', 10)
                         .toStdString());
        simulator->instrument().inspect([&](sim::Instrument &in) {
            sim::ValueSource s;
            s.value = c.value;
            s.noise = 0;
            in.set_source(s);
            in.settings.range = c.range;
            in.settings.comparator_state = 1;
            in.settings.limit_count = 2;
            in.settings.lower = c.lower;
            in.settings.upper = c.upper;
            in.class_counts = {};
            return 0;
        });
        // the program holds the same settings
        measurement_configuration.range = c.range;
        measurement_configuration.resolution = 1;
        compare.state = 1;
        compare.limit_count = 2;
        compare.limit[1] = c.upper;
        compare.limit[2] = c.lower;

        ASSERT_EQ(qv4710_meas_start(ohmsentrix), 0);
        stream.start();
        std::vector<Reading> readings;
        QElapsedTimer t;
        t.start();
        while (readings.size() < 4 && t.elapsed() < 5000) {
            QTest::qWait(stream.wait());
            if (const ReadingStream::Read got = stream.read(); got.reading)
                readings.push_back(*got.reading);
        }
        qv4710_meas_stop(ohmsentrix);
        ASSERT_EQ(readings.size(), 4u);
        // the instrument's counters, by the program's numbering of the classes
        const std::array<int, 5> counted = simulator->instrument().inspect([](sim::Instrument &in) { return in.class_counts; });
        int instrument_class = -1;
        for (int i = 0; i < 5; ++i)
            if (counted[static_cast<std::size_t>(i)] > 0) {
                EXPECT_EQ(instrument_class, -1) << "one value, one class";
                instrument_class = 4 - i;
            }
        ASSERT_GE(instrument_class, 0);
        for (const Reading &r : readings) {
            EXPECT_EQ(r.undecided, !c.decided) << r.reply.toStdString();
            if (!r.undecided)
                EXPECT_EQ(r.cls, instrument_class) << r.reply.toStdString();
            EXPECT_EQ(row_of_reading(r).cls, r.class_text());
        }
    }
}
