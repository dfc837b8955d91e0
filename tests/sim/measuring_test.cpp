// Measuring on the virtual instrument: values with their units, over range,
// reference measurement, display modes, comparator counting, envelope and
// data logger.
#include <QRegularExpression>
#include <cmath>
#include <optional>

#include "sim_fixture.h"
#include "value_script.h"

using namespace omx::test;

namespace {

// Sets a known resistance on the virtual instrument, measures it through the driver and compares
// the exact texts, counts and reports that come back. The helpers choose the source: a constant
// without noise, or a list of values that successive measurements consume. Tests that count values
// use measure_single_values, so that the number of measurements is known. Two further groups check
// the script of parts without an instrument, and the last test feeds such parts to a running
// measurement.
class SimMeasuring : public SimTest {
protected:
    // Noise is 0 unless asked for, which is what lets the tests compare value texts to the last
    // digit.
    void source(double ohm, double noise = 0.0)
    {
        omx::sim::ValueSource s;
        s.value = ohm;
        s.noise = noise;
        instrument().set_source(s);
    }
    void script(std::vector<double> values)
    {
        omx::sim::ValueSource s;
        s.kind = omx::sim::ValueSource::script;
        s.sequence = std::move(values);
        instrument().set_source(s);
    }
    // A failed ASSERT in a helper leaves the helper but not the test that called it, so the lines
    // after start() still run.
    void start() { ASSERT_EQ(qv4710_meas_start(handle), 0); }
    void stop() { ASSERT_EQ(qv4710_meas_stop(handle), 0); }

    // Exactly n values, one single measurement each.
    void measure_single_values(int n)
    {
        // With continuous measuring off, one start gives one value, so n starts use up exactly n
        // entries of a script. A free-running measurement could take more values than the test
        // reads and upset the counts of comparator, envelope and logger.
        send("init:cont off");
        for (int i = 0; i < n; ++i) {
            start();
            ASSERT_EQ(read_values(1).size(), 1) << i;
        }
        send("init:cont on");
    }
};

} // namespace

TEST_F(SimMeasuring, ValueTextCarriesTheUnitOfItsRange)
{
    struct Case {
        double ohm;
        int range;
        const char *text;
    };
    // MOHM stands for milliohms here: 0.0123456 ohm reads as 12.3456MOHM. Range 0 is the automatic
    // one, and the other numbers fix a range.
    const Case cases[] = {
        {0.0123456, 1, "12.3456MOHM"}, {1.5, 2, "1.5000OHM"},      {12.3456, 0, "12.3456OHM"},
        {1500.0, 5, "1.5000KOHM"},     {12345.6, 0, "12.3456KOHM"}, {150000.0, 7, "150.0000KOHM"},
    };
    for (const Case &c : cases) {
        source(c.ohm);
        ASSERT_EQ(qv4710_set_config_range(handle, c.range), 0);
        start();
        const QList<QByteArray> v = read_values(1);
        // Stopped before the checks, so a wrong count does not leave the measurement running.
        stop();
        ASSERT_EQ(v.size(), 1);
        EXPECT_EQ(v[0], c.text) << c.ohm;
    }
}

TEST_F(SimMeasuring, AutomaticRangeStaysWithinItsBounds)
{
    source(1500.0);
    ASSERT_EQ(qv4710_set_config_range(handle, 0), 0);
    // 1500 ohm needs the 2KOHM range, number 5, but the bounds 2 to 4 end at 200OHM. The
    // instrument stays at the upper bound and reports a status instead of a value.
    ASSERT_EQ(qv4710_set_config_auto_range(handle, 2, 4), 0);
    start();
    const QList<QByteArray> over = read_values(1);
    stop();
    ASSERT_EQ(over.size(), 1);
    EXPECT_EQ(over[0], "status 314") << "above the upper bound: over range, reported as overdriven";
    EXPECT_EQ(ask("SENSE:FRES:RANG?"), "200OHM");

    // With the bounds widened to 1 to 7, the same source now settles in the 2KOHM range.
    ASSERT_EQ(qv4710_set_config_auto_range(handle, 1, 7), 0);
    start();
    const QList<QByteArray> v = read_values(1);
    stop();
    EXPECT_EQ(v.value(0), "1.5000KOHM");
    EXPECT_EQ(ask("SENSE:FRES:RANG?"), "2KOHM");
}

TEST_F(SimMeasuring, SingleMeasurementEndsAfterOneValue)
{
    // The sixth setting is 3 here, and the measurement then ends by itself: the test never calls
    // stop.
    ASSERT_EQ(qv4710_set_config_meas(handle, 0, 0, 0, 0, 0, 3, 0), 0);
    start();
    EXPECT_EQ(read_values(1).size(), 1);
    // Gives the instrument time to finish, and time in which an unwanted second value would turn
    // up.
    QThread::msleep(150);
    int oper = 0;
    ASSERT_EQ(qv4710_read_oper_event_reg(handle, &oper), 0);
    EXPECT_EQ(oper & 0x10, 0) << "no longer measuring";
    char reply[QV4710_REPLY_SIZE];
    // 301 is the driver's status for an instrument that answers with EOT because it has nothing to
    // send.
    EXPECT_EQ(qv4710_meas_read_string(handle, reply), 301) << "no further value";
}

TEST_F(SimMeasuring, ReferenceSequenceStartsWithTheReferenceMeasurement)
{
    ASSERT_EQ(qv4710_set_config_meas(handle, 0, 0, 0, 1, 0, 0, 0), 0);
    ASSERT_EQ(qv4710_set_config_range(handle, 3), 0);
    start();
    const QList<QByteArray> v = read_values(2);
    stop();
    ASSERT_EQ(v.size(), 2);
    // The reference measurement comes first and is reported as a bare 000 without a unit, so the
    // first resistance is the second reply.
    EXPECT_EQ(v[0], "000");
    EXPECT_TRUE(v[1].endsWith("OHM")) << v[1].constData();
}

TEST_F(SimMeasuring, DeltaAndLimitDisplays)
{
    source(12.5);
    ASSERT_EQ(qv4710_set_config_range(handle, 3), 0);
    // Display mode 1 shows the difference from the reference: 12.5 - 12.0 gives +0.5000OHM, with
    // its sign.
    ASSERT_EQ(qv4710_set_config_display_mode(handle, 1, 12.0, 1), 0);
    start();
    EXPECT_EQ(read_values(1).value(0), "+0.5000OHM");
    stop();
    ASSERT_EQ(qv4710_set_config_display_mode(handle, 2, 0.0, 1), 0);
    ASSERT_EQ(qv4710_set_config_comparator_mode(handle, 1, 0, 0), 0);
    // 12.5 lies above the upper limit of 12.0, so display mode 2 answers with the class HI in
    // place of a number.
    ASSERT_EQ(qv4710_set_config_2_limit_comparator(handle, 10.0, 12.0), 0);
    start();
    EXPECT_EQ(read_values(1).value(0), "HI");
    stop();
}

TEST_F(SimMeasuring, ComparatorCountsEveryValueByClass)
{
    // below, inside, inside, above, inside, far above
    script({9.0, 11.0, 12.0, 16.0, 14.0, 25.0});
    // A fixed range makes 25.0 an over-range value. The automatic range could switch up and
    // measure it.
    ASSERT_EQ(qv4710_set_config_range(handle, 3), 0);
    ASSERT_EQ(qv4710_set_config_comparator_mode(handle, 1, 0, 0), 0);
    // With limits 10 and 15, the value 9 is low, 11, 12 and 14 are inside, and 16 is high. 25 is
    // over range and depends on the fault setting.
    ASSERT_EQ(qv4710_set_config_2_limit_comparator(handle, 10.0, 15.0), 0);
    ASSERT_EQ(qv4710_comparator_clear(handle), 0);
    measure_single_values(6);
    int lo = -1, go = -1, hi = -1;
    ASSERT_EQ(qv4710_comparator_2_limit_report(handle, &lo, &go, &hi), 0);
    EXPECT_EQ(lo, 1);
    EXPECT_EQ(go, 3);
    EXPECT_EQ(hi, 1) << "the over-range value is not counted with fault setting none";

    // Limits 8, 10, 15 and 20 make five classes. Nothing is below 8, 9 falls in the second, 11, 12
    // and 14 in the third, 16 in the fourth, and the over-range 25 in the fifth.
    ASSERT_EQ(qv4710_set_config_4_limit_comparator(handle, 8.0, 10.0, 15.0, 20.0), 0);
    ASSERT_EQ(qv4710_set_config_comparator_mode(handle, 1, 0, 1), 0);
    // The counts of the first run must go before the second, or they would add up.
    ASSERT_EQ(qv4710_comparator_clear(handle), 0);
    // Sets the list anew so that the second run begins again at 9.0.
    script({9.0, 11.0, 12.0, 16.0, 14.0, 25.0});
    measure_single_values(6);
    int c[5] = {-1, -1, -1, -1, -1};
    ASSERT_EQ(qv4710_comparator_4_limit_report(handle, &c[0], &c[1], &c[2], &c[3], &c[4]), 0);
    EXPECT_EQ(std::vector<int>(c, c + 5), std::vector<int>({0, 1, 3, 1, 1}))
        << "with fault setting upper the over-range value counts in the top class";
    ASSERT_EQ(qv4710_comparator_clear(handle), 0);
    ASSERT_EQ(qv4710_comparator_4_limit_report(handle, &c[0], &c[1], &c[2], &c[3], &c[4]), 0);
    EXPECT_EQ(std::vector<int>(c, c + 5), std::vector<int>({0, 0, 0, 0, 0}));
}

TEST_F(SimMeasuring, EnvelopeReportsMinimumMaximumAndSpan)
{
    char a[QV4710_REPORT_SIZE], b[QV4710_REPORT_SIZE], c[QV4710_REPORT_SIZE];
    // Read before the envelope has seen a value: the call succeeds and the first text says so.
    ASSERT_EQ(qv4710_envelope_read_report(handle, a, b, c), 0);
    EXPECT_STREQ(a, "ENVELOPE CLEARED");
    script({11.0, 13.5, 12.0});
    ASSERT_EQ(qv4710_set_config_range(handle, 3), 0);
    ASSERT_EQ(qv4710_set_envelope_state(handle, 1), 0);
    // The values come out of order, so the maximum is neither the first nor the last. The span is
    // 13.5 - 11.0 = 2.5.
    measure_single_values(3);
    ASSERT_EQ(qv4710_envelope_read_report(handle, a, b, c), 0);
    EXPECT_STREQ(a, "11.0000OHM");
    EXPECT_STREQ(b, "13.5000OHM");
    EXPECT_STREQ(c, "2.5000OHM");
    ASSERT_EQ(qv4710_envelope_clear(handle), 0);
    ASSERT_EQ(qv4710_envelope_read_report(handle, a, b, c), 0);
    EXPECT_STREQ(a, "ENVELOPE CLEARED");
}

TEST_F(SimMeasuring, DataLoggerStoresFilteredValuesAndStopsWhenFull)
{
    script({10.0, 11.0, 12.0, 13.0, 14.0, 15.0, 16.0, 17.0, 18.0, 19.0});
    ASSERT_EQ(qv4710_set_config_range(handle, 3), 0);
    // The block is selected by its number here, so the name argument is an empty text.
    char none[1] = "";
    ASSERT_EQ(qv4710_set_active_datalogger_block(handle, 0, 2, none), 0);
    ASSERT_EQ(qv4710_datalogger_clear_block(handle, 2), 0);
    ASSERT_EQ(qv4710_set_datalogger_block_size(handle, 2, 4), 0);
    // Storing every second value keeps 10, 12, 14 and 16. The block of four is full at the seventh
    // measurement, so the last three leave no trace.
    ASSERT_EQ(qv4710_set_datalogger_filter(handle, 2, 3, 2, 0, 0, 0, 0), 0); // every 2nd value
    ASSERT_EQ(qv4710_set_datalogger_state(handle, 1), 0);
    measure_single_values(10);
    int count = 0, state = -1;
    ASSERT_EQ(qv4710_datalogger_read_num_counts(handle, 2, &count), 0);
    EXPECT_EQ(count, 4);
    ASSERT_EQ(qv4710_get_datalogger_state(handle, &state), 0);
    EXPECT_EQ(state, 0) << "a full block ends logging";
    EXPECT_EQ(ask("DA? 2,1"), "10.0000OHM,12.0000OHM,14.0000OHM,16.0000OHM");

    char value[QV4710_VALUE_TEXT_SIZE], date[QV4710_DATE_SIZE], time[QV4710_TIME_SIZE];
    // Stored values are numbered from 1, so 3 is the third stored one, 14.0, and not the third
    // measured.
    ASSERT_EQ(qv4710_datalogger_read_block(handle, 2, 3, value, date, time), 0);
    EXPECT_STREQ(value, "14.0000OHM");
    EXPECT_TRUE(QRegularExpression("^\\d\\d\\.\\d\\d\\.\\d\\d\\d\\d$").match(date).hasMatch()) << date;
    EXPECT_TRUE(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d:\\d\\d$").match(time).hasMatch()) << time;

    char mn[QV4710_REPORT_SIZE], mx[QV4710_REPORT_SIZE], av[QV4710_REPORT_SIZE], dv[QV4710_REPORT_SIZE];
    ASSERT_EQ(qv4710_datalogger_read_eval_values(handle, 2, mn, mx, av, dv), 0);
    EXPECT_STREQ(mn, "10.0000OHM");
    EXPECT_STREQ(mx, "16.0000OHM");
    // The mean of the stored values is (10 + 12 + 14 + 16) / 4 = 13.
    EXPECT_STREQ(av, "13.0000OHM");
    // Nothing was logged to block 30: the call still succeeds and the report text tells that the
    // block is empty.
    ASSERT_EQ(qv4710_datalogger_read_eval_values(handle, 30, mn, mx, av, dv), 0);
    EXPECT_STREQ(mx, "BLOCK EMPTY");
}

TEST_F(SimMeasuring, BulkReadOutOfAFilledLogger)
{
    instrument().fill_logger();
    int count = 0;
    ASSERT_EQ(qv4710_datalogger_read_num_counts(handle, 0, &count), 0);
    ASSERT_EQ(count, 500);
    // seven values with date (10 characters) and time (11 characters) each
    const QByteArray dv = ask("DV? 0,8");
    // Values vary in length, but date and time do not, so each record is cut at the first comma
    // and then by fixed widths. Splitting at commas alone would not do, since date and time
    // contain commas themselves.
    QByteArray rest = dv;
    int values = 0;
    while (!rest.isEmpty()) {
        const int comma = rest.indexOf(',');
        // -1 means no comma and 0 an empty value text; either would put the fixed widths in the
        // wrong place.
        ASSERT_GT(comma, 0);
        const QByteArray date = rest.mid(comma + 1, 10), time = rest.mid(comma + 12, 11);
        EXPECT_EQ(date.count(','), 2) << date.constData();
        EXPECT_EQ(time.count(','), 3) << time.constData();
        // Skips the comma, 10 characters of date, a comma, 11 of time and the comma before the
        // next record. After the last record the position lies past the end, mid() gives an empty
        // array and the loop ends.
        rest = rest.mid(comma + 1 + 10 + 1 + 11 + 1);
        ++values;
    }
    EXPECT_EQ(values, 7);
    // A reply carries at most 20 of these values: 481 to 500 fills it exactly, while 495 to 500
    // leaves six.
    EXPECT_EQ(ask("DA? 0,481").split(',').size(), 20);
    EXPECT_EQ(ask("DA? 0,495").split(',').size(), 6) << "up to the last value";
    EXPECT_FALSE(ask("DAT:DATA:FRES? 0,500").isEmpty());
    // Entry 500 is the last of the block; one past it is refused and leaves -222 in the error
    // queue.
    send("DAT:DATA:FRES? 0,501");
    EXPECT_EQ(qv4710_system_error(handle), -222);
}

TEST_F(SimMeasuring, TemperatureCompensationCorrectsToTheReferenceTemperature)
{
    source(10.0);
    ASSERT_EQ(qv4710_set_config_range(handle, 3), 0);
    // The coefficient is written to register 1, then that register is made active. The
    // compensation takes the entered 45 °C as the temperature: 10 / (1 + 0.004 * (45 - 20)) = 10 /
    // 1.1 = 9.0909.
    ASSERT_EQ(qv4710_set_config_temp_coefficient(handle, 1, 4000), 0);
    ASSERT_EQ(qv4710_set_active_temp_coefficient(handle, 1), 0);
    ASSERT_EQ(qv4710_set_config_temp_compensation(handle, 1, 0, 20.0, 45.0), 0);
    start();
    const QByteArray v = read_values(1).value(0);
    stop();
    EXPECT_EQ(v, "9.0909OHM") << "10 Ohm at 45 °C with 4000 ppm/K is 9.0909 Ohm at 20 °C";
}

TEST(PartsScript, LinesOfResistanceDwellAndGap)
{
    // Blanks, tabs and a carriage return around the fields are accepted. A gap of 0 is valid but a
    // dwell of 0 is not, and a bad line is skipped without ending the script, so two of the eight
    // lines remain.
    const std::vector<omx::sim::PartStep> parts = omx::sim::script_parts("12.5 2 1\n"
                                                                         "  0.0125\t0.5   0  \r\n"
                                                                         "13 2\n"         // two fields
                                                                         "x 1 1\n"        // no number
                                                                         "13 0 1\n"       // no dwell
                                                                         "13 1 -1\n"      // a gap below 0
                                                                         "nan 1 1\n"      // no resistance
                                                                         "14 1 1 1\n");   // four fields
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].ohm, 12.5);
    EXPECT_EQ(parts[0].dwell_s, 2);
    EXPECT_EQ(parts[0].gap_s, 1);
    EXPECT_EQ(parts[1].ohm, 0.0125);
    EXPECT_EQ(parts[1].gap_s, 0);
}

TEST(PartsScript, EachPartSettlesThenTheInputIsOpenUntilTheNext)
{
    // One round lasts 1 + 0.5 + 2 + 0 = 3.5 s: the first part is in until 1.0, the input is open
    // until 1.5, and the second part is in until 3.5.
    const std::vector<omx::sim::PartStep> parts{{10, 1, 0.5}, {20, 2, 0}};
    // Taken from the simulator, so the expected values follow if the settling time is changed.
    const double tau = omx::sim::part_settling_s;
    struct Case {
        double seconds;
        std::optional<double> ohm;
    };
    // The exponent counts from the moment the part was put in: 3.4 s is 1.9 s after the second
    // part came at 1.5 s. 4.0 s is 0.5 s into the second round.
    const Case cases[] = {
        {0.0, 12.0},                                   // put in: 20 % high
        {0.5, 10 * (1 + 0.2 * std::exp(-0.5 / tau))}, // settling
        {1.2, std::nullopt},                           // taken out
        {1.5, 24.0},                                   // the next part
        {3.4, 20 * (1 + 0.2 * std::exp(-1.9 / tau))},
        {3.5 + 0.5, 10 * (1 + 0.2 * std::exp(-0.5 / tau))}, // and again from the first
    };
    for (const Case &c : cases) {
        const std::optional<double> got = omx::sim::part_resistance(parts, c.seconds);
        // Must end the test on a mismatch, because *got is read below when a value is expected.
        ASSERT_EQ(got.has_value(), c.ohm.has_value()) << c.seconds;
        if (c.ohm)
            EXPECT_NEAR(*got, *c.ohm, 1e-9) << c.seconds;
    }
    EXPECT_FALSE(omx::sim::part_resistance({}, 1.0));
}

// Measuring parts: values of each part, over range while the input is open.
TEST_F(SimMeasuring, PartsComeAndGoWithAnOpenInputBetween)
{
    omx::sim::ValueSource s;
    s.kind = omx::sim::ValueSource::parts;
    s.noise = 0;
    // A round takes 1.8 s, so reading for 2.5 s meets both parts and both gaps.
    s.part_steps = {{12.0, 0.5, 0.4}, {15.0, 0.5, 0.4}};
    instrument().set_source(s);
    start();
    const QList<QByteArray> values = read_values(100000, 2500);
    stop();
    int twelve = 0, fifteen = 0, open = 0;
    for (const QByteArray &v : values) {
        // A part starts 20 % high, 12 ohm at 14.4 and 15 ohm at 18, so the counts take in settled
        // readings and the 12 ohm part never counts as a fifteen.
        twelve += v.startsWith("12.");
        fifteen += v.startsWith("15.");
        open += v == "status 314";
    }
    EXPECT_GT(twelve, 0) << values.join(' ').constData();
    EXPECT_GT(fifteen, 0) << values.join(' ').constData();
    EXPECT_GT(open, 0) << values.join(' ').constData();
}
