// When the measurement cycle reads: against a model of the instrument that
// finishes a value every period after its start and keeps only the newest.
#include <gtest/gtest.h>

#include "read_pacing.h"

using namespace omx;

TEST(ReadPacing, ValuePeriodByIntegrationTimeAndAveraging)
{
    EXPECT_EQ(value_period_ms(0, 0, 10), 40);
    EXPECT_EQ(value_period_ms(1, 0, 10), 100) << "moving averaging gives a value after every sample";
    EXPECT_EQ(value_period_ms(2, 1, 4), 800) << "repeating averaging gives a value after every four samples";
    EXPECT_EQ(value_period_ms(3, 1, 0), 100);
    EXPECT_EQ(value_period_ms(9, 0, 0), 100) << "an unknown integration time reads as standard";
}

TEST(ReadPacing, DueTimesLieOnAGridFromTheStart)
{
    ReadPacer p;
    p.start(1000, 100);
    const int m = ReadPacer::margin(100);
    EXPECT_EQ(p.due(), 1100 + m) << "the first value comes a period after the start";
    struct Step {
        qint64 began;
        bool value;
        qint64 due;
    };
    const Step steps[] = {
        {1100 + m, true, 1200 + m},     // on time
        {1203 + m, true, 1300 + m},     // a little late: the grid keeps its phase
        {1560, true, 1600 + m},         // late by periods (a dialog was open): the next grid point
        {1620, false, 1700 + m + 12},   // found nothing on time: the grid moves later
        {1760, true, 1800 + m + 12},
        {1810, false, 1800 + m + 12},   // before its time: nothing learnt
    };
    for (const Step &s : steps) {
        if (s.value)
            p.value_read(s.began);
        else
            p.nothing_new(s.began);
        EXPECT_EQ(p.due(), s.due) << "read at " << s.began;
    }
    EXPECT_EQ(p.wait(1700), 100 + m + 12);
    EXPECT_EQ(p.wait(5000), 0);
}

namespace {

// The instrument: a value every `period` ms after `start` (plus a delay the
// PC does not know), overwritten by the next. The cycle: each tick takes
// `tick` ms (exchange and mandated pauses) and the next one starts when due.
struct Outcome {
    int reads = 0, made = 0, empty = 0;
};

Outcome simulate(int period, int tick, int instrument_delay, int jitter, qint64 duration = 60'000)
{
    ReadPacer pacer;
    const qint64 start = 0;
    pacer.start(start, period);
    Outcome run;
    qint64 now = start, last_value_time = -1;
    unsigned seed = 1;
    for (;;) {
        now = std::max(now, pacer.due());
        seed = seed * 1103515245u + 12345u;
        now += (seed >> 16) % static_cast<unsigned>(jitter + 1); // the timer fires a little late
        if (now >= duration)
            break;
        const qint64 first_value = start + instrument_delay + period;
        const qint64 newest = now < first_value ? -1 : first_value + (now - first_value) / period * period;
        if (newest > last_value_time) {
            ++run.reads;
            last_value_time = newest;
            pacer.value_read(now);
        } else {
            ++run.empty;
            pacer.nothing_new(now);
        }
        now += tick;
    }
    run.made = static_cast<int>((duration - start - instrument_delay) / period);
    return run;
}

} // namespace

TEST(ReadPacing, ReadsEveryValueWhenTheTickFitsInThePeriod)
{
    struct Case {
        int period, tick, delay, jitter;
    };
    const Case cases[] = {
        {100, 55, 0, 2},  {100, 55, 3, 4},   {200, 55, 0, 3}, {200, 105, 30, 5},
        {100, 90, 1, 1},  {800, 55, 70, 10}, {100, 55, 40, 0},
    };
    for (const Case &c : cases) {
        const Outcome r = simulate(c.period, c.tick, c.delay, c.jitter);
        EXPECT_GE(r.reads, r.made - 2) << "period " << c.period << " tick " << c.tick << " delay " << c.delay;
        EXPECT_LE(r.empty, 20) << "reads that find nothing stay rare: period " << c.period << " delay " << c.delay;
    }
}

TEST(ReadPacing, ALongerTickReadsBackToBack)
{
    const Outcome r = simulate(40, 55, 0, 1);
    EXPECT_EQ(r.empty, 0) << "every read finds a value";
    EXPECT_NEAR(static_cast<double>(r.reads) / 60'000 * 55, 1.0, 0.05) << "no idle time between ticks";
}
