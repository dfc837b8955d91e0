// Comparator with two or four limits, its class counters, and the envelope.
#include <cstring>

#include "command_tables.h"
#include "driver_internal.h"

using namespace qv4710;

namespace {

// The envelope report of an envelope without values.
constexpr const char *envelope_cleared = "ENVELOPE CLEARED";

// After the limit commands: did the instrument accept the limits? The
// refusal code is returned but not kept in driver_error.
int acknowledged(int handle)
{
    // A failed query returns its own code, so the caller can tell a communication error from
    // limits the instrument refused. Any number other than 0 counts as acceptance.
    if (const int rc = query(handle, "CALC:LIM:ACKNOWLEDGE?"))
        return rc;
    return leading_int(scratch) != 0 ? QV4710_OK : QV4710_LIMITS_NOT_ACKNOWLEDGED;
}

// The class report: comma-separated items, each a label word and a count.
void read_report(std::initializer_list<int *> counts)
{
    // Works on the reply that the caller's query left in scratch, so no other query may come in
    // between. Items are matched to outputs by position and the labels are not compared. With
    // three outputs, "A 3,B 12" sets the first to 3 and the second to 12 and leaves the third
    // alone.
    const int items = field_count(scratch);
    int i = 0;
    for (int *out : counts) {
        if (i >= items)
            break;
        const std::string item = field(scratch, i++);
        const char *p = item.c_str();
        // Blanks before the label have to go first; otherwise the next loop would stop at once and
        // the number would be looked for in the label.
        while (*p && is_space(*p))
            ++p;
        while (*p && !is_space(*p))
            ++p; // the label, discarded
        // An item without a readable count leaves its output unchanged. The index has already
        // moved on, so the following items still reach their own outputs.
        bool ok = false;
        const int count = leading_int(p, 10, &ok);
        if (ok)
            *out = count;
    }
}

} // namespace

extern "C" {

int qv4710_set_config_comparator_mode(int handle, int state, int relative_mode, int fault_setting)
{
    QV4710_BEGIN_CALL();
    if (bad_handle(handle) || bad(state, 0, 1, argument(2)) || bad(relative_mode, 0, 1, argument(3)) ||
        bad_setting(fault_setting, fault_settings, argument(4)))
        return driver_error;
    // The three settings go out one after the other; if one fails, those before it stay sent.
    if (const int rc = send(handle, "CALC:LIM:STAT " + decimal(state)))
        return rc;
    if (const int rc = send(handle, "CALC:LIM:REL " + decimal(relative_mode)))
        return rc;
    return send(handle, fault_settings[fault_setting].command);
}

int qv4710_get_config_comparator_mode(int handle, int *state, int *relative_mode, int *fault_setting)
{
    QV4710_BEGIN_CALL();
    if (bad_handle(handle))
        return driver_error;
    // The outputs are written only when every reply was read.
    int values[2] = {0, 0};
    const char *const queries[2] = {"CALC:LIM:STAT?", "CALC:LIM:REL?"};
    for (int i = 0; i < 2; ++i) {
        if (const int rc = query(handle, queries[i]))
            return rc;
        bool ok = false;
        // The ok flag tells a real 0 from a reply that holds no number, which would otherwise pass
        // for "off".
        values[i] = leading_int(scratch, 10, &ok);
        if (!ok)
            return fail(QV4710_REPLY_UNREADABLE);
    }
    // This reply is treated more leniently than the two numbers: "NONE" gives 0 and "UPP" gives 1,
    // but an unknown word also gives 1, the table's unmatched value, and no error.
    if (const int rc = query(handle, fault_settings.query))
        return rc;
    *state = values[0];
    *relative_mode = values[1];
    *fault_setting = fault_settings.parse(scratch);
    return QV4710_OK;
}

int qv4710_set_config_2_limit_comparator(int handle, double lower, double upper)
{
    QV4710_BEGIN_CALL();
    if (bad_handle(handle))
        return driver_error;
    for (const std::string &c : {std::string("CALC:LIM:COUN 2"), "CALC:LIM:LOW " + fixed_exact(lower),
                                 "CALC:LIM:UPP " + fixed_exact(upper)})
        if (const int rc = send(handle, c))
            return rc;
    return acknowledged(handle);
}

// Each limit is stored as soon as it is read, so a failure of the second query leaves *lower new
// and *upper old.
int qv4710_get_config_2_limit_comparator(int handle, double *lower, double *upper)
{
    QV4710_BEGIN_CALL();
    if (bad_handle(handle))
        return driver_error;
    if (const int rc = query(handle, "CALC:LIM:LOW?"))
        return rc;
    *lower = convert_string_to_value(scratch);
    if (const int rc = query(handle, "CALC:LIM:UPP?"))
        return rc;
    *upper = convert_string_to_value(scratch);
    return QV4710_OK;
}

int qv4710_set_config_4_limit_comparator(int handle, double limit1, double limit2, double limit3,
                                         double limit4)
{
    QV4710_BEGIN_CALL();
    if (bad_handle(handle))
        return driver_error;
    for (const std::string &c :
         {std::string("CALC:LIM:COUN 4"), "CALC:LIM:GW1 " + fixed_exact(limit1), "CALC:LIM:GW2 " + fixed_exact(limit2),
          "CALC:LIM:GW3 " + fixed_exact(limit3), "CALC:LIM:GW4 " + fixed_exact(limit4)})
        if (const int rc = send(handle, c))
            return rc;
    return acknowledged(handle);
}

int qv4710_get_config_4_limit_comparator(int handle, double *limit1, double *limit2, double *limit3,
                                         double *limit4)
{
    QV4710_BEGIN_CALL();
    if (bad_handle(handle))
        return driver_error;
    double *const outputs[4] = {limit1, limit2, limit3, limit4};
    for (int i = 0; i < 4; ++i) {
        // i runs from 0 while the instrument counts its limits from 1, so the queries are
        // "CALC:LIM:GW1?" to "CALC:LIM:GW4?".
        if (const int rc = query(handle, "CALC:LIM:GW" + decimal(i + 1) + "?"))
            return rc;
        *outputs[i] = convert_string_to_value(scratch);
    }
    return QV4710_OK;
}

int qv4710_comparator_2_limit_report(int handle, int *count1, int *count2, int *count3)
{
    QV4710_BEGIN_CALL();
    if (bad_handle(handle))
        return driver_error;
    if (const int rc = query(handle, "CALC:LIM:REP?"))
        return rc;
    // Two limits divide the values into three classes, hence three counts. The four-limit report
    // sends the same query and differs only in passing five outputs; items beyond the outputs
    // given are ignored.
    read_report({count1, count2, count3});
    return QV4710_OK;
}

int qv4710_comparator_4_limit_report(int handle, int *count1, int *count2, int *count3, int *count4,
                                     int *count5)
{
    QV4710_BEGIN_CALL();
    if (bad_handle(handle))
        return driver_error;
    if (const int rc = query(handle, "CALC:LIM:REP?"))
        return rc;
    read_report({count1, count2, count3, count4, count5});
    return QV4710_OK;
}

int qv4710_comparator_clear(int handle)
{
    QV4710_BEGIN_CALL();
    if (bad_handle(handle))
        return driver_error;
    return send(handle, "CALC:LIM:CLE");
}

int qv4710_set_envelope_state(int handle, int state)
{
    QV4710_BEGIN_CALL();
    if (bad_handle(handle) || bad(state, 0, 1, argument(2)))
        return driver_error;
    return send(handle, "SENS:ENV:STAT " + decimal(state));
}

int qv4710_get_envelope_state(int handle, int *state)
{
    QV4710_BEGIN_CALL();
    if (bad_handle(handle))
        return driver_error;
    if (const int rc = query(handle, "SENS:ENV:STAT?"))
        return rc;
    bool ok = false;
    // *state is assigned only after a number was recognised, and it receives that number as it is,
    // without being reduced to 0 or 1.
    const int value = leading_int(scratch, 10, &ok);
    if (!ok)
        return fail(QV4710_REPLY_UNREADABLE);
    *state = value;
    return QV4710_OK;
}

// Each of the three buffers must hold QV4710_REPORT_SIZE characters, also for an empty envelope,
// since all three are written then too.
int qv4710_envelope_read_report(int handle, char *text1, char *text2, char *text3)
{
    QV4710_BEGIN_CALL();
    if (bad_handle(handle))
        return driver_error;
    if (const int rc = query(handle, "SENS:ENV:REP:DATA?"))
        return rc;
    // First field, second field, and the rest of the reply as the third. An
    // empty envelope is reported as one word, which goes to the first text
    // (the others are emptied); any other reply with fewer than three fields
    // leaves all three texts as they are.
    if (std::strcmp(scratch, envelope_cleared) == 0) {
        copy_text(text1, QV4710_REPORT_SIZE, scratch, std::strlen(scratch));
        copy_text(text2, QV4710_REPORT_SIZE, "", 0);
        copy_text(text3, QV4710_REPORT_SIZE, "", 0);
        return QV4710_OK;
    }
    const char *first_comma = std::strchr(scratch, ',');
    // The second search starts behind the first comma and is skipped when there is none, so one
    // null test below covers both cases. That test must come before the pointer subtractions.
    const char *second_comma = first_comma ? std::strchr(first_comma + 1, ',') : nullptr;
    if (!second_comma)
        return fail(QV4710_REPLY_UNREADABLE);
    const std::string all(scratch);
    const auto a = static_cast<std::size_t>(first_comma - scratch);
    const auto b = static_cast<std::size_t>(second_comma - scratch);
    // For "1.5,2.5,3,4" the commas are at a = 3 and b = 7: the texts are "1.5", then 7 - 3 - 1 = 3
    // characters from position 4, "2.5", and the rest from position 8, "3,4", with its comma kept.
    copy_text(text1, QV4710_REPORT_SIZE, all.substr(0, a));
    copy_text(text2, QV4710_REPORT_SIZE, all.substr(a + 1, b - a - 1));
    copy_text(text3, QV4710_REPORT_SIZE, all.substr(b + 1));
    return QV4710_OK;
}

int qv4710_envelope_clear(int handle)
{
    QV4710_BEGIN_CALL();
    if (bad_handle(handle))
        return driver_error;
    return send(handle, "SENS:ENV:CLE");
}

} // extern "C"
