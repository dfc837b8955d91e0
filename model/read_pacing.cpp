#include "read_pacing.h"

#include <algorithm>

#include "command_tables.h"
#include "model.h"

namespace omx {

int value_period_ms(int nplc, int average_type, int average_count)
{
    const int period = qv4710::value_period_of_integration_time(nplc);
    return average_type == 1 ? period * std::max(1, average_count) : period;
}

int value_period_ms()
{
    const MeasurementConfiguration &m = measurement_configuration;
    return value_period_ms(m.nplc, m.average_type, m.average_count);
}

int ReadPacer::margin(int period_ms)
{
    return std::max(2, period_ms / 20);
}

void ReadPacer::start(qint64 now_ms, int period_ms)
{
    period_ = std::max(1, period_ms);
    origin_ = now_ms;
    due_ = origin_ + period_ + margin(period_);
}

qint64 ReadPacer::next_after(qint64 t) const
{
    const qint64 first = origin_ + period_ + margin(period_);
    if (t < first)
        return first;
    return first + ((t - first) / period_ + 1) * period_;
}

void ReadPacer::value_read(qint64 began_ms)
{
    due_ = next_after(began_ms);
}

void ReadPacer::nothing_new(qint64 began_ms)
{
    if (began_ms < due_)
        return; // read before its time: it tells nothing about the grid
    // The value comes later than the grid thought: move the grid later.
    origin_ += std::max(margin(period_), period_ / 8);
    due_ = next_after(began_ms);
}

} // namespace omx
