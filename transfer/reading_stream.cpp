#include "reading_stream.h"

#include <QDateTime>

#include "ascii_export.h"
#include "connection.h"
#include "qv4710.h"

namespace omx {

ReadingStream::ReadingStream()
{
    clock_.start();
}

void ReadingStream::start()
{
    pacer_.start(clock_.elapsed(), value_period_ms());
}

ReadingStream::Read ReadingStream::read(std::optional<double> measured_temperature)
{
    if (pacer_.period() != value_period_ms())
        start();
    char reply[QV4710_REPLY_SIZE] = "";
    const qint64 began = clock_.elapsed();
    Read out;
    out.status = qv4710_meas_read_string(ohmsentrix, reply);
    if (out.status == QV4710_NO_VALUE)
        pacer_.nothing_new(began);
    else
        pacer_.value_read(began);
    const int rc = out.status;
    if (rc != 0 && rc != QV4710_OVER_RANGE && !(rc >= QV4710_FRES_FIRST && rc <= QV4710_FRES_LAST))
        return out;
    Reading r = reading_of(rc, reply, reading_settings(measured_temperature));
    r.number = ++count_;
    r.epoch_ms = QDateTime::currentMSecsSinceEpoch();
    r.elapsed_ms = clock_.elapsed();
    newest_ = r;
    out.reading = std::move(r);
    return out;
}

int ReadingStream::wait() const
{
    return static_cast<int>(pacer_.wait(clock_.elapsed()));
}

ReadingStream &instrument_readings()
{
    static ReadingStream stream;
    return stream;
}

} // namespace omx
