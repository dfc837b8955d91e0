#include "measurement_session.h"

namespace omx {

void MeasurementSession::restart(qint64 start_epoch_ms)
{
    series_.clear(start_epoch_ms);
    statistics_.reset();
    histogram_.reset();
    last_class_ = -1;
    last_undecided_ = false;
}

void MeasurementSession::add(qint64 ms, const Reading &reading, std::span<const float> levels)
{
    series_.append(ms, reading.plotted, reading.measured, levels);
    if (series_.measured(series_.size() - 1)) {
        statistics_.add(reading.plotted);
        histogram_.add_newest(series_, statistics_);
    }
    if (reading.cls >= 0 && reading.cls < comparator_classes) {
        statistics_.add_class(reading.cls, reading.undecided);
        last_class_ = reading.cls;
        last_undecided_ = reading.undecided;
    }
}

} // namespace omx
