// Status registers, the four-wire questionable conditions and the error queue.
#include "driver_internal.h"
#include "gpib_library.h"

using namespace qv4710;

namespace {

// Parses the reply out of the shared scratch buffer before another query can overwrite it. When
// the handle or the query fails, *value keeps what the caller had.
int read_register(int handle, const char *query_text, int radix, int *value)
{
    QV4710_BEGIN_CALL();
    if (bad_handle(handle))
        return driver_error;
    if (const int rc = query(handle, query_text))
        return rc;
    *value = leading_int(scratch, radix);
    return QV4710_OK;
}

// The error queue holds a bounded number of entries; a longer answer chain
// means the instrument does not empty it.
constexpr int max_error_entries = 100;

} // namespace

extern "C" {

int qv4710_spoll(int handle, char *status_byte)
{
    QV4710_BEGIN_CALL();
    const int device = gpib_device_of(handle);
    char byte = 0;
    // The device is tested first, so a handle without a GPIB device is never polled.
    if (device <= 0 || (gpib::ibrsp(device, &byte) & gpib::ERR))
        return fail(QV4710_POLL_FAILED);
    if (status_byte)
        *status_byte = byte;
    return QV4710_OK;
}

int qv4710_read_std_event_reg(int handle, int *value)
{
    return read_register(handle, "*ESR?", 10, value);
}

int qv4710_read_quest_reg(int handle, int *value)
{
    return read_register(handle, ":STAT:QUES?", 10, value);
}

int qv4710_read_oper_event_reg(int handle, int *value)
{
    return read_register(handle, "S:O:C?", 10, value);
}

int qv4710_read_quest_fres_reg(int handle, int *value)
{
    if (const int rc = read_register(handle, ":STAT:QUES:FRES?", 16, value))
        return rc;
    // Runs from bit 7 down, so the highest set bit decides the code: 0x41 gives QV4710_FRES_FIRST
    // + 1 for bit 6, while *value still shows bit 0 as well.
    for (int bit = 7; bit >= 0; --bit)
        if (*value & (1 << bit))
            return fail(QV4710_FRES_FIRST + (7 - bit));
    return fail(QV4710_OK);
}

int qv4710_system_error(int handle)
{
    QV4710_BEGIN_CALL();
    if (bad_handle(handle))
        return driver_error;
    int first = 0;
    // Not zero, so that the loop starts. Replies -113, -222, 0 take three queries and return -113,
    // the first entry; the others are read only to empty the queue.
    int current = -1;
    for (int entries = 0; current != 0 && entries < max_error_entries; ++entries) {
        if (query(handle, ":SYSTEM:ERROR?"))
            return driver_error;
        bool ok = false;
        current = leading_int(scratch, 10, &ok);
        if (!ok)
            break; // a reply without a number ends the queue
        if (first == 0)
            first = current;
    }
    return first;
}

int qv4710_get_exe_error(int handle)
{
    QV4710_BEGIN_CALL();
    int value = 0;
    if (const int rc = qv4710_read_std_event_reg(handle, &value))
        return rc;
    // Bit 4 of the IEEE 488.2 event register is the execution error. Reading *ESR? clears the
    // register, so a second call reports only errors that came since.
    if (value & 0x10)
        return qv4710_system_error(handle);
    return QV4710_OK;
}

} // extern "C"
