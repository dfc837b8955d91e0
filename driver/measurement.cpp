// Measurement: start, stop, and waiting for and fetching one value.
#include <chrono>
#include <cstring>

#include "driver_internal.h"
#include "gpib_library.h"

using namespace qv4710;

namespace {

constexpr int VALUE_AVAILABLE = 0x100;
constexpr int MEASURING = 0x10;

// Waits until the instrument has a value and leaves its reply to "FE?" in
// scratch. 0, or the status that ends the wait (for a four-wire condition
// and over range the reply is in scratch as well).
int wait_and_fetch(int handle)
{
    int scratch_value = 0;
    if (interface_is_serial) {
        int operation = 0;
        if (const int rc = qv4710_read_oper_event_reg(handle, &operation))
            return rc;
        if (!(operation & VALUE_AVAILABLE))
            return fail(QV4710_NO_VALUE);
        if (const int rc = query(handle, "FE?"))
            return rc;
        if (std::strstr(scratch, ">>>")) {
            char reply[buffer_size];
            std::memcpy(reply, scratch, sizeof reply);
            const int rc = qv4710_read_quest_fres_reg(handle, &scratch_value);
            std::memcpy(scratch, reply, sizeof reply);
            return fail(is_fres_condition(rc) ? rc : QV4710_OVER_RANGE);
        }
        return QV4710_OK;
    }

    // The whole wait is bounded by the link's time-out, also when the
    // instrument keeps asking for service without ever having a value.
    const int device = gpib_device_of(handle);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(gpib_timeout_ms(handle));
    int operation = 0;
    for (bool first = true; !(operation & VALUE_AVAILABLE); first = false) {
        // An unanswered wait or poll is a failed exchange for whoever follows the link.
        const auto unanswered = [handle](int code) {
            report_exchange(handle, code);
            return fail(code);
        };
        if (!first && std::chrono::steady_clock::now() >= deadline)
            return unanswered(QV4710_SRQ_WAIT_FAILED);
        const int wait_status = gpib::ibwait(device, gpib::TIMO | gpib::RQS);
        if (wait_status & (gpib::ERR | gpib::TIMO))
            return unanswered(QV4710_SRQ_WAIT_FAILED);
        char byte = 0;
        if (gpib::ibrsp(device, &byte) & gpib::ERR)
            return unanswered(QV4710_POLL_FAILED);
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
            return fail(QV4710_NO_VALUE);
        }
        if (status_byte == 0xC0) {
            if (const int rc = qv4710_read_oper_event_reg(handle, &operation))
                return rc;
        } else if (status_byte == 0 && !(operation & MEASURING)) {
            return fail(QV4710_NOT_MEASURING);
        }
    }
    return query(handle, "FE?");
}

} // namespace

extern "C" {

int qv4710_meas_start(int handle)
{
    QV4710_BEGIN_CALL();
    if (bad_handle(handle))
        return driver_error;
    return send(handle, "IN");
}

int qv4710_meas_stop(int handle)
{
    QV4710_BEGIN_CALL();
    if (bad_handle(handle))
        return driver_error;
    if (const int rc = send(handle, "AB"))
        return rc;
    if (interface_is_serial)
        return QV4710_OK;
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
        return fail(error != 0 ? error : QV4710_POLL_FAILED);
    }
    return QV4710_OK;
}

int qv4710_meas_read_string(int handle, char *reply)
{
    QV4710_BEGIN_CALL();
    if (bad_handle(handle))
        return driver_error;
    const int rc = wait_and_fetch(handle);
    if (rc == 0)
        copy_text(reply, QV4710_REPLY_SIZE, scratch, std::strlen(scratch));
    return rc;
}

int qv4710_meas_read(int handle, double *value, char *unit)
{
    QV4710_BEGIN_CALL();
    if (bad_handle(handle))
        return driver_error;
    const int rc = wait_and_fetch(handle);
    if ((is_fres_condition(rc) || rc == QV4710_OVER_RANGE) && value)
        *value = 0.0;
    if (rc != 0)
        return rc;
    const char *end = scratch;
    *value = leading_number(scratch, &end);
    copy_text(unit, QV4710_UNIT_SIZE, first_word(end));
    return QV4710_OK;
}

} // extern "C"
