// Setting replies ("FIX", "AUTO", "200MOHM", "PT100") read through every
// setting table: a reply stands for a value of its table or for the table's
// "no match".
#include <string_view>

#include "command_tables.h"
#include "fuzz_support.h"

namespace {

template <std::size_t N>
void parse_with(const qv4710::SettingTable<N> &table, std::string_view reply)
{
    const int value = table.parse(reply);
    omx::fuzz::expect(value == table.unmatched || table.find(value) != nullptr,
                      "a reply stands for a value outside its table");
    // A reply word that is a keyword of the table stands for its value.
    for (const qv4710::Setting &s : table.entries)
        if (s.keyword && reply == s.keyword)
            omx::fuzz::expect(value == table.parse(s.keyword), "a keyword is read as another value");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view reply(reinterpret_cast<const char *>(data), size);
    using namespace qv4710;
    parse_with(averaging_types, reply);
    parse_with(load_types, reply);
    parse_with(continuous_modes, reply);
    parse_with(voltage_limits, reply);
    parse_with(fres_modes, reply);
    parse_with(integration_times, reply);
    parse_with(ranges, reply);
    parse_with(auto_range_lower_bounds, reply);
    parse_with(auto_range_upper_bounds, reply);
    parse_with(display_modes, reply);
    parse_with(resolutions, reply);
    parse_with(fault_settings, reply);
    parse_with(temperature_sources, reply);
    parse_with(logger_filters, reply);
    parse_with(calibration_states, reply);
    parse_with(calibration_ranges, reply);
    parse_with(calibration_20mv_points, reply);
    parse_with(calibration_voltage_points, reply);
    parse_with(calibration_pt100_points, reply);
    return 0;
}
