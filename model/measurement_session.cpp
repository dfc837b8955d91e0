/*
 * Turns each instrument reply into a reading and books it in the session. reading_of_reply makes a
 * plotted value or gap, a measured flag and a comparator class out of the reply;
 * MeasurementSession::add then stores the point in the series first, because the flag stored there
 * decides whether the statistics and the histogram count it. restart empties all three together,
 * so they cover the same session.
 */
#include "measurement_session.h"

#include <QByteArray>
#include <cctype>
#include <cmath>
#include <limits>

#include "value_format.h"

namespace omx {

namespace {

// The value of a reply with a number and a unit, as the value display reads
// it; none when the reply has no unit after its first two characters.
std::optional<float> value_of_reply(QByteArrayView reply)
{
    bool unit = false;
    for (qsizetype i = 2; i < reply.size() && !unit; ++i)
        unit = std::isalpha(static_cast<unsigned char>(reply[i])) != 0;
    if (!unit)
        return std::nullopt;
    char buffer[320] = {};
    // At most 304 bytes, terminator included, are taken; the rest of the buffer stays zero.
    qstrncpy(buffer, QByteArray(reply.data(), std::min<qsizetype>(reply.size(), sizeof buffer - 16)).constData(),
             sizeof buffer - 16);
    return format_for_display(buffer);
}

int top_class(const ComparatorSettings &c)
{
    return c.limit_count == 4 ? 0 : 1;
}

} // namespace

std::vector<double> comparator_levels(const ComparatorSettings &c)
{
    if (!c.on)
        return {};
    // The limits are stored as '>>', '>', '<', '<<', so limits of 4, 3, 2, 1 come out as 2, 3, 1,
    // 4, or as 2, 3 when only two apply.
    const double in_trace_order[4] = {c.limits[2], c.limits[1], c.limits[3], c.limits[0]};
    return std::vector<double>(in_trace_order, in_trace_order + (c.limit_count == 2 ? 2 : 4));
}

double comparison_offset(int display_mode, const ComparatorSettings &c)
{
    // A DELTA value already has the reference taken off, so absolute limits need it added back:
    // with a reference of 100, a reading of 0.5 is compared as 100.5.
    if (display_mode == 1)
        return c.relative_mode ? 0.0 : c.reference;
    return c.relative_mode ? -c.reference : 0.0;
}

SessionReading reading_of_reply(QByteArrayView reply, int display_mode, const ComparatorSettings &c)
{
    constexpr float gap = std::numeric_limits<float>::quiet_NaN();
    SessionReading r;
    const QByteArrayView text = reply.trimmed();
    if (display_mode == 2) {
        r.plotted = gap;
        if (c.on)
            r.cls = comparator_class_of_word(text);
        return r;
    }
    if (text == QByteArrayView("000")) {
        r.plotted = display_mode == 0 ? 0.0f : gap; // the reference measurement
        return r;
    }
    if (text == QByteArrayView(">>>")) {
        r.plotted = gap;
        if (c.on && c.fault_mode)
            r.cls = top_class(c);
        return r;
    }
    const std::optional<float> value = value_of_reply(text);
    if (!value) {
        r.plotted = display_mode == 0 ? 0.0f : gap;
        return r;
    }
    r.plotted = *value;
    r.measured = true;
    if (c.on)
        r.cls = comparator_class(static_cast<double>(*value) + comparison_offset(display_mode, c), c.limit_count,
                                 c.limits);
    return r;
}

void MeasurementSession::restart(qint64 start_epoch_ms)
{
    series_.clear(start_epoch_ms);
    statistics_.reset();
    histogram_.reset();
    last_class_ = -1;
}

void MeasurementSession::add(qint64 ms, const SessionReading &reading, std::span<const float> levels)
{
    series_.append(ms, reading.plotted, reading.measured, levels);
    if (series_.measured(series_.size() - 1)) {
        statistics_.add(reading.plotted);
        // The value has to be in the statistics by now, since the histogram is handed them along
        // with the series.
        histogram_.add_newest(series_, statistics_);
    }
    if (reading.cls >= 0 && reading.cls < comparator_classes) {
        statistics_.add_class(reading.cls);
        last_class_ = reading.cls;
    }
}

} // namespace omx
