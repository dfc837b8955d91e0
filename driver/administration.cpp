// Device administration: front-panel access, printer output, stored-settings
// slots, register outputs and inputs, clock, keyboard lock and calibration.
#include <cstring>

#include "command_tables.h"
#include "driver_internal.h"

using namespace qv4710;

namespace {

// The access switches in the order their commands are sent: the argument
// (1-based, after the handle) each command takes, and its error code.
struct AccessCommand {
    // Indexes the args and outs arrays directly; their slot 0 is a filler.
    int argument;
    const char *word;
    int code;
};
// Row order decides the order on the bus, while the argument number picks the parameter and the
// code is reported for a bad value. The three are independent: "mem" is sent before "cont"
// although it takes parameter 6 and "cont" parameter 5. When adding a row, set each one
// deliberately and adjust the array sizes here and in both access functions.
constexpr AccessCommand access_commands[19] = {
    {1, "meas", argument(2)}, {2, "expr", argument(3)}, {3, "prin", argument(4)},
    {4, "comp", argument(5)}, {6, "mem", argument(7)}, {7, "comm", argument(6)},
    {5, "cont", argument(8)}, {8, "stat", argument(9)}, {9, "reg", argument(10)},
    {12, "cal", argument(11)}, {11, "dat", argument(12)}, {10, "scal", argument(13)},
    {13, "date", argument(14)}, {14, "fast", argument(15)}, {15, "lim:conf", argument(16)},
    {16, "lim:eval", argument(17)}, {17, "env:conf", argument(18)}, {18, "env:eval", argument(19)},
    {19, "manr", argument(20)},
};

// Checks nothing itself: its caller has already limited the hours to max_interval_hours and the
// minutes and seconds to 59.
int send_printer_interval(int handle, int hours, int minutes, int seconds)
{
    return send(handle, "HCOP:TDST " + two_digits(hours) + "," + two_digits(minutes) + "," +
                            two_digits(seconds));
}

} // namespace

extern "C" {

// Checks the 19 switches before the first command goes out, so a bad value changes nothing on the
// instrument. A failure while sending is different: the commands before it have already gone out
// and are not taken back.
int qv4710_set_config_device_access(int handle, int a1, int a2, int a3, int a4, int a5, int a6,
                                    int a7, int a8, int a9, int a10, int a11, int a12, int a13,
                                    int a14, int a15, int a16, int a17, int a18, int a19)
{
    QV4710_BEGIN_CALL();
    const int args[20] = {0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10,
                          a11, a12, a13, a14, a15, a16, a17, a18, a19};
    if (bad_handle(handle))
        return driver_error;
    // The outer loop walks the error codes downward from argument(2), so when several switches are
    // bad the one with the highest code is reported, whatever its place in the table or the
    // parameter list.
    for (int code = argument(2); code >= QV4710_BAD_ARGUMENT_LAST; --code)
        for (const AccessCommand &c : access_commands)
            if (c.code == code && bad(args[c.argument], 0, 1, code))
                return driver_error;
    for (const AccessCommand &c : access_commands)
        if (const int rc = send(handle, std::string("acc:") + c.word + " " + decimal(args[c.argument])))
            return rc;
    return QV4710_OK;
}

// Sends one query per switch in table order and stores each answer at once. After a failed query
// the outputs of the earlier rows are already written and the rest are untouched. The 19 pointers
// are written through without a null check, so the caller must supply them all.
int qv4710_get_config_device_access(int handle, int *a1, int *a2, int *a3, int *a4, int *a5, int *a6,
                                    int *a7, int *a8, int *a9, int *a10, int *a11, int *a12,
                                    int *a13, int *a14, int *a15, int *a16, int *a17, int *a18,
                                    int *a19)
{
    QV4710_BEGIN_CALL();
    int *const outs[20] = {nullptr, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10,
                           a11, a12, a13, a14, a15, a16, a17, a18, a19};
    if (bad_handle(handle))
        return driver_error;
    for (const AccessCommand &c : access_commands) {
        if (const int rc = query(handle, std::string("acc:") + c.word + "?"))
            return rc;
        *outs[c.argument] = leading_int(scratch);
    }
    return QV4710_OK;
}

int qv4710_set_config_printer_state(int handle, int state)
{
    QV4710_BEGIN_CALL();
    if (bad_handle(handle) || bad(state, 0, 1, argument(2)))
        return driver_error;
    // The check above leaves only 0 and 1, so the second command is sent for 0 alone: 1 starts a
    // printout, 0 aborts it.
    return send(handle, state == 1 ? "HCOP" : "HCOP:ABORT");
}

int qv4710_set_config_printer_mode(int handle, int print_temperature, int print_number,
                                   int print_label, int print_time, int print_date,
                                   int header_interval, char *label, int hours, int minutes,
                                   int seconds)
{
    QV4710_BEGIN_CALL();
    // The checks run from left to right and stop at the first bad argument, which decides the
    // error returned. Nothing is sent until they have all passed.
    if (bad_handle(handle) || bad(print_temperature, 0, 1, argument(2)) || bad(print_number, 0, 1, argument(3)) ||
        bad(print_label, 0, 1, argument(4)) || bad(print_time, 0, 1, argument(5)) || bad(print_date, 0, 1, argument(6)) ||
        bad(header_interval, 1, limits::max_header_interval, argument(7)) || bad_name(label, argument(8)) || bad(hours, 0, limits::max_interval_hours, argument(9)) ||
        bad(minutes, 0, 59, argument(10)) || bad(seconds, 0, 59, argument(11)))
        return driver_error;
    // This changes the caller's own buffer, so label must be writable. The matching get function
    // keeps only the first word of the reply, and a blank inside the label would cut it short
    // there.
    blanks_to_underscores(label);
    // The last entry needs the explicit std::string, since a literal and a char pointer cannot be
    // added. The first failing send ends the loop, with the earlier settings already sent.
    for (const std::string &c : {"HCOP:ITEM:TEMP:STAT " + decimal(print_temperature),
                                 "HCOP:ITEM:NUM:STAT " + decimal(print_number),
                                 "HCOP:ITEM:LAB:STAT " + decimal(print_label),
                                 "HCOP:ITEM:TIME:STAT " + decimal(print_time),
                                 "HCOP:ITEM:DATE:STAT " + decimal(print_date),
                                 "HCOP:HEAD " + decimal(header_interval),
                                 std::string("HCOP:ITEM:LAB:TEXT ") + label})
        if (const int rc = send(handle, c))
            return rc;
    return send_printer_interval(handle, hours, minutes, seconds);
}

int qv4710_get_config_printer_mode(int handle, int *print_temperature, int *print_number,
                                   int *print_label, int *print_time, int *print_date,
                                   int *header_interval, char *label, int *hours, int *minutes,
                                   int *seconds)
{
    QV4710_BEGIN_CALL();
    if (bad_handle(handle))
        return driver_error;
    // Pairs each query with its output, so that the six numeric settings share one loop. The label
    // and the interval follow separately because their replies have another form.
    const struct {
        const char *query;
        int *out;
    } numbers[6] = {{"HCOP:ITEM:TEMP:STAT?", print_temperature}, {"HCOP:ITEM:NUM:STAT?", print_number},
                    {"HCOP:ITEM:LAB:STAT?", print_label},      {"HCOP:ITEM:TIME:STAT?", print_time},
                    {"HCOP:ITEM:DATE:STAT?", print_date},      {"HCOP:HEAD?", header_interval}};
    for (const auto &n : numbers) {
        if (const int rc = query(handle, n.query))
            return rc;
        *n.out = leading_int(scratch);
    }
    if (const int rc = query(handle, "HCOP:ITEM:LAB:TEXT?"))
        return rc;
    // The label must be taken from scratch before the next query, which puts its own reply there.
    // The caller's buffer has to hold QV4710_LABEL_SIZE characters.
    copy_text(label, QV4710_LABEL_SIZE, first_word(scratch));
    if (const int rc = query(handle, "HCOP:TDST?"))
        return rc;
    int *const times[3] = {hours, minutes, seconds};
    const int fields = field_count(scratch);
    // A short reply is not an error: "5,30" sets hours to 5 and minutes to 30 and leaves seconds
    // as it was. Fields after the third are ignored.
    for (int i = 0; i < 3 && i < fields; ++i)
        *times[i] = leading_int(field(scratch, i).c_str());
    return QV4710_OK;
}

int qv4710_printer_counter_reset(int handle)
{
    QV4710_BEGIN_CALL();
    if (bad_handle(handle))
        return driver_error;
    return send(handle, "HCOP:NUM:RES");
}

// Stores the instrument's present settings in a slot. The upper bound is inclusive, so slot 32,
// which holds the defaults, is accepted as well and 33 is the first number refused.
int qv4710_set_config_memory(int handle, int slot)
{
    QV4710_BEGIN_CALL();
    if (bad_handle(handle) || bad(slot, 0, limits::default_slot, argument(2)))
        return driver_error;
    return send(handle, "*SAV " + decimal(slot));
}

// Despite its name this returns no settings to the caller: it makes the instrument load the slot,
// replacing its present settings.
int qv4710_get_config_memory(int handle, int slot)
{
    QV4710_BEGIN_CALL();
    if (bad_handle(handle) || bad(slot, 0, limits::default_slot, argument(2)))
        return driver_error;
    return send(handle, "*RCL " + decimal(slot));
}

int qv4710_set_config_memory_label(int handle, int slot, char *name)
{
    QV4710_BEGIN_CALL();
    if (bad_handle(handle) || bad(slot, 0, limits::default_slot, argument(2)) || bad_name(name, argument(3)))
        return driver_error;
    // As with the printer label, the caller's buffer is rewritten, because the get function below
    // returns just the first word. "MY SET" for slot 3 is sent as "mem:stat:def MY_SET,3".
    blanks_to_underscores(name);
    return send(handle, std::string("mem:stat:def ") + name + "," + decimal(slot));
}

int qv4710_get_config_memory_label(int handle, int slot, char *name)
{
    QV4710_BEGIN_CALL();
    if (bad_handle(handle) || bad(slot, 0, limits::default_slot, argument(2)))
        return driver_error;
    if (const int rc = query(handle, "mem:stat:name? " + decimal(slot)))
        return rc;
    // name must have room for QV4710_NAME_SIZE characters; it stays unchanged when the check or
    // the query fails.
    copy_text(name, QV4710_NAME_SIZE, first_word(scratch));
    return QV4710_OK;
}

int qv4710_system_set_register(int handle, int first, int second, int third)
{
    QV4710_BEGIN_CALL();
    if (bad_handle(handle) || bad(first, 0, 1, argument(2)) || bad(second, 0, 1, argument(3)) || bad(third, 0, 1, argument(4)))
        return driver_error;
    // first is the most significant bit: 1, 0, 1 gives 4 + 0 + 1 = 5, sent as "REG:OUTP 5".
    return send(handle, "REG:OUTP " + decimal(4 * first + 2 * second + third));
}

// Reads the input lines, not the outputs that qv4710_system_set_register sets. A reply of 10
// (binary 1010) gives bit3 = 1, bit2 = 0, bit1 = 1 and bit0 = 0; higher bits are dropped.
int qv4710_system_get_register(int handle, int *bit3, int *bit2, int *bit1, int *bit0)
{
    QV4710_BEGIN_CALL();
    if (bad_handle(handle))
        return driver_error;
    if (const int rc = query(handle, "reg:inp?"))
        return rc;
    const int v = leading_int(scratch);
    *bit3 = (v >> 3) & 1;
    *bit2 = (v >> 2) & 1;
    *bit1 = (v >> 1) & 1;
    *bit0 = v & 1;
    return QV4710_OK;
}

// The parameters start with the time, but the date is sent first. If the date fails, the time is
// not sent; if the time fails, the new date has already gone out. The day is checked against 31
// whatever the month is.
int qv4710_system_date_time(int handle, int hour, int minute, int second, int day, int month, int year)
{
    QV4710_BEGIN_CALL();
    if (bad_handle(handle) || bad(hour, 0, 23, argument(2)) || bad(minute, 0, 59, argument(3)) || bad(second, 0, 59, argument(4)) ||
        bad(day, 1, 31, argument(5)) || bad(month, 1, 12, argument(6)) || bad(year, 1900, 3000, argument(7)))
        return driver_error;
    if (const int rc = send(handle, "syst:date " + decimal(year) + "," + two_digits(month) + "," +
                                        two_digits(day)))
        return rc;
    return send(handle, "syst:time " + two_digits(hour) + "," + two_digits(minute) + "," +
                            two_digits(second));
}

int qv4710_system_keyboard(int handle, int lock)
{
    QV4710_BEGIN_CALL();
    if (bad_handle(handle) || bad(lock, 0, 1, argument(2)))
        return driver_error;
    return send(handle, "syst:kloc " + decimal(lock));
}

int qv4710_cal_state(int handle, int state)
{
    QV4710_BEGIN_CALL();
    if (bad_handle(handle) || bad_setting(state, calibration_states, argument(2)))
        return driver_error;
    // The checked value serves directly as the row index, which works because each row's value
    // equals its position. Keep that so when extending this or the other calibration tables.
    return send(handle, calibration_states[state].command);
}

// range counts from 0 here, unlike the measuring ranges, where 0 means automatic: 2 selects 20
// Ohm, which is measuring range 3. The reference value goes out unchecked.
int qv4710_cal_fres(int handle, int range, double reference_value)
{
    QV4710_BEGIN_CALL();
    if (bad_handle(handle) || bad_setting(range, calibration_ranges, argument(2)))
        return driver_error;
    // The table text already contains the range as first parameter, as in "CAL:FRES 20OHM", so the
    // value is joined with a comma and not a blank.
    return send(handle, std::string(calibration_ranges[range].command) + "," + fixed(reference_value));
}

int qv4710_cal_20mV_mode(int handle, int point)
{
    QV4710_BEGIN_CALL();
    if (bad_handle(handle) || bad_setting(point, calibration_20mv_points, argument(2)))
        return driver_error;
    return send(handle, calibration_20mv_points[point].command);
}

int qv4710_cal_20mV_init(int handle)
{
    QV4710_BEGIN_CALL();
    if (bad_handle(handle))
        return driver_error;
    return send(handle, "CAL:20MV:INIT");
}

int qv4710_cal_20mV(int handle, double first, double second, double third)
{
    QV4710_BEGIN_CALL();
    if (bad_handle(handle))
        return driver_error;
    // The three values are sent in parameter order without a range check.
    return send(handle, "CAL:20MV " + fixed(first) + "," + fixed(second) + "," + fixed(third));
}

int qv4710_cal_voltage_mode(int handle, int point)
{
    QV4710_BEGIN_CALL();
    if (bad_handle(handle) || bad_setting(point, calibration_voltage_points, argument(2)))
        return driver_error;
    return send(handle, calibration_voltage_points[point].command);
}

int qv4710_cal_voltage_init(int handle)
{
    QV4710_BEGIN_CALL();
    if (bad_handle(handle))
        return driver_error;
    return send(handle, "CAL:VOLT:INIT");
}

int qv4710_cal_voltage(int handle, double first, double second)
{
    QV4710_BEGIN_CALL();
    if (bad_handle(handle))
        return driver_error;
    return send(handle, "CAL:VOLT " + fixed(first) + "," + fixed(second));
}

int qv4710_cal_current(int handle, double value)
{
    QV4710_BEGIN_CALL();
    if (bad_handle(handle))
        return driver_error;
    return send(handle, "CAL:CURR " + fixed(value));
}

int qv4710_cal_pt100_mode(int handle, int point, double value)
{
    QV4710_BEGIN_CALL();
    if (bad_handle(handle) || bad_setting(point, calibration_pt100_points, argument(2)))
        return driver_error;
    // Unlike the 20 mV and voltage points, a PT100 point carries a value. Its table text ends
    // without a parameter, hence the blank before the number.
    return send(handle, std::string(calibration_pt100_points[point].command) + " " + fixed(value));
}

int qv4710_cal_pt100(int handle)
{
    QV4710_BEGIN_CALL();
    if (bad_handle(handle))
        return driver_error;
    return send(handle, "CAL:PT100");
}

int qv4710_get_cal_status(int handle, int *status)
{
    QV4710_BEGIN_CALL();
    // Only bit 0 of the reply counts: 17 gives 1 and 16 gives 0. When the query fails, *status
    // keeps what the caller had in it.
    if (query(handle, "STAT:OPER:COND?") == 0)
        *status = (leading_int(scratch) & 1) ? 1 : 0;
    return driver_error;
}

} // extern "C"
