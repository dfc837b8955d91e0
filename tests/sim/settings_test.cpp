// Every setting the driver sets is read back in the instrument's own reply form.
#include <cstring>

#include "sim_fixture.h"

using namespace omx::test;

namespace {
// Writes settings through the driver, reads them back through its getters and, for many, asks the
// instrument directly, so that a mistake made alike in setter and getter still shows in the
// instrument's own text. A setter can return 0 although the instrument refused the value, which is
// why several tests end by reading the error queue. The later tests cover saving and recalling
// settings, refused commands and an instrument with older firmware.
class SimSettings : public SimTest {};
}

TEST_F(SimSettings, MeasurementConfigurationRoundTrip)
{
    ASSERT_EQ(qv4710_set_config_meas(handle, 1, 16, 1, 0, 1, 2, 0), 0);
    // The -1 is not a value set here, so an output the driver failed to write would be noticed.
    int v[7] = {-1, -1, -1, -1, -1, -1, -1};
    ASSERT_EQ(qv4710_get_config_meas(handle, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]), 0);
    EXPECT_EQ(std::vector<int>(v, v + 7), std::vector<int>({1, 16, 1, 0, 1, 2, 0}));
    EXPECT_EQ(ask("SENSE:AVER:TCON?"), "REP");
    EXPECT_EQ(ask("sens:fres:load?"), "COMP");
    EXPECT_EQ(ask("sens:fres:nplc?"), "MIN");

    ASSERT_EQ(qv4710_set_config_range(handle, 5), 0);
    int range = -1;
    ASSERT_EQ(qv4710_get_config_range(handle, &range), 0);
    EXPECT_EQ(range, 5);
    EXPECT_EQ(ask("SENSE:FRES:RANG:MAN?"), "2KOHM");
    // Range 0 switches the automatic range on again, and the getter then answers 0 rather than the
    // 5 fixed before.
    ASSERT_EQ(qv4710_set_config_range(handle, 0), 0);
    ASSERT_EQ(qv4710_get_config_range(handle, &range), 0);
    EXPECT_EQ(range, 0);
    EXPECT_EQ(ask("SENSE:FRES:RANG:AUTO?"), "1,ON");

    ASSERT_EQ(qv4710_set_config_auto_range(handle, 2, 6), 0);
    int low = 0, high = 0;
    ASSERT_EQ(qv4710_get_config_auto_range(handle, &low, &high), 0);
    EXPECT_EQ(low, 2);
    EXPECT_EQ(high, 6);

    // The reference is given in ohms, 0.15, and the instrument answers it in milliohms as
    // 150.0000MOHM; the getter must convert it back.
    ASSERT_EQ(qv4710_set_config_display_mode(handle, 1, 0.15, 0), 0);
    int mode = -1, res = -1;
    double ref = -1;
    ASSERT_EQ(qv4710_get_config_display_mode(handle, &mode, &ref, &res), 0);
    EXPECT_EQ(mode, 1);
    EXPECT_DOUBLE_EQ(ref, 0.15);
    EXPECT_EQ(res, 0);
    EXPECT_EQ(ask("calc:math:expr?"), "DELTA");
    EXPECT_EQ(ask("sens:fres:ref?"), "150.0000MOHM");

    // Alternating 0 and 1 reveals two neighbouring options that have been swapped.
    ASSERT_EQ(qv4710_set_config_display_options(handle, 0, 1, 0, 1, 0, 1, 0, 1), 0);
    int d[8] = {};
    ASSERT_EQ(qv4710_get_config_display_options(handle, &d[0], &d[1], &d[2], &d[3], &d[4], &d[5], &d[6], &d[7]), 0);
    EXPECT_EQ(std::vector<int>(d, d + 8), std::vector<int>({0, 1, 0, 1, 0, 1, 0, 1}));
    ASSERT_EQ(qv4710_set_config_display_contrast(handle, 0.25), 0);
    double contrast = 0;
    ASSERT_EQ(qv4710_get_config_display_contrast(handle, &contrast), 0);
    EXPECT_DOUBLE_EQ(contrast, 0.25);
    // An empty queue shows that the instrument accepted all the settings above, which the setters'
    // return values alone do not prove.
    EXPECT_EQ(ask(":SYSTEM:ERROR?"), "0,\"No error\"");
}

TEST_F(SimSettings, TemperatureCompensationRoundTrip)
{
    ASSERT_EQ(qv4710_set_config_temp_compensation(handle, 1, 0, 25.0, 21.5), 0);
    int state = -1, source = -1;
    double ref = 0, manual = 0;
    ASSERT_EQ(qv4710_get_config_temp_compensation(handle, &state, &source, &ref, &manual), 0);
    EXPECT_EQ(state, 1);
    EXPECT_EQ(source, 0);
    EXPECT_DOUBLE_EQ(ref, 25.0);
    EXPECT_DOUBLE_EQ(manual, 21.5);

    // Both inputs are set before either is read, so the second call would be caught overwriting
    // the first. Input 1 is the current input, as the reply to SCAL:CURR? shows.
    ASSERT_EQ(qv4710_set_config_scale_ui_input(handle, 1, 4.0, 20.0, -20.0, 120.0), 0);
    ASSERT_EQ(qv4710_set_config_scale_ui_input(handle, 0, 1.0, 9.0, 0.0, 100.0), 0);
    ASSERT_EQ(qv4710_set_config_scale_pt100(handle, 100.0, 0.00385, 0.0), 0);
    double a = 0, b = 0, c = 0, e = 0;
    ASSERT_EQ(qv4710_get_config_scale_ui_input(handle, 1, &a, &b, &c, &e), 0);
    EXPECT_EQ(std::vector<double>({a, b, c, e}), std::vector<double>({4.0, 20.0, -20.0, 120.0}));
    EXPECT_EQ(ask("SCAL:CURR?"), "4.000MA,20.000MA,-20.000,120.000");
    ASSERT_EQ(qv4710_get_config_scale_ui_input(handle, 0, &a, &b, &c, &e), 0);
    EXPECT_EQ(std::vector<double>({a, b, c, e}), std::vector<double>({1.0, 9.0, 0.0, 100.0}));
    ASSERT_EQ(qv4710_get_config_scale_pt100(handle, &a, &b, &c), 0);
    EXPECT_DOUBLE_EQ(b, 0.00385);

    // the PT100 source answers the sensor's temperature
    ASSERT_EQ(qv4710_set_config_temp_compensation(handle, 1, 1, 20.0, 0), 0);
    double t = 0;
    ASSERT_EQ(qv4710_get_temp_value(handle, &t), 0);
    // The temperature now comes from the simulated sensor, not from the manual value of 0 in the
    // call above.
    EXPECT_DOUBLE_EQ(t, 23.4);

    for (int k = 1; k <= 10; ++k)
        ASSERT_EQ(qv4710_set_config_temp_coefficient(handle, k, 1000 + k), 0);
    ASSERT_EQ(qv4710_set_active_temp_coefficient(handle, 7), 0);
    int value = 0;
    ASSERT_EQ(qv4710_get_config_temp_coefficient(handle, 7, &value), 0);
    EXPECT_EQ(value, 1007);
    ASSERT_EQ(qv4710_get_active_temp_coefficient(handle, &value), 0);
    EXPECT_EQ(value, 1007) << "the selected register is answered by its value";
}

TEST_F(SimSettings, ComparatorAcknowledgesOnlyOrderedLimits)
{
    EXPECT_EQ(qv4710_set_config_2_limit_comparator(handle, 10.0, 15.0), 0);
    // The driver returns 330 when the limits do not rise: here the lower one is above the upper,
    // and below the two middle ones are exchanged.
    EXPECT_EQ(qv4710_set_config_2_limit_comparator(handle, 15.0, 10.0), 330);
    EXPECT_EQ(qv4710_set_config_4_limit_comparator(handle, 1.0, 2.0, 3000.0, 4000.0), 0);
    EXPECT_EQ(qv4710_set_config_4_limit_comparator(handle, 1.0, 3.0, 2.0, 4.0), 330);
    // 0.5 and 4000 make the replies below change their unit: 500 milliohms and 4 kiloohms.
    ASSERT_EQ(qv4710_set_config_4_limit_comparator(handle, 0.5, 2.0, 3000.0, 4000.0), 0);
    double g[4] = {};
    ASSERT_EQ(qv4710_get_config_4_limit_comparator(handle, &g[0], &g[1], &g[2], &g[3]), 0);
    EXPECT_EQ(std::vector<double>(g, g + 4), std::vector<double>({0.5, 2.0, 3000.0, 4000.0}));
    EXPECT_EQ(ask("CALC:LIM:GW1?"), "500.0000MOHM");
    EXPECT_EQ(ask("CALC:LIM:GW4?"), "4.0000KOHM");
    ASSERT_EQ(qv4710_set_config_comparator_mode(handle, 1, 1, 1), 0);
    int s = 0, r = 0, f = 0;
    ASSERT_EQ(qv4710_get_config_comparator_mode(handle, &s, &r, &f), 0);
    EXPECT_EQ(std::vector<int>({s, r, f}), std::vector<int>({1, 1, 1}));
    EXPECT_EQ(ask("CALC:LIM:COUN?"), "4");
}

TEST_F(SimSettings, DataLoggerLayoutAndFilters)
{
    char name[16] = "Serie A";
    ASSERT_EQ(qv4710_set_datalogger_name(handle, 3, name), 0);
    char got[QV4710_NAME_SIZE] = "";
    ASSERT_EQ(qv4710_get_datalogger_name(handle, 3, got), 0);
    // The blank in the name comes back as an underscore, so a later lookup by name must use
    // Serie_A.
    EXPECT_STREQ(got, "Serie_A");
    ASSERT_EQ(qv4710_set_datalogger_block_size(handle, 3, 1500), 0);
    int size = 0;
    ASSERT_EQ(qv4710_get_datalogger_block_size(handle, 3, &size), 0);
    EXPECT_EQ(size, 1500);
    EXPECT_EQ(ask("DAT:SIZE?"), "64000");
    // more than the pool holds is refused
    ASSERT_EQ(qv4710_set_datalogger_block_size(handle, 4, 20000), 0);
    ASSERT_EQ(qv4710_set_datalogger_block_size(handle, 5, 20000), 0);
    // Blocks 3 to 6 would take 1500 + 3 * 20000 = 61500 of 64000, and the sizes held by the other
    // blocks count as well. The driver still returns 0: the refusal shows in the size, which stays
    // at 1000, and in the queued -221.
    ASSERT_EQ(qv4710_set_datalogger_block_size(handle, 6, 20000), 0);
    ASSERT_EQ(qv4710_get_datalogger_block_size(handle, 6, &size), 0);
    EXPECT_EQ(size, 1000);
    EXPECT_EQ(ask(":SYSTEM:ERROR?"), "-221,\"Settings conflict\"");

    struct Filter {
        int type, n, h, m, s;
        double delta;
    };
    // Which arguments matter depends on the type: 3 uses the number, 4 the hours, minutes and
    // seconds, and 5 the difference.
    const Filter filters[] = {{1, 2, 0, 0, 0, 0}, {3, 25, 0, 0, 0, 0}, {4, 2, 1, 2, 3, 0}, {5, 2, 0, 0, 0, 0.25}};
    for (const Filter &f : filters) {
        ASSERT_EQ(qv4710_set_datalogger_filter(handle, 9, f.type, f.n, f.h, f.m, f.s, f.delta), 0);
        int t = -1, n = 0, h = 0, m = 0, s = 0;
        double d = 0;
        ASSERT_EQ(qv4710_get_datalogger_filter(handle, 9, &t, &n, &h, &m, &s, &d), 0);
        EXPECT_EQ(t, f.type);
        // Compares the fields that belong to the type; for type 1 the type itself is all that is
        // checked.
        if (f.type == 3) {
            EXPECT_EQ(n, f.n);
        } else if (f.type == 4) {
            EXPECT_EQ(std::vector<int>({h, m, s}), std::vector<int>({1, 2, 3}));
        } else if (f.type == 5) {
            EXPECT_DOUBLE_EQ(d, 0.25);
        }
    }
    char by_name[16] = "Serie_A";
    // The first argument 1 selects by name, so the block number 0 is not used. The name leads to
    // block 3, where it was stored above.
    ASSERT_EQ(qv4710_set_active_datalogger_block(handle, 1, 0, by_name), 0);
    int block = -1;
    ASSERT_EQ(qv4710_get_active_datalogger_block(handle, &block), 0);
    EXPECT_EQ(block, 3);
}

TEST_F(SimSettings, AdministrationRoundTrip)
{
    ASSERT_EQ(qv4710_set_config_device_access(handle, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1), 0);
    // One element more than the 19 rights, so that a[i] is right number i and a[0] stays unused.
    // The odd ones were set to 1.
    int a[20] = {};
    ASSERT_EQ(qv4710_get_config_device_access(handle, &a[1], &a[2], &a[3], &a[4], &a[5], &a[6], &a[7], &a[8], &a[9],
                                              &a[10], &a[11], &a[12], &a[13], &a[14], &a[15], &a[16], &a[17], &a[18],
                                              &a[19]),
              0);
    for (int i = 1; i <= 19; ++i)
        EXPECT_EQ(a[i], i % 2) << i;

    char label[16] = "Los 7";
    ASSERT_EQ(qv4710_set_config_printer_mode(handle, 1, 0, 1, 0, 1, 25, label, 1, 2, 3), 0);
    int p[5] = {}, head = 0, h = 0, m = 0, s = 0;
    char got[QV4710_LABEL_SIZE] = "";
    ASSERT_EQ(qv4710_get_config_printer_mode(handle, &p[0], &p[1], &p[2], &p[3], &p[4], &head, got, &h, &m, &s), 0);
    EXPECT_EQ(std::vector<int>({p[0], p[1], p[2], p[3], p[4], head, h, m, s}),
              std::vector<int>({1, 0, 1, 0, 1, 25, 1, 2, 3}));
    // The label is changed in the same way as a block name: its blank is returned as an
    // underscore.
    EXPECT_STREQ(got, "Los_7");

    char slot_name[16] = "MESSUNG 5";
    ASSERT_EQ(qv4710_set_config_memory_label(handle, 5, slot_name), 0);
    char slot_got[QV4710_NAME_SIZE] = "";
    ASSERT_EQ(qv4710_get_config_memory_label(handle, 5, slot_got), 0);
    EXPECT_STREQ(slot_got, "MESSUNG_5");
    ASSERT_EQ(qv4710_system_set_register(handle, 1, 1, 0), 0);
    EXPECT_EQ(ask("REG:OUTP?"), "6");
    // The call takes hour, minute, second, then day, month, year, while the instrument answers the
    // date with the year first.
    ASSERT_EQ(qv4710_system_date_time(handle, 13, 5, 59, 24, 12, 2012), 0);
    EXPECT_EQ(ask("syst:date?"), "2012,12,24");
    int cal = -1;
    // Calibration is switched on before a calibration value is sent; the empty error queue at the
    // end covers both.
    ASSERT_EQ(qv4710_cal_state(handle, 1), 0);
    ASSERT_EQ(qv4710_get_cal_status(handle, &cal), 0);
    EXPECT_EQ(cal, 1);
    ASSERT_EQ(qv4710_cal_fres(handle, 4, 1999.987), 0);
    EXPECT_EQ(ask(":SYSTEM:ERROR?"), "0,\"No error\"");
}

TEST_F(SimSettings, StoredSettingsSaveAndRecallTheWholeSettingState)
{
    ASSERT_EQ(qv4710_set_config_range(handle, 4), 0);
    ASSERT_EQ(qv4710_set_config_2_limit_comparator(handle, 11.0, 13.0), 0);
    // qv4710_set_config_memory saves the present settings to a slot, and qv4710_get_config_memory
    // below recalls them. Nothing is handed to the caller.
    ASSERT_EQ(qv4710_set_config_memory(handle, 7), 0);
    // Changes range and limits after saving, so that finding 4, 11 and 13 again proves the recall.
    ASSERT_EQ(qv4710_set_config_range(handle, 6), 0);
    ASSERT_EQ(qv4710_set_config_2_limit_comparator(handle, 1.0, 2.0), 0);
    ASSERT_EQ(qv4710_get_config_memory(handle, 7), 0);
    int range = 0;
    double low = 0, high = 0;
    ASSERT_EQ(qv4710_get_config_range(handle, &range), 0);
    ASSERT_EQ(qv4710_get_config_2_limit_comparator(handle, &low, &high), 0);
    EXPECT_EQ(range, 4);
    EXPECT_DOUBLE_EQ(low, 11.0);
    EXPECT_DOUBLE_EQ(high, 13.0);

    // slot 32 holds the defaults and cannot be overwritten
    ASSERT_EQ(qv4710_get_config_memory(handle, 32), 0);
    ASSERT_EQ(qv4710_get_config_range(handle, &range), 0);
    EXPECT_EQ(range, 0);
    // The driver reports success although the slot is protected; the refusal is found in the error
    // queue as -224.
    ASSERT_EQ(qv4710_set_config_memory(handle, 32), 0);
    EXPECT_EQ(qv4710_system_error(handle), -224);
}

TEST_F(SimSettings, UnknownAndMalformedCommandsGoToTheErrorQueue)
{
    // Four different mistakes in a row: an unknown header, a number beyond the limit, a text where
    // a number belongs and a parameter left out. None is read back until all four are sent.
    send("FOO:BAR 1");
    send("sens:aver:coun 101");
    send("sens:aver:coun abc");
    send("DAT:SIZE 1");
    int esr = 0;
    ASSERT_EQ(qv4710_read_std_event_reg(handle, &esr), 0);
    // The codes in the -100s set 0x20 and those in the -200s set 0x10; -113, -104 and -109 account
    // for the first bit and -222 for the second.
    EXPECT_EQ(esr, 0x20 | 0x10) << "command and execution error bits";
    // The queue gives the oldest error first and drops it on reading. Reading the event register
    // above did not empty it.
    EXPECT_EQ(ask(":SYSTEM:ERROR?"), "-113,\"Undefined header\"");
    EXPECT_EQ(ask(":SYSTEM:ERROR?"), "-222,\"Data out of range\"");
    EXPECT_EQ(ask(":SYSTEM:ERROR?"), "-104,\"Data type error\"");
    EXPECT_EQ(ask(":SYSTEM:ERROR?"), "-109,\"Missing parameter\"");
    EXPECT_EQ(ask(":SYSTEM:ERROR?"), "0,\"No error\"");
    EXPECT_EQ(qv4710_get_exe_error(handle), 0) << "*ESR? cleared the register";
}

namespace {
// The same instrument with an older firmware text in its identity; the test below shows that this
// alone changes which commands it knows and how it writes dates.
class OlderGeneration : public SimTest {
protected:
    omx::sim::Options options() const override
    {
        omx::sim::Options o;
        o.identity.firmware = "V0396";
        return o;
    }
};
} // namespace

TEST_F(OlderGeneration, HasNoCapacityQueryAndTwoDigitYears)
{
    char idn[QV4710_REPLY_SIZE] = "";
    ASSERT_EQ(qv4710_receive_scpi(handle, "*IDN?", idn), 0);
    // Confirms that the firmware option reached the instrument, on which the rest of the test
    // depends.
    EXPECT_STREQ(idn, "quorvel,Ohmsentrix 4710,471012345,V0396,1.07");
    send("DAT:SIZE?");
    // The newer firmware answers this query with 64000; the older one treats it as an unknown
    // header.
    EXPECT_EQ(qv4710_system_error(handle), -113);
    instrument().fill_logger();
    const QByteArray one = ask("DV? 0,1");
    // value, then the date as 8 characters and the time as 11
    const QList<QByteArray> f = one.split(',');
    // One value, three parts of date and four of time make eight; fewer would put f[7] out of
    // bounds.
    ASSERT_GE(f.size(), 8);
    // Three two-digit numbers and two commas make 8 characters; a four-digit year would make it
    // 10. The time has four numbers and three commas, 11 in all.
    EXPECT_EQ((f[1] + "," + f[2] + "," + f[3]).size(), 8);
    EXPECT_EQ((f[4] + "," + f[5] + "," + f[6] + "," + f[7]).size(), 11);
}
