// The command operations: the exact bytes each one sends, in order, its
// argument checks, and how it reads the replies.
#include <cstring>
#include <functional>
#include <vector>

#include "serial_fixture.h"

using namespace omx::test;

namespace {

// Checks the driver's operations byte for byte: a Case pairs the traffic the instrument side
// expects and answers with the call to make, the status it must return and a check of the outputs.
// run() plays the cases of a test one after another over the fixture's connection. The cases of a
// test share its local variables, so a later case may rely on what an earlier one left there, and
// moving cases can change results. An empty script means that the call must be refused before
// anything is sent.
struct Case {
    const char *name;
    // Holds the commands in the order they must arrive, each with its answer.
    PeerScript script;
    // The lambdas capture the test's locals by reference. That works because run() finishes before
    // those locals go out of scope.
    std::function<int()> call;
    // 0 for success, a negative number for a refused argument, a positive one for a failure while
    // talking to the instrument.
    int status;
    // Defaults to a function that does nothing, because run() calls it without asking and calling
    // an empty std::function throws.
    std::function<void()> check = [] {};
};

class Commands : public SerialDriverTest {
protected:
    // Carries on after a failed case, so one run shows each case that is wrong.
    void run(const std::vector<Case> &cases)
    {
        for (const Case &c : cases) {
            // Adds the case's name to failure messages; without it they would all point to the
            // same line below.
            SCOPED_TRACE(c.name);
            EXPECT_EQ(exchange(c.script, c.call), c.status);
            // Has to follow the exchange, which is what fills the variables it looks at.
            c.check();
        }
    }
};

// Builds a script of commands that are simply accepted. The list order is the order on the line,
// so it also fixes the sequence the driver must keep. A refused command needs command(text, NAK)
// instead.
PeerScript cmds(std::initializer_list<const char *> commands)
{
    PeerScript s;
    for (const char *c : commands)
        s.command(c);
    return s;
}

// Builds a script from pairs of query and reply. The query is the exact text, including the blank
// that "sens:aver:coun? " ends with.
PeerScript queries(std::initializer_list<std::pair<const char *, const char *>> pairs)
{
    PeerScript s;
    for (const auto &p : pairs)
        s.query(p.first, p.second);
    return s;
}

} // namespace

// Setting sends in an order of its own: the third argument, the load, goes out fifth, after
// init:cont and the voltage limit, while reading asks for it third. A bad argument gives its
// position as a negative code, with the handle as 1, so the count 101 gives -3 although the next
// argument is wrong too. If a command is refused halfway the call returns 300, and the commands
// sent before it stay in force.
TEST_F(Commands, MeasurementConfiguration)
{
    // Start at -1, a value none of the replies stands for, so an output that was never written
    // shows up.
    int at = -1, ac = -1, lt = -1, co = -1, vl = -1, fm = -1, np = -1, range = -1, low = -1, up = -1;
    double ref = -1;
    int mode = -1, res = -1;
    // Range numbers run from 0 for automatic to 7: 1 is 200MOHM, 3 is 20OHM, 5 is 2KOHM, 6 is
    // 20KOHM and 7 is 200KOHM. A reply is read up to its first blank, so "20KOHM extra" is range 6
    // but "200 OHM" gives 0. For automatic ranging the upper bound must lie above the lower one: 4
    // and 4 returns -4, one more than the call has arguments. Setting the display mode asks for
    // the range first, and the range must be known before the resolution is sent.
    run({
        {"meas sends seven commands in its order",
         cmds({"SENSE:AVER:TCON REP", "sens:aver:coun 100", "init:cont on", "sour:volt:lim:stat off",
               "sens:fres:load comp", "sens:fres:mode onec", "sens:fres:nplc stan"}),
         [&] { return qv4710_set_config_meas(handle, 1, 100, 1, 1, 0, 2, 3); }, 0},
        {"a failing third command leaves the first two sent",
         PeerScript().command("SENSE:AVER:TCON MOV").command("sens:aver:coun 0").command("init:cont off", NAK),
         [&] { return qv4710_set_config_meas(handle, 0, 0, 0, 0, 0, 0, 0); }, 300},
        {"argument codes in order", PeerScript(), [&] { return qv4710_set_config_meas(handle, 0, 101, 2, 0, 0, 0, 0); }, -3},
        {"nplc out of range", PeerScript(), [&] { return qv4710_set_config_meas(handle, 0, 1, 0, 0, 0, 0, 4); }, -8},
        {"bad handle first", PeerScript(), [&] { return qv4710_set_config_meas(0, 9, 0, 0, 0, 0, 0, 0); }, -1},
        {"get reads keywords ignoring case",
         queries({{"SENSE:AVER:TCON?", "mov"}, {"sens:aver:coun? ", "16"}, {"sens:fres:load?", "Real"},
                  {"init:cont?", "1"}, {"sour:volt:lim:stat?", "0"}, {"sens:fres:mode?", "NONC"},
                  {"sens:fres:nplc?", "max"}}),
         [&] { return qv4710_get_config_meas(handle, &at, &ac, &lt, &co, &vl, &fm, &np); }, 0,
         [&] {
             // These values matter beyond this case: the next one sends unknown keywords and
             // expects fm = 1 and np = 2 to be still there.
             EXPECT_EQ(at, 0); EXPECT_EQ(ac, 16); EXPECT_EQ(lt, 0); EXPECT_EQ(co, 1);
             EXPECT_EQ(vl, 0); EXPECT_EQ(fm, 1); EXPECT_EQ(np, 2);
         }},
        {"unknown keywords: 1 for the two-way ones, unchanged for the others",
         queries({{"SENSE:AVER:TCON?", "REP"}, {"sens:aver:coun? ", "3"}, {"sens:fres:load?", "COMP"},
                  {"init:cont?", "0"}, {"sour:volt:lim:stat?", "1"}, {"sens:fres:mode?", "???"},
                  {"sens:fres:nplc?", "quick"}}),
         [&] { return qv4710_get_config_meas(handle, &at, &ac, &lt, &co, &vl, &fm, &np); }, 0,
         [&] { EXPECT_EQ(at, 1); EXPECT_EQ(lt, 1); EXPECT_EQ(fm, 1); EXPECT_EQ(np, 2); }},
        {"range 0 is one command", cmds({":SENSE:FRES:RANG:AUTO ON"}), [&] { return qv4710_set_config_range(handle, 0); }, 0},
        {"range 3 switches automatic off first", cmds({"SENSE:FRES:RANG:AUTO OFF", ":SENSE:FRES:RANG:MAN 20OHM"}),
         [&] { return qv4710_set_config_range(handle, 3); }, 0},
        {"range 8", PeerScript(), [&] { return qv4710_set_config_range(handle, 8); }, -2},
        {"automatic range reads only the first query", queries({{"SENSE:FRES:RANG:AUTO?", "1,AUTO"}}),
         [&] { return qv4710_get_config_range(handle, &range); }, 0, [&] { EXPECT_EQ(range, 0); }},
        {"fixed range by name", queries({{"SENSE:FRES:RANG:AUTO?", "0"}, {"SENSE:FRES:RANG:MAN?", "2kohm"}}),
         [&] { return qv4710_get_config_range(handle, &range); }, 0, [&] { EXPECT_EQ(range, 5); }},
        {"a name with a blank is no range", queries({{"SENSE:FRES:RANG:AUTO?", "0"}, {"SENSE:FRES:RANG:MAN?", "200 OHM"}}),
         [&] { return qv4710_get_config_range(handle, &range); }, 0, [&] { EXPECT_EQ(range, 0); }},
        {"auto range bounds 4 and 4", PeerScript(), [&] { return qv4710_set_config_auto_range(handle, 4, 4); }, -4},
        {"auto range bounds 1 and 7", cmds({":SENSE:FRES:RANG:LOW 200MOHM", ":SENSE:FRES:RANG:UPP 200KOHM"}),
         [&] { return qv4710_set_config_auto_range(handle, 1, 7); }, 0},
        {"auto range upper 0", PeerScript(), [&] { return qv4710_set_config_auto_range(handle, 1, 0); }, -3},
        {"get auto range", queries({{"SENSE:FRES:RANG:LOW?", "20OHM"}, {"SENSE:FRES:RANG:UPP?", "20KOHM extra"}}),
         [&] { return qv4710_get_config_auto_range(handle, &low, &up); }, 0,
         [&] { EXPECT_EQ(low, 3); EXPECT_EQ(up, 6); }},
        {"display mode asks the range, then two blanks before the reference",
         queries({{"SENSE:FRES:RANG:MAN?", "2OHM"}}).command("calc:math:expr DELT").command("sens:fres:ref  0.150000").command("sens:fres:res 0.00005"),
         [&] { return qv4710_set_config_display_mode(handle, 1, 0.15, 1); }, 0},
        {"display mode reads the long keywords and the reference unit",
         queries({{"calc:math:expr?", "limit"}, {"sens:fres:ref?", "150MOHM"}, {"sens:fres:res?", "0.0005"}}),
         [&] { return qv4710_get_config_display_mode(handle, &mode, &ref, &res); }, 0,
         [&] { EXPECT_EQ(mode, 2); EXPECT_DOUBLE_EQ(ref, 0.15); EXPECT_EQ(res, 0); }},
        {"display options", cmds({"disp:rang 1", "disp:curr 0", "disp:temp 1", "disp:samp 0", "disp:trig 1",
                                   "disp:auto 0", "disp:load 1", "disp:meas 0"}),
         [&] { return qv4710_set_config_display_options(handle, 1, 0, 1, 0, 1, 0, 1, 0); }, 0},
        {"display option 7 out of range", PeerScript(),
         [&] { return qv4710_set_config_display_options(handle, 1, 0, 1, 0, 1, 0, 2, 0); }, -8},
        {"contrast", cmds({":DISP:CONT 0.500000"}), [&] { return qv4710_set_config_display_contrast(handle, 0.5); }, 0},
        {"contrast 1.01", PeerScript(), [&] { return qv4710_set_config_display_contrast(handle, 1.01); }, -2},
    });
}

// convert_string_to_value() reads a leading number and scales it by the unit; get_range_number()
// wants a complete range name. Neither is sensitive to case.
TEST(Conversions, ValueTextsInOhm)
{
    struct Case {
        const char *text;
        double value;
    };
    // M means milli here, so 150MOHM is 150 / 1000 = 0.15, and K multiplies by 1000. A missing
    // unit leaves the number as it is, blanks before the number or the unit are accepted, and a
    // text without a number gives 0.0, which a caller cannot tell from a real zero.
    const Case cases[] = {
        {"150MOHM", 0.15}, {"2.5KOHM", 2500}, {"12.5", 12.5}, {"150mohm", 0.15}, {"KOHM", 0.0},
        {"20MOHM", 0.02}, {"1.5KOHM", 1500}, {"-3e2 OHM", -300}, {" 7.25 kohm", 7250}, {"", 0.0},
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(convert_string_to_value(c.text), c.value) << c.text;
    EXPECT_EQ(get_range_number("200MOHM"), 1);
    EXPECT_EQ(get_range_number("200kohm"), 7);
    // One letter too many and the name is no range; 0 is also the number for automatic.
    EXPECT_EQ(get_range_number("2OHMS"), 0);
}

TEST_F(Commands, Temperature)
{
    int state = -1, source = -1, value = -1;
    double ref = -1, manual = -7, a = -1, b = -1, c = -1, d = -1;
    run({
        {"source 2 ignores any manual temperature",
         cmds({"SENS:TCOM:STAT 1", "sens:tcom UINP", "SENS:TCOM:TEMP:REF 20.000000"}),
         [&] { return qv4710_set_config_temp_compensation(handle, 1, 2, 20.0, 12345.0); }, 0},
        {"manual source tests the manual temperature after three commands",
         cmds({"SENS:TCOM:STAT 0", "sens:tcom MAN", "SENS:TCOM:TEMP:REF -5.500000"}),
         [&] { return qv4710_set_config_temp_compensation(handle, 0, 0, -5.5, 12345.0); }, -5},
        {"manual temperature sent",
         cmds({"SENS:TCOM:STAT 1", "sens:tcom MAN", "SENS:TCOM:TEMP:REF 20.000000", "SENS:TCOM:TEMP 23.400000"}),
         [&] { return qv4710_set_config_temp_compensation(handle, 1, 0, 20.0, 23.4); }, 0},
        {"reference at the single-precision bound", cmds({"SENS:TCOM:STAT 1", "sens:tcom PT100", "SENS:TCOM:TEMP:REF 9999.900391"}),
         [&] { return qv4710_set_config_temp_compensation(handle, 1, 1, 9999.900390625, 0); }, 0},
        {"reference above it", PeerScript(), [&] { return qv4710_set_config_temp_compensation(handle, 1, 1, 9999.9004, 0); }, -4},
        {"get with a measured source skips the manual temperature",
         queries({{"SENS:TCOM:STAT?", "1"}, {"SENS:TCOM?", "iinp"}, {"SENS:TCOM:TEMP:REF?", "25.0"}}),
         [&] { return qv4710_get_config_temp_compensation(handle, &state, &source, &ref, &manual); }, 0,
         [&] { EXPECT_EQ(source, 3); EXPECT_DOUBLE_EQ(ref, 25.0); EXPECT_DOUBLE_EQ(manual, -7); }},
        {"get with the manual source",
         queries({{"SENS:TCOM:STAT?", "0"}, {"SENS:TCOM?", "MAN"}, {"SENS:TCOM:TEMP:REF?", "20"}, {"SENS:TCOM:TEMP?", "21.5"}}),
         [&] { return qv4710_get_config_temp_compensation(handle, &state, &source, &ref, &manual); }, 0,
         [&] { EXPECT_EQ(source, 0); EXPECT_DOUBLE_EQ(manual, 21.5); }},
        {"current scaling carries MA", cmds({"SCAL:CURR 4.000000MA,20.000000MA,0.000000,100.000000"}),
         [&] { return qv4710_set_config_scale_ui_input(handle, 1, 4.0, 20.0, 0.0, 100.0); }, 0},
        {"current input 20.5", PeerScript(), [&] { return qv4710_set_config_scale_ui_input(handle, 1, 20.5, 20.0, 0.0, 100.0); }, -3},
        {"voltage input 10.5", PeerScript(), [&] { return qv4710_set_config_scale_ui_input(handle, 0, 1.0, 10.5, 0.0, 100.0); }, -4},
        {"a bad value is reported before a bad input", PeerScript(),
         [&] { return qv4710_set_config_scale_ui_input(handle, 0, 11.0, 1.0, 0.0, 900.0); }, -6},
        {"get current scaling drops the unit", queries({{"SCAL:CURR?", "4.0MA,20.0MA,-10.5,150"}}),
         [&] { return qv4710_get_config_scale_ui_input(handle, 1, &a, &b, &c, &d); }, 0,
         [&] { EXPECT_DOUBLE_EQ(a, 4.0); EXPECT_DOUBLE_EQ(b, 20.0); EXPECT_DOUBLE_EQ(c, -10.5); EXPECT_DOUBLE_EQ(d, 150); }},
        {"pt100 scaling", cmds({"SCAL:PT100 1.000000,-2.500000,0.001000"}),
         [&] { return qv4710_set_config_scale_pt100(handle, 1.0, -2.5, 0.001); }, 0},
        {"pt100 scaling finer than a millionth, as the instrument holds it",
         cmds({"SCAL:PT100 100.000000,0.0039083,-0.0000005775"}),
         [&] { return qv4710_set_config_scale_pt100(handle, 100.0, 0.0039083, -0.0000005775); }, 0},
        {"get pt100 scaling", queries({{"SCAL:PT100?", "1.5,2.5,3.5"}}),
         [&] { return qv4710_get_config_scale_pt100(handle, &a, &b, &c); }, 0,
         [&] { EXPECT_DOUBLE_EQ(a, 1.5); EXPECT_DOUBLE_EQ(c, 3.5); }},
        {"coefficient", cmds({"SENS:TCOM:TCO 10,-3930"}), [&] { return qv4710_set_config_temp_coefficient(handle, 10, -3930); }, 0},
        {"register 0", PeerScript(), [&] { return qv4710_set_config_temp_coefficient(handle, 0, 1); }, -2},
        {"register 11", PeerScript(), [&] { return qv4710_get_config_temp_coefficient(handle, 11, &value); }, -2},
        {"get coefficient", queries({{"SENS:TCOM:TCO? 4", "3930"}}),
         [&] { return qv4710_get_config_temp_coefficient(handle, 4, &value); }, 0, [&] { EXPECT_EQ(value, 3930); }},
        {"select register", cmds({"SENS:TCOM:TCO:SEL 7"}), [&] { return qv4710_set_active_temp_coefficient(handle, 7); }, 0},
        {"temperature value", queries({{"SENS:TCOM:TEMP?", "22.75"}}), [&] { return qv4710_get_temp_value(handle, &a); }, 0,
         [&] { EXPECT_DOUBLE_EQ(a, 22.75); }},
    });
}

TEST_F(Commands, ComparatorAndEnvelope)
{
    int s = -1, r = -1, f = -1, c1 = -1, c2 = -1, c3 = -1, c4 = -1, c5 = -1, env = -1;
    double lo = -1, hi = -1, g1 = -1, g2 = -1, g3 = -1, g4 = -1;
    char t1[QV4710_REPORT_SIZE] = "", t2[QV4710_REPORT_SIZE] = "", t3[QV4710_REPORT_SIZE] = "";
    run({
        {"mode", cmds({"CALC:LIM:STAT 1", "CALC:LIM:REL 0", "calc:lim:faul upp"}),
         [&] { return qv4710_set_config_comparator_mode(handle, 1, 0, 1); }, 0},
        {"mode fault 2", PeerScript(), [&] { return qv4710_set_config_comparator_mode(handle, 1, 0, 2); }, -4},
        {"get mode, none in lower case", queries({{"CALC:LIM:STAT?", "1"}, {"CALC:LIM:REL?", "1"}, {"calc:lim:faul?", "none"}}),
         [&] { return qv4710_get_config_comparator_mode(handle, &s, &r, &f); }, 0, [&] { EXPECT_EQ(f, 0); }},
        {"two limits acknowledged",
         cmds({"CALC:LIM:COUN 2", "CALC:LIM:LOW 0.500000", "CALC:LIM:UPP 1.500000"}).query("CALC:LIM:ACKNOWLEDGE?", "1"),
         [&] { return qv4710_set_config_2_limit_comparator(handle, 0.5, 1.5); }, 0},
        {"limits of the 200 mOhm range with their tenth of a micro-Ohm",
         cmds({"CALC:LIM:COUN 2", "CALC:LIM:LOW 0.0123456", "CALC:LIM:UPP 0.012346"}).query("CALC:LIM:ACKNOWLEDGE?", "1"),
         [&] { return qv4710_set_config_2_limit_comparator(handle, 12.3456 * 0.001, 0.012346); }, 0},
        {"four limits refused",
         cmds({"CALC:LIM:COUN 4", "CALC:LIM:GW1 1.000000", "CALC:LIM:GW2 2.000000", "CALC:LIM:GW3 3.000000",
               "CALC:LIM:GW4 4.000000"}).query("CALC:LIM:ACKNOWLEDGE?", "0"),
         [&] { return qv4710_set_config_4_limit_comparator(handle, 1, 2, 3, 4); }, 330,
         [&] { EXPECT_EQ(driver_error, 0) << "the refusal is not kept in driver_error"; }},
        {"limits with units", queries({{"CALC:LIM:LOW?", "20MOHM"}, {"CALC:LIM:UPP?", "1.5KOHM"}}),
         [&] { return qv4710_get_config_2_limit_comparator(handle, &lo, &hi); }, 0,
         [&] { EXPECT_DOUBLE_EQ(lo, 0.02); EXPECT_DOUBLE_EQ(hi, 1500); }},
        {"four limits read", queries({{"CALC:LIM:GW1?", "1"}, {"CALC:LIM:GW2?", "2OHM"}, {"CALC:LIM:GW3?", "3"}, {"CALC:LIM:GW4?", "4KOHM"}}),
         [&] { return qv4710_get_config_4_limit_comparator(handle, &g1, &g2, &g3, &g4); }, 0,
         [&] { EXPECT_DOUBLE_EQ(g2, 2); EXPECT_DOUBLE_EQ(g4, 4000); }},
        {"four-limit report", queries({{"CALC:LIM:REP?", "LL 7,L 0,IN 12,H 3,HH 1"}}),
         [&] { return qv4710_comparator_4_limit_report(handle, &c1, &c2, &c3, &c4, &c5); }, 0,
         [&] { EXPECT_EQ(c1, 7); EXPECT_EQ(c2, 0); EXPECT_EQ(c3, 12); EXPECT_EQ(c4, 3); EXPECT_EQ(c5, 1); }},
        {"two-limit report with a long label and a missing item",
         queries({{"CALC:LIM:REP?", "VERYLONGLABELTEXT 5,IN 6"}}),
         [&] { c3 = 99; return qv4710_comparator_2_limit_report(handle, &c1, &c2, &c3); }, 0,
         [&] { EXPECT_EQ(c1, 5); EXPECT_EQ(c2, 6); EXPECT_EQ(c3, 99); }},
        {"clear", cmds({"CALC:LIM:CLE"}), [&] { return qv4710_comparator_clear(handle); }, 0},
        {"envelope state", cmds({"SENS:ENV:STAT 1"}), [&] { return qv4710_set_envelope_state(handle, 1); }, 0},
        {"get envelope state", queries({{"SENS:ENV:STAT?", "0"}}), [&] { return qv4710_get_envelope_state(handle, &env); }, 0,
         [&] { EXPECT_EQ(env, 0); }},
        {"envelope report fields", queries({{"SENS:ENV:REP:DATA?", "1.2OHM,1.5OHM,0.3OHM,extra"}}),
         [&] { return qv4710_envelope_read_report(handle, t1, t2, t3); }, 0,
         [&] { EXPECT_STREQ(t1, "1.2OHM"); EXPECT_STREQ(t2, "1.5OHM"); EXPECT_STREQ(t3, "0.3OHM,extra"); }},
        {"envelope report fields are cut to 29 characters",
         queries({{"SENS:ENV:REP:DATA?", "ENVELOPE CLEARED AND MUCH MORE TEXT THAN FITS,b,c"}}),
         [&] { return qv4710_envelope_read_report(handle, t1, t2, t3); }, 0,
         [&] { EXPECT_EQ(std::strlen(t1), 29u); EXPECT_STREQ(t3, "c"); }},
        {"envelope clear", cmds({"SENS:ENV:CLE"}), [&] { return qv4710_envelope_clear(handle); }, 0},
    });
}

// Outputs are written after the complete answer has been understood, so a caller never gets a
// mixture of new and old values. If the second of the comparator's queries has no number, the
// state read by the first is dropped as well.
TEST_F(Commands, UnreadableRepliesAreErrorsAndLeaveTheOutputsAsTheyWere)
{
    int s = -1, r = -1, f = -1, env = -1;
    // Filled with words no reply contains, so that a partly written report would be noticed.
    char t1[QV4710_REPORT_SIZE] = "one", t2[QV4710_REPORT_SIZE] = "two", t3[QV4710_REPORT_SIZE] = "three";
    const auto mode_untouched = [&] {
        EXPECT_EQ(s, -1);
        EXPECT_EQ(r, -1);
        EXPECT_EQ(f, -1);
    };
    // Can be used just as long as no case has read a report successfully, since that overwrites
    // the three texts.
    const auto report_untouched = [&] {
        EXPECT_STREQ(t1, "one");
        EXPECT_STREQ(t2, "two");
        EXPECT_STREQ(t3, "three");
    };
    // The two readable envelope reports therefore come last. A report needs two commas:
    // "1.2OHM,1.5OHM" has one and is refused, ",," is read as three empty fields. The text
    // "ENVELOPE CLEARED" is the exception; it has no comma, goes to the first field and leaves the
    // other two empty.
    run({
        {"comparator state without a number: nothing more is asked",
         queries({{"CALC:LIM:STAT?", "ON"}}),
         [&] { return qv4710_get_config_comparator_mode(handle, &s, &r, &f); }, QV4710_REPLY_UNREADABLE,
         mode_untouched},
        {"relative mode without a number: the state read before is not written either",
         queries({{"CALC:LIM:STAT?", "1"}, {"CALC:LIM:REL?", ""}}),
         [&] { return qv4710_get_config_comparator_mode(handle, &s, &r, &f); }, QV4710_REPLY_UNREADABLE,
         mode_untouched},
        {"envelope state without a number", queries({{"SENS:ENV:STAT?", "OFF"}}),
         [&] { return qv4710_get_envelope_state(handle, &env); }, QV4710_REPLY_UNREADABLE,
         [&] {
             EXPECT_EQ(env, -1);
             // An unreadable reply is kept in driver_error, unlike the refusal of comparator
             // limits.
             EXPECT_EQ(driver_error, QV4710_REPLY_UNREADABLE);
         }},
        {"envelope report of two fields", queries({{"SENS:ENV:REP:DATA?", "1.2OHM,1.5OHM"}}),
         [&] { return qv4710_envelope_read_report(handle, t1, t2, t3); }, QV4710_REPLY_UNREADABLE,
         report_untouched},
        {"envelope report of one field", queries({{"SENS:ENV:REP:DATA?", "NO DATA"}}),
         [&] { return qv4710_envelope_read_report(handle, t1, t2, t3); }, QV4710_REPLY_UNREADABLE,
         report_untouched},
        {"an empty envelope is reported in one word, which is read", queries({{"SENS:ENV:REP:DATA?", "ENVELOPE CLEARED"}}),
         [&] { return qv4710_envelope_read_report(handle, t1, t2, t3); }, QV4710_OK,
         [&] { EXPECT_STREQ(t1, "ENVELOPE CLEARED"); EXPECT_STREQ(t2, ""); EXPECT_STREQ(t3, ""); }},
        {"envelope report of three empty fields is read", queries({{"SENS:ENV:REP:DATA?", ",,"}}),
         [&] { return qv4710_envelope_read_report(handle, t1, t2, t3); }, QV4710_OK,
         [&] { EXPECT_STREQ(t1, ""); EXPECT_STREQ(t2, ""); EXPECT_STREQ(t3, ""); }},
    });
}

// Blocks are numbered from 0 to 31 and values within a block from 1 to 20000. Names go out with
// blanks replaced by underscores, even at the end, and the replacement is made in the caller's own
// buffer. Eleven characters are too many.
TEST_F(Commands, DataLogger)
{
    int type = -1, n = -1, h = -1, m = -1, s = -1, size = -1, block = -1, count = -1, state = -1;
    double delta = -1;
    // Not const, because the driver writes into it: after the call it reads "Serie_A".
    char name[16] = "Serie A";
    // Used by two cases. The first already turns it into "AB_", which is how the later selection
    // by name finds it.
    char trailing[16] = "AB ";
    char eleven[16] = "ABCDEFGHIJK";
    char injected[16] = "X\nDAT:CLEAR";
    // Left unset: they are compared just after calls that have filled them.
    char value[QV4710_VALUE_TEXT_SIZE], date[QV4710_DATE_SIZE], time[QV4710_TIME_SIZE];
    char mn[QV4710_REPORT_SIZE], mx[QV4710_REPORT_SIZE], av[QV4710_REPORT_SIZE], dv[QV4710_REPORT_SIZE];
    char got_name[QV4710_NAME_SIZE] = "";
    // Filter types are 0 ALL, 1 NOFAIL, 3 XVAL, 4 YTIME and 5 DELTA; the last three send the type
    // first and then their own parameter. n is tested whatever the type, so even ALL fails with n
    // = 1 and callers pass at least 2. The filter's codes do not follow the argument positions:
    // minutes are the sixth argument but give -8, delta is the eighth and gives -10. Reading a
    // filter asks for all four items, whichever type is active.
    run({
        {"state", cmds({"DAT:STAT 1"}), [&] { return qv4710_set_datalogger_state(handle, 1); }, 0},
        {"get state", queries({{"DAT:STAT?", "0"}}), [&] { return qv4710_get_datalogger_state(handle, &state); }, 0},
        {"name with a blank", cmds({"DAT:STATE:DEF Serie_A,3"}), [&] { return qv4710_set_datalogger_name(handle, 3, name); }, 0,
         [&] { EXPECT_STREQ(name, "Serie_A"); }},
        {"name ending in a blank", cmds({"DAT:STATE:DEF AB_,0"}), [&] { return qv4710_set_datalogger_name(handle, 0, trailing); }, 0},
        {"eleven characters", PeerScript(), [&] { return qv4710_set_datalogger_name(handle, 0, eleven); }, -4},
        {"a line feed in a name would add a command", PeerScript(), [&] { return qv4710_set_datalogger_name(handle, 0, injected); }, -4,
         [&] { EXPECT_STREQ(injected, "X\nDAT:CLEAR") << "the caller's text is not touched"; }},
        {"get name: first word", queries({{"DAT:STATE:NAME? 31", "BLOCK_31 rest"}}),
         [&] { return qv4710_get_datalogger_name(handle, 31, got_name); }, 0, [&] { EXPECT_STREQ(got_name, "BLOCK_31"); }},
        {"size", cmds({"DAT:SIZE 2,20000"}), [&] { return qv4710_set_datalogger_block_size(handle, 2, 20000); }, 0},
        {"size 20001", PeerScript(), [&] { return qv4710_set_datalogger_block_size(handle, 2, 20001); }, -3},
        {"get size", queries({{"DAT:SIZE? 5", "625"}}), [&] { return qv4710_get_datalogger_block_size(handle, 5, &size); }, 0,
         [&] { EXPECT_EQ(size, 625); }},
        {"filter ALL with n=1 fails on n", PeerScript(), [&] { return qv4710_set_datalogger_filter(handle, 0, 0, 1, 0, 0, 0, 0); }, -4},
        {"filter NOFAIL", cmds({"DAT:FILT 4,NOFAIL"}), [&] { return qv4710_set_datalogger_filter(handle, 4, 1, 2, 0, 0, 0, 0); }, 0},
        {"filter XVAL", cmds({"DAT:FILT 4,XVAL", "DAT:FILT:XVAL 4,9999"}),
         [&] { return qv4710_set_datalogger_filter(handle, 4, 3, 9999, 0, 0, 0, 0); }, 0},
        {"filter YTIME minutes 60", PeerScript(), [&] { return qv4710_set_datalogger_filter(handle, 3, 4, 2, 0, 60, 0, 0); }, -8},
        {"filter YTIME two digits", cmds({"DAT:FILT 3,YTIME", "DAT:FILT:YTIM 3,00,00,07"}),
         [&] { return qv4710_set_datalogger_filter(handle, 3, 4, 2, 0, 0, 7, 0); }, 0},
        {"filter YTIME 1 h 5 min", cmds({"DAT:FILT 3,YTIME", "DAT:FILT:YTIM 3,01,05,00"}),
         [&] { return qv4710_set_datalogger_filter(handle, 3, 4, 2, 1, 5, 0, 0); }, 0},
        {"filter DELTA 0", PeerScript(), [&] { return qv4710_set_datalogger_filter(handle, 3, 5, 2, 0, 0, 0, 0.0); }, -10},
        {"filter DELTA", cmds({"DAT:FILT 3,DELTA", "DAT:FILT:DELT 3,0.001000"}),
         [&] { return qv4710_set_datalogger_filter(handle, 3, 5, 2, 0, 0, 0, 0.001); }, 0},
        {"get filter reads all four items",
         queries({{"DAT:FILT? 6", "ytim"}, {"DAT:FILT:XVAL? 6", "10"}, {"DAT:FILT:YTIM? 6", "01,02,03"}, {"DAT:FILT:DELT? 6", "0.5"}}),
         [&] { return qv4710_get_datalogger_filter(handle, 6, &type, &n, &h, &m, &s, &delta); }, 0,
         [&] { EXPECT_EQ(type, 4); EXPECT_EQ(n, 10); EXPECT_EQ(h, 1); EXPECT_EQ(m, 2); EXPECT_EQ(s, 3); EXPECT_DOUBLE_EQ(delta, 0.5); }},
        {"clear", cmds({"DAT:CLEAR 31"}), [&] { return qv4710_datalogger_clear_block(handle, 31); }, 0},
        {"select by number with an empty name", cmds({"DAT:SEL:BLOCK 5"}),
         [&] { char e[1] = ""; return qv4710_set_active_datalogger_block(handle, 0, 5, e); }, 0},
        {"select by number still tests the name", PeerScript(), [&] { return qv4710_set_active_datalogger_block(handle, 0, 5, eleven); }, -4},
        {"select by name", cmds({"DAT:SEL:NAME AB_"}), [&] { return qv4710_set_active_datalogger_block(handle, 1, 0, trailing); }, 0},
        {"get active block", queries({{"DAT:SEL:BLOCK?", "12"}}), [&] { return qv4710_get_active_datalogger_block(handle, &block); }, 0,
         [&] { EXPECT_EQ(block, 12); }},
        {"count", queries({{"DAT:COUNT? 2", "123"}}), [&] { return qv4710_datalogger_read_num_counts(handle, 2, &count); }, 0,
         [&] { EXPECT_EQ(count, 123); }},
        {"one stored value", queries({{"dat:data:all? 1,20000", "12.345 mOhm,24,12,2012,13,05,59,42"}}),
         [&] { return qv4710_datalogger_read_block(handle, 1, 20000, value, date, time); }, 0,
         [&] { EXPECT_STREQ(value, "12.345 mOhm"); EXPECT_STREQ(date, "24.12.2012"); EXPECT_STREQ(time, "13:05:59:42"); }},
        {"index 0", PeerScript(), [&] { return qv4710_datalogger_read_block(handle, 1, 0, value, date, time); }, -3},
        {"over-long fields are cut to their buffers",
         queries({{"dat:data:all? 0,1", "0123456789012345678901234567890123456789,2412,1212,20122012,1,2,3,4"}}),
         [&] { return qv4710_datalogger_read_block(handle, 0, 1, value, date, time); }, 0,
         [&] { EXPECT_EQ(std::strlen(value), 33u); EXPECT_EQ(std::strlen(date), 10u); EXPECT_STREQ(time, "1:2:3:4"); }},
        {"statistics", queries({{"DAT:MIN? 3", "1.0OHM"}, {"DAT:max? 3", "2.0OHM"}, {"DAT:AVER? 3", "1.5OHM"}, {"DAT:DEV? 3", "0.1OHM"}}),
         [&] { return qv4710_datalogger_read_eval_values(handle, 3, mn, mx, av, dv); }, 0,
         [&] { EXPECT_STREQ(mn, "1.0OHM"); EXPECT_STREQ(mx, "2.0OHM"); EXPECT_STREQ(dv, "0.1OHM"); }},
        {"statistics block 32 before the handle", PeerScript(), [&] { return qv4710_datalogger_read_eval_values(0, 32, mn, mx, av, dv); }, -2},
    });
}

// The access call takes its arguments in another order than it sends them. Its error code is the
// place in the sending order plus one for the handle: argument 5 after the handle is acc:cont,
// sent seventh, so it gives -8, and argument 12 is acc:cal, sent tenth, so it gives -11. Arguments
// are tested in that order too, and the first bad one decides.
TEST_F(Commands, DeviceAdministration)
{
    // v[0] stays unused, so that v[n] is the nth argument after the handle, the same count as in
    // the case names.
    int v[20] = {};
    // Goes out as Los_7. Eleven characters are refused with -8, its position in the printer call.
    char label[16] = "Los 7";
    char long_label[16] = "ABCDEFGHIJK";
    char slot_name[16] = "MESS ";
    char quoted[16] = "A\"B";
    // Receives a label cut to 11 characters: "LABEL_TOO_LONG_FOR_IT" arrives as "LABEL_TOO_L".
    char got_label[QV4710_LABEL_SIZE] = "";
    // b3 is the highest bit: the reply 10 is 8 + 2 and gives 1, 0, 1, 0. The outputs are packed
    // the same way, so 1, 0, 1 is sent as 4 + 1 = 5.
    int b3 = -1, b2 = -1, b1 = -1, b0 = -1, status = -1;
    int h = 0, m = 0, s = 0, ti = 0, nu = 0, la = 0, tm = 0, da = 0, hi = 0;
    // Slot 32 can be recalled as the default, 33 is refused. Date and time are passed as hour,
    // minute, second, day, month, year, but the date goes out first and as year, month, day. The
    // year is the seventh argument, hence -7 for 3001. The calibration status is bit 0 of the
    // register: 17 is 16 + 1, so the status is 1.
    run({
        {"access: argument 5 set to 2 is the code of acc:cont", PeerScript(),
         [&] { return qv4710_set_config_device_access(handle, 1, 1, 1, 1, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1); }, -8},
        {"access: argument 12 is acc:cal", PeerScript(),
         [&] { return qv4710_set_config_device_access(handle, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 5, 1, 1, 1, 1, 1, 1, 1); }, -11},
        {"access: the lower code wins", PeerScript(),
         [&] { return qv4710_set_config_device_access(handle, 1, 1, 1, 1, 1, 9, 9, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1); }, -6},
        {"access commands cross their arguments",
         cmds({"acc:meas 1", "acc:expr 0", "acc:prin 1", "acc:comp 0", "acc:mem 0", "acc:comm 1", "acc:cont 1",
               "acc:stat 1", "acc:reg 0", "acc:cal 0", "acc:dat 1", "acc:scal 1", "acc:date 0", "acc:fast 1",
               "acc:lim:conf 0", "acc:lim:eval 1", "acc:env:conf 0", "acc:env:eval 1", "acc:manr 0"}),
         [&] { return qv4710_set_config_device_access(handle, 1, 0, 1, 0, 1, 0, 1, 1, 0, 1, 1, 0, 0, 1, 0, 1, 0, 1, 0); }, 0},
        {"access queries fill their arguments",
         queries({{"acc:meas?", "1"}, {"acc:expr?", "0"}, {"acc:prin?", "0"}, {"acc:comp?", "0"}, {"acc:mem?", "1"},
                  {"acc:comm?", "0"}, {"acc:cont?", "0"}, {"acc:stat?", "0"}, {"acc:reg?", "0"}, {"acc:cal?", "1"},
                  {"acc:dat?", "0"}, {"acc:scal?", "0"}, {"acc:date?", "0"}, {"acc:fast?", "0"}, {"acc:lim:conf?", "0"},
                  {"acc:lim:eval?", "0"}, {"acc:env:conf?", "0"}, {"acc:env:eval?", "0"}, {"acc:manr?", "1"}}),
         [&] {
             // Just three replies are "1": acc:meas, acc:mem and acc:cal, besides acc:manr at the
             // end. They must land in v[1], v[6], v[12] and v[19], which shows that reading
             // crosses the arguments in the same way as setting.
             return qv4710_get_config_device_access(handle, &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9],
                                                    &v[10], &v[11], &v[12], &v[13], &v[14], &v[15], &v[16], &v[17], &v[18], &v[19]);
         }, 0,
         [&] { EXPECT_EQ(v[1], 1); EXPECT_EQ(v[6], 1) << "acc:mem"; EXPECT_EQ(v[12], 1) << "acc:cal"; EXPECT_EQ(v[19], 1); EXPECT_EQ(v[5], 0); }},
        {"printer on", cmds({"HCOP"}), [&] { return qv4710_set_config_printer_state(handle, 1); }, 0},
        {"printer off", cmds({"HCOP:ABORT"}), [&] { return qv4710_set_config_printer_state(handle, 0); }, 0},
        {"printer mode",
         cmds({"HCOP:ITEM:TEMP:STAT 1", "HCOP:ITEM:NUM:STAT 0", "HCOP:ITEM:LAB:STAT 1", "HCOP:ITEM:TIME:STAT 0",
               "HCOP:ITEM:DATE:STAT 1", "HCOP:HEAD 10", "HCOP:ITEM:LAB:TEXT Los_7", "HCOP:TDST 01,00,30"}),
         [&] { return qv4710_set_config_printer_mode(handle, 1, 0, 1, 0, 1, 10, label, 1, 0, 30); }, 0},
        {"printer label of 11", PeerScript(), [&] { return qv4710_set_config_printer_mode(handle, 1, 0, 1, 0, 1, 10, long_label, 1, 0, 30); }, -8},
        {"printer seconds 60", PeerScript(), [&] { return qv4710_set_config_printer_mode(handle, 1, 0, 1, 0, 1, 10, label, 1, 0, 60); }, -11},
        {"printer mode read",
         queries({{"HCOP:ITEM:TEMP:STAT?", "1"}, {"HCOP:ITEM:NUM:STAT?", "1"}, {"HCOP:ITEM:LAB:STAT?", "0"},
                  {"HCOP:ITEM:TIME:STAT?", "1"}, {"HCOP:ITEM:DATE:STAT?", "0"}, {"HCOP:HEAD?", "25"},
                  {"HCOP:ITEM:LAB:TEXT?", "LABEL_TOO_LONG_FOR_IT"}, {"HCOP:TDST?", "02,03,04"}}),
         [&] { return qv4710_get_config_printer_mode(handle, &ti, &nu, &la, &tm, &da, &hi, got_label, &h, &m, &s); }, 0,
         [&] { EXPECT_EQ(hi, 25); EXPECT_STREQ(got_label, "LABEL_TOO_L"); EXPECT_EQ(h, 2); EXPECT_EQ(s, 4); }},
        {"counter reset", cmds({"HCOP:NUM:RES"}), [&] { return qv4710_printer_counter_reset(handle); }, 0},
        {"save slot", cmds({"*SAV 31"}), [&] { return qv4710_set_config_memory(handle, 31); }, 0},
        {"recall default slot", cmds({"*RCL 32"}), [&] { return qv4710_get_config_memory(handle, 32); }, 0},
        {"slot 33", PeerScript(), [&] { return qv4710_get_config_memory(handle, 33); }, -2},
        {"slot name ending in a blank", cmds({"mem:stat:def MESS_,4"}), [&] { return qv4710_set_config_memory_label(handle, 4, slot_name); }, 0},
        {"slot name with a quote", PeerScript(), [&] { return qv4710_set_config_memory_label(handle, 4, quoted); }, -3},
        {"register outputs 1,0,1", cmds({"REG:OUTP 5"}), [&] { return qv4710_system_set_register(handle, 1, 0, 1); }, 0},
        {"register inputs 10", queries({{"reg:inp?", "10"}}), [&] { return qv4710_system_get_register(handle, &b3, &b2, &b1, &b0); }, 0,
         [&] { EXPECT_EQ(b3, 1); EXPECT_EQ(b2, 0); EXPECT_EQ(b1, 1); EXPECT_EQ(b0, 0); }},
        {"date and time", cmds({"syst:date 2012,12,24", "syst:time 08,05,09"}),
         [&] { return qv4710_system_date_time(handle, 8, 5, 9, 24, 12, 2012); }, 0},
        {"year 3001", PeerScript(), [&] { return qv4710_system_date_time(handle, 8, 5, 9, 24, 12, 3001); }, -7},
        {"keyboard", cmds({"syst:kloc 1"}), [&] { return qv4710_system_keyboard(handle, 1); }, 0},
        {"calibration commands",
         cmds({"CAL:STAT ON", "CAL:FRES 2KOHM,1999.987000", "CAL:20MV:HIGH", "CAL:20MV:INIT", "CAL:20MV 1.000000,2.000000,3.000000",
               "CAL:VOLT:LOW", "CAL:VOLT:INIT", "CAL:VOLT 0.100000,9.900000", "CAL:CURR 20.000000", "CAL:PT100:HIGH 138.500000", "CAL:PT100"}),
         [&] {
             // Results are combined with |=, so the sum is 0 just when each call returned 0. Two
             // different errors may mix into a number that is no code at all; the script shows
             // which call went wrong.
             int rc = qv4710_cal_state(handle, 1);
             // The calibration ranges have a numbering of their own: 4 is 2KOHM here but 5 in the
             // range calls, and 7 is refused.
             rc |= qv4710_cal_fres(handle, 4, 1999.987);
             rc |= qv4710_cal_20mV_mode(handle, 1);
             rc |= qv4710_cal_20mV_init(handle);
             rc |= qv4710_cal_20mV(handle, 1, 2, 3);
             rc |= qv4710_cal_voltage_mode(handle, 0);
             rc |= qv4710_cal_voltage_init(handle);
             rc |= qv4710_cal_voltage(handle, 0.1, 9.9);
             rc |= qv4710_cal_current(handle, 20);
             // The mode call for the high point sends the resistance along, 138.5 here; the call
             // after it sends the bare command.
             rc |= qv4710_cal_pt100_mode(handle, 1, 138.5);
             rc |= qv4710_cal_pt100(handle);
             return rc;
         }, 0},
        {"calibration range 7", PeerScript(), [&] { return qv4710_cal_fres(handle, 7, 1.0); }, -2},
        {"calibration status bit 0", queries({{"STAT:OPER:COND?", "17"}}), [&] { return qv4710_get_cal_status(handle, &status); }, 0,
         [&] { EXPECT_EQ(status, 1); }},
    });
}
