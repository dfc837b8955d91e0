/*
 * Queries the active data logger block and leaves the answers in the shared datalog fields, where
 * other code can read them. The count is stored as a number and a text, the statistics as texts
 * that are also returned.
 */
#include "logger_counts.h"

#include <cstring>

#include "busy_cursor.h"
#include "connection.h"
#include "model.h"
#include "qv4710.h"
#include "value_format.h"

namespace omx {

int get_counts()
{
    const int block = active_block();
    const int rc = qv4710_datalogger_read_num_counts(ohmsentrix, block, &datalog.active_block_count);
    const int size = datalog.block_size[block];
    // A block of size 100 holding 42 values shows "100(42)". The text is rebuilt after a failed
    // read too, with the count known before.
    set_text(datalog.size_count_text,
             (QByteArray::number(size) + '(' + QByteArray::number(datalog.active_block_count) + ')').constData());
    return rc;
}

LoggerStatistics read_logger_statistics()
{
    ui::BusyCursor busy;
    qv4710_datalogger_read_eval_values(ohmsentrix, active_block(), datalog.stat_minimum, datalog.stat_maximum,
                                       datalog.stat_average, datalog.stat_deviation);
    // Tested before any formatting, because shown rewrites the stat texts in place. The maximum
    // alone decides for all four values.
    const bool empty = std::strcmp(datalog.stat_maximum, "BLOCK EMPTY") == 0;
    auto shown = [empty](char *text, std::size_t size) {
        if (empty)
            return QStringLiteral("Gelöscht");
        format_for_display(text, size);
        return QString::fromLatin1(text);
    };
    LoggerStatistics s;
    s.maximum = shown(datalog.stat_maximum, sizeof datalog.stat_maximum);
    s.minimum = shown(datalog.stat_minimum, sizeof datalog.stat_minimum);
    s.average = shown(datalog.stat_average, sizeof datalog.stat_average);
    s.deviation = shown(datalog.stat_deviation, sizeof datalog.stat_deviation);
    return s;
}

} // namespace omx
