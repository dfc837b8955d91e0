// Measurement configuration: averaging, load, continuous measurement,
// voltage limitation, four-wire mode, integration time, range, display.
#include <cstring>

#include "command_tables.h"
#include "driver_internal.h"

using namespace qv4710;

namespace qv4710 {
namespace {

// Sends commands in order; the first failure ends the sequence.
int send_all(int handle, std::initializer_list<std::string> commands)
{
    // A nonzero status is both the stop condition and the result; an empty list returns QV4710_OK.
    // The caller's braces build all the strings before the first send, so any table index used in
    // them must have been checked by then.
    for (const std::string &c : commands)
        if (const int rc = send(handle, c))
            return rc;
    return QV4710_OK;
}

} // namespace
} // namespace qv4710

extern "C" {

// The number is divided by the unit's count per ohm, so one formula serves both directions:
// "150MOHM" gives 150 / 1000 = 0.15, and "2.5KOHM" gives 2.5 / 0.001 = 2500. Plain "OHM" matches
// neither word and leaves the number as it is.
double convert_string_to_value(const char *text)
{
    if (!text)
        return 0.0;
    const double number = leading_number(text);
    // The unit counts only after the first character ("KOHM" alone is no value).
    std::string upper;
    // Only ASCII a..z are shifted, by 32, so the match does not depend on the locale and other
    // bytes pass through unchanged.
    for (const char *p = text; *p; ++p)
        upper += static_cast<char>((*p >= 'a' && *p <= 'z') ? *p - 32 : *p);
    // On an empty text the search starts past the end; std::string::find then reports npos rather
    // than throwing, and the result is the 0.0 parsed above.
    for (const Unit *unit : {&milliohm, &kiloohm})
        if (upper.find(unit->word, 1) != std::string::npos)
            return number / unit->per_ohm;
    return number;
}

// A null name gives 0, the same number that stands for automatic selection, so callers cannot tell
// the two apart from the result alone.
int get_range_number(const char *range_name)
{
    return range_name ? ranges.parse(range_name) : 0;
}

int qv4710_set_config_meas(int handle, int average_type, int average_count, int load_type,
                           int continuous, int voltage_limit, int fres_mode, int nplc)
{
    // Stands before the checks because those write driver_error, which belongs to the running call
    // when this one is refused as busy.
    QV4710_BEGIN_CALL();
    // The || chain stops at the first bad argument, so later checks cannot overwrite the code it
    // left in driver_error. Passing all of them is also what makes the table indexes below valid.
    if (bad_handle(handle) || bad_setting(average_type, averaging_types, argument(2)) || bad(average_count, 0, limits::max_average_count, argument(3)) ||
        bad_setting(load_type, load_types, argument(4)) || bad_setting(continuous, continuous_modes, argument(5)) ||
        bad_setting(voltage_limit, voltage_limits, argument(6)) ||
        bad_setting(fres_mode, fres_modes, argument(7)) || bad_setting(nplc, integration_times, argument(8)))
        return driver_error;
    return send_all(handle, {averaging_types[average_type].command,
                             "sens:aver:coun " + decimal(average_count),
                             continuous_modes[continuous].command,
                             voltage_limits[voltage_limit].command, load_types[load_type].command,
                             fres_modes[fres_mode].command, integration_times[nplc].command});
}

// Every query reuses scratch, so each reply must be parsed before the next query is sent. The
// outputs are written one by one and must all point to valid integers.
int qv4710_get_config_meas(int handle, int *average_type, int *average_count, int *load_type,
                           int *continuous, int *voltage_limit, int *fres_mode, int *nplc)
{
    QV4710_BEGIN_CALL();
    if (bad_handle(handle))
        return driver_error;
    int rc = 0;
    if ((rc = query(handle, averaging_types.query)))
        return rc;
    *average_type = averaging_types.parse(scratch);
    if ((rc = query(handle, "sens:aver:coun? ")))
        return rc;
    *average_count = leading_int(scratch);
    if ((rc = query(handle, load_types.query)))
        return rc;
    *load_type = load_types.parse(scratch);
    if ((rc = query(handle, continuous_modes.query)))
        return rc;
    *continuous = leading_int(scratch);
    if ((rc = query(handle, voltage_limits.query)))
        return rc;
    *voltage_limit = leading_int(scratch);
    if ((rc = query(handle, fres_modes.query)))
        return rc;
    // A negative result means an unknown keyword; storing it would hand the caller a mode that
    // qv4710_set_config_meas refuses.
    if (const int v = fres_modes.parse(scratch); v >= 0)
        *fres_mode = v;
    if ((rc = query(handle, integration_times.query)))
        return rc;
    if (const int v = integration_times.parse(scratch); v >= 0)
        *nplc = v;
    return QV4710_OK;
}

int qv4710_set_config_range(int handle, int range)
{
    QV4710_BEGIN_CALL();
    if (bad_handle(handle) || bad_setting(range, ranges, argument(2)))
        return driver_error;
    if (range == 0)
        return send(handle, ranges[0].command);
    // A fixed range takes two commands. If the second fails, automatic selection is already off
    // although the requested range was not set.
    return send_all(handle, {"SENSE:FRES:RANG:AUTO OFF", ranges[range].command});
}

int qv4710_get_config_range(int handle, int *range)
{
    QV4710_BEGIN_CALL();
    if (bad_handle(handle))
        return driver_error;
    if (const int rc = query(handle, "SENSE:FRES:RANG:AUTO?"))
        return rc;
    // Only a reply of 1 ends the call here. Anything else, including a reply without a number,
    // which reads as 0, goes on to ask for the range by name.
    if (leading_int(scratch) == 1) {
        *range = 0;
        return QV4710_OK;
    }
    // The name is cut to 31 characters before the lookup. The temporary string behind c_str()
    // lives until the end of the full expression, which is long enough because only an int is
    // kept.
    if (const int rc = query(handle, ranges.query))
        return rc;
    *range = get_range_number(first_word(scratch).substr(0, 31).c_str());
    return QV4710_OK;
}

int qv4710_set_config_auto_range(int handle, int lower, int upper)
{
    QV4710_BEGIN_CALL();
    if (bad_handle(handle) || bad_setting(lower, auto_range_lower_bounds, argument(2)) || bad_setting(upper, auto_range_upper_bounds, argument(3)))
        return driver_error;
    // Equal bounds are refused too: 3 and 3 give the code of position 4, one past the last
    // parameter, which marks the pair rather than either bound.
    if (lower >= upper)
        return fail(argument(4));
    // The entries are looked up by range number with find, and its result is dereferenced
    // directly; this relies on the checks above having accepted both numbers.
    return send_all(handle, {auto_range_lower_bounds.find(lower)->command,
                             auto_range_upper_bounds.find(upper)->command});
}

int qv4710_get_config_auto_range(int handle, int *lower, int *upper)
{
    QV4710_BEGIN_CALL();
    if (bad_handle(handle))
        return driver_error;
    if (const int rc = query(handle, auto_range_lower_bounds.query))
        return rc;
    *lower = get_range_number(first_word(scratch).substr(0, 31).c_str());
    if (const int rc = query(handle, auto_range_upper_bounds.query))
        return rc;
    *upper = get_range_number(first_word(scratch).substr(0, 31).c_str());
    return QV4710_OK;
}

int qv4710_set_config_display_mode(int handle, int display_mode, double reference_value,
                                   int resolution)
{
    QV4710_BEGIN_CALL();
    if (bad_handle(handle) || bad_setting(display_mode, display_modes, argument(2)) || bad_setting(resolution, resolutions, argument(3)))
        return driver_error;
    if (const int rc = query(handle, "SENSE:FRES:RANG:MAN?"))
        return rc;
    return send_all(handle, {display_modes[display_mode].command,
                             "sens:fres:ref  " + fixed_exact(reference_value),
                             resolutions[resolution].command});
}

int qv4710_get_config_display_mode(int handle, int *display_mode, double *reference_value,
                                   int *resolution)
{
    QV4710_BEGIN_CALL();
    if (bad_handle(handle))
        return driver_error;
    if (const int rc = query(handle, display_modes.query))
        return rc;
    if (const int v = display_modes.parse(scratch); v >= 0)
        *display_mode = v;
    // The reply may carry a unit word, so it needs the unit-aware conversion: "150.0000MOHM" must
    // become 0.15, where the bare leading number would be 150.
    if (const int rc = query(handle, "sens:fres:ref?"))
        return rc;
    *reference_value = convert_string_to_value(first_word(scratch).c_str());
    if (const int rc = query(handle, resolutions.query))
        return rc;
    *resolution = resolutions.parse(scratch);
    return QV4710_OK;
}

namespace {
// The position in this array ties each word to its switch. The values and outputs arrays of the
// two functions below must keep the same order, or settings would go to the wrong switch.
const char *const display_option_words[8] = {"rang", "curr", "temp", "samp",
                                             "trig", "auto", "load", "meas"};
}

int qv4710_set_config_display_options(int handle, int range, int current, int temperature,
                                      int samples, int trigger, int automatic, int load,
                                      int measurement)
{
    QV4710_BEGIN_CALL();
    const int values[8] = {range, current, temperature, samples, trigger, automatic, load, measurement};
    if (bad_handle(handle))
        return driver_error;
    // All eight values are checked in a loop of their own, so a bad last one cannot leave the
    // earlier switches already changed. The code follows the index: temperature is i = 2 and gives
    // -4, measurement is i = 7 and gives -9.
    for (int i = 0; i < 8; ++i)
        if (bad(values[i], 0, 1, -2 - i))
            return driver_error;
    for (int i = 0; i < 8; ++i)
        if (const int rc = send(handle, std::string("disp:") + display_option_words[i] + " " + decimal(values[i])))
            return rc;
    return QV4710_OK;
}

int qv4710_get_config_display_options(int handle, int *range, int *current, int *temperature,
                                      int *samples, int *trigger, int *automatic, int *load,
                                      int *measurement)
{
    QV4710_BEGIN_CALL();
    if (bad_handle(handle))
        return driver_error;
    // Collects the caller's pointers in word order, so one loop can query and store. Each number
    // is stored as it was read, without a check against 0..1.
    int *const outputs[8] = {range, current, temperature, samples, trigger, automatic, load, measurement};
    for (int i = 0; i < 8; ++i) {
        if (const int rc = query(handle, std::string("disp:") + display_option_words[i] + "?"))
            return rc;
        *outputs[i] = leading_int(scratch);
    }
    return QV4710_OK;
}

int qv4710_set_config_display_contrast(int handle, double contrast)
{
    QV4710_BEGIN_CALL();
    if (bad_handle(handle) || bad_real(contrast, 0.0, 1.0, argument(2)))
        return driver_error;
    // fixed() writes a decimal point whatever the user's locale, so 0.5 is sent as "0.500000".
    return send(handle, ":DISP:CONT " + fixed(contrast));
}

int qv4710_get_config_display_contrast(int handle, double *contrast)
{
    QV4710_BEGIN_CALL();
    if (bad_handle(handle))
        return driver_error;
    // A reply without a number reads as 0.0, which is also a valid contrast.
    if (const int rc = query(handle, ":DISP:CONT?"))
        return rc;
    *contrast = leading_number(scratch);
    return QV4710_OK;
}

} // extern "C"
