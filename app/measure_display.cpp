/*
 * Turns instrument replies, status codes and range numbers into what the measurement window shows:
 * value text with its chart value, status message, axis, unit and number of curves. The functions
 * work from their arguments and the command tables and keep no state of their own here, so the
 * tick and the panel can call them independently.
 */
#include "measure_display.h"

#include "command_tables.h"
#include "value_format.h"

namespace omx {

TickDisplay display_for_reply(const QByteArray &reply, int display_mode)
{
    TickDisplay d;
    QByteArray text = reply;
    if (display_mode == 0) {
        if (reply == ">>>") {
            d.text = ">>> Over Range";
        } else {
            char buffer[320] = {};
            // Takes at most 303 characters and the terminator, so 16 of the 320 bytes stay free
            // while format_for_display rewrites the text in place.
            qstrncpy(buffer, reply.constData(), sizeof buffer - 16);
            d.chart_value = format_for_display(buffer);
            text = buffer;
            d.text = text;
        }
    } else if (display_mode == 2) {
        text = reply.left(5);
        d.text = QByteArray(10, ' ') + text;
    } else {
        QByteArray t = reply.left(30);
        t.replace('M', 'm');
        t.replace('H', 'h');
        d.text = t;
    }
    if (text == "000")
        d.text = "Ref.Mess.";
    return d;
}

QString status_text(int rc)
{
    static const char *const conditions[8] = {"T-Komp.Error", "U-KabelError", "I-Osiz.Error", "Untersteuert",
                                              "Übersteuert",  "I-Over",       "Mess I-Over",  "Mess U-Over"};
    if (rc == 301 || rc == 0)
        return {};
    // Status 310 takes entry 0 and 317 entry 7, so the table and these bounds must change
    // together.
    if (rc >= 310 && rc <= 317)
        return QString::fromUtf8(conditions[rc - 310]);
    return QStringLiteral("Error %1").arg(rc);
}

std::optional<ChartAxis> axis_for_range(int range)
{
    if (!qv4710::is_fixed_range(range))
        return std::nullopt;
    const qv4710::Range &r = qv4710::range_of(range);
    return ChartAxis{0, r.full_scale_in_unit(), QString::fromLatin1(r.unit->shown)};
}

std::optional<double> auto_range_maximum(int instrument_range)
{
    if (!qv4710::is_fixed_range(instrument_range))
        return std::nullopt;
    return qv4710::range_of(instrument_range).full_scale;
}

float to_range_unit(float ohm, int range)
{
    if (!qv4710::is_fixed_range(range))
        return ohm;
    return static_cast<float>(ohm * qv4710::range_of(range).unit->per_ohm);
}

int chart_traces(int comparator_state, int limit_count)
{
    if (comparator_state == 0)
        return 1;
    // One curve for the value plus one per limit: 1 + 2 = 3, or 1 + 4 = 5.
    return limit_count == 2 ? 3 : 5;
}

} // namespace omx
