// Data logger: state, block names, sizes and filters, selection, counts,
// single stored values and the evaluation values.
#include <cstring>

#include "command_tables.h"
#include "driver_internal.h"

using namespace qv4710;


extern "C" {

// Sends nothing unless both checks pass. The state goes out as a number, so 1 gives "DAT:STAT 1".
int qv4710_set_datalogger_state(int handle, int state)
{
    QV4710_BEGIN_CALL();
    // The checks run left to right and stop at the first failure, so driver_error holds the code
    // of the first bad argument.
    if (bad_handle(handle) || bad(state, 0, 1, argument(2)))
        return driver_error;
    return send(handle, "DAT:STAT " + decimal(state));
}

int qv4710_get_datalogger_state(int handle, int *state)
{
    // The guard lives until the function returns, so no other driver call can overwrite `scratch`
    // between the query and the parsing below.
    QV4710_BEGIN_CALL();
    if (bad_handle(handle))
        return driver_error;
    // A non-zero status returns at once, and the caller's output keeps its old value.
    if (const int rc = query(handle, "DAT:STAT?"))
        return rc;
    *state = leading_int(scratch);
    return QV4710_OK;
}

// The name must be in a writable buffer, because its blanks are replaced in place: "my data" for
// block 0 becomes "my_data" for the caller too and goes out as "DAT:STATE:DEF my_data,0".
int qv4710_set_datalogger_name(int handle, int block, char *name)
{
    QV4710_BEGIN_CALL();
    // bad_name has to come before the blanks are replaced, since it refuses a missing name.
    if (bad_handle(handle) || bad(block, 0, limits::logger_blocks - 1, argument(2)) || bad_name(name, argument(4)))
        return driver_error;
    blanks_to_underscores(name);
    return send(handle, std::string("DAT:STATE:DEF ") + name + "," + decimal(block));
}

int qv4710_get_datalogger_name(int handle, int block, char *name)
{
    QV4710_BEGIN_CALL();
    if (bad_handle(handle) || bad(block, 0, limits::logger_blocks - 1, argument(2)))
        return driver_error;
    if (const int rc = query(handle, "DAT:STATE:NAME? " + decimal(block)))
        return rc;
    // Only the first word of the reply is kept. The caller's buffer must hold QV4710_NAME_SIZE
    // characters, the terminator included.
    copy_text(name, QV4710_NAME_SIZE, first_word(scratch));
    return QV4710_OK;
}

// Block numbers start at 0, and a size of 0 is accepted. The command carries the block first, then
// the size.
int qv4710_set_datalogger_block_size(int handle, int block, int size)
{
    QV4710_BEGIN_CALL();
    if (bad_handle(handle) || bad(block, 0, limits::logger_blocks - 1, argument(2)) || bad(size, 0, limits::max_block_size, argument(3)))
        return driver_error;
    return send(handle, "DAT:SIZE " + decimal(block) + "," + decimal(size));
}

int qv4710_get_datalogger_block_size(int handle, int block, int *size)
{
    QV4710_BEGIN_CALL();
    if (bad_handle(handle) || bad(block, 0, limits::logger_blocks - 1, argument(2)))
        return driver_error;
    if (const int rc = query(handle, "DAT:SIZE? " + decimal(block)))
        return rc;
    *size = leading_int(scratch);
    return QV4710_OK;
}

// Works in two steps: the filter type is sent first, then, for types 3, 4 and 5, a second command
// with that type's parameter. If the second exchange fails, the type command has already gone out.
int qv4710_set_datalogger_filter(int handle, int block, int filter_type, int n, int hours,
                                 int minutes, int seconds, double delta)
{
    QV4710_BEGIN_CALL();
    // n is checked for every filter type, so callers must pass a value in range even when the
    // chosen filter does not use it.
    if (bad_handle(handle) || bad(block, 0, limits::logger_blocks - 1, argument(2)) || bad_setting(filter_type, logger_filters, argument(3)) ||
        bad(n, limits::min_every_n, limits::max_every_n, argument(4)))
        return driver_error;
    // The times matter only for type 4 and delta only for type 5; for other types they are
    // ignored. These checks stand before the first send, so a bad value leaves the instrument
    // untouched.
    if (filter_type == 4 && (bad(hours, 0, limits::max_interval_hours, argument(7)) || bad(minutes, 0, 59, argument(8)) || bad(seconds, 0, 59, argument(9))))
        return driver_error;
    if (filter_type == 5 && bad_real(delta, limits::min_filter_delta, limits::max_filter_delta, argument(10)))
        return driver_error;
    const std::string b = decimal(block);
    if (const int rc = send(handle, "DAT:FILT " + b + "," + logger_filters[filter_type].command))
        return rc;
    // The case numbers are the values of the logger_filters table and must stay in step with it.
    switch (filter_type) {
    case 3:
        return send(handle, "DAT:FILT:XVAL " + b + "," + decimal(n));
    case 4:
        // Block 2 with 1 hour, 5 minutes and 30 seconds gives "DAT:FILT:YTIM 2,01,05,30".
        return send(handle, "DAT:FILT:YTIM " + b + "," + two_digits(hours) + "," + two_digits(minutes) +
                                "," + two_digits(seconds));
    case 5:
        return send(handle, "DAT:FILT:DELT " + b + "," + fixed(delta));
    default:
        return QV4710_OK;
    }
}

// Asks for the type and all three parameters, whichever filter is active. Each reply must be
// parsed before the next query, because they all land in `scratch`. When a later query fails, the
// outputs already filled keep their new values.
int qv4710_get_datalogger_filter(int handle, int block, int *filter_type, int *n, int *hours,
                                 int *minutes, int *seconds, double *delta)
{
    QV4710_BEGIN_CALL();
    if (bad_handle(handle) || bad(block, 0, limits::logger_blocks - 1, argument(2)))
        return driver_error;
    const std::string b = decimal(block);
    if (const int rc = query(handle, logger_filters.query + b))
        return rc;
    // A negative result means the word matched no table entry; *filter_type is then left as it was
    // and the remaining queries still run.
    if (const int v = logger_filters.parse(first_word(scratch)); v >= 0)
        *filter_type = v;
    if (const int rc = query(handle, "DAT:FILT:XVAL? " + b))
        return rc;
    *n = leading_int(scratch);
    if (const int rc = query(handle, "DAT:FILT:YTIM? " + b))
        return rc;
    int *const times[3] = {hours, minutes, seconds};
    const int fields = field_count(scratch);
    // A short reply fills only what it holds: with two fields, hours and minutes are set and
    // seconds stays unchanged.
    for (int i = 0; i < 3 && i < fields; ++i)
        *times[i] = leading_int(field(scratch, i).c_str());
    if (const int rc = query(handle, "DAT:FILT:DELT? " + b))
        return rc;
    *delta = leading_number(scratch);
    return QV4710_OK;
}

int qv4710_datalogger_clear_block(int handle, int block)
{
    QV4710_BEGIN_CALL();
    if (bad_handle(handle) || bad(block, 0, limits::logger_blocks - 1, argument(2)))
        return driver_error;
    return send(handle, "DAT:CLEAR " + decimal(block));
}

// Selects by number when by_name is 0 and by name when it is 1. The block number must be in range
// in both cases.
int qv4710_set_active_datalogger_block(int handle, int by_name, int block, char *name)
{
    QV4710_BEGIN_CALL();
    if (bad_handle(handle) || bad(by_name, 0, 1, argument(2)) || bad(block, 0, limits::logger_blocks - 1, argument(3)))
        return driver_error;
    if (by_name == 0) {
        // The name is not sent here and may be null, but one longer than ten characters is still
        // refused.
        if (name && std::strlen(name) > max_name)
            return fail(argument(4));
        return send(handle, "DAT:SEL:BLOCK " + decimal(block));
    }
    if (bad_name(name, argument(4)))
        return driver_error;
    // As when defining a name, the caller's buffer is changed, so "my data" selects the block
    // stored as "my_data".
    blanks_to_underscores(name);
    return send(handle, std::string("DAT:SEL:NAME ") + name);
}

int qv4710_get_active_datalogger_block(int handle, int *block)
{
    QV4710_BEGIN_CALL();
    if (bad_handle(handle))
        return driver_error;
    if (const int rc = query(handle, "DAT:SEL:BLOCK?"))
        return rc;
    *block = leading_int(scratch);
    return QV4710_OK;
}

int qv4710_datalogger_read_num_counts(int handle, int block, int *count)
{
    QV4710_BEGIN_CALL();
    if (bad_handle(handle) || bad(block, 0, limits::logger_blocks - 1, argument(2)))
        return driver_error;
    if (const int rc = query(handle, "DAT:COUNT? " + decimal(block)))
        return rc;
    *count = leading_int(scratch);
    return QV4710_OK;
}

// The index counts from 1, unlike the block number. Its upper limit is the largest possible block
// size, not the size set for this block or the number of values stored in it.
int qv4710_datalogger_read_block(int handle, int block, int index, char *value, char *date, char *time)
{
    QV4710_BEGIN_CALL();
    if (bad_handle(handle) || bad(block, 0, limits::logger_blocks - 1, argument(2)) || bad(index, 1, limits::max_block_size, argument(3)))
        return driver_error;
    if (const int rc = query(handle, "dat:data:all? " + decimal(block) + "," + decimal(index)))
        return rc;
    // value, day, month, year, then four time parts; each date and time part
    // is held in 15 characters while parsing
    auto part = [](int i) { return field(scratch, i).substr(0, 15); };
    copy_text(value, QV4710_VALUE_TEXT_SIZE, field(scratch, 0));
    // Fields "14", "12" and "2026" become "14.12.2026"; the four time parts are joined with colons
    // in the same way.
    copy_text(date, QV4710_DATE_SIZE, part(1) + "." + part(2) + "." + part(3));
    copy_text(time, QV4710_TIME_SIZE, part(4) + ":" + part(5) + ":" + part(6) + ":" + part(7));
    return QV4710_OK;
}

// Runs four queries in a row. If the third fails, minimum and maximum are already written while
// mean and deviation are untouched.
int qv4710_datalogger_read_eval_values(int handle, int block, char *minimum, char *maximum,
                                       char *mean, char *deviation)
{
    QV4710_BEGIN_CALL();
    if (bad(block, 0, limits::logger_blocks - 1, argument(2)) || bad_handle(handle))
        return driver_error;
    const std::string b = decimal(block);
    // Pairs each query with the buffer for its reply, so the loop handles all four alike.
    const struct {
        const char *query;
        char *out;
    } items[4] = {{"DAT:MIN? ", minimum}, {"DAT:max? ", maximum}, {"DAT:AVER? ", mean}, {"DAT:DEV? ", deviation}};
    for (const auto &item : items) {
        if (const int rc = query(handle, item.query + b))
            return rc;
        // The whole reply is copied, not just its first word, and each buffer must hold
        // QV4710_REPORT_SIZE characters.
        copy_text(item.out, QV4710_REPORT_SIZE, scratch, std::strlen(scratch));
    }
    return QV4710_OK;
}

} // extern "C"
