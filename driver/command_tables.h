// One table per enumerated instrument setting: the value, the command that
// sets it, the keyword the instrument answers for it, and the caption the
// program shows for it. The driver's set and get operations and the
// program's dialogs all read these tables.
#pragma once

#include <array>
#include <cstring>
#include <string_view>

namespace qv4710 {

struct Setting {
    int value;
    const char *command; // the complete command text sent for the value
    const char *keyword; // the reply word recognised for the value (null: none)
    const char *caption; // how the program names the value
};

// `unmatched`: the value a reply that matches no keyword stands for, or -1
// when such a reply leaves the setting unchanged; `query` reads it back.
template <std::size_t N>
struct SettingTable {
    std::array<Setting, N> entries;
    int unmatched;
    // The query that reads the setting back (null: it is read with another
    // setting's query, or not at all).
    const char *query = nullptr;

    constexpr std::size_t size() const { return N; }
    constexpr const Setting &operator[](std::size_t i) const { return entries[i]; }

    // The entry of a value, or null.
    constexpr const Setting *find(int value) const
    {
        for (const Setting &s : entries)
            if (s.value == value)
                return &s;
        return nullptr;
    }

    // The value a whole reply word stands for (letter case ignored), or
    // `unmatched`.
    int parse(std::string_view reply) const
    {
        for (const Setting &s : entries) {
            if (!s.keyword || std::strlen(s.keyword) != reply.size())
                continue;
            bool same = true;
            for (std::size_t i = 0; i < reply.size() && same; ++i) {
                const auto up = [](char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; };
                same = up(reply[i]) == up(s.keyword[i]);
            }
            if (same)
                return s.value;
        }
        return unmatched;
    }
};

inline constexpr SettingTable<2> averaging_types{{{
    {0, "SENSE:AVER:TCON MOV", "MOV", "gleitend"},
    {1, "SENSE:AVER:TCON REP", "REP", "wiederholend"},
}}, 1, "SENSE:AVER:TCON?"};

inline constexpr SettingTable<2> load_types{{{
    {0, "sens:fres:load real", "REAL", "reell"},
    {1, "sens:fres:load comp", "COMP", "induktiv"},
}}, 1, "sens:fres:load?"};

inline constexpr SettingTable<2> continuous_modes{{{
    {0, "init:cont off", nullptr, "Einzelmessung"},
    {1, "init:cont on", nullptr, "Dauermessung"},
}}, -1, "init:cont?"};

inline constexpr SettingTable<2> voltage_limits{{{
    {0, "sour:volt:lim:stat off", nullptr, "aus"},
    {1, "sour:volt:lim:stat on", nullptr, "20 mV"},
}}, -1, "sour:volt:lim:stat?"};

inline constexpr SettingTable<4> fres_modes{{{
    {0, "sens:fres:mode refc", "refc", "Referenz"},
    {1, "sens:fres:mode nonc", "nonc", "ohne Kompensation"},
    {2, "sens:fres:mode onec", "onec", "einfache Kompensation"},
    {3, "sens:fres:mode stan", "stan", "Standard"},
}}, -1, "sens:fres:mode?"};

inline constexpr SettingTable<4> integration_times{{{
    {0, "sens:fres:nplc min", "min", "kurz"},
    {1, "sens:fres:nplc med", "med", "mittel"},
    {2, "sens:fres:nplc max", "max", "lang"},
    {3, "sens:fres:nplc stan", "stan", "Standard"},
}}, -1, "sens:fres:nplc?"};

// The time the instrument takes for one value at each integration time
// (indexed by the integration time's value), in milliseconds.
inline constexpr std::array<int, 4> value_periods_ms{40, 100, 200, 100};

constexpr int value_period_of_integration_time(int nplc)
{
    return value_periods_ms[static_cast<std::size_t>(nplc >= 0 && nplc < 4 ? nplc : 3)];
}

// The units of measured values: the word the instrument writes after a
// number, the word the program shows, and how many of it make one Ohm.
struct Unit {
    const char *word;
    const char *shown;
    double per_ohm;
};

inline constexpr Unit milliohm{"MOHM", "mOhm", 1000.0};
inline constexpr Unit ohm{"OHM", "Ohm", 1.0};
inline constexpr Unit kiloohm{"KOHM", "kOhm", 0.001};

// The measuring ranges: 0 automatic selection, 1..7 the fixed ranges with
// the names the instrument uses for them, their caption, the unit their
// values are shown in, their full scale in Ohm, and the decimals of a value
// in that unit at the finer resolution.
struct Range {
    int number;
    const char *name;
    const char *caption;
    const Unit *unit;
    double full_scale;
    int decimals;

    constexpr double full_scale_in_unit() const { return full_scale * unit->per_ohm; }
};

inline constexpr std::array<Range, 8> range_table{{
    {0, nullptr, "Auto", &ohm, 200000.0, 4},
    {1, "200MOHM", "200 mOhm", &milliohm, 0.2, 4},
    {2, "2OHM", "2 Ohm", &ohm, 2.0, 4},
    {3, "20OHM", "20 Ohm", &ohm, 20.0, 4},
    {4, "200OHM", "200 Ohm", &ohm, 200.0, 4},
    {5, "2KOHM", "2 kOhm", &kiloohm, 2000.0, 4},
    {6, "20KOHM", "20 kOhm", &kiloohm, 20000.0, 4},
    {7, "200KOHM", "200 kOhm", &kiloohm, 200000.0, 4},
}};

inline constexpr int first_fixed_range = 1;
inline constexpr int last_range = 7;

// The entry of a range number; automatic selection for a number that is none.
constexpr const Range &range_of(int number)
{
    return number >= 0 && number <= last_range ? range_table[static_cast<std::size_t>(number)] : range_table[0];
}

// A fixed range number (1..7).
constexpr bool is_fixed_range(int number)
{
    return number >= first_fixed_range && number <= last_range;
}

inline constexpr SettingTable<8> ranges{{{
    {0, ":SENSE:FRES:RANG:AUTO ON", nullptr, range_table[0].caption},
    {1, ":SENSE:FRES:RANG:MAN 200MOHM", range_table[1].name, range_table[1].caption},
    {2, ":SENSE:FRES:RANG:MAN 2OHM", range_table[2].name, range_table[2].caption},
    {3, ":SENSE:FRES:RANG:MAN 20OHM", range_table[3].name, range_table[3].caption},
    {4, ":SENSE:FRES:RANG:MAN 200OHM", range_table[4].name, range_table[4].caption},
    {5, ":SENSE:FRES:RANG:MAN 2KOHM", range_table[5].name, range_table[5].caption},
    {6, ":SENSE:FRES:RANG:MAN 20KOHM", range_table[6].name, range_table[6].caption},
    {7, ":SENSE:FRES:RANG:MAN 200KOHM", range_table[7].name, range_table[7].caption},
}}, 0, "SENSE:FRES:RANG:MAN?"};

inline constexpr SettingTable<7> auto_range_lower_bounds{{{
    {1, ":SENSE:FRES:RANG:LOW 200MOHM", range_table[1].name, range_table[1].caption},
    {2, ":SENSE:FRES:RANG:LOW 2OHM", range_table[2].name, range_table[2].caption},
    {3, ":SENSE:FRES:RANG:LOW 20OHM", range_table[3].name, range_table[3].caption},
    {4, ":SENSE:FRES:RANG:LOW 200OHM", range_table[4].name, range_table[4].caption},
    {5, ":SENSE:FRES:RANG:LOW 2KOHM", range_table[5].name, range_table[5].caption},
    {6, ":SENSE:FRES:RANG:LOW 20KOHM", range_table[6].name, range_table[6].caption},
    {7, ":SENSE:FRES:RANG:LOW 200KOHM", range_table[7].name, range_table[7].caption},
}}, 0, "SENSE:FRES:RANG:LOW?"};

inline constexpr SettingTable<7> auto_range_upper_bounds{{{
    {1, ":SENSE:FRES:RANG:UPP 200MOHM", range_table[1].name, range_table[1].caption},
    {2, ":SENSE:FRES:RANG:UPP 2OHM", range_table[2].name, range_table[2].caption},
    {3, ":SENSE:FRES:RANG:UPP 20OHM", range_table[3].name, range_table[3].caption},
    {4, ":SENSE:FRES:RANG:UPP 200OHM", range_table[4].name, range_table[4].caption},
    {5, ":SENSE:FRES:RANG:UPP 2KOHM", range_table[5].name, range_table[5].caption},
    {6, ":SENSE:FRES:RANG:UPP 20KOHM", range_table[6].name, range_table[6].caption},
    {7, ":SENSE:FRES:RANG:UPP 200KOHM", range_table[7].name, range_table[7].caption},
}}, 0, "SENSE:FRES:RANG:UPP?"};

// Every command of a range table ends in the range's own name.
constexpr bool ends_with_range_names(const auto &table)
{
    for (const Setting &s : table.entries) {
        const char *name = range_of(s.value).name;
        if (!name)
            continue;
        std::size_t c = 0, n = 0;
        while (s.command[c])
            ++c;
        while (name[n])
            ++n;
        for (std::size_t i = 0; i < n; ++i)
            if (s.command[c - n + i] != name[i])
                return false;
    }
    return true;
}
static_assert(ends_with_range_names(ranges) && ends_with_range_names(auto_range_lower_bounds) &&
              ends_with_range_names(auto_range_upper_bounds));

// The set commands use the short words DELT and LIM, the replies the long ones.
inline constexpr SettingTable<3> display_modes{{{
    {0, "calc:math:expr OHM", "OHM", "OHM"},
    {1, "calc:math:expr DELT", "DELTA", "DELTA"},
    {2, "calc:math:expr LIM", "LIMIT", "LIMIT"},
}}, -1, "calc:math:expr?"};

inline constexpr SettingTable<2> resolutions{{{
    {0, "sens:fres:res 0.0005", "0.0005", "0.0005"},
    {1, "sens:fres:res 0.00005", "0.00005", "0.00005"},
}}, 1, "sens:fres:res?"};

inline constexpr SettingTable<2> fault_settings{{{
    {0, "calc:lim:faul none", "NONE", "keine"},
    {1, "calc:lim:faul upp", "UPP", "oben"},
}}, 1, "calc:lim:faul?"};

inline constexpr SettingTable<4> temperature_sources{{{
    {0, "sens:tcom MAN", "MAN", "Manuell"},
    {1, "sens:tcom PT100", "PT100", "PT100"},
    {2, "sens:tcom UINP", "UINP", "Spannungseingang"},
    {3, "sens:tcom IINP", "IINP", "Stromeingang"},
}}, -1, "SENS:TCOM?"};

// Data logger filters: the word sent with "DAT:FILT %i,%s" is the command
// column, the reply keyword the shorter word the instrument answers with.
inline constexpr SettingTable<6> logger_filters{{{
    {0, "ALL", "ALL", "ALL (jeder Wert)"},
    {1, "NOFAIL", "NOF", "NOFAIL (ohne Fehler)"},
    {2, "FAIL", "FAIL", "FAIL (nur Fehler)"},
    {3, "XVAL", "XVAL", "XVAL (jeder n-te Wert)"},
    {4, "YTIME", "YTIM", "YTIME (Zeitintervall)"},
    {5, "DELTA", "DELT", "DELTA (Änderung)"},
}}, -1, "DAT:FILT? "};

inline constexpr SettingTable<2> calibration_states{{{
    {0, "CAL:STAT OFF", nullptr, "aus"},
    {1, "CAL:STAT ON", nullptr, "ein"},
}}, -1};

// The calibration ranges count the fixed ranges from 0.
inline constexpr SettingTable<7> calibration_ranges{{{
    {0, "CAL:FRES 200MOHM", nullptr, "200 mOhm"},
    {1, "CAL:FRES 2OHM", nullptr, "2 Ohm"},
    {2, "CAL:FRES 20OHM", nullptr, "20 Ohm"},
    {3, "CAL:FRES 200OHM", nullptr, "200 Ohm"},
    {4, "CAL:FRES 2KOHM", nullptr, "2 kOhm"},
    {5, "CAL:FRES 20KOHM", nullptr, "20 kOhm"},
    {6, "CAL:FRES 200KOHM", nullptr, "200 kOhm"},
}}, -1};

inline constexpr SettingTable<2> calibration_20mv_points{{{
    {0, "CAL:20MV:LOW", nullptr, "unten"},
    {1, "CAL:20MV:HIGH", nullptr, "oben"},
}}, -1};

inline constexpr SettingTable<2> calibration_voltage_points{{{
    {0, "CAL:VOLT:LOW", nullptr, "unten"},
    {1, "CAL:VOLT:HIGH", nullptr, "oben"},
}}, -1};

inline constexpr SettingTable<2> calibration_pt100_points{{{
    {0, "CAL:PT100:LOW", nullptr, "unten"},
    {1, "CAL:PT100:HIGH", nullptr, "oben"},
}}, -1};

// Limits of the instrument's arguments, shared by the driver's checks, the
// program's fields and the simulator.
namespace limits {
inline constexpr int logger_blocks = 32;   // blocks 0..31
inline constexpr int memory_slots = 33;    // slots 0..31 the user's, 32 the defaults
inline constexpr int default_slot = memory_slots - 1;
inline constexpr int max_block_size = 20000; // values a block can be given; read-out indices 1..this
inline constexpr int max_average_count = 100;
// Temperatures (reference and manual) in degrees Celsius; the instrument
// keeps them in single precision.
inline constexpr double min_temperature = -9999.9;
inline constexpr double max_temperature = static_cast<double>(9999.9f);
// The reference value for the relative display in Ohm (the instrument does
// not check it; the program's fields keep to this).
inline constexpr double max_reference_value = 1e7;
// The largest magnitude a value in Ohm can have, measured or relative to the
// reference (the instrument's over-range mark 9.9E37 and anything beyond
// are no measurement).
inline constexpr double max_measured_ohm = max_reference_value + range_table[last_range].full_scale;
inline constexpr int min_every_n = 2, max_every_n = 9999; // logger filter XVAL
inline constexpr int max_interval_hours = 99;              // logger filter YTIME, printer interval
inline constexpr double min_filter_delta = 0.00001;        // logger filter DELTA, Ohm
inline constexpr double max_filter_delta = range_table[last_range].full_scale;
inline constexpr int coefficient_registers = 10; // temperature coefficient registers 1..10
inline constexpr int max_coefficient = 99999;
inline constexpr int max_gpib_address = 30;
inline constexpr int max_header_interval = 1000;
} // namespace limits

// Commands and queries the program sends as they are, beside the driver's
// operations (their bytes differ from what an operation sends, or the
// program reads the reply itself).
namespace commands {
inline constexpr const char *operation_status = "STAT:OPER?"; // read and cleared
inline constexpr const char *operation_condition = "STAT:OPER:COND?"; // read, not cleared (0x10: measuring)
inline constexpr const char *abort_printout = "HCOP:ABOR";
inline constexpr const char *range_query = "SENSE:FRES:RANG?";
inline constexpr const char *comparator_state = "CALC:LIM:STAT "; // followed by 0 or 1
inline constexpr const char *limit_count_query = "CALC:LIM:COUN?";
inline constexpr const char *two_limits = "CALC:LIM:COUN 2";
inline constexpr const char *four_limits = "CALC:LIM:COUN 4";
inline constexpr const char *logger_state_query = "DAT:STAT?";
inline constexpr const char *logger_size_query = "DAT:SIZE?";
inline constexpr const char *select_readout_block = "DAT:SEL:BLOC "; // followed by the block
// Read-out requests, followed by "<block>,<index>" or the index alone.
inline constexpr const char *logger_value_query = "DV? ";
inline constexpr const char *logger_date_query = "DA? ";
inline constexpr const char *logger_values_query = "DAT:DATA:FRES? ";
} // namespace commands

} // namespace qv4710
