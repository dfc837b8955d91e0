// The command table on the instrument model itself, without a link: which
// handler a header reaches, how parameters are read, and what goes to the
// error queue.
#include <gtest/gtest.h>

#include "instrument.h"

using namespace omx::sim;

namespace {

// Everything in the error queue, oldest first, by number.
QList<int> drain_errors(Instrument &in)
{
    QList<int> numbers;
    while (!in.errors.empty())
        numbers << in.errors.pop().split(',').value(0).toInt();
    return numbers;
}

} // namespace

TEST(SimCommands, HeadersReachTheirHandlersAndWrongOnesTheErrorQueue)
{
    struct Case {
        const char *sent;  // first, its reply thrown away
        const char *asked; // then; nullptr: nothing
        const char *reply; // to `asked`; nullptr: none
        int error;         // the one error queued by both; 0: none
    };
    const Case cases[] = {
        // display switches
        {"DISP:RANG OFF", "DISP:RANG?", "0", 0},
        {"display:measurement 0", "DISPLAY:MEAS?", "0", 0},
        {"DISP:AUTO", "DISP:AUTO?", "1", missing_parameter},
        {"DISP:LOAD 1,0", "DISP:LOAD?", "1", parameter_not_allowed},
        {"DISP:CONT 0.25", "DISP:CONT?", "0.25", 0},
        // a header is a setting or a query, not both
        {"*IDN", nullptr, nullptr, undefined_header},
        {"*RST?", nullptr, nullptr, undefined_header},
        {"FE", nullptr, nullptr, undefined_header},
        {"HCOP?", nullptr, nullptr, undefined_header},
        {"", "*IDN?;*OPC?", "quorvel,Ohmsentrix 4710,471012345,V1210,1.07;1", 0},
        {":", nullptr, nullptr, command_error},
        // numbered headers: GW1..GW4 only
        {"CALC:LIM:GW2 9.5", "CALC:LIM:GW2?", "9.5000OHM", 0},
        {"CALC:LIM:GW5 1", "CALC:LIM:GW1?", "8.0000OHM", undefined_header},
        {"", "CALC:LIM:GW0?", nullptr, undefined_header},
        // keywords in either form and any case, nothing else
        {"AVER:TCON repeat", "AVER:TCON?", "REP", 0},
        {"AVER:TCON REPEATED", "AVER:TCON?", "MOV", illegal_parameter_value},
        {"FRES:NPLC max", "SENS:FRES:NPLC?", "MAX", 0},
        {"DAT:FILT 2,nof", "DAT:FILT? 2", "NOF", 0},
        {"CALC:MATH:EXPR DELTA", "CALC:MATH:EXPR?", "DELTA", 0},
        {"FRES:RES 0.0005", "FRES:RES?", "0.0005", 0},
        {"FRES:RES 0.001", "FRES:RES?", "0.00005", illegal_parameter_value},
        // registers; bit 6 of the service request enable is the request itself
        {"*SRE 255", "*SRE?", "191", 0},
        {"*ESE 256", "*ESE?", "0", data_out_of_range},
        {"STAT:OPER:ENAB 256", "STAT:OPER:ENAB?", "256", 0},
        {"STAT:QUES:ENAB 512", "STAT:QUES:ENAB?", "512", 0},
        {"REG:OUTP 8", "REG:OUTP?", "0", data_out_of_range},
        {"AVER:COUN 500", "*ESR?", "16", data_out_of_range},
        {"*OPC", "*ESR?", "1", 0},
        {"SYST:KLOC ON", "SYST:KLOC?", "1", 0},
        // several parameters: the first that does not fit leaves all unchanged
        {"HCOP:TDST 1,60,0", "HCOP:TDST?", "00,00,10", data_out_of_range},
        {"HCOP:TDST 1,2", "HCOP:TDST?", "00,00,10", missing_parameter},
        {"DAT:FILT:YTIM 2,1,2,3", "DAT:FILT:YTIM? 2", "01,02,03", 0},
        {"DAT:FILT:YTIM 2,1,x,3", "DAT:FILT:YTIM? 2", "00,00,01", data_type_error},
        {"SCAL:VOLT 1,9,0,100", "SCAL:VOLT?", "1.000V,9.000V,0.000,100.000", 0},
        {"SCAL:VOLT 1,11,0,100", "SCAL:VOLT?", "0.000V,10.000V,-50.000,150.000", data_out_of_range},
        {"SCAL:CURR 4,20,-300,100", "SCAL:CURR?", "4.000MA,20.000MA,-50.000,150.000", data_out_of_range},
        {"SCAL:PT100 100,0.00385,0", "SCAL:PT100?", "100.000000,0.00385000,0.0000000000", 0},
        {"TCOM:TCO 2,4711", "TCOM:TCO? 2", "4711", 0},
        {"TCOM:TCO 11,5", "TCOM:TCO? 1", "3930", data_out_of_range},
        {"TCOM:TCO:SEL 3", "TCOM:TCO:SEL?", "4300", 0},
        {"SYST:TIME 24,0,0", nullptr, nullptr, data_out_of_range},
        {"SYST:DATE 2021,2,30", nullptr, nullptr, data_out_of_range},
        // ranges by name
        {"FRES:RANG:MAN 2kohm", "FRES:RANG?", "2KOHM", 0},
        {"FRES:RANG:MAN 2KOHM;FRES:RANG:AUTO ON", "FRES:RANG:AUTO?", "1,ON", 0},
        {"FRES:RANG:MAN 20KOHM;FRES:RANG:AUTO OFF", "FRES:RANG:MAN?", "20KOHM", 0},
        {"FRES:RANG:LOW 3OHM", "FRES:RANG:LOW?", "200MOHM", illegal_parameter_value},
        {"FRES:RANG:UPP 200OHM", "FRES:RANG:UPP?", "200OHM", 0},
        // limits in the unit that suits them
        {"CALC:LIM:LOW 0.5", "CALC:LIM:LOW?", "500.0000MOHM", 0},
        {"CALC:LIM:UPP 1.5KOHM", "CALC:LIM:UPP?", "1.5000KOHM", 0},
        {"CALC:LIM:COUN 3", "CALC:LIM:COUN?", "2", illegal_parameter_value},
        {"TCOM:TEMP:REF 21.5", "TCOM:TEMP:REF?", "21.50", 0},
        // names
        {"DAT:STAT:DEF Serie_A,3;DAT:SEL:NAME serie_a", "DAT:SEL:BLOC?", "3", 0},
        {"DAT:SEL:NAME nowhere", "DAT:SEL:BLOC?", "0", illegal_parameter_value},
        {"MEM:STAT:DEF TOO_LONG_NAME,3", "MEM:STAT:NAME? 3", "SETUP_3", illegal_parameter_value},
        {"MEM:STAT:DEF RUN_7,32", "MEM:STAT:NAME? 32", "RUN_7", 0},
        {"HCOP:ITEM:LAB:TEXT Lot_9", "HCOP:ITEM:LAB:TEXT?", "Lot_9", 0},
        // rows of switches
        {"ACC:MANR 0", "ACC:MANR?", "0", 0},
        {"ACC:MANR 0", "ACC:MEAS?", "1", 0},
        {"ACC:ENV:EVAL OFF", "ACC:ENV:EVAL?", "0", 0},
        {"HCOP:ITEM:DATE:STAT ON", "HCOP:ITEM:DATE:STAT?", "1", 0},
        {"HCOP:ITEM:DATE:STAT ON", "HCOP:ITEM:TEMP:STAT?", "0", 0},
        {"HCOP:NUM:RES 1", nullptr, nullptr, parameter_not_allowed},
        // stored settings
        {"FRES:RANG:MAN 2OHM;*SAV 4;*RST;*RCL 4", "FRES:RANG:MAN?", "2OHM", 0},
        {"*SAV 32", nullptr, nullptr, illegal_parameter_value},
        // calibration only while calibrating
        {"CAL:PT100:LOW 1", nullptr, nullptr, settings_conflict},
        {"CAL:STAT ON;CAL:PT100:LOW 1;CAL:20MV 1,2,3;CAL:VOLT:INIT", "STAT:OPER:COND?", "1", 0},
        {"CAL:STAT ON;CAL:PT100:LOW x", nullptr, nullptr, data_type_error},
        {"CAL:FRES 20OHM,19.99", nullptr, nullptr, settings_conflict},
        {"CAL:STAT ON;CAL:FRES 3OHM,19.99", nullptr, nullptr, illegal_parameter_value},
        // data logger (blocks 0..3 filled with 500, 123, 45 and 7 values)
        {"", "DAT:COUN? 3", "7", 0},
        {"DAT:CLE 3", "DAT:COUN? 3", "0", 0},
        {"", "DAT:DATA:FRES? 3,8", nullptr, data_out_of_range},
        {"", "DAT:AVER? 5", "BLOCK EMPTY", 0},
        {"DAT:SIZE 3,5", "DAT:SIZE? 3", "1000", settings_conflict},
        {"DAT:SIZE 9,1500", "DAT:SIZE? 9", "1500", 0},
        {"", "DAT:SIZE?", "64000", 0},
        {"DAT:FILT:XVAL 1,25", "DAT:FILT:XVAL? 1", "25", 0},
        {"DAT:FILT:DELT 1,0.25", "DAT:FILT:DELT? 1", "0.250000", 0},
        {"", "DAT:STAT:NAME? 31", "BLOCK_31", 0},
    };
    for (const Case &c : cases) {
        Instrument in;
        in.fill_logger();
        in.receive(c.sent);
        (void)in.take_output();
        if (c.asked) {
            in.receive(c.asked);
            const std::optional<QByteArray> reply = in.take_output();
            if (c.reply)
                EXPECT_EQ(reply.value_or("(none)").toStdString(), c.reply) << c.sent << " / " << c.asked;
            else
                EXPECT_FALSE(reply) << c.sent << " / " << c.asked << ": " << reply->constData();
        }
        EXPECT_EQ(drain_errors(in), c.error ? QList<int>{c.error} : QList<int>()) << c.sent << " / " << c.asked;
    }
}

TEST(SimCommands, StoredValuesAreReadOneOrSeveralAtATime)
{
    Instrument in;
    in.fill_logger();
    auto ask = [&](const char *query) {
        in.receive(query);
        return in.take_output().value_or("(none)").split(',');
    };
    struct Case {
        const char *query;
        int fields;
    };
    // A value alone or with its date (3 fields) and time (4 fields); DV up
    // to 7 values, DA up to 20, both ending with the block.
    const Case cases[] = {
        {"DAT:DATA:FRES? 0,2", 1}, {"DAT:DATA:ALL? 0,2", 8}, {"DV? 0,2", 7 * 8},
        {"DA? 0,2", 20},           {"DV? 3,5", 3 * 8},       {"DA? 3,5", 3},
        {"DA? 3,7", 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ask(c.query).size(), c.fields) << c.query;
    const QList<QByteArray> one = ask("DAT:DATA:ALL? 0,2");
    EXPECT_EQ(ask("DV? 0,2").mid(0, 8), one);
    EXPECT_EQ(ask("DA? 0,2").value(0), one.value(0));
    EXPECT_EQ(ask("DA? 0,3").value(0), ask("DA? 0,2").value(1));
    EXPECT_TRUE(in.errors.empty());
}
