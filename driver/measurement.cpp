// Measurement: start, stop, and waiting for and fetching one value.
#include <cstring>

#include "driver_internal.h"
#include "gpib_library.h"

using namespace qv4710;

namespace {

constexpr int VALUE_AVAILABLE = 0x100;
constexpr int MEASURING = 0x10;

// Waits until the instrument has a value and leaves its reply to "FE?" in
// scratch. 0, or the status that ends the wait (for 310..317 and 318 the
// reply is in scratch as well).
int wait_and_fetch(int handle)
{
    int scratch_value = 0;
    if (interface_is_serial) {
        int operation = 0;
        if (const int rc = qv4710_read_oper_event_reg(handle, &operation))
            return rc;
        if (!(operation & VALUE_AVAILABLE))
            return fail(301);
        if (const int rc = query(handle, "FE?"))
            return rc;
        if (std::strstr(scratch, ">>>")) {
            char reply[buffer_size];
            std::memcpy(reply, scratch, sizeof reply);
            const int rc = qv4710_read_quest_fres_reg(handle, &scratch_value);
            std::memcpy(scratch, reply, sizeof reply);
            return fail(rc >= 310 && rc <= 317 ? rc : 318);
        }
        return 0;
    }

    const int device = gpib_device_of(handle);
    int operation = 0;
    while (!(operation & VALUE_AVAILABLE)) {
        const int wait_status = gpib::ibwait(device, gpib::TIMO | gpib::RQS);
        if (wait_status & (gpib::ERR | gpib::TIMO))
            return fail(303);
        char byte = 0;
        if (gpib::ibrsp(device, &byte) & gpib::ERR)
            return fail(304);
        const int status_byte = static_cast<unsigned char>(byte);
        if (status_byte == 0x48 || status_byte == 0xC8) {
            if (const int rc = qv4710_read_oper_event_reg(handle, &scratch_value))
                return rc;
            if (const int rc = qv4710_read_quest_reg(handle, &scratch_value))
                return rc;
            const int rc = qv4710_read_quest_fres_reg(handle, &scratch_value);
            if (rc != 0)
                return rc;
            // A questionable summary without a four-wire condition carries no value.
            return fail(301);
        }
        if (status_byte == 0xC0) {
            if (const int rc = qv4710_read_oper_event_reg(handle, &operation))
                return rc;
        } else if (status_byte == 0 && !(operation & MEASURING)) {
            return fail(302);
        }
    }
    return query(handle, "FE?");
}

} // namespace

extern "C" {

int qv4710_meas_start(int handle)
{
    driver_error = 0;
    if (bad_handle(handle))
        return driver_error;
    return send(handle, "IN");
}

int qv4710_meas_stop(int handle)
{
    driver_error = 0;
    if (bad_handle(handle))
        return driver_error;
    if (const int rc = send(handle, "AB"))
        return rc;
    if (interface_is_serial)
        return 0;
    int discarded = 0;
    if (const int rc = qv4710_read_oper_event_reg(handle, &discarded))
        return rc;
    if (const int rc = qv4710_read_quest_reg(handle, &discarded))
        return rc;
    char byte = 0;
    if (gpib::ibrsp(gpib_device_of(handle), &byte) & gpib::ERR) {
        // The library's error number; its number 0 (a system error) must not
        // read as success.
        const int error = gpib::iberr();
        return fail(error != 0 ? error : 304);
    }
    return 0;
}

int qv4710_meas_read_string(int handle, char *reply)
{
    driver_error = 0;
    if (bad_handle(handle))
        return driver_error;
    const int rc = wait_and_fetch(handle);
    if (rc == 0)
        copy_text(reply, QV4710_REPLY_SIZE, scratch, std::strlen(scratch));
    return rc;
}

int qv4710_meas_read(int handle, double *value, char *unit)
{
    driver_error = 0;
    if (bad_handle(handle))
        return driver_error;
    const int rc = wait_and_fetch(handle);
    if ((rc >= 310 && rc <= 318) && value)
        *value = 0.0;
    if (rc != 0)
        return rc;
    const char *end = scratch;
    *value = leading_number(scratch, &end);
    copy_text(unit, QV4710_UNIT_SIZE, first_word(end));
    return 0;
}

} // extern "C"
