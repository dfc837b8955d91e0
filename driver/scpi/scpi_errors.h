// SCPI error numbers, an error queue as SCPI devices keep one, and the
// standard event status register bits: the virtual instrument's, and each
// network client's of our SCPI server.
#pragma once

#include <QByteArray>
#include <deque>

namespace omx::scpi {

// SCPI error numbers the instrument reports.
enum ScpiError {
    no_error = 0,
    command_error = -100,
    syntax_error = -102,
    data_type_error = -104,
    parameter_not_allowed = -108,
    missing_parameter = -109,
    undefined_header = -113,
    execution_error = -200,
    settings_conflict = -221,
    data_out_of_range = -222,
    illegal_parameter_value = -224,
    too_much_data = -223,
    command_protected = -203,
    data_stale = -230,
    queue_overflow = -350,
};

// Standard event status register bits.
inline constexpr int ESR_OPERATION_COMPLETE = 0x01;
inline constexpr int ESR_QUERY_ERROR = 0x04;
inline constexpr int ESR_DEVICE_ERROR = 0x08;
inline constexpr int ESR_EXECUTION_ERROR = 0x10;
inline constexpr int ESR_COMMAND_ERROR = 0x20;

class ErrorQueue {
public:
    static constexpr std::size_t capacity = 10;

    // Adds an error and returns the event register bit it sets; `text` (none:
    // this table's) is another device's own, passed on as it said it.
    int push(int number, const QByteArray &text = {});
    // The oldest entry as the instrument answers it: number,"text".
    QByteArray pop();
    void clear() { queue_.clear(); }
    bool empty() const { return queue_.empty(); }
    std::size_t size() const { return queue_.size(); }

    static const char *text(int number);

private:
    struct Entry {
        int number;
        QByteArray text;
    };
    std::deque<Entry> queue_;
};

} // namespace omx::scpi
