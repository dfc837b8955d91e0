// The instrument's command set: one table of header patterns with their
// handlers. Anything that matches no pattern, or whose parameters do not
// fit, goes to the error queue as a real instrument does.
#include "commands.h"

#include <cmath>
#include <functional>
#include <initializer_list>
#include <vector>

#include "instrument.h"
#include "number_text.h"

namespace omx::sim {
namespace {

using Suffixes = QList<int>;
using Handler = std::function<void(Instrument &, const Message &, const Suffixes &)>;

struct Command {
    const char *pattern;
    bool query;
    Handler run;
};

constexpr bool Q = true;  // query
constexpr bool S = false; // setting

QByteArray num(int v)
{
    return QByteArray::number(v);
}

QByteArray real(double v, int decimals = 4)
{
    return QByteArray::fromStdString(qv4710::fixed(v, decimals));
}

QByteArray two(int v)
{
    return QByteArray::fromStdString(qv4710::two_digits(v));
}

// The parameter count must be exactly n.
bool count_is(Instrument &in, const Message &m, int n)
{
    if (m.params.size() < n) {
        in.error(missing_parameter);
        return false;
    }
    if (m.params.size() > n) {
        in.error(parameter_not_allowed);
        return false;
    }
    return true;
}

// A parameter of its type within low..high, else the error it earns.
template <typename T>
std::optional<T> within(Instrument &in, std::optional<T> v, T low, T high)
{
    if (!v) {
        in.error(data_type_error);
        return std::nullopt;
    }
    if (*v < low || *v > high) {
        in.error(data_out_of_range);
        return std::nullopt;
    }
    return v;
}

std::optional<int> integer(Instrument &in, const QByteArray &p, int low, int high)
{
    return within(in, integer_param(p), low, high);
}

std::optional<double> number(Instrument &in, const QByteArray &p, double low, double high)
{
    return within(in, number_param(p), low, high);
}

std::optional<int> boolean(Instrument &in, const QByteArray &p)
{
    const std::optional<bool> v = boolean_param(p);
    if (!v) {
        in.error(data_type_error);
        return std::nullopt;
    }
    return *v ? 1 : 0;
}

// The index of the keyword (short or long form) the parameter names.
std::optional<int> keyword(Instrument &in, const QByteArray &p, std::initializer_list<const char *> words)
{
    int i = 0;
    for (const char *w : words) {
        if (header_matches(p, w))
            return i;
        ++i;
    }
    in.error(illegal_parameter_value);
    return std::nullopt;
}

const char *const range_names[8] = {"AUTO", "200MOHM", "2OHM", "20OHM", "200OHM", "2KOHM", "20KOHM", "200KOHM"};

std::optional<int> range_name(Instrument &in, const QByteArray &p)
{
    for (int r = 1; r <= 7; ++r)
        if (p.toUpper() == range_names[r])
            return r;
    in.error(illegal_parameter_value);
    return std::nullopt;
}

// Handlers for plain settings of the Settings record.
Handler set_int(int Settings::*field, int low, int high)
{
    return [=](Instrument &in, const Message &m, const Suffixes &) {
        if (!count_is(in, m, 1))
            return;
        if (const auto v = integer(in, m.params[0], low, high))
            in.settings.*field = *v;
    };
}

Handler set_bool(int Settings::*field)
{
    return [=](Instrument &in, const Message &m, const Suffixes &) {
        if (!count_is(in, m, 1))
            return;
        if (const auto v = boolean(in, m.params[0]))
            in.settings.*field = *v;
    };
}

Handler get_int(int Settings::*field)
{
    return [=](Instrument &in, const Message &, const Suffixes &) { in.reply(num(in.settings.*field)); };
}

Handler set_keyword(int Settings::*field, std::initializer_list<const char *> words)
{
    const std::vector<const char *> list(words);
    return [=](Instrument &in, const Message &m, const Suffixes &) {
        if (!count_is(in, m, 1))
            return;
        int i = 0;
        for (const char *w : list) {
            if (header_matches(m.params[0], w)) {
                in.settings.*field = i;
                return;
            }
            ++i;
        }
        in.error(illegal_parameter_value);
    };
}

Handler get_keyword(int Settings::*field, std::initializer_list<const char *> answers)
{
    const std::vector<const char *> list(answers);
    return [=](Instrument &in, const Message &, const Suffixes &) {
        const int v = in.settings.*field;
        in.reply(v >= 0 && v < static_cast<int>(list.size()) ? QByteArray(list[static_cast<std::size_t>(v)]) : "?");
    };
}

Handler nothing()
{
    return [](Instrument &in, const Message &m, const Suffixes &) {
        if (!m.params.isEmpty())
            in.error(parameter_not_allowed);
    };
}

// Handlers for a logger block given as the first parameter.
LoggerBlock *block_param(Instrument &in, const Message &m, int params)
{
    if (!count_is(in, m, params))
        return nullptr;
    const auto b = integer(in, m.params[0], 0, 31);
    return b ? &in.blocks[static_cast<std::size_t>(*b)] : nullptr;
}

// A stored value's date and time as the instrument writes them: date parts
// and time parts separated by commas, the year by firmware generation.
QByteArray logged_date(const Instrument &in, const QDateTime &t)
{
    const QDate d = t.date();
    const int year = in.options().identity.new_generation() ? d.year() : d.year() % 100;
    return two(d.day()) + "," + two(d.month()) + "," + (in.options().identity.new_generation()
                                                            ? QByteArray::number(year)
                                                            : two(year));
}

QByteArray logged_time(const QDateTime &t)
{
    const QTime c = t.time();
    return two(c.hour()) + "," + two(c.minute()) + "," + two(c.second()) + "," + two(c.msec() / 10);
}

const LoggedValue *stored(Instrument &in, const Message &m, LoggerBlock *&block, int &index)
{
    block = block_param(in, m, 2);
    if (!block)
        return nullptr;
    const auto i = integer(in, m.params[1], 1, 20000);
    if (!i)
        return nullptr;
    index = *i;
    if (*i > static_cast<int>(block->values.size())) {
        in.error(data_out_of_range);
        return nullptr;
    }
    return &block->values[static_cast<std::size_t>(*i - 1)];
}

Handler statistic(int which)
{
    return [=](Instrument &in, const Message &m, const Suffixes &) {
        LoggerBlock *b = block_param(in, m, 1);
        if (!b)
            return;
        if (b->values.empty()) {
            in.reply("BLOCK EMPTY");
            return;
        }
        double min = b->values[0].ohm, max = min, sum = 0, sq = 0;
        for (const LoggedValue &v : b->values) {
            min = std::min(min, v.ohm);
            max = std::max(max, v.ohm);
            sum += v.ohm;
        }
        const double mean = sum / static_cast<double>(b->values.size());
        for (const LoggedValue &v : b->values)
            sq += (v.ohm - mean) * (v.ohm - mean);
        const double dev = b->values.size() > 1 ? std::sqrt(sq / static_cast<double>(b->values.size() - 1)) : 0.0;
        const double values[4] = {min, max, mean, dev};
        in.reply(in.format_limit(values[which]));
    };
}

Handler access_flag(int index)
{
    return [=](Instrument &in, const Message &m, const Suffixes &) {
        if (!count_is(in, m, 1))
            return;
        if (const auto v = boolean(in, m.params[0]))
            in.settings.access[static_cast<std::size_t>(index)] = *v;
    };
}

Handler access_query(int index)
{
    return [=](Instrument &in, const Message &, const Suffixes &) {
        in.reply(num(in.settings.access[static_cast<std::size_t>(index)]));
    };
}

Handler print_item(int index)
{
    return [=](Instrument &in, const Message &m, const Suffixes &) {
        if (!count_is(in, m, 1))
            return;
        if (const auto v = boolean(in, m.params[0]))
            in.settings.print_items[static_cast<std::size_t>(index)] = *v;
    };
}

Handler print_item_query(int index)
{
    return [=](Instrument &in, const Message &, const Suffixes &) {
        in.reply(num(in.settings.print_items[static_cast<std::size_t>(index)]));
    };
}

// A name parameter: at most ten characters of letters, digits and '_'.
std::optional<QByteArray> name_param(Instrument &in, const QByteArray &p)
{
    if (p.isEmpty() || p.size() > 10) {
        in.error(illegal_parameter_value);
        return std::nullopt;
    }
    for (char c : p)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.')) {
            in.error(illegal_parameter_value);
            return std::nullopt;
        }
    return p;
}

// An input scaling: two inputs up to input_high, two temperatures -200..800 °C.
Handler set_scaling(std::array<double, 4> Settings::*field, double input_high)
{
    return [=](Instrument &in, const Message &m, const Suffixes &) {
        if (!count_is(in, m, 4))
            return;
        std::array<double, 4> v{};
        const double high[4] = {input_high, input_high, 800.0, 800.0}, low[4] = {0.0, 0.0, -200.0, -200.0};
        for (int i = 0; i < 4; ++i) {
            const auto x = number(in, m.params[i], low[i], high[i]);
            if (!x)
                return;
            v[static_cast<std::size_t>(i)] = *x;
        }
        in.settings.*field = v;
    };
}

Handler calibration_step()
{
    return [](Instrument &in, const Message &, const Suffixes &) {
        if (!in.calibrating)
            in.error(settings_conflict);
    };
}

Handler calibration_values(int count)
{
    return [=](Instrument &in, const Message &m, const Suffixes &) {
        if (!count_is(in, m, count))
            return;
        for (const QByteArray &p : m.params)
            if (!number(in, p, -1e9, 1e9))
                return;
        if (!in.calibrating)
            in.error(settings_conflict);
    };
}

const std::vector<Command> &commands()
{
    static const std::vector<Command> table = {
        // Common commands and status
        {"*IDN", Q, [](Instrument &in, const Message &, const Suffixes &) {
             const Identity &id = in.options().identity;
             in.reply(id.manufacturer + "," + id.model + "," + id.serial_number + "," + id.firmware + "," + id.field5);
         }},
        {"*RST", S, [](Instrument &in, const Message &, const Suffixes &) { in.reset_settings(); }},
        {"*CLS", S, [](Instrument &in, const Message &, const Suffixes &) { in.clear_status(); }},
        {"*ESR", Q, [](Instrument &in, const Message &, const Suffixes &) {
             in.reply(num(in.esr));
             in.esr = 0;
             in.update_service_request();
         }},
        {"*ESE", S, [](Instrument &in, const Message &m, const Suffixes &) {
             if (count_is(in, m, 1))
                 if (const auto v = integer(in, m.params[0], 0, 255))
                     in.ese = *v;
         }},
        {"*ESE", Q, [](Instrument &in, const Message &, const Suffixes &) { in.reply(num(in.ese)); }},
        {"*SRE", S, [](Instrument &in, const Message &m, const Suffixes &) {
             if (count_is(in, m, 1))
                 if (const auto v = integer(in, m.params[0], 0, 255)) {
                     in.sre = *v & ~0x40;
                     in.update_service_request();
                 }
         }},
        {"*SRE", Q, [](Instrument &in, const Message &, const Suffixes &) { in.reply(num(in.sre)); }},
        {"*OPC", S, [](Instrument &in, const Message &, const Suffixes &) { in.esr |= ESR_OPERATION_COMPLETE; }},
        {"*OPC", Q, [](Instrument &in, const Message &, const Suffixes &) { in.reply("1"); }},
        {"*TST", Q, [](Instrument &in, const Message &, const Suffixes &) { in.reply("0"); }},
        {"*SAV", S, [](Instrument &in, const Message &m, const Suffixes &) {
             if (!count_is(in, m, 1))
                 return;
             if (const auto slot = integer(in, m.params[0], 0, 32)) {
                 if (*slot == 32)
                     in.error(illegal_parameter_value); // the defaults cannot be overwritten
                 else
                     in.slot_settings[static_cast<std::size_t>(*slot)] = in.settings;
             }
         }},
        {"*RCL", S, [](Instrument &in, const Message &m, const Suffixes &) {
             if (!count_is(in, m, 1))
                 return;
             if (const auto slot = integer(in, m.params[0], 0, 32)) {
                 in.settings = in.slot_settings[static_cast<std::size_t>(*slot)];
                 in.stop_measuring();
             }
         }},
        {"STATus:OPERation:[EVENt]", Q, [](Instrument &in, const Message &, const Suffixes &) {
             // The measuring bit follows the instrument's state; the others are latched.
             in.reply(num(in.oper_event | (in.measuring ? 0x10 : 0) | (in.calibrating ? 0x01 : 0)));
             in.oper_event = 0;
             in.update_service_request();
         }},
        {"S:O:C", Q, [](Instrument &in, const Message &, const Suffixes &) {
             in.reply(num(in.oper_event | (in.measuring ? 0x10 : 0) | (in.calibrating ? 0x01 : 0)));
             in.oper_event = 0;
             in.update_service_request();
         }},
        {"STATus:OPERation:CONDition", Q, [](Instrument &in, const Message &, const Suffixes &) {
             in.reply(num((in.oper_event & 0x100) | (in.measuring ? 0x10 : 0) | (in.calibrating ? 0x01 : 0)));
         }},
        {"STATus:OPERation:ENABle", S, [](Instrument &in, const Message &m, const Suffixes &) {
             if (count_is(in, m, 1))
                 if (const auto v = integer(in, m.params[0], 0, 65535)) {
                     in.oper_enable = *v;
                     in.update_service_request();
                 }
         }},
        {"STATus:OPERation:ENABle", Q, [](Instrument &in, const Message &, const Suffixes &) { in.reply(num(in.oper_enable)); }},
        {"STATus:QUEStionable:[EVENt]", Q, [](Instrument &in, const Message &, const Suffixes &) {
             in.reply(num(in.ques_event));
             in.ques_event = 0;
             in.update_service_request();
         }},
        {"STATus:QUEStionable:ENABle", S, [](Instrument &in, const Message &m, const Suffixes &) {
             if (count_is(in, m, 1))
                 if (const auto v = integer(in, m.params[0], 0, 65535)) {
                     in.ques_enable = *v;
                     in.update_service_request();
                 }
         }},
        {"STATus:QUEStionable:ENABle", Q, [](Instrument &in, const Message &, const Suffixes &) { in.reply(num(in.ques_enable)); }},
        {"STATus:QUEStionable:FRESistance:[EVENt]", Q, [](Instrument &in, const Message &, const Suffixes &) {
             in.reply(QByteArray::number(in.fres_event, 16).toUpper());
             in.fres_event = 0;
         }},
        {"SYSTem:ERRor:[NEXT]", Q, [](Instrument &in, const Message &, const Suffixes &) { in.reply(in.errors.pop()); }},

        // Measuring
        {"IN", S, [](Instrument &in, const Message &, const Suffixes &) { in.start_measuring(); }},
        {"AB", S, [](Instrument &in, const Message &, const Suffixes &) {
             if (!in.faults().stuck_measuring)
                 in.stop_measuring();
         }},
        {"FE", Q, [](Instrument &in, const Message &, const Suffixes &) { in.reply(in.last_value); }},
        {"[SENSe]:FRESistance:RANGe", Q, [](Instrument &in, const Message &, const Suffixes &) {
             in.reply(range_names[in.settings.range > 0 ? in.settings.range : in.current_range]);
         }},

        // Measurement configuration
        {"[SENSe]:AVERage:TCONtrol", S, set_keyword(&Settings::average_type, {"MOVing", "REPeat"})},
        {"[SENSe]:AVERage:TCONtrol", Q, get_keyword(&Settings::average_type, {"MOV", "REP"})},
        {"[SENSe]:AVERage:COUNt", S, set_int(&Settings::average_count, 0, 100)},
        {"[SENSe]:AVERage:COUNt", Q, get_int(&Settings::average_count)},
        {"[SENSe]:FRESistance:LOAD", S, set_keyword(&Settings::load_type, {"REAL", "COMPlex"})},
        {"[SENSe]:FRESistance:LOAD", Q, get_keyword(&Settings::load_type, {"REAL", "COMP"})},
        {"INITiate:CONTinuous", S, set_bool(&Settings::continuous)},
        {"INITiate:CONTinuous", Q, get_int(&Settings::continuous)},
        {"SOURce:VOLTage:LIMit:[STATe]", S, set_bool(&Settings::voltage_limit)},
        {"SOURce:VOLTage:LIMit:[STATe]", Q, get_int(&Settings::voltage_limit)},
        {"[SENSe]:FRESistance:MODE", S, set_keyword(&Settings::fres_mode, {"REFC", "NONC", "ONEC", "STANdard"})},
        {"[SENSe]:FRESistance:MODE", Q, get_keyword(&Settings::fres_mode, {"REFC", "NONC", "ONEC", "STAN"})},
        {"[SENSe]:FRESistance:NPLCycles", S, set_keyword(&Settings::nplc, {"MINimum", "MEDium", "MAXimum", "STANdard"})},
        {"[SENSe]:FRESistance:NPLCycles", Q, get_keyword(&Settings::nplc, {"MIN", "MED", "MAX", "STAN"})},
        {"[SENSe]:FRESistance:RANGe:AUTO", S, [](Instrument &in, const Message &m, const Suffixes &) {
             if (!count_is(in, m, 1))
                 return;
             if (const auto v = boolean(in, m.params[0]))
                 in.settings.range = *v ? 0 : (in.settings.range > 0 ? in.settings.range : in.current_range);
         }},
        {"[SENSe]:FRESistance:RANGe:AUTO", Q, [](Instrument &in, const Message &, const Suffixes &) {
             in.reply(in.settings.range == 0 ? "1,ON" : "0,OFF");
         }},
        {"[SENSe]:FRESistance:RANGe:MANual", S, [](Instrument &in, const Message &m, const Suffixes &) {
             if (count_is(in, m, 1))
                 if (const auto r = range_name(in, m.params[0]))
                     in.settings.range = *r;
         }},
        {"[SENSe]:FRESistance:RANGe:MANual", Q, [](Instrument &in, const Message &, const Suffixes &) {
             in.reply(range_names[in.settings.range > 0 ? in.settings.range : in.current_range]);
         }},
        {"[SENSe]:FRESistance:RANGe:LOWer", S, [](Instrument &in, const Message &m, const Suffixes &) {
             if (count_is(in, m, 1))
                 if (const auto r = range_name(in, m.params[0]))
                     in.settings.auto_low = *r;
         }},
        {"[SENSe]:FRESistance:RANGe:LOWer", Q, [](Instrument &in, const Message &, const Suffixes &) {
             in.reply(range_names[in.settings.auto_low]);
         }},
        {"[SENSe]:FRESistance:RANGe:UPPer", S, [](Instrument &in, const Message &m, const Suffixes &) {
             if (count_is(in, m, 1))
                 if (const auto r = range_name(in, m.params[0]))
                     in.settings.auto_high = *r;
         }},
        {"[SENSe]:FRESistance:RANGe:UPPer", Q, [](Instrument &in, const Message &, const Suffixes &) {
             in.reply(range_names[in.settings.auto_high]);
         }},
        {"CALCulate:MATH:EXPRession", S, set_keyword(&Settings::display_mode, {"OHM", "DELTa", "LIMit"})},
        {"CALCulate:MATH:EXPRession", Q, get_keyword(&Settings::display_mode, {"OHM", "DELTA", "LIMIT"})},
        {"[SENSe]:FRESistance:REFerence", S, [](Instrument &in, const Message &m, const Suffixes &) {
             if (count_is(in, m, 1))
                 if (const auto v = number(in, m.params[0], -1e7, 1e7))
                     in.settings.reference = *v;
         }},
        {"[SENSe]:FRESistance:REFerence", Q, [](Instrument &in, const Message &, const Suffixes &) {
             in.reply(in.format_limit(in.settings.reference));
         }},
        {"[SENSe]:FRESistance:RESolution", S, [](Instrument &in, const Message &m, const Suffixes &) {
             if (!count_is(in, m, 1))
                 return;
             const auto v = number_param(m.params[0]);
             if (v && std::fabs(*v - 0.0005) < 1e-12)
                 in.settings.resolution = 0;
             else if (v && std::fabs(*v - 0.00005) < 1e-12)
                 in.settings.resolution = 1;
             else
                 in.error(illegal_parameter_value);
         }},
        {"[SENSe]:FRESistance:RESolution", Q, get_keyword(&Settings::resolution, {"0.0005", "0.00005"})},
        {"DISPlay:CONTrast", S, [](Instrument &in, const Message &m, const Suffixes &) {
             if (count_is(in, m, 1))
                 if (const auto v = number(in, m.params[0], 0.0, 1.0))
                     in.settings.contrast = *v;
         }},
        {"DISPlay:CONTrast", Q, [](Instrument &in, const Message &, const Suffixes &) { in.reply(real(in.settings.contrast, 2)); }},

        // Temperature compensation
        {"[SENSe]:TCOMpensation:STATe", S, set_bool(&Settings::tcomp_state)},
        {"[SENSe]:TCOMpensation:STATe", Q, get_int(&Settings::tcomp_state)},
        {"[SENSe]:TCOMpensation:[SOURce]", S, set_keyword(&Settings::tcomp_source, {"MANual", "PT100", "UINPut", "IINPut"})},
        {"[SENSe]:TCOMpensation:[SOURce]", Q, get_keyword(&Settings::tcomp_source, {"MAN", "PT100", "UINP", "IINP"})},
        {"[SENSe]:TCOMpensation:TEMPerature:REFerence", S, [](Instrument &in, const Message &m, const Suffixes &) {
             if (count_is(in, m, 1))
                 if (const auto v = number(in, m.params[0], -9999.9, 9999.9))
                     in.settings.tcomp_reference = *v;
         }},
        {"[SENSe]:TCOMpensation:TEMPerature:REFerence", Q, [](Instrument &in, const Message &, const Suffixes &) {
             in.reply(real(in.settings.tcomp_reference, 2));
         }},
        {"[SENSe]:TCOMpensation:TEMPerature", S, [](Instrument &in, const Message &m, const Suffixes &) {
             if (count_is(in, m, 1))
                 if (const auto v = number(in, m.params[0], -9999.9, 9999.9))
                     in.settings.tcomp_manual = *v;
         }},
        {"[SENSe]:TCOMpensation:TEMPerature", Q, [](Instrument &in, const Message &, const Suffixes &) {
             in.reply(real(in.temperature(), 2));
         }},
        {"SCALe:PT100", S, [](Instrument &in, const Message &m, const Suffixes &) {
             if (!count_is(in, m, 3))
                 return;
             std::array<double, 3> v{};
             for (int i = 0; i < 3; ++i) {
                 const auto x = number(in, m.params[i], -1e9, 1e9);
                 if (!x)
                     return;
                 v[static_cast<std::size_t>(i)] = *x;
             }
             in.settings.pt100_scale = v;
         }},
        {"SCALe:PT100", Q, [](Instrument &in, const Message &, const Suffixes &) {
             const auto &v = in.settings.pt100_scale;
             in.reply(real(v[0], 6) + "," + real(v[1], 8) + "," + real(v[2], 10));
         }},
        {"SCALe:VOLTage", S, set_scaling(&Settings::volt_scale, 10.0)},
        {"SCALe:VOLTage", Q, [](Instrument &in, const Message &, const Suffixes &) {
             const auto &v = in.settings.volt_scale;
             in.reply(real(v[0], 3) + "V," + real(v[1], 3) + "V," + real(v[2], 3) + "," + real(v[3], 3));
         }},
        {"SCALe:CURRent", S, set_scaling(&Settings::curr_scale, 20.0)},
        {"SCALe:CURRent", Q, [](Instrument &in, const Message &, const Suffixes &) {
             const auto &v = in.settings.curr_scale;
             in.reply(real(v[0], 3) + "MA," + real(v[1], 3) + "MA," + real(v[2], 3) + "," + real(v[3], 3));
         }},
        {"[SENSe]:TCOMpensation:TCOefficient", S, [](Instrument &in, const Message &m, const Suffixes &) {
             if (!count_is(in, m, 2))
                 return;
             const auto r = integer(in, m.params[0], 1, 10);
             const auto v = r ? integer(in, m.params[1], -99999, 99999) : std::nullopt;
             if (r && v)
                 in.settings.coefficient[static_cast<std::size_t>(*r)] = *v;
         }},
        {"[SENSe]:TCOMpensation:TCOefficient", Q, [](Instrument &in, const Message &m, const Suffixes &) {
             if (count_is(in, m, 1))
                 if (const auto r = integer(in, m.params[0], 1, 10))
                     in.reply(num(in.settings.coefficient[static_cast<std::size_t>(*r)]));
         }},
        {"[SENSe]:TCOMpensation:TCOefficient:SELect", S, set_int(&Settings::active_coefficient, 1, 10)},
        {"[SENSe]:TCOMpensation:TCOefficient:SELect", Q, [](Instrument &in, const Message &, const Suffixes &) {
             // answered with the value of the selected register
             in.reply(num(in.settings.coefficient[static_cast<std::size_t>(in.settings.active_coefficient)]));
         }},

        // Comparator and envelope
        {"CALCulate:LIMit:STATe", S, set_bool(&Settings::comparator_state)},
        {"CALCulate:LIMit:STATe", Q, get_int(&Settings::comparator_state)},
        {"CALCulate:LIMit:RELative", S, set_bool(&Settings::relative_mode)},
        {"CALCulate:LIMit:RELative", Q, get_int(&Settings::relative_mode)},
        {"CALCulate:LIMit:FAULt", S, set_keyword(&Settings::fault_mode, {"NONE", "UPPer"})},
        {"CALCulate:LIMit:FAULt", Q, get_keyword(&Settings::fault_mode, {"NONE", "UPP"})},
        {"CALCulate:LIMit:COUNt", S, [](Instrument &in, const Message &m, const Suffixes &) {
             if (!count_is(in, m, 1))
                 return;
             if (const auto v = integer(in, m.params[0], 2, 4)) {
                 if (*v == 3) {
                     in.error(illegal_parameter_value);
                 } else if (*v != in.settings.limit_count) {
                     in.settings.limit_count = *v;
                     in.class_counts.fill(0);
                 }
             }
         }},
        {"CALCulate:LIMit:COUNt", Q, get_int(&Settings::limit_count)},
        {"CALCulate:LIMit:LOWer", S, [](Instrument &in, const Message &m, const Suffixes &) {
             if (count_is(in, m, 1))
                 if (const auto v = number(in, m.params[0], -1e7, 1e7))
                     in.settings.lower = *v;
         }},
        {"CALCulate:LIMit:LOWer", Q, [](Instrument &in, const Message &, const Suffixes &) { in.reply(in.format_limit(in.settings.lower)); }},
        {"CALCulate:LIMit:UPPer", S, [](Instrument &in, const Message &m, const Suffixes &) {
             if (count_is(in, m, 1))
                 if (const auto v = number(in, m.params[0], -1e7, 1e7))
                     in.settings.upper = *v;
         }},
        {"CALCulate:LIMit:UPPer", Q, [](Instrument &in, const Message &, const Suffixes &) { in.reply(in.format_limit(in.settings.upper)); }},
        {"CALCulate:LIMit:GW#", S, [](Instrument &in, const Message &m, const Suffixes &n) {
             if (n[0] < 1 || n[0] > 4) {
                 in.error(undefined_header);
                 return;
             }
             if (count_is(in, m, 1))
                 if (const auto v = number(in, m.params[0], -1e7, 1e7))
                     in.settings.gw[static_cast<std::size_t>(n[0])] = *v;
         }},
        {"CALCulate:LIMit:GW#", Q, [](Instrument &in, const Message &, const Suffixes &n) {
             if (n[0] < 1 || n[0] > 4)
                 in.error(undefined_header);
             else
                 in.reply(in.format_limit(in.settings.gw[static_cast<std::size_t>(n[0])]));
         }},
        {"CALCulate:LIMit:ACKNowledge", Q, [](Instrument &in, const Message &, const Suffixes &) {
             in.reply(in.limits_in_order() ? "1" : "0");
         }},
        {"CALCulate:LIMit:REPort", Q, [](Instrument &in, const Message &, const Suffixes &) { in.reply(in.class_report()); }},
        {"CALCulate:LIMit:CLEar", S, [](Instrument &in, const Message &, const Suffixes &) { in.class_counts.fill(0); }},
        {"[SENSe]:ENVelope:STATe", S, set_bool(&Settings::envelope_state)},
        {"[SENSe]:ENVelope:STATe", Q, get_int(&Settings::envelope_state)},
        {"[SENSe]:ENVelope:REPort:DATA", Q, [](Instrument &in, const Message &, const Suffixes &) { in.reply(in.envelope_report()); }},
        {"[SENSe]:ENVelope:CLEar", S, [](Instrument &in, const Message &, const Suffixes &) {
             in.envelope_min.reset();
             in.envelope_max.reset();
         }},

        // Data logger
        {"DATa:STATe", S, set_bool(&Settings::logger_state)},
        {"DATa:STATe", Q, get_int(&Settings::logger_state)},
        {"DATa:STATe:DEFine", S, [](Instrument &in, const Message &m, const Suffixes &) {
             if (!count_is(in, m, 2))
                 return;
             const auto name = name_param(in, m.params[0]);
             const auto b = name ? integer(in, m.params[1], 0, 31) : std::nullopt;
             if (name && b)
                 in.blocks[static_cast<std::size_t>(*b)].name = *name;
         }},
        {"DATa:STATe:NAME", Q, [](Instrument &in, const Message &m, const Suffixes &) {
             if (LoggerBlock *b = block_param(in, m, 1))
                 in.reply(b->name);
         }},
        {"DATa:SIZE", S, [](Instrument &in, const Message &m, const Suffixes &) {
             LoggerBlock *b = block_param(in, m, 2);
             if (!b)
                 return;
             const auto size = integer(in, m.params[1], 0, 20000);
             if (!size)
                 return;
             if (*size < static_cast<int>(b->values.size()) ||
                 in.total_block_sizes() - b->size + *size > in.logger_capacity) {
                 in.error(settings_conflict);
                 return;
             }
             b->size = *size;
         }},
        {"DATa:SIZE", Q, [](Instrument &in, const Message &m, const Suffixes &) {
             if (m.params.isEmpty()) {
                 // the total capacity: known to the newer generation only
                 if (in.options().identity.new_generation())
                     in.reply(num(in.logger_capacity));
                 else
                     in.error(undefined_header);
                 return;
             }
             if (LoggerBlock *b = block_param(in, m, 1))
                 in.reply(num(b->size));
         }},
        {"DATa:FILTer", S, [](Instrument &in, const Message &m, const Suffixes &) {
             LoggerBlock *b = block_param(in, m, 2);
             if (!b)
                 return;
             if (const auto k = keyword(in, m.params[1], {"ALL", "NOFail", "FAIL", "XVAL", "YTIMe", "DELTa"})) {
                 b->filter = *k;
                 b->seen = 0;
             }
         }},
        {"DATa:FILTer", Q, [](Instrument &in, const Message &m, const Suffixes &) {
             static const char *const words[6] = {"ALL", "NOF", "FAIL", "XVAL", "YTIM", "DELT"};
             if (LoggerBlock *b = block_param(in, m, 1))
                 in.reply(words[b->filter]);
         }},
        {"DATa:FILTer:XVAL", S, [](Instrument &in, const Message &m, const Suffixes &) {
             LoggerBlock *b = block_param(in, m, 2);
             if (!b)
                 return;
             if (const auto n = integer(in, m.params[1], 2, 9999))
                 b->xval = *n;
         }},
        {"DATa:FILTer:XVAL", Q, [](Instrument &in, const Message &m, const Suffixes &) {
             if (LoggerBlock *b = block_param(in, m, 1))
                 in.reply(num(b->xval));
         }},
        {"DATa:FILTer:YTIMe", S, [](Instrument &in, const Message &m, const Suffixes &) {
             LoggerBlock *b = block_param(in, m, 4);
             if (!b)
                 return;
             const auto h = integer(in, m.params[1], 0, 99);
             const auto mi = h ? integer(in, m.params[2], 0, 59) : std::nullopt;
             const auto s = mi ? integer(in, m.params[3], 0, 59) : std::nullopt;
             if (s) {
                 b->hours = *h;
                 b->minutes = *mi;
                 b->seconds = *s;
             }
         }},
        {"DATa:FILTer:YTIMe", Q, [](Instrument &in, const Message &m, const Suffixes &) {
             if (LoggerBlock *b = block_param(in, m, 1))
                 in.reply(two(b->hours) + "," + two(b->minutes) + "," + two(b->seconds));
         }},
        {"DATa:FILTer:DELTa", S, [](Instrument &in, const Message &m, const Suffixes &) {
             LoggerBlock *b = block_param(in, m, 2);
             if (!b)
                 return;
             if (const auto d = number(in, m.params[1], 0.00001, 200000.0))
                 b->delta = *d;
         }},
        {"DATa:FILTer:DELTa", Q, [](Instrument &in, const Message &m, const Suffixes &) {
             if (LoggerBlock *b = block_param(in, m, 1))
                 in.reply(real(b->delta, 6));
         }},
        {"DATa:CLEar", S, [](Instrument &in, const Message &m, const Suffixes &) {
             if (LoggerBlock *b = block_param(in, m, 1)) {
                 b->values.clear();
                 b->seen = 0;
             }
         }},
        {"DATa:SELect:BLOCk", S, set_int(&Settings::active_block, 0, 31)},
        {"DATa:SELect:BLOCk", Q, get_int(&Settings::active_block)},
        {"DATa:SELect:NAME", S, [](Instrument &in, const Message &m, const Suffixes &) {
             if (!count_is(in, m, 1))
                 return;
             for (int b = 0; b < 32; ++b)
                 if (in.blocks[static_cast<std::size_t>(b)].name.compare(m.params[0], Qt::CaseInsensitive) == 0) {
                     in.settings.active_block = b;
                     return;
                 }
             in.error(illegal_parameter_value);
         }},
        {"DATa:COUNt", Q, [](Instrument &in, const Message &m, const Suffixes &) {
             if (LoggerBlock *b = block_param(in, m, 1))
                 in.reply(num(static_cast<int>(b->values.size())));
         }},
        {"DATa:DATA:ALL", Q, [](Instrument &in, const Message &m, const Suffixes &) {
             LoggerBlock *b = nullptr;
             int index = 0;
             if (const LoggedValue *v = stored(in, m, b, index))
                 in.reply(v->text + "," + logged_date(in, v->time) + "," + logged_time(v->time));
         }},
        {"DATa:DATA:FRESistance", Q, [](Instrument &in, const Message &m, const Suffixes &) {
             LoggerBlock *b = nullptr;
             int index = 0;
             if (const LoggedValue *v = stored(in, m, b, index))
                 in.reply(v->text);
         }},
        {"DV", Q, [](Instrument &in, const Message &m, const Suffixes &) {
             LoggerBlock *b = nullptr;
             int index = 0;
             if (!stored(in, m, b, index))
                 return;
             QByteArray out;
             for (int i = index; i < index + 7 && i <= static_cast<int>(b->values.size()); ++i) {
                 const LoggedValue &v = b->values[static_cast<std::size_t>(i - 1)];
                 if (!out.isEmpty())
                     out += ',';
                 out += v.text + "," + logged_date(in, v.time) + "," + logged_time(v.time);
             }
             in.reply(out);
         }},
        {"DA", Q, [](Instrument &in, const Message &m, const Suffixes &) {
             LoggerBlock *b = nullptr;
             int index = 0;
             if (!stored(in, m, b, index))
                 return;
             QByteArray out;
             for (int i = index; i < index + 20 && i <= static_cast<int>(b->values.size()); ++i) {
                 if (!out.isEmpty())
                     out += ',';
                 out += b->values[static_cast<std::size_t>(i - 1)].text;
             }
             in.reply(out);
         }},
        {"DATa:MINimum", Q, statistic(0)},
        {"DATa:MAXimum", Q, statistic(1)},
        {"DATa:AVERage", Q, statistic(2)},
        {"DATa:DEViation", Q, statistic(3)},

        // Device access
        {"ACCess:MEASurement", S, access_flag(1)},   {"ACCess:MEASurement", Q, access_query(1)},
        {"ACCess:EXPRession", S, access_flag(2)},    {"ACCess:EXPRession", Q, access_query(2)},
        {"ACCess:PRINter", S, access_flag(3)},       {"ACCess:PRINter", Q, access_query(3)},
        {"ACCess:COMPensation", S, access_flag(4)},  {"ACCess:COMPensation", Q, access_query(4)},
        {"ACCess:CONTrast", S, access_flag(5)},      {"ACCess:CONTrast", Q, access_query(5)},
        {"ACCess:MEMory", S, access_flag(6)},        {"ACCess:MEMory", Q, access_query(6)},
        {"ACCess:COMMunication", S, access_flag(7)}, {"ACCess:COMMunication", Q, access_query(7)},
        {"ACCess:STATus", S, access_flag(8)},        {"ACCess:STATus", Q, access_query(8)},
        {"ACCess:REGister", S, access_flag(9)},      {"ACCess:REGister", Q, access_query(9)},
        {"ACCess:SCALing", S, access_flag(10)},      {"ACCess:SCALing", Q, access_query(10)},
        {"ACCess:DATa", S, access_flag(11)},         {"ACCess:DATa", Q, access_query(11)},
        {"ACCess:CALibration", S, access_flag(12)},  {"ACCess:CALibration", Q, access_query(12)},
        {"ACCess:DATE", S, access_flag(13)},         {"ACCess:DATE", Q, access_query(13)},
        {"ACCess:FAST", S, access_flag(14)},         {"ACCess:FAST", Q, access_query(14)},
        {"ACCess:LIMit:CONFig", S, access_flag(15)}, {"ACCess:LIMit:CONFig", Q, access_query(15)},
        {"ACCess:LIMit:EVALuation", S, access_flag(16)}, {"ACCess:LIMit:EVALuation", Q, access_query(16)},
        {"ACCess:ENVelope:CONFig", S, access_flag(17)},  {"ACCess:ENVelope:CONFig", Q, access_query(17)},
        {"ACCess:ENVelope:EVALuation", S, access_flag(18)}, {"ACCess:ENVelope:EVALuation", Q, access_query(18)},
        {"ACCess:MANRange", S, access_flag(19)},     {"ACCess:MANRange", Q, access_query(19)},

        // Printer output
        {"HCOPy", S, [](Instrument &in, const Message &m, const Suffixes &) {
             if (m.params.isEmpty())
                 in.printing = true;
             else
                 in.error(parameter_not_allowed);
         }},
        {"HCOPy:ABORt", S, [](Instrument &in, const Message &, const Suffixes &) { in.printing = false; }},
        {"HCOPy:ITEM:TEMPerature:STATe", S, print_item(0)}, {"HCOPy:ITEM:TEMPerature:STATe", Q, print_item_query(0)},
        {"HCOPy:ITEM:NUMber:STATe", S, print_item(1)},      {"HCOPy:ITEM:NUMber:STATe", Q, print_item_query(1)},
        {"HCOPy:ITEM:LABel:STATe", S, print_item(2)},       {"HCOPy:ITEM:LABel:STATe", Q, print_item_query(2)},
        {"HCOPy:ITEM:TIME:STATe", S, print_item(3)},        {"HCOPy:ITEM:TIME:STATe", Q, print_item_query(3)},
        {"HCOPy:ITEM:DATE:STATe", S, print_item(4)},        {"HCOPy:ITEM:DATE:STATe", Q, print_item_query(4)},
        {"HCOPy:ITEM:LABel:TEXT", S, [](Instrument &in, const Message &m, const Suffixes &) {
             if (count_is(in, m, 1))
                 if (const auto name = name_param(in, m.params[0]))
                     in.settings.print_label = *name;
         }},
        {"HCOPy:ITEM:LABel:TEXT", Q, [](Instrument &in, const Message &, const Suffixes &) { in.reply(in.settings.print_label); }},
        {"HCOPy:HEADer", S, set_int(&Settings::header_interval, 1, 1000)},
        {"HCOPy:HEADer", Q, get_int(&Settings::header_interval)},
        {"HCOPy:TDST", S, [](Instrument &in, const Message &m, const Suffixes &) {
             if (!count_is(in, m, 3))
                 return;
             const auto h = integer(in, m.params[0], 0, 99);
             const auto mi = h ? integer(in, m.params[1], 0, 59) : std::nullopt;
             const auto s = mi ? integer(in, m.params[2], 0, 59) : std::nullopt;
             if (s)
                 in.settings.print_interval = {*h, *mi, *s};
         }},
        {"HCOPy:TDST", Q, [](Instrument &in, const Message &, const Suffixes &) {
             const auto &t = in.settings.print_interval;
             in.reply(two(t[0]) + "," + two(t[1]) + "," + two(t[2]));
         }},
        {"HCOPy:NUMber:RESet", S, nothing()},

        // Stored settings
        {"MEMory:STATe:DEFine", S, [](Instrument &in, const Message &m, const Suffixes &) {
             if (!count_is(in, m, 2))
                 return;
             const auto name = name_param(in, m.params[0]);
             const auto slot = name ? integer(in, m.params[1], 0, 32) : std::nullopt;
             if (name && slot)
                 in.slot_labels[static_cast<std::size_t>(*slot)] = *name;
         }},
        {"MEMory:STATe:NAME", Q, [](Instrument &in, const Message &m, const Suffixes &) {
             if (count_is(in, m, 1))
                 if (const auto slot = integer(in, m.params[0], 0, 32))
                     in.reply(in.slot_labels[static_cast<std::size_t>(*slot)]);
         }},

        // System
        {"REGister:OUTPut", S, [](Instrument &in, const Message &m, const Suffixes &) {
             if (count_is(in, m, 1))
                 if (const auto v = integer(in, m.params[0], 0, 7))
                     in.register_outputs = *v;
         }},
        {"REGister:OUTPut", Q, [](Instrument &in, const Message &, const Suffixes &) { in.reply(num(in.register_outputs)); }},
        {"REGister:INPut", Q, [](Instrument &in, const Message &, const Suffixes &) { in.reply(num(in.options().register_inputs)); }},
        {"SYSTem:DATE", S, [](Instrument &in, const Message &m, const Suffixes &) {
             if (!count_is(in, m, 3))
                 return;
             const auto y = integer(in, m.params[0], 1900, 3000);
             const auto mo = y ? integer(in, m.params[1], 1, 12) : std::nullopt;
             const auto d = mo ? integer(in, m.params[2], 1, 31) : std::nullopt;
             if (!d)
                 return;
             const QDateTime current = in.now();
             const QDateTime wanted(QDate(*y, *mo, *d), current.time());
             if (!wanted.isValid()) {
                 in.error(data_out_of_range);
                 return;
             }
             in.clock_offset_s += current.secsTo(wanted);
         }},
        {"SYSTem:DATE", Q, [](Instrument &in, const Message &, const Suffixes &) {
             const QDate d = in.now().date();
             in.reply(QByteArray::number(d.year()) + "," + two(d.month()) + "," + two(d.day()));
         }},
        {"SYSTem:TIME", S, [](Instrument &in, const Message &m, const Suffixes &) {
             if (!count_is(in, m, 3))
                 return;
             const auto h = integer(in, m.params[0], 0, 23);
             const auto mi = h ? integer(in, m.params[1], 0, 59) : std::nullopt;
             const auto s = mi ? integer(in, m.params[2], 0, 59) : std::nullopt;
             if (!s)
                 return;
             const QDateTime current = in.now();
             in.clock_offset_s += current.secsTo(QDateTime(current.date(), QTime(*h, *mi, *s)));
         }},
        {"SYSTem:TIME", Q, [](Instrument &in, const Message &, const Suffixes &) {
             const QTime t = in.now().time();
             in.reply(two(t.hour()) + "," + two(t.minute()) + "," + two(t.second()));
         }},
        {"SYSTem:KLOCk", S, [](Instrument &in, const Message &m, const Suffixes &) {
             if (count_is(in, m, 1))
                 if (const auto v = boolean(in, m.params[0]))
                     in.keyboard_locked = *v;
         }},
        {"SYSTem:KLOCk", Q, [](Instrument &in, const Message &, const Suffixes &) { in.reply(in.keyboard_locked ? "1" : "0"); }},

        // Calibration
        {"CALibration:STATe", S, [](Instrument &in, const Message &m, const Suffixes &) {
             if (count_is(in, m, 1))
                 if (const auto v = boolean(in, m.params[0]))
                     in.calibrating = *v;
         }},
        {"CALibration:FRESistance", S, [](Instrument &in, const Message &m, const Suffixes &) {
             if (!count_is(in, m, 2))
                 return;
             if (range_name(in, m.params[0]) && number(in, m.params[1], 0.0, 1e6) && !in.calibrating)
                 in.error(settings_conflict);
         }},
        {"CALibration:20MV:LOWer", S, calibration_step()},
        {"CALibration:20MV:HIGH", S, calibration_step()},
        {"CALibration:20MV:INITiate", S, calibration_step()},
        {"CALibration:20MV", S, calibration_values(3)},
        {"CALibration:VOLTage:LOWer", S, calibration_step()},
        {"CALibration:VOLTage:HIGH", S, calibration_step()},
        {"CALibration:VOLTage:INITiate", S, calibration_step()},
        {"CALibration:VOLTage", S, calibration_values(2)},
        {"CALibration:CURRent", S, calibration_values(1)},
        {"CALibration:PT100:LOWer", S, calibration_values(1)},
        {"CALibration:PT100:HIGH", S, calibration_values(1)},
        {"CALibration:PT100", S, calibration_step()},
    };
    return table;
}

// The display switches: DISPlay:RANGe .. DISPlay:MEASurement, index 0..7.
const char *const display_switches[8] = {"DISPlay:RANGe",   "DISPlay:CURRent", "DISPlay:TEMPerature",
                                         "DISPlay:SAMPles", "DISPlay:TRIGger", "DISPlay:AUTO",
                                         "DISPlay:LOAD",    "DISPlay:MEASurement"};

bool display_switch(Instrument &in, const Message &m)
{
    for (int i = 0; i < 8; ++i) {
        if (!header_matches(m.header, display_switches[i]))
            continue;
        if (m.query) {
            in.reply(num(in.settings.display_options[static_cast<std::size_t>(i)]));
        } else if (count_is(in, m, 1)) {
            if (const auto v = boolean(in, m.params[0]))
                in.settings.display_options[static_cast<std::size_t>(i)] = *v;
        }
        return true;
    }
    return false;
}

} // namespace

void execute(Instrument &in, const Message &m)
{
    if (m.header.isEmpty()) {
        in.error(command_error);
        return;
    }
    for (const Command &c : commands()) {
        Suffixes suffixes;
        if (c.query == m.query && header_matches(m.header, c.pattern, &suffixes)) {
            c.run(in, m, suffixes);
            return;
        }
    }
    if (display_switch(in, m))
        return;
    in.error(undefined_header);
}

} // namespace omx::sim
