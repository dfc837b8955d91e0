#include "scpi_errors.h"

namespace omx::scpi {

const char *ErrorQueue::text(int number)
{
    switch (number) {
    case no_error: return "No error";
    case command_error: return "Command error";
    case syntax_error: return "Syntax error";
    case data_type_error: return "Data type error";
    case parameter_not_allowed: return "Parameter not allowed";
    case missing_parameter: return "Missing parameter";
    case undefined_header: return "Undefined header";
    case execution_error: return "Execution error";
    case settings_conflict: return "Settings conflict";
    case data_out_of_range: return "Data out of range";
    case illegal_parameter_value: return "Illegal parameter value";
    case too_much_data: return "Too much data";
    case command_protected: return "Command protected";
    case data_stale: return "Data corrupt or stale";
    case queue_overflow: return "Queue overflow";
    default: return "Error";
    }
}

int ErrorQueue::push(int number, const QByteArray &own_text)
{
    if (queue_.size() >= capacity) {
        queue_.back() = {queue_overflow, text(queue_overflow)};
    } else {
        queue_.push_back({number, own_text.isEmpty() ? QByteArray(text(number)) : own_text});
    }
    if (number <= -100 && number > -200)
        return ESR_COMMAND_ERROR;
    if (number <= -200 && number > -300)
        return ESR_EXECUTION_ERROR;
    if (number <= -300 && number > -400)
        return ESR_DEVICE_ERROR;
    return ESR_QUERY_ERROR;
}

QByteArray ErrorQueue::pop()
{
    Entry e{no_error, text(no_error)};
    if (!queue_.empty()) {
        e = queue_.front();
        queue_.pop_front();
    }
    return QByteArray::number(e.number) + ",\"" + e.text + "\"";
}

} // namespace omx::scpi
