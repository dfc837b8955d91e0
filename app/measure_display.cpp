#include "measure_display.h"

#include <array>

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
    if (rc >= 310 && rc <= 317)
        return QString::fromUtf8(conditions[rc - 310]);
    return QStringLiteral("Error %1").arg(rc);
}

std::optional<ChartAxis> axis_for_range(int range)
{
    switch (range) {
    case 1: return ChartAxis{0, 200, QStringLiteral("mOhm")};
    case 2: return ChartAxis{0, 2, QStringLiteral("Ohm")};
    case 3: return ChartAxis{0, 20, QStringLiteral("Ohm")};
    case 4: return ChartAxis{0, 200, QStringLiteral("Ohm")};
    case 5: return ChartAxis{0, 2, QStringLiteral("kOhm")};
    case 6: return ChartAxis{0, 20, QStringLiteral("kOhm")};
    case 7: return ChartAxis{0, 200, QStringLiteral("kOhm")};
    default: return std::nullopt;
    }
}

std::optional<double> auto_range_maximum(int instrument_range)
{
    static constexpr std::array<double, 8> maxima{0, 0.2, 2, 20, 200, 2000, 20000, 200000};
    if (instrument_range < 1 || instrument_range > 7)
        return std::nullopt;
    return maxima[static_cast<std::size_t>(instrument_range)];
}

float to_range_unit(float ohm, int range)
{
    if (range == 1)
        return ohm * 1000.0f;
    if (range >= 5 && range <= 7)
        return ohm / 1000.0f;
    return ohm;
}

int chart_traces(int comparator_state, int limit_count)
{
    if (comparator_state == 0)
        return 1;
    return limit_count == 2 ? 3 : 5;
}

} // namespace omx
