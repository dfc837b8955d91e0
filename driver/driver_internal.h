// Shared by the command operations of the driver: argument checks, the
// scratch buffer, and the two exchanges with formatted commands.
#pragma once

#include <cstddef>
#include <string>

#include "command_tables.h"
#include "io_worker.h"
#include "number_text.h"
#include "qv4710.h"

// Begins a driver operation: refused with QV4710_BUSY while another call
// runs (driver_error is left to that call); otherwise driver_error is cleared.
#define QV4710_BEGIN_CALL()                   \
    const ::qv4710::CallGuard call_guard_;    \
    if (!call_guard_.entered())               \
        return QV4710_BUSY;                   \
    driver_error = QV4710_OK

namespace qv4710 {

inline constexpr int buffer_size = 304;
inline constexpr int max_command = 300;

// Shared by all command operations to receive a reply.
extern char scratch[buffer_size];

// The status of an out-of-range argument at position n (the handle is 1).
constexpr int argument(int n)
{
    return QV4710_BAD_ARGUMENT(n);
}

// True when the value is outside low..high; the code is then in driver_error.
inline bool bad(int value, int low, int high, int code)
{
    return qv4710_invalid_integer_range(value, low, high, code) != 0;
}
inline bool bad_real(double value, double low, double high, int code)
{
    return qv4710_invalid_real_range(value, low, high, code) != 0;
}
// A setting value outside its table (the tables count their values up from
// their first entry).
template <std::size_t N>
bool bad_setting(int value, const SettingTable<N> &table, int code)
{
    return bad(value, table.entries.front().value, table.entries.back().value, code);
}

inline bool bad_handle(int handle)
{
    return bad(handle, 1, 10, QV4710_BAD_HANDLE);
}

// Sends a command; the result is the status of the exchange.
inline int send(int handle, const std::string &command)
{
    return qv4710_send_scpi(handle, command.c_str());
}

// Sends a query; the reply is in `scratch`.
inline int query(int handle, const std::string &text)
{
    return qv4710_receive_scpi(handle, text.c_str(), scratch);
}

// Copies at most size - 1 characters and terminates.
void copy_text(char *destination, std::size_t size, const char *source, std::size_t length);
inline void copy_text(char *destination, std::size_t size, const std::string &source)
{
    copy_text(destination, size, source.data(), source.size());
}

// The first blank-separated word of a text (sscanf "%s").
std::string first_word(const char *text);
// Splits at commas; the commas are not kept.
std::string field(const char *text, int index);
int field_count(const char *text);

// A name with every blank replaced by "_", in the caller's own buffer.
void blanks_to_underscores(char *name);
// True when the text holds a character that would change the command it is
// placed in: a control character, ';', ',' or '"'.
bool changes_command(const char *text);

// Names and labels sent to the instrument hold at most ten characters.
inline constexpr std::size_t max_name = 10;

// True when a name argument is missing, longer than ten characters, or would
// change the command it goes into; the code is then in driver_error.
bool bad_name(const char *name, int code);

// The GPIB device descriptor of a slot (0 when none).
int gpib_device_of(int slot);
// The I/O time-out of a GPIB slot in milliseconds, as set at init (10 s when
// the code set none).
int gpib_timeout_ms(int slot);

// A four-wire questionable condition (bits 7 .. 0 of its register).
inline bool is_fres_condition(int status)
{
    return status >= QV4710_FRES_FIRST && status <= QV4710_FRES_LAST;
}

// Sets driver_error and returns it.
inline int fail(int code)
{
    driver_error = code;
    return code;
}

// Tells the exchange hook (if any) the status of an exchange, or of a wait
// for a value on GPIB that the instrument left unanswered.
void report_exchange(int handle, int status);

} // namespace qv4710
