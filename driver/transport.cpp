// Instrument handle and transport: slots for GPIB devices and serial ports,
// init and close, and the two exchanges every command is built from.
// Framing and handshakes live here and nowhere else.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "driver_internal.h"
#include "link_trace.h"
#include "gpib_library.h"
#include "io_worker.h"
#include "serial_line.h"

int driver_error = QV4710_OK;
int interface_is_serial = 0;

namespace qv4710 {

char scratch[buffer_size];

namespace {

constexpr char STX = 0x02, ETX = 0x03, EOT = 0x04, ACK = 0x06, LF = 0x0A, NAK = 0x15;
constexpr int slots = 10;
constexpr const char *instrument_prefix = "qv4710";
constexpr int gpib_reply_max = 300;
constexpr int serial_reply_max = 299;

// Slot tables, index 1..10 (index 0 unused).
int gpib_addresses[slots + 1];
int gpib_devices[slots + 1];
int gpib_timeouts_ms[slots + 1]; // the I/O time-out set at init
int serial_ports[slots + 1];
// A serial slot whose last exchange failed in a way that may leave answers of
// it still on their way (a time-out, input the protocol does not allow): the
// next exchange first waits for the line to settle.
bool serial_unsettled[slots + 1];
// The last reply's closing EOT did not come: its exchange counts, the line
// settles before the next.
bool closing_not_seen = false;
// A port closed after such a failure (an identification that timed out, a
// link given up): its answers may still come when it is opened again, so the
// first exchange then lets the line settle too.
bool serial_port_unsettled[serial::max_port + 1];
int open_count = -1;
bool tables_cleared = false;

char command_buffer[buffer_size];
char frame_buffer[buffer_size];
char receive_buffer[buffer_size];

bool in_slot_range(int slot)
{
    return slot >= 1 && slot <= slots;
}

// Set up at every init: the command tables are constant; the slot tables
// are cleared once, at the first init.
void setup_arrays()
{
    if (tables_cleared)
        return;
    std::memset(gpib_addresses, 0, sizeof gpib_addresses);
    std::memset(serial_ports, 0, sizeof serial_ports);
    open_count = -1;
    tables_cleared = true;
}

bool any_gpib_device()
{
    for (int s = 1; s <= slots; ++s)
        if (gpib_devices[s] > 0)
            return true;
    return false;
}

int find_slot(const int *table, int value)
{
    for (int s = 1; s <= slots; ++s)
        if (table[s] == value)
            return s;
    for (int s = 1; s <= slots; ++s)
        if (table[s] == 0)
            return s;
    return 0;
}

int qv4710_open_instr_gpib(int address)
{
    const int slot = find_slot(gpib_addresses, address);
    if (!slot) {
        driver_error = QV4710_NO_SLOT;
        return -1;
    }
    if (gpib_devices[slot] <= 0) {
        // Leftover devices of this instrument type are closed before the
        // first one is opened (not while another slot holds one).
        if (!any_gpib_device())
            gpib::CloseInstrDevs(instrument_prefix);
        const int device = gpib::OpenDev("", instrument_prefix);
        if (device <= 0) {
            driver_error = QV4710_NO_SLOT;
            return -1;
        }
        gpib_devices[slot] = device;
    }
    if (gpib::ibpad(gpib_devices[slot], address) & gpib::ERR) {
        driver_error = QV4710_GPIB_ADDRESS_FAILED;
        return -1;
    }
    gpib_addresses[slot] = address;
    ++open_count;
    return slot;
}

int qv4710_close_instr_gpib(int slot)
{
    gpib::CloseDev(gpib_devices[slot]);
    gpib_devices[slot] = 0;
    gpib_addresses[slot] = 0;
    --open_count;
    return driver_error;
}

int qv4710_device_closed_gpib(int slot)
{
    if (!in_slot_range(slot) || gpib_devices[slot] <= 0) {
        driver_error = QV4710_GPIB_NO_DEVICE;
        return 1;
    }
    return 0;
}

int qv4710_open_instr_serial(int port, int baud_rate, double timeout)
{
    const int slot = find_slot(serial_ports, port);
    if (!slot) {
        driver_error = QV4710_NO_SLOT;
        return -1;
    }
    // A slot kept open for the port is reused while the port still names the
    // device it was opened as; otherwise it is opened again.
    if (serial_ports[slot] != 0 && !serial::open_as_mapped(port)) {
        serial::close_port(port);
        serial_ports[slot] = 0;
        --open_count;
    }
    if (serial_ports[slot] == 0) {
        if (open_count > 0) {
            const int rc = serial::close_port(port);
            if (rc < 0 && rc != QV4710_SERIAL_PORT_NOT_OPEN) {
                driver_error = rc;
                return -1;
            }
        }
        const int rc = serial::open_port(port, baud_rate);
        if (rc < 0) {
            driver_error = rc;
            return -1;
        }
        ++open_count;
        serial_ports[slot] = port;
        serial_unsettled[slot] = serial_port_unsettled[port];
        serial_port_unsettled[port] = false;
    }
    const int rc = serial::set_timeout(port, timeout);
    if (rc < 0) {
        driver_error = rc;
        return -1;
    }
    return slot;
}

int qv4710_close_instr_serial(int slot)
{
    if (serial_ports[slot] == 0) {
        driver_error = QV4710_CLOSE_NO_PORT;
        return driver_error;
    }
    serial_port_unsettled[serial_ports[slot]] = serial_unsettled[slot];
    const int rc = serial::close_port(serial_ports[slot]);
    if (rc < 0)
        driver_error = rc;
    serial_ports[slot] = 0;
    --open_count;
    return driver_error;
}

int serial_port_of(int slot)
{
    return in_slot_range(slot) ? serial_ports[slot] : 0;
}

// Ends the reply of `count` bytes in receive_buffer before its two line-end
// characters (a shorter reply loses what it has of a line end).
void end_reply(int count)
{
    if (count >= 2) {
        count -= 2;
    } else {
        while (count > 0 && (receive_buffer[count - 1] == LF || receive_buffer[count - 1] == '\r'))
            --count;
    }
    receive_buffer[count] = '\0';
}

int qv4710_write_msg_gpib(int slot, const char *buffer, int length)
{
    trace::sent(buffer, length);
    return (gpib::ibwrt(gpib_device_of(slot), buffer, length) & gpib::ERR) ? QV4710_WRITE_FAILED : QV4710_OK;
}

// Reads and drops the rest of a reply that did not end within the buffer,
// so that it cannot pass for the next query's reply: until the read that
// ends (END), one that fails (nothing more), or a bound; a reply that never
// ends is cleared in the device (device clear).
void drop_rest_of_reply_gpib(int device)
{
    constexpr int rest_reads = 256; // 128 KiB
    char rest[512];
    for (int i = 0; i < rest_reads; ++i) {
        long count = 0;
        const int status = gpib::ibrd(device, rest, sizeof rest, &count);
        if (status & (gpib::ERR | gpib::END))
            return;
    }
    gpib::ibclr(device);
}

// Reads a reply and leaves it, without its two line-end characters, in
// receive_buffer. A read that fills the buffer without the reply's end
// (END: the last byte, or the line feed) is a reply too long.
int qv4710_read_msg_gpib(int slot)
{
    const int device = gpib_device_of(slot);
    long count = 0;
    const int status = gpib::ibrd(device, receive_buffer, gpib_reply_max, &count);
    if (status & gpib::ERR)
        return QV4710_READ_FAILED;
    trace::received(receive_buffer, static_cast<int>(count));
    if (!(status & gpib::END)) {
        drop_rest_of_reply_gpib(device);
        return QV4710_REPLY_TOO_LONG;
    }
    end_reply(static_cast<int>(count));
    return QV4710_OK;
}

// True when a received text holds one of the line protocol's own control
// characters, which no reply text carries: the text then runs into another
// frame (for example the late reply to an earlier request).
bool holds_control_character(const char *text, int count)
{
    for (int i = 0; i < count; ++i)
        if (text[i] == STX || text[i] == EOT || text[i] == ACK || text[i] == NAK)
            return true;
    return false;
}

// How long the line must stay quiet before an exchange after a failed one,
// and after that exchange: the reply time-out, at least 20 ms and at most
// 1 s. Every answer to a request of the failed exchange that comes less than
// this after its time-out is dropped while the line settles (the last request
// was sent a time-out before the failure, so nothing older is still on its
// way); one that comes later still meets the strict checks of every step.
int settle_ms(int port)
{
    return std::clamp(serial::timeout_ms(port), 20, 1000);
}

// Waits until the line has been quiet for the settle time, dropping what
// comes. QV4710_OK, with `dropped` set when anything came; QV4710_PROTOCOL_ERROR
// when input kept coming for a whole time-out; QV4710_READ_FAILED when the
// line failed.
int settle(int port, bool *dropped)
{
    const int quiet = settle_ms(port);
    long count = 0;
    const int rc = serial::drain_until_quiet(port, quiet, serial::timeout_ms(port) + quiet, &count);
    *dropped = count > 0;
    if (rc == QV4710_SERIAL_TIMEOUT)
        return QV4710_PROTOCOL_ERROR;
    return rc < 0 ? QV4710_READ_FAILED : QV4710_OK;
}

// Where the instrument has nothing to send: QV4710_OK when nothing is
// waiting, QV4710_PROTOCOL_ERROR when input is, QV4710_READ_FAILED when the
// line failed.
int expect_nothing(int port)
{
    const int waiting = serial::input_waiting(port);
    return waiting == 0 ? QV4710_OK : waiting > 0 ? QV4710_PROTOCOL_ERROR : QV4710_READ_FAILED;
}

// Sends one command frame and reads the instrument's answer byte. (Input
// waiting before the frame has been dropped with the line settled, see
// checked_serial_exchange.)
int qv4710_send_rs232(int slot, const char *text)
{
    const int port = serial_port_of(slot);
    const int length = static_cast<int>(std::strlen(text));
    frame_buffer[0] = STX;
    std::memcpy(frame_buffer + 1, text, static_cast<std::size_t>(length));
    frame_buffer[length + 1] = ETX;
    if (serial::write(port, frame_buffer, length + 2) < 0)
        return QV4710_WRITE_FAILED;
    const int answer = serial::read_byte(port);
    if (answer < 0)
        return QV4710_READ_FAILED;
    switch (answer) {
    case ACK:
        return QV4710_OK;
    case NAK:
        return QV4710_REFUSED;
    case EOT:
        return QV4710_NO_REPLY;
    default:
        // Not an answer to a frame: input that belongs to another exchange.
        return QV4710_PROTOCOL_ERROR;
    }
}

// Asks for the reply (EOT), reads its frame up to ETX into receive_buffer
// without its line end, and closes the handshake with ACK, which the
// instrument answers with EOT. A reply longer than the buffer is read to its
// end and dropped, so that its tail cannot reach the next exchange (with the
// handshake closed the line is in step again). Any other byte where the
// protocol allows none fails the exchange.
int qv4710_receive_rs232_message(int slot)
{
    closing_not_seen = false;
    const int port = serial_port_of(slot);
    if (serial::write(port, &EOT, 1) < 0)
        return QV4710_WRITE_FAILED;
    const int first = serial::read_byte(port);
    if (first < 0)
        return QV4710_READ_FAILED;
    if (first == EOT)
        return QV4710_NO_REPLY;
    if (first != STX)
        return QV4710_PROTOCOL_ERROR;
    bool cut = false;
    const int count = serial::read_until(port, receive_buffer, serial_reply_max, ETX, &cut);
    if (count < 0)
        return QV4710_READ_FAILED;
    // Nothing follows a reply frame before the ACK: more is another frame
    // (what comes later is read as the closing byte, which must be EOT).
    if (serial::input_read_ahead(port))
        return QV4710_PROTOCOL_ERROR;
    if (serial::write(port, &ACK, 1) < 0)
        return QV4710_WRITE_FAILED;
    // The reply is complete: a closing EOT that does not come (or a read
    // error) leaves it valid, and the next exchange lets the line settle
    // first, so that a late EOT is not taken for its answer. Another byte
    // there is another exchange's answer.
    const int closing = serial::read_byte(port);
    if (closing < 0)
        closing_not_seen = true;
    else if (closing != EOT)
        return QV4710_PROTOCOL_ERROR;
    if (cut)
        return QV4710_REPLY_TOO_LONG;
    if (holds_control_character(receive_buffer, count))
        return QV4710_PROTOCOL_ERROR;
    end_reply(count);
    return QV4710_OK;
}

int qv4710_receive_rs232(int slot, const char *text)
{
    const int rc = qv4710_send_rs232(slot, text);
    if (rc != 0)
        return rc;
    // Nothing follows the ACK before the reply request.
    if (const int waiting = expect_nothing(serial_port_of(slot)))
        return waiting;
    return qv4710_receive_rs232_message(slot);
}

// Runs one serial exchange so that nothing of an earlier, failed one is taken
// for its answer: input waiting before the frame, or a failed exchange
// before, first lets the line settle (what comes is dropped); such an
// exchange then counts only when the line stays quiet as long after it.
template <typename F>
int checked_serial_exchange(int slot, F &&exchange)
{
    const int port = serial_port_of(slot);
    if (port == 0)
        return exchange(); // the exchange reports the missing port
    if (!serial_unsettled[slot] && expect_nothing(port) != QV4710_OK)
        serial_unsettled[slot] = true;
    const bool settling = serial_unsettled[slot];
    bool dropped = false;
    if (settling) {
        const int rc = settle(port, &dropped);
        if (rc != QV4710_OK)
            return rc;
    }
    // Answered in full, the handshake closed: accepted, refused, nothing to
    // send, or a reply too long read to its end.
    const auto answered = [](int status) {
        return status == QV4710_OK || status == QV4710_REFUSED || status == QV4710_NO_REPLY ||
               status == QV4710_REPLY_TOO_LONG;
    };
    int rc = exchange();
    if (answered(rc) && settling) {
        const int after = settle(port, &dropped);
        if (after != QV4710_OK)
            rc = after;
        else if (dropped)
            rc = QV4710_PROTOCOL_ERROR;
    }
    serial_unsettled[slot] = !answered(rc) || closing_not_seen;
    closing_not_seen = false;
    return rc;
}

// The command text with its line feed in command_buffer; false when it is
// too long to be sent whole.
bool format_command(const char *text)
{
    const std::size_t n = text ? std::strlen(text) : 0;
    if (n > max_command)
        return false;
    std::memcpy(command_buffer, text, n);
    command_buffer[n] = LF;
    command_buffer[n + 1] = '\0';
    return true;
}

// Runs one whole exchange: a serial one on the calling thread where the line
// allows it, else with one hand-over to the I/O worker.
template <typename F>
void run_exchange(F &&exchange)
{
    if (interface_is_serial && serial::exchanges_on_calling_thread())
        exchange();
    else
        run_io(exchange);
}

// Closes a slot after a failed init and keeps the init's code.
int close_after_failure(int slot, int code)
{
    qv4710_close(slot);
    driver_error = code;
    return code;
}

} // namespace

int gpib_device_of(int slot)
{
    return in_slot_range(slot) ? gpib_devices[slot] : 0;
}

int gpib_timeout_ms(int slot)
{
    return in_slot_range(slot) && gpib_timeouts_ms[slot] > 0 ? gpib_timeouts_ms[slot]
                                                              : gpib::default_timeout_ms;
}

} // namespace qv4710

using namespace qv4710;

namespace {
std::atomic<void (*)(int, int)> exchange_hook{nullptr};
} // namespace

void qv4710::report_exchange(int handle, int status)
{
    if (trace::on()) {
        char link[32];
        if (interface_is_serial)
            std::snprintf(link, sizeof link, "COM%d", in_slot_range(handle) ? serial_ports[handle] : 0);
        else
            std::snprintf(link, sizeof link, "GPIB%d", in_slot_range(handle) ? gpib_addresses[handle] : 0);
        trace::exchange_ended(link, status);
    }
    if (void (*hook)(int, int) = exchange_hook.load())
        hook(handle, status);
}

extern "C" {

int qv4710_invalid_integer_range(int value, int low, int high, int error_code)
{
    if (value < low || value > high) {
        driver_error = error_code;
        return -1;
    }
    return 0;
}

int qv4710_invalid_real_range(double value, double low, double high, int error_code)
{
    if (std::isnan(value) || value < low || value > high) {
        driver_error = error_code;
        return -1;
    }
    return 0;
}

int qv4710_init_gpib(int address, int timeout_code, int reset, char *identification, int *handle)
{
    QV4710_BEGIN_CALL();
    setup_arrays();
    interface_is_serial = 0;
    if (bad(address, 0, limits::max_gpib_address, argument(1)) || bad(reset, 0, 1, argument(2)))
        return driver_error;
    const int slot = qv4710_open_instr_gpib(address);
    if (slot < 0)
        return driver_error;
    const int device = gpib_devices[slot];
    gpib::ibtmo(device, timeout_code);
    gpib_timeouts_ms[slot] = gpib::timeout_ms(timeout_code);
    if (gpib::ibeos(device, ni488::REOS | '\n') & gpib::ERR)
        return fail(QV4710_GPIB_EOS_FAILED);
    gpib::ibconfig(device, ni488::IbcREADDR, 1); // repeat addressing
    if (reset == 1) {
        if (gpib::ibclr(device) & gpib::ERR)
            return close_after_failure(slot, QV4710_GPIB_CLEAR_FAILED);
        int rc = qv4710_send_scpi(slot, "*RST");
        if (rc == 0)
            rc = qv4710_send_scpi(slot, "*CLS");
        if (rc != 0)
            return close_after_failure(slot, rc);
    }
    // The identification goes to the caller as soon as it is read, also when
    // a later enable command fails.
    int rc = qv4710_receive_scpi(slot, "*IDN?", identification);
    if (rc == 0)
        rc = qv4710_send_scpi(slot, "STAT:OPER:ENAB 256");
    if (rc == 0)
        rc = qv4710_send_scpi(slot, "STAT:QUES:ENAB 528");
    if (rc == 0)
        rc = qv4710_send_scpi(slot, "*SRE 136");
    if (rc != 0)
        return close_after_failure(slot, rc);
    if (handle)
        *handle = slot;
    driver_error = QV4710_OK;
    return QV4710_OK;
}

int qv4710_init_serial(int port, int baud_rate, double timeout, char *identification, int reset,
                       int *handle)
{
    QV4710_BEGIN_CALL();
    interface_is_serial = 1;
    setup_arrays();
    if (bad(port, 1, 16, argument(1)) || bad(baud_rate, 1200, 38400, argument(2)) ||
        bad_real(timeout, 0.0, 72000.0, argument(3)) || bad(reset, 0, 1, argument(7)))
        return driver_error;
    const int slot = qv4710_open_instr_serial(port, baud_rate, timeout);
    if (slot < 0)
        return driver_error;
    if (reset == 1) {
        const int rc = qv4710_send_scpi(slot, "*RST");
        if (rc != 0)
            return close_after_failure(slot, rc);
    }
    const int rc = qv4710_receive_scpi(slot, "*IDN?", identification);
    if (rc != 0)
        return close_after_failure(slot, rc);
    if (handle)
        *handle = slot;
    return QV4710_OK;
}

int qv4710_close(int handle)
{
    QV4710_BEGIN_CALL();
    if (bad_handle(handle))
        return driver_error;
    if (interface_is_serial) {
        qv4710_close_instr_serial(handle);
    } else {
        if (qv4710_device_closed_gpib(handle))
            return driver_error;
        qv4710_close_instr_gpib(handle);
    }
    return driver_error;
}

int qv4710_set_timeout(int handle, double timeout)
{
    QV4710_BEGIN_CALL();
    if (bad_handle(handle) || bad_real(timeout, 0.0, 72000.0, argument(2)))
        return driver_error;
    if (interface_is_serial) {
        if (serial_ports[handle] == 0)
            return driver_error = QV4710_CLOSE_NO_PORT;
        int rc = 0;
        run_io([&] { rc = serial::set_timeout(serial_ports[handle], timeout); });
        return driver_error = rc < 0 ? rc : QV4710_OK;
    }
    if (qv4710_device_closed_gpib(handle))
        return driver_error;
    const int code = qv4710_gpib_timeout_code(timeout);
    gpib::ibtmo(gpib_devices[handle], code);
    gpib_timeouts_ms[handle] = gpib::timeout_ms(code);
    return driver_error = QV4710_OK;
}

int qv4710_local_gpib(int handle)
{
    QV4710_BEGIN_CALL();
    if (bad_handle(handle))
        return driver_error;
    if (qv4710_device_closed_gpib(handle))
        return driver_error;
    if (gpib::ibloc(gpib_devices[handle]) & gpib::ERR)
        driver_error = QV4710_GPIB_LOCAL_FAILED;
    return driver_error;
}

void qv4710_set_exchange_hook(void (*hook)(int handle, int status))
{
    exchange_hook.store(hook);
}

int qv4710_send_scpi(int handle, const char *command)
{
    QV4710_BEGIN_CALL();
    if (!format_command(command))
        return fail(QV4710_WRITE_FAILED);
    const int length = static_cast<int>(std::strlen(command_buffer));
    int rc = 0;
    run_exchange([&] {
        rc = interface_is_serial
                 ? checked_serial_exchange(handle, [&] { return qv4710_send_rs232(handle, command_buffer); })
                 : qv4710_write_msg_gpib(handle, command_buffer, length);
    });
    driver_error = rc;
    report_exchange(handle, rc);
    return rc;
}

int qv4710_receive_scpi(int handle, const char *query_text, char *reply)
{
    QV4710_BEGIN_CALL();
    if (!format_command(query_text))
        return fail(QV4710_WRITE_FAILED);
    int rc = 0;
    run_exchange([&] {
        if (interface_is_serial) {
            rc = checked_serial_exchange(handle, [&] { return qv4710_receive_rs232(handle, command_buffer); });
        } else {
            rc = qv4710_write_msg_gpib(handle, command_buffer, static_cast<int>(std::strlen(command_buffer)));
            if (rc == 0)
                rc = qv4710_read_msg_gpib(handle);
        }
    });
    if (rc == 0)
        copy_text(reply, QV4710_REPLY_SIZE, receive_buffer, std::strlen(receive_buffer));
    driver_error = rc;
    report_exchange(handle, rc);
    return rc;
}

int qv4710_set_port_device(int port, const char *device)
{
    QV4710_BEGIN_CALL();
    if (bad(port, 1, serial::max_port, argument(1)))
        return driver_error;
    serial::map_port(port, device ? device : "");
    return QV4710_OK;
}

int qv4710_port_device(int port, char *device)
{
    QV4710_BEGIN_CALL();
    if (bad(port, 1, serial::max_port, argument(1)))
        return driver_error;
    copy_text(device, QV4710_REPLY_SIZE, serial::device_for_port(port));
    return QV4710_OK;
}

void qv4710_set_wait_hook(void (*hook)(void))
{
    set_wait_hook(hook);
}

} // extern "C"
