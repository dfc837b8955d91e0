// Temperature compensation: state, source, temperatures, input scaling and
// the ten coefficient registers.
#include "command_tables.h"
#include "driver_internal.h"

using namespace qv4710;

namespace {

// The leading number of each comma-separated field (each cut to 31
// characters) into the outputs present in the reply.
void read_fields(std::initializer_list<double *> outputs)
{
    // Outputs are filled from the left, and those without a field keep their old value: the reply
    // "1.5,2" with three outputs sets the first two and leaves the third. field_count is at least
    // 1, so even an empty reply writes the first output.
    int i = 0;
    const int fields = field_count(scratch);
    for (double *out : outputs) {
        if (i >= fields)
            break;
        *out = leading_number(field(scratch, i++).substr(0, 31).c_str());
    }
}

} // namespace

extern "C" {

// Sends state, source and reference temperature as separate commands, and the manual temperature
// only for source 0. The first failure ends the sequence, and what was sent before it is not taken
// back.
int qv4710_set_config_temp_compensation(int handle, int state, int source,
                                        double reference_temperature, double manual_temperature)
{
    QV4710_BEGIN_CALL();
    // The checks stop at the first that fails, so driver_error names the leftmost bad argument.
    if (bad_handle(handle) || bad(state, 0, 1, argument(2)) || bad_setting(source, temperature_sources, argument(3)) ||
        bad_real(reference_temperature, limits::min_temperature, limits::max_temperature, argument(4)))
        return driver_error;
    if (const int rc = send(handle, "SENS:TCOM:STAT " + decimal(state)))
        return rc;
    if (const int rc = send(handle, temperature_sources[source].command))
        return rc;
    if (const int rc = send(handle, "SENS:TCOM:TEMP:REF " + fixed(reference_temperature)))
        return rc;
    // Source 0 is the only one that uses the manual temperature. For the others the argument is
    // neither checked nor sent, so callers may pass any value.
    if (source != 0)
        return QV4710_OK;
    // Checked only now that source 0 is certain; the three commands above have already gone out by
    // then.
    if (bad_real(manual_temperature, limits::min_temperature, limits::max_temperature, argument(5)))
        return driver_error;
    return send(handle, "SENS:TCOM:TEMP " + fixed(manual_temperature));
}

// Each query overwrites scratch, so every reply is parsed before the next query goes out. After a
// failure, the outputs read so far are already set.
int qv4710_get_config_temp_compensation(int handle, int *state, int *source,
                                        double *reference_temperature, double *manual_temperature)
{
    QV4710_BEGIN_CALL();
    if (bad_handle(handle))
        return driver_error;
    if (const int rc = query(handle, "SENS:TCOM:STAT?"))
        return rc;
    *state = leading_int(scratch);
    if (const int rc = query(handle, temperature_sources.query))
        return rc;
    // A negative result means that the reply matches no known source; *source then keeps the
    // caller's value, which the test below goes on to use.
    if (const int v = temperature_sources.parse(scratch); v >= 0)
        *source = v;
    if (const int rc = query(handle, "SENS:TCOM:TEMP:REF?"))
        return rc;
    *reference_temperature = leading_number(scratch);
    // For any other source *manual_temperature is left untouched.
    if (*source != 0)
        return QV4710_OK;
    if (const int rc = query(handle, "SENS:TCOM:TEMP?"))
        return rc;
    *manual_temperature = leading_number(scratch);
    return QV4710_OK;
}

// Sends the same query that qv4710_get_config_temp_compensation uses for the manual temperature,
// but whatever the source is.
int qv4710_get_temp_value(int handle, double *temperature)
{
    QV4710_BEGIN_CALL();
    if (bad_handle(handle))
        return driver_error;
    if (const int rc = query(handle, "SENS:TCOM:TEMP?"))
        return rc;
    *temperature = leading_number(scratch);
    return QV4710_OK;
}

int qv4710_set_config_scale_pt100(int handle, double first, double second, double third)
{
    QV4710_BEGIN_CALL();
    if (bad_handle(handle))
        return driver_error;
    return send(handle, "SCAL:PT100 " + fixed_exact(first) + "," + fixed_exact(second) + "," + fixed_exact(third));
}

int qv4710_get_config_scale_pt100(int handle, double *first, double *second, double *third)
{
    QV4710_BEGIN_CALL();
    if (bad_handle(handle))
        return driver_error;
    if (const int rc = query(handle, "SCAL:PT100?"))
        return rc;
    // A reply with fewer than three fields still returns QV4710_OK and leaves the remaining
    // outputs unchanged.
    read_fields({first, second, third});
    return QV4710_OK;
}

int qv4710_set_config_scale_ui_input(int handle, int kind, double first_input, double second_input,
                                     double first_value, double second_value)
{
    QV4710_BEGIN_CALL();
    if (bad_handle(handle) || bad(kind, 0, 1, argument(2)))
        return driver_error;
    // The input limit depends on the kind: 15.0 is accepted for kind 1 but refused for kind 0.
    const double input_high = kind == 0 ? 10.0 : 20.0;
    // The values are tested before the inputs, so when both are out of range the code names
    // argument 5 or 6, not 3 or 4.
    if (bad_real(first_value, -200.0, 800.0, argument(5)) || bad_real(second_value, -200.0, 800.0, argument(6)) ||
        bad_real(first_input, 0.0, input_high, argument(3)) || bad_real(second_input, 0.0, input_high, argument(4)))
        return driver_error;
    if (kind == 0)
        return send(handle, "SCAL:VOLT " + fixed(first_input) + "," + fixed(second_input) + "," +
                                fixed(first_value) + "," + fixed(second_value));
    // The MA suffix gives both inputs in milliamperes, which matches the limit of 20 above; the
    // scaled values carry no unit.
    return send(handle, "SCAL:CURR " + fixed(first_input) + "MA," + fixed(second_input) + "MA," +
                            fixed(first_value) + "," + fixed(second_value));
}

int qv4710_get_config_scale_ui_input(int handle, int kind, double *first_input, double *second_input,
                                     double *first_value, double *second_value)
{
    QV4710_BEGIN_CALL();
    if (bad_handle(handle) || bad(kind, 0, 1, argument(2)))
        return driver_error;
    if (const int rc = query(handle, kind == 0 ? "SCAL:VOLT?" : "SCAL:CURR?"))
        return rc;
    // The reply lists both inputs before both values, the same order in which the set command
    // sends them.
    read_fields({first_input, second_input, first_value, second_value});
    return QV4710_OK;
}

int qv4710_set_config_temp_coefficient(int handle, int register_number, int value)
{
    QV4710_BEGIN_CALL();
    if (bad_handle(handle) || bad(register_number, 1, limits::coefficient_registers, argument(2)))
        return driver_error;
    return send(handle, "SENS:TCOM:TCO " + decimal(register_number) + "," + decimal(value));
}

int qv4710_get_config_temp_coefficient(int handle, int register_number, int *value)
{
    QV4710_BEGIN_CALL();
    if (bad_handle(handle) || bad(register_number, 1, limits::coefficient_registers, argument(2)))
        return driver_error;
    // The question mark belongs to the command word and the register number follows it, as in
    // "SENS:TCOM:TCO? 3".
    if (const int rc = query(handle, "SENS:TCOM:TCO? " + decimal(register_number)))
        return rc;
    *value = leading_int(scratch);
    return QV4710_OK;
}

int qv4710_set_active_temp_coefficient(int handle, int register_number)
{
    QV4710_BEGIN_CALL();
    if (bad_handle(handle) || bad(register_number, 1, limits::coefficient_registers, argument(2)))
        return driver_error;
    return send(handle, "SENS:TCOM:TCO:SEL " + decimal(register_number));
}

// Hands on the number as the instrument reports it, without checking it against the register
// range.
int qv4710_get_active_temp_coefficient(int handle, int *value)
{
    QV4710_BEGIN_CALL();
    if (bad_handle(handle))
        return driver_error;
    if (const int rc = query(handle, "SENS:TCOM:TCO:SEL?"))
        return rc;
    *value = leading_int(scratch);
    return QV4710_OK;
}

} // extern "C"
