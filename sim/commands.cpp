// The instrument's command set: one table of header patterns with their
// handlers. Anything that matches no pattern, or whose parameters do not
// fit, goes to the error queue as a real instrument does.
//
// The handlers come first, grouped as the table is; handlers that differ
// only in the setting they serve are made by one function each (set_int,
// set_flag, stored_values, ...). The table follows at the end.
#include "commands.h"

#include <array>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <type_traits>
#include <utility>
#include <vector>

#include "instrument.h"
#include "number_text.h"

namespace omx::sim {

namespace limits = qv4710::limits;
namespace {

using Suffixes = QList<int>;
using Handler = std::function<void(Instrument &, const Message &, const Suffixes &)>;

// ---------------------------------------------------------------------------
// Replies and parameters

QByteArray num(int v)
{
    // Integers go out in plain decimal without padding, so a register holding 8 is answered "8".
    // Fields that need two places go through two() instead.
    return QByteArray::number(v);
}

// The caller chooses the decimals to suit the quantity: two for a temperature, three for a
// scaling, up to ten for the last Pt100 coefficient. The number is written in fixed notation, not
// with an exponent.
QByteArray real(double v, int decimals = 4)
{
    return QByteArray::fromStdString(qv4710::fixed(v, decimals));
}

QByteArray two(int v)
{
    return QByteArray::fromStdString(qv4710::two_digits(v));
}

// Two digits each, separated by commas: "13,05,09".
QByteArray two_digit_list(std::initializer_list<int> values)
{
    // The comma goes in before a value once something is already there, so the list has none at
    // its start or end and an empty list gives an empty text. Callers can therefore join lists
    // with a "," of their own, as logged_date does.
    QByteArray out;
    for (int v : values) {
        if (!out.isEmpty())
            out += ',';
        out += two(v);
    }
    return out;
}

// The parameter count must be exactly n.
bool count_is(Instrument &in, const Message &m, int n)
{
    // Handlers call this before they touch m.params[i], since the indexing that follows relies on
    // the count. Too few and too many parameters earn different errors, and one call queues at
    // most one of them.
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
    // An empty optional means the text could not be read as the type, which is reported separately
    // from a value that was read but lies outside. Both bounds are allowed values: with 0..59, 59
    // passes and 60 is out of range. An error is queued before nullopt is returned, so callers
    // just stop without adding another.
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

// Reads the text as an int and checks it in one step. On failure the error is already in the
// queue, so a handler can write "if (const auto v = integer(...))" and needs no else branch.
std::optional<int> integer(Instrument &in, const QByteArray &p, int low, int high)
{
    return within(in, integer_param(p), low, high);
}

// The counterpart of integer() for real values, with the same rule that an empty result has
// already been reported.
std::optional<double> number(Instrument &in, const QByteArray &p, double low, double high)
{
    return within(in, number_param(p), low, high);
}

// An inclusive range for one parameter. It stays an aggregate so that callers can write a row of
// ranges as {{0, 23}, {0, 59}, {0, 59}}; the type then has to be named, as in several<int>,
// because nested braces do not let it be deduced.
template <typename T>
struct Bounds {
    T low, high;
};

// Picks the parser at compile time, so several() can serve both types with one body. The branch
// not taken is discarded, which matters because the two parsers return different optional types.
template <typename T>
std::optional<T> param_as(const QByteArray &p)
{
    if constexpr (std::is_same_v<T, int>)
        return integer_param(p);
    else
        return number_param(p);
}

// The parameters from `first` on, one for each of the bounds; the first one
// that does not fit ends the reading with its error.
template <typename T>
std::optional<std::vector<T>> several(Instrument &in, const Message &m, qsizetype first,
                                      std::initializer_list<Bounds<T>> bounds)
{
    // The values are collected apart and handed over once the last one fits, so a handler stores
    // the full group or leaves its setting as it was. The parameter count must have been checked
    // before: m.params is indexed here without a test. With first = 1 and three bounds, parameters
    // 1, 2 and 3 are read and parameter 0 is left to the caller.
    std::vector<T> values;
    qsizetype i = first;
    for (const Bounds<T> &b : bounds) {
        const std::optional<T> v = within(in, param_as<T>(m.params[i]), b.low, b.high);
        if (!v)
            return std::nullopt;
        values.push_back(*v);
        ++i;
    }
    return values;
}

// Gives 1 or 0 as an int because the switches in Settings are kept as int. Callers test whether
// the optional holds a value, not the value itself: "off" is a present 0 and must still be stored.
std::optional<int> boolean(Instrument &in, const QByteArray &p)
{
    const std::optional<bool> v = boolean_param(p);
    if (!v) {
        in.error(data_type_error);
        return std::nullopt;
    }
    return *v ? 1 : 0;
}

// Keywords a parameter may name, each in its short or long form, read once.
class Keywords {
public:
    // The order of the words is significant: a word's position is the number that find() returns
    // and that ends up in the setting.
    Keywords(std::initializer_list<const char *> words)
    {
        for (const char *w : words)
            patterns_.emplace_back(w);
    }

    // The index of the keyword the parameter names, else the error it earns.
    std::optional<int> find(Instrument &in, const QByteArray &p) const
    {
        // The parameter is parsed as if it were a header, so keywords follow the same short and
        // long form rules as the commands. The first pattern that matches decides the index. An
        // unknown word counts as an illegal value, not as a wrong data type.
        const Header header(p);
        for (std::size_t i = 0; i < patterns_.size(); ++i)
            if (patterns_[i].matches(header))
                return static_cast<int>(i);
        in.error(illegal_parameter_value);
        return std::nullopt;
    }

private:
    // Parsed once in the constructor and not changed afterwards, which is what lets a handler keep
    // its own copy and reuse it for each message.
    std::vector<Pattern> patterns_;
};

// Indexed by the range number kept in the settings, where 0 stands for the automatic choice and 1
// to 7 for the fixed ranges. Both reading and answering use this one list, so a reordering would
// change the meaning of stored numbers.
const char *const range_names[8] = {"AUTO", "200MOHM", "2OHM", "20OHM", "200OHM", "2KOHM", "20KOHM", "200KOHM"};

// Turns a range's name into its number 1..7, ignoring case: "20ohm" gives 3. The search starts at
// 1, so "AUTO" is refused here; automatic ranging is switched on through set_automatic_range,
// which stores 0. Names must match in full, there are no short forms.
std::optional<int> range_name(Instrument &in, const QByteArray &p)
{
    const QByteArray upper = p.toUpper();
    for (int r = 1; r <= 7; ++r)
        if (upper == range_names[r])
            return r;
    in.error(illegal_parameter_value);
    return std::nullopt;
}

// A name parameter: at most ten characters of letters, digits and '_'.
std::optional<QByteArray> name_param(Instrument &in, const QByteArray &p)
{
    // The length is tested first, so an empty name is an error and ten bytes are the most that
    // pass. A hyphen and a point are accepted besides letters, digits and the underscore.
    if (p.isEmpty() || p.size() > 10) {
        in.error(illegal_parameter_value);
        return std::nullopt;
    }
    // The cast to unsigned char is needed because std::isalnum is undefined for negative values,
    // which bytes above 127 become where char is signed.
    for (char c : p)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.')) {
            in.error(illegal_parameter_value);
            return std::nullopt;
        }
    return p;
}

// A name and the number (0..high) it is given to.
std::optional<std::pair<QByteArray, std::size_t>> name_for(Instrument &in, const Message &m, int high)
{
    if (!count_is(in, m, 2))
        return std::nullopt;
    // The name comes first in these commands and the number second. The number is looked at only
    // if the name was good, so a message with both wrong queues one error rather than two.
    const auto name = name_param(in, m.params[0]);
    const auto index = name ? integer(in, m.params[1], 0, high) : std::nullopt;
    if (!index)
        return std::nullopt;
    return std::pair{*name, static_cast<std::size_t>(*index)};
}

// ---------------------------------------------------------------------------
// Handlers made for one setting each

// Plain settings of the Settings record.
Handler set_int(int Settings::*field, int low, int high)
{
    // The field pointer and the bounds are copied into the closure, since it lives on in the
    // command table long after this function has returned. A missing, unreadable or out of range
    // parameter queues its error and leaves the setting unchanged.
    return [=](Instrument &in, const Message &m, const Suffixes &) {
        if (!count_is(in, m, 1))
            return;
        if (const auto v = integer(in, m.params[0], low, high))
            in.settings.*field = *v;
    };
}

// The field is an int holding 0 or 1, so get_int serves as the matching query and no separate
// reader for switches is needed.
Handler set_bool(int Settings::*field)
{
    return [=](Instrument &in, const Message &m, const Suffixes &) {
        if (!count_is(in, m, 1))
            return;
        if (const auto v = boolean(in, m.params[0]))
            in.settings.*field = *v;
    };
}

// Answers the stored number as it is. Parameters sent along with the query are not looked at.
Handler get_int(int Settings::*field)
{
    return [=](Instrument &in, const Message &, const Suffixes &) { in.reply(num(in.settings.*field)); };
}

// As set_int, for settings kept as double. Both bounds belong to the permitted range, and a
// refused value leaves the old one standing.
Handler set_number(double Settings::*field, double low, double high)
{
    return [=](Instrument &in, const Message &m, const Suffixes &) {
        if (count_is(in, m, 1))
            if (const auto v = number(in, m.params[0], low, high))
                in.settings.*field = *v;
    };
}

// A resistance in the unit that suits it: "150.0000MOHM".
Handler get_limit(double Settings::*field)
{
    // The text comes from Instrument::format_limit, which the four numbered limits and the block
    // statistics use as well, so resistances are written alike in these replies.
    return [=](Instrument &in, const Message &, const Suffixes &) { in.reply(in.format_limit(in.settings.*field)); };
}

Handler get_real(double Settings::*field, int decimals)
{
    return [=](Instrument &in, const Message &, const Suffixes &) { in.reply(real(in.settings.*field, decimals)); };
}

// Stores the position of the keyword, not its text. The words given here and the answers given to
// get_keyword for the same field must therefore be in the same order: with MOVing and REPeat,
// "REPEAT" stores 1, and the query answers element 1 of its list, "REP".
Handler set_keyword(int Settings::*field, std::initializer_list<const char *> words)
{
    // Built outside the closure and copied into it, so the words are parsed when the table is made
    // and not again for each message.
    const Keywords keywords(words);
    return [=](Instrument &in, const Message &m, const Suffixes &) {
        if (!count_is(in, m, 1))
            return;
        if (const auto i = keywords.find(in, m.params[0]))
            in.settings.*field = *i;
    };
}

Handler get_keyword(int Settings::*field, std::initializer_list<const char *> answers)
{
    // The list is copied because the array behind an initializer_list is gone when this call ends,
    // while the handler is used later. Copying the pointers is enough as long as they point to
    // string literals, which last for the whole run.
    const std::vector<const char *> list(answers);
    return [=](Instrument &in, const Message &, const Suffixes &) {
        // The bounds test keeps an unexpected number in the setting from reading past the list; it
        // is answered with "?" instead.
        const int v = in.settings.*field;
        in.reply(v >= 0 && v < static_cast<int>(list.size()) ? QByteArray(list[static_cast<std::size_t>(v)]) : "?");
    };
}

// One switch of a row of them: the display options, device access, printer items.
template <std::size_t N>
Handler set_flag(std::array<int, N> Settings::*row, std::size_t index)
{
    // The row is named by a pointer to the array member and N is deduced from it, so rows of
    // different lengths share this code. The index is not checked here, so a new table entry must
    // use one below N. For the access row the table starts at 1 and not at 0.
    return [=](Instrument &in, const Message &m, const Suffixes &) {
        if (!count_is(in, m, 1))
            return;
        if (const auto v = boolean(in, m.params[0]))
            (in.settings.*row)[index] = *v;
    };
}

// The reading side of set_flag. A set and a get entry in the table must carry the same row and
// index, otherwise the query reports some other switch.
template <std::size_t N>
Handler get_flag(std::array<int, N> Settings::*row, std::size_t index)
{
    return [=](Instrument &in, const Message &, const Suffixes &) { in.reply(num((in.settings.*row)[index])); };
}

// A range by name: the manual range and the bounds of the automatic choice.
Handler set_range(int Settings::*field)
{
    // The setting receives the number 1..7. Since range_name refuses "AUTO", this handler cannot
    // put the field to 0 and so cannot turn automatic ranging on by itself.
    return [=](Instrument &in, const Message &m, const Suffixes &) {
        if (count_is(in, m, 1))
            if (const auto r = range_name(in, m.params[0]))
                in.settings.*field = *r;
    };
}

// The number is used as an index without a test, which relies on the field staying within 0..7.
Handler get_range(int Settings::*field)
{
    return [=](Instrument &in, const Message &, const Suffixes &) { in.reply(range_names[in.settings.*field]); };
}

// An input scaling: two inputs up to input_high, two temperatures -200..800 °C.
Handler set_scaling(std::array<double, 4> Settings::*field, double input_high)
{
    // The order is input, input, temperature, temperature, and input_high bounds just the first
    // two: 10 for volts, 20 for milliamperes. With 20 as the limit, "4,20,-50,150" is stored as a
    // whole, while "4,24,-50,150" fails at the second value with an out of range error and leaves
    // the old scaling in place.
    return [=](Instrument &in, const Message &m, const Suffixes &) {
        if (!count_is(in, m, 4))
            return;
        const auto v = several<double>(in, m, 0, {{0.0, input_high}, {0.0, input_high}, {-200.0, 800.0}, {-200.0, 800.0}});
        if (v)
            in.settings.*field = {(*v)[0], (*v)[1], (*v)[2], (*v)[3]};
    };
}

// The inputs carry the unit, the temperatures none: "4.000MA,20.000MA,-50.000,150.000".
Handler get_scaling(std::array<double, 4> Settings::*field, const char *unit)
{
    // The unit is captured as a bare pointer, so it must be a string literal or something else
    // that outlives the table.
    return [=](Instrument &in, const Message &, const Suffixes &) {
        const auto &v = in.settings.*field;
        in.reply(real(v[0], 3) + unit + "," + real(v[1], 3) + unit + "," + real(v[2], 3) + "," + real(v[3], 3));
    };
}

// Registers of the instrument itself.
Handler set_register(int Instrument::*field, int high)
{
    // These fields belong to the instrument and not to its Settings record, so saving or recalling
    // a slot does not copy them. For the output register the bound of 7 leaves room for three
    // bits.
    return [=](Instrument &in, const Message &m, const Suffixes &) {
        if (count_is(in, m, 1))
            if (const auto v = integer(in, m.params[0], 0, high))
                in.*field = *v;
    };
}

// An enable register: what it newly enables may request service at once.
Handler set_enable(int Instrument::*field, int high, int mask = ~0)
{
    // The mask is applied after the range check, so a forbidden bit is dropped without an error:
    // 255 sent to *SRE is accepted and stored as 191, because 0x40 is taken out. The update has to
    // follow the store, as it is to work with the new mask.
    return [=](Instrument &in, const Message &m, const Suffixes &) {
        if (count_is(in, m, 1))
            if (const auto v = integer(in, m.params[0], 0, high)) {
                in.*field = *v & mask;
                in.update_service_request();
            }
    };
}

Handler get_register(int Instrument::*field)
{
    return [=](Instrument &in, const Message &, const Suffixes &) { in.reply(num(in.*field)); };
}

// The counterpart of set_bool for bool members of the instrument. The 0 or 1 from boolean()
// converts back to false or true on assignment.
Handler set_switch(bool Instrument::*field)
{
    return [=](Instrument &in, const Message &m, const Suffixes &) {
        if (count_is(in, m, 1))
            if (const auto v = boolean(in, m.params[0]))
                in.*field = *v;
    };
}

Handler get_switch(bool Instrument::*field)
{
    return [=](Instrument &in, const Message &, const Suffixes &) { in.reply(in.*field ? "1" : "0"); };
}

// A command without parameters that changes nothing here.
void nothing(Instrument &in, const Message &m, const Suffixes &)
{
    // The command is accepted in silence, but a parameter is still reported, so the caller learns
    // of a malformed message even though there is nothing to do.
    if (!m.params.isEmpty())
        in.error(parameter_not_allowed);
}

// ---------------------------------------------------------------------------
// Common commands and status

void identify(Instrument &in, const Message &, const Suffixes &)
{
    // The five fields are joined by commas in a fixed order. A comma inside one of them would
    // shift the fields for whoever splits the reply.
    const Identity &id = in.options().identity;
    in.reply(id.manufacturer + "," + id.model + "," + id.serial_number + "," + id.firmware + "," + id.field5);
}

void reset(Instrument &in, const Message &, const Suffixes &)
{
    in.reset_settings();
}

void clear_status(Instrument &in, const Message &, const Suffixes &)
{
    in.clear_status();
}

// Reading clears the register: a second query straight afterwards answers 0 unless something new
// has happened. The reply must be made before the clearing, and the service request is worked out
// again last because the bits it may have rested on are gone.
void event_status_query(Instrument &in, const Message &, const Suffixes &)
{
    in.reply(num(in.esr));
    in.esr = 0;
    in.update_service_request();
}

// The bit is added with an or, so other events waiting in the register stay until *ESR? reads
// them.
void operation_complete(Instrument &in, const Message &, const Suffixes &)
{
    in.esr |= ESR_OPERATION_COMPLETE;
}

// Operations complete at once here.
void operation_complete_query(Instrument &in, const Message &, const Suffixes &)
{
    in.reply("1");
}

// The self-test passes.
void self_test_query(Instrument &in, const Message &, const Suffixes &)
{
    in.reply("0");
}

void save_settings(Instrument &in, const Message &m, const Suffixes &)
{
    if (!count_is(in, m, 1))
        return;
    // The range includes the default slot on purpose, so that an attempt to save there gets the
    // illegal value error below and not the out of range error that a slot number beyond it gets.
    // For the other slots the whole record is copied; later changes to the settings do not reach
    // the saved one.
    if (const auto slot = integer(in, m.params[0], 0, limits::default_slot)) {
        if (*slot == limits::default_slot)
            in.error(illegal_parameter_value); // the defaults cannot be overwritten
        else
            in.slot_settings[static_cast<std::size_t>(*slot)] = in.settings;
    }
}

void recall_settings(Instrument &in, const Message &m, const Suffixes &)
{
    if (!count_is(in, m, 1))
        return;
    // Unlike saving, recalling accepts the default slot. The complete record is replaced first and
    // measuring is stopped afterwards, so a measurement does not run on under settings it was not
    // started with. A bad slot number changes neither.
    if (const auto slot = integer(in, m.params[0], 0, limits::default_slot)) {
        in.settings = in.slot_settings[static_cast<std::size_t>(*slot)];
        in.stop_measuring();
    }
}

// The measuring and calibrating bits follow the instrument's state; the others are latched.
int operation_bits(const Instrument &in, int latched)
{
    // The two state bits are mixed in at the moment of the query and not stored. With 0x100
    // latched while measuring, the result is 0x110, answered as 272; once measuring has stopped
    // the same latch gives 256.
    return latched | (in.measuring ? 0x10 : 0) | (in.calibrating ? 0x01 : 0);
}

// Clears the latched bits after reporting them. The measuring and calibrating bits can show again
// in the next reply, since they are taken from the current state and not from oper_event.
void operation_event_query(Instrument &in, const Message &, const Suffixes &)
{
    in.reply(num(operation_bits(in, in.oper_event)));
    in.oper_event = 0;
    in.update_service_request();
}

// A look without side effects: nothing is cleared. Of the latched bits just 0x100 is let through,
// the one that fetching the last value takes away.
void operation_condition_query(Instrument &in, const Message &, const Suffixes &)
{
    in.reply(num(operation_bits(in, in.oper_event & 0x100)));
}

void questionable_event_query(Instrument &in, const Message &, const Suffixes &)
{
    in.reply(num(in.ques_event));
    in.ques_event = 0;
    in.update_service_request();
}

// This register is answered in hexadecimal with capital letters and no prefix, unlike the other
// status registers, which are decimal: a register holding 26 reads "1A". Reading it also clears
// it.
void four_wire_event_query(Instrument &in, const Message &, const Suffixes &)
{
    in.reply(QByteArray::number(in.fres_event, 16).toUpper());
    in.fres_event = 0;
}

// Takes the entry out of the queue, so repeated queries work through the errors one after another.
void next_error_query(Instrument &in, const Message &, const Suffixes &)
{
    in.reply(in.errors.pop());
}

// ---------------------------------------------------------------------------
// Measuring and its configuration

void start_measuring(Instrument &in, const Message &, const Suffixes &)
{
    in.start_measuring();
}

void stop_measuring(Instrument &in, const Message &, const Suffixes &)
{
    // With the stuck_measuring fault switched on the command is swallowed without an error, so the
    // simulated instrument goes on measuring as if it had not heard.
    if (!in.faults().stuck_measuring)
        in.stop_measuring();
}

// The value is fetched: it is no longer a new one (a value made between the
// event query and this fetch is not offered twice).
void last_value_query(Instrument &in, const Message &, const Suffixes &)
{
    // Only bit 0x100 is removed, so other latched operation events remain for their own query. The
    // service request is updated after the bit is gone, because the new value may have been the
    // reason for it.
    in.reply(in.last_value);
    in.oper_event &= ~0x100;
    in.update_service_request();
}

// The manual range, or the one the automatic choice took last.
void range_in_use_query(Instrument &in, const Message &, const Suffixes &)
{
    // A manual range above 0 takes precedence. With the setting at 0 and the last automatic choice
    // at 3 the answer is "20OHM", so the reply is a real range and not "AUTO" as long as
    // current_range is above 0.
    in.reply(range_names[in.settings.range > 0 ? in.settings.range : in.current_range]);
}

// Off keeps the range in use as the manual one.
void set_automatic_range(Instrument &in, const Message &m, const Suffixes &)
{
    if (!count_is(in, m, 1))
        return;
    // On stores 0, the mark for automatic. Off keeps a manual range that is already set; otherwise
    // it freezes the last automatic choice, so 0 with current_range 4 becomes 4, "200OHM". Sending
    // off twice therefore changes nothing the second time.
    if (const auto v = boolean(in, m.params[0]))
        in.settings.range = *v ? 0 : (in.settings.range > 0 ? in.settings.range : in.current_range);
}

void automatic_range_query(Instrument &in, const Message &, const Suffixes &)
{
    in.reply(in.settings.range == 0 ? "1,ON" : "0,OFF");
}

// Only the two resolutions the display offers.
void set_resolution(Instrument &in, const Message &m, const Suffixes &)
{
    if (!count_is(in, m, 1))
        return;
    // The setting holds an index into the answers of the matching get_keyword entry: 0 for
    // "0.0005", 1 for "0.00005". The comparison allows 1e-12 because decimal fractions have no
    // exact binary form; that is far less than the gap between the two choices. Text that is no
    // number ends in the same illegal value error as a number that is not offered.
    const auto v = number_param(m.params[0]);
    if (v && std::fabs(*v - 0.0005) < 1e-12)
        in.settings.resolution = 0;
    else if (v && std::fabs(*v - 0.00005) < 1e-12)
        in.settings.resolution = 1;
    else
        in.error(illegal_parameter_value);
}

// ---------------------------------------------------------------------------
// Temperature compensation

void temperature_query(Instrument &in, const Message &, const Suffixes &)
{
    in.reply(real(in.temperature(), 2));
}

// The three coefficients are stored together or not at all. The wide limits merely keep out absurd
// numbers; whether the coefficients make sense together is not examined.
void set_pt100_scaling(Instrument &in, const Message &m, const Suffixes &)
{
    if (!count_is(in, m, 3))
        return;
    if (const auto v = several<double>(in, m, 0, {{-1e9, 1e9}, {-1e9, 1e9}, {-1e9, 1e9}}))
        in.settings.pt100_scale = {(*v)[0], (*v)[1], (*v)[2]};
}

void pt100_scaling_query(Instrument &in, const Message &, const Suffixes &)
{
    // The decimals grow from 6 to 8 to 10 so that small later coefficients keep their digits:
    // 0.0000012 in the last place would read as zero with four decimals.
    const auto &v = in.settings.pt100_scale;
    in.reply(real(v[0], 6) + "," + real(v[1], 8) + "," + real(v[2], 10));
}

// Register 1..10 and its coefficient.
void set_coefficient(Instrument &in, const Message &m, const Suffixes &)
{
    if (!count_is(in, m, 2))
        return;
    // The register number is used as the index as it is, without subtracting 1, so element 0 of
    // the array is not reachable through this command. The queries index in the same way and have
    // to stay in step.
    if (const auto v = several<int>(in, m, 0, {{1, limits::coefficient_registers}, {-limits::max_coefficient, limits::max_coefficient}}))
        in.settings.coefficient[static_cast<std::size_t>((*v)[0])] = (*v)[1];
}

void coefficient_query(Instrument &in, const Message &m, const Suffixes &)
{
    if (count_is(in, m, 1))
        if (const auto r = integer(in, m.params[0], 1, 10))
            in.reply(num(in.settings.coefficient[static_cast<std::size_t>(*r)]));
}

// Answered with the value of the selected register, not its number.
void selected_coefficient_query(Instrument &in, const Message &, const Suffixes &)
{
    // The selection can be set to 1..10 by its command, and that number is the index here too.
    // With register 3 selected and 3930 stored in it, the answer is 3930.
    in.reply(num(in.settings.coefficient[static_cast<std::size_t>(in.settings.active_coefficient)]));
}

// ---------------------------------------------------------------------------
// Comparator and envelope

// Two or four limits; a change clears the class counters.
void set_limit_count(Instrument &in, const Message &m, const Suffixes &)
{
    if (!count_is(in, m, 1))
        return;
    // 3 lies inside the range but is no valid count, hence the extra test. Setting the count that
    // is already in force is accepted and keeps the counters; they are cleared just on a real
    // change, because classes counted with two limits do not compare with those of four.
    if (const auto v = integer(in, m.params[0], 2, 4)) {
        if (*v == 3) {
            in.error(illegal_parameter_value);
        } else if (*v != in.settings.limit_count) {
            in.settings.limit_count = *v;
            in.class_counts.fill(0);
        }
    }
}

// GW1..GW4; other numbers are no header of the instrument.
bool known_limit(Instrument &in, const Suffixes &n)
{
    // n[0] is the number that stood in the place of # in the header, collected while execute()
    // matched the pattern. The test comes before the parameters are looked at, so limit 5 is an
    // undefined header even if its parameter is missing or wrong.
    if (n[0] >= 1 && n[0] <= 4)
        return true;
    in.error(undefined_header);
    return false;
}

// Here the number in the header chooses the limit and the parameter carries its value. The
// short-circuit order matters: the suffix must be known to be 1..4 before it serves as the index,
// and the count must be right before m.params[0] is read.
void set_four_limit(Instrument &in, const Message &m, const Suffixes &n)
{
    if (known_limit(in, n) && count_is(in, m, 1))
        if (const auto v = number(in, m.params[0], -1e7, 1e7))
            in.settings.gw[static_cast<std::size_t>(n[0])] = *v;
}

void four_limit_query(Instrument &in, const Message &, const Suffixes &n)
{
    if (known_limit(in, n))
        in.reply(in.format_limit(in.settings.gw[static_cast<std::size_t>(n[0])]));
}

// Reports whether the instrument finds its limits in order. The setters do not enforce an order,
// so limits can be sent one by one and pass through a mixed-up state on the way.
void limits_acknowledge_query(Instrument &in, const Message &, const Suffixes &)
{
    in.reply(in.limits_in_order() ? "1" : "0");
}

void class_report_query(Instrument &in, const Message &, const Suffixes &)
{
    in.reply(in.class_report());
}

void clear_classes(Instrument &in, const Message &, const Suffixes &)
{
    in.class_counts.fill(0);
}

void envelope_report_query(Instrument &in, const Message &, const Suffixes &)
{
    in.reply(in.envelope_report());
}

// Empties both extremes instead of setting them to 0, since 0 would count as a measured value and
// could remain the minimum or maximum.
void clear_envelope(Instrument &in, const Message &, const Suffixes &)
{
    in.envelope_min.reset();
    in.envelope_max.reset();
}

// ---------------------------------------------------------------------------
// Data logger

// The block given as the first of `params` parameters.
LoggerBlock *block_param(Instrument &in, const Message &m, int params)
{
    // params counts the whole message, the block number included. The result points into the
    // instrument's own blocks, so handlers change the block in place and do not own it. A null
    // result means the error has been queued and the handler just returns.
    if (!count_is(in, m, params))
        return nullptr;
    const auto b = integer(in, m.params[0], 0, limits::logger_blocks - 1);
    return b ? &in.blocks[static_cast<std::size_t>(*b)] : nullptr;
}

// A stored value's date and time as the instrument writes them: date parts
// and time parts separated by commas, the year by firmware generation.
QByteArray logged_date(const Instrument &in, const QDateTime &t)
{
    // The newer generation writes the year in full, the other one in two digits: 9 May 2013 is
    // "09,05,2013" or "09,05,13". Both have three fields with the day first, whereas the clock's
    // own date query starts with the year.
    const QDate d = t.date();
    if (in.options().identity.new_generation())
        return two_digit_list({d.day(), d.month()}) + "," + QByteArray::number(d.year());
    return two_digit_list({d.day(), d.month(), d.year() % 100});
}

// Four fields, the last one in hundredths of a second: the milliseconds are divided by 10 and cut
// off, so 457 ms gives 45 and the field stays within two digits.
QByteArray logged_time(const QDateTime &t)
{
    const QTime c = t.time();
    return two_digit_list({c.hour(), c.minute(), c.second(), c.msec() / 10});
}

// The value a block and a number 1.. name, with the block and number.
const LoggedValue *stored(Instrument &in, const Message &m, LoggerBlock *&block, int &index)
{
    // Numbers count from 1 as the command does, the vector from 0, hence the -1 at the end. A
    // number can be legal for a block in general and still lie beyond what this one has stored;
    // both cases are reported as out of range. block and index are meaningful just when the result
    // is not null.
    block = block_param(in, m, 2);
    if (!block)
        return nullptr;
    const auto i = integer(in, m.params[1], 1, limits::max_block_size);
    if (!i)
        return nullptr;
    index = *i;
    if (*i > static_cast<int>(block->values.size())) {
        in.error(data_out_of_range);
        return nullptr;
    }
    return &block->values[static_cast<std::size_t>(*i - 1)];
}

// Up to `count` stored values from the one named on, each with its date and
// time if `with_time`.
Handler stored_values(int count, bool with_time)
{
    return [=](Instrument &in, const Message &m, const Suffixes &) {
        // The first value must exist, otherwise stored() has reported the error and nothing is
        // answered. After that the block's end simply shortens the reply: asking for 7 values from
        // number 5 of a block of 8 gives numbers 5 to 8, four values. Readers must take the count
        // from the reply.
        LoggerBlock *b = nullptr;
        int index = 0;
        if (!stored(in, m, b, index))
            return;
        QByteArray out;
        for (int i = index; i < index + count && i <= static_cast<int>(b->values.size()); ++i) {
            const LoggedValue &v = b->values[static_cast<std::size_t>(i - 1)];
            if (!out.isEmpty())
                out += ',';
            out += v.text;
            if (with_time)
                out += "," + logged_date(in, v.time) + "," + logged_time(v.time);
        }
        in.reply(out);
    };
}

// Minimum, maximum, mean or standard deviation (0..3) of a block.
Handler statistic(int which)
{
    return [=](Instrument &in, const Message &m, const Suffixes &) {
        LoggerBlock *b = block_param(in, m, 1);
        if (!b)
            return;
        // An empty block has to be turned away first, as both values[0] and the division by the
        // count need at least one value. The answer is a text and not an error, so the query still
        // gets a reply.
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
        // The deviation needs a second pass because it measures against the finished mean. It
        // divides by n - 1: the values 1, 2 and 3 have mean 2 and squares summing to 2, which
        // gives sqrt(2 / 2) = 1. A single value would divide by zero and is given a deviation of
        // 0.
        const double mean = sum / static_cast<double>(b->values.size());
        for (const LoggedValue &v : b->values)
            sq += (v.ohm - mean) * (v.ohm - mean);
        const double dev = b->values.size() > 1 ? std::sqrt(sq / static_cast<double>(b->values.size() - 1)) : 0.0;
        // The order here fixes the numbers that the table passes to statistic(): 0 minimum, 1
        // maximum, 2 mean, 3 deviation.
        const double values[4] = {min, max, mean, dev};
        in.reply(in.format_limit(values[which]));
    };
}

// The name stands before the block number in this command, the reverse of the other block
// commands, which is why it goes through name_for and not block_param. Two blocks may be given the
// same name.
void set_block_name(Instrument &in, const Message &m, const Suffixes &)
{
    if (const auto named = name_for(in, m, limits::logger_blocks - 1))
        in.blocks[named->second].name = named->first;
}

void block_name_query(Instrument &in, const Message &m, const Suffixes &)
{
    if (LoggerBlock *b = block_param(in, m, 1))
        in.reply(b->name);
}

// A block holds no less than it has stored; all blocks share the capacity.
void set_block_size(Instrument &in, const Message &m, const Suffixes &)
{
    LoggerBlock *b = block_param(in, m, 2);
    if (!b)
        return;
    const auto size = integer(in, m.params[1], 0, limits::max_block_size);
    if (!size)
        return;
    // The block's own old size is taken out of the total before the new one is added. With a
    // capacity of 1000, a total of 900 and this block at 100, a size of 200 gives exactly 1000 and
    // is accepted, while 250 gives 1050 and is a conflict. A size below the number of stored
    // values is refused too, so no value is lost by shrinking.
    if (*size < static_cast<int>(b->values.size()) || in.total_block_sizes() - b->size + *size > in.logger_capacity) {
        in.error(settings_conflict);
        return;
    }
    b->size = *size;
}

// Without a block: the total capacity, known to the newer generation only.
void block_size_query(Instrument &in, const Message &m, const Suffixes &)
{
    // The case without parameters must be settled before block_param, which would report a missing
    // parameter. For the older generation this form of the query does not exist, hence the
    // undefined header.
    if (m.params.isEmpty()) {
        if (in.options().identity.new_generation())
            in.reply(num(in.logger_capacity));
        else
            in.error(undefined_header);
        return;
    }
    if (LoggerBlock *b = block_param(in, m, 1))
        in.reply(num(b->size));
}

void set_block_filter(Instrument &in, const Message &m, const Suffixes &)
{
    // The position in this list is what b->filter holds, and block_filter_query indexes its
    // answers with it, so both lists must keep the same order. The list is static and therefore
    // parsed on the first call alone.
    static const Keywords filters{"ALL", "NOFail", "FAIL", "XVAL", "YTIMe", "DELTa"};
    LoggerBlock *b = block_param(in, m, 2);
    if (!b)
        return;
    if (const auto k = filters.find(in, m.params[1])) {
        // The seen field goes back to 0 together with the filter, as it does when the block is
        // cleared, so that the new filter starts afresh. An unknown word leaves both untouched.
        b->filter = *k;
        b->seen = 0;
    }
}

void block_filter_query(Instrument &in, const Message &m, const Suffixes &)
{
    static const char *const words[6] = {"ALL", "NOF", "FAIL", "XVAL", "YTIM", "DELT"};
    if (LoggerBlock *b = block_param(in, m, 1))
        in.reply(words[b->filter]);
}

// Every n-th value.
void set_filter_count(Instrument &in, const Message &m, const Suffixes &)
{
    LoggerBlock *b = block_param(in, m, 2);
    if (!b)
        return;
    if (const auto n = integer(in, m.params[1], limits::min_every_n, limits::max_every_n))
        b->xval = *n;
}

void filter_count_query(Instrument &in, const Message &m, const Suffixes &)
{
    if (LoggerBlock *b = block_param(in, m, 1))
        in.reply(num(b->xval));
}

// A value each hours, minutes, seconds.
void set_filter_time(Instrument &in, const Message &m, const Suffixes &)
{
    LoggerBlock *b = block_param(in, m, 4);
    if (!b)
        return;
    // Reading starts at parameter 1 because parameter 0 is the block. "2,0,5,30" sets block 2 to 0
    // hours, 5 minutes and 30 seconds; if one part does not fit, the old interval remains
    // complete.
    if (const auto t = several<int>(in, m, 1, {{0, limits::max_interval_hours}, {0, 59}, {0, 59}})) {
        b->hours = (*t)[0];
        b->minutes = (*t)[1];
        b->seconds = (*t)[2];
    }
}

void filter_time_query(Instrument &in, const Message &m, const Suffixes &)
{
    if (LoggerBlock *b = block_param(in, m, 1))
        in.reply(two_digit_list({b->hours, b->minutes, b->seconds}));
}

// A value when it differs this much from the last stored one.
void set_filter_delta(Instrument &in, const Message &m, const Suffixes &)
{
    LoggerBlock *b = block_param(in, m, 2);
    if (!b)
        return;
    if (const auto d = number(in, m.params[1], limits::min_filter_delta, limits::max_filter_delta))
        b->delta = *d;
}

// Six decimals are written, so a delta is answered in fixed notation and without a unit, unlike
// the limits.
void filter_delta_query(Instrument &in, const Message &m, const Suffixes &)
{
    if (LoggerBlock *b = block_param(in, m, 1))
        in.reply(real(b->delta, 6));
}

// Removes the values and resets the filter's progress. Name, size and filter stay, so the block's
// share of the common capacity is still reserved and logging can go on with the same setup.
void clear_block(Instrument &in, const Message &m, const Suffixes &)
{
    if (LoggerBlock *b = block_param(in, m, 1)) {
        b->values.clear();
        b->seen = 0;
    }
}

void select_block_by_name(Instrument &in, const Message &m, const Suffixes &)
{
    if (!count_is(in, m, 1))
        return;
    // The search runs upwards and stops at the first hit, so of two blocks with the same name the
    // lower number is selected. Case is ignored. The text is compared without passing through
    // name_param; one that fits no block ends in the error below and keeps the selection.
    for (int b = 0; b < limits::logger_blocks; ++b)
        if (in.blocks[static_cast<std::size_t>(b)].name.compare(m.params[0], Qt::CaseInsensitive) == 0) {
            in.settings.active_block = b;
            return;
        }
    in.error(illegal_parameter_value);
}

void block_count_query(Instrument &in, const Message &m, const Suffixes &)
{
    if (LoggerBlock *b = block_param(in, m, 1))
        in.reply(num(static_cast<int>(b->values.size())));
}

// ---------------------------------------------------------------------------
// Printer output

void start_printing(Instrument &in, const Message &m, const Suffixes &)
{
    if (m.params.isEmpty())
        in.printing = true;
    else
        in.error(parameter_not_allowed);
}

void stop_printing(Instrument &in, const Message &, const Suffixes &)
{
    in.printing = false;
}

// Follows the same rule for names as the blocks and slots, at most ten characters. A name that is
// refused leaves the previous label in place.
void set_print_label(Instrument &in, const Message &m, const Suffixes &)
{
    if (count_is(in, m, 1))
        if (const auto name = name_param(in, m.params[0]))
            in.settings.print_label = *name;
}

void print_label_query(Instrument &in, const Message &, const Suffixes &)
{
    in.reply(in.settings.print_label);
}

// A print each hours, minutes, seconds.
void set_print_interval(Instrument &in, const Message &m, const Suffixes &)
{
    if (!count_is(in, m, 3))
        return;
    if (const auto t = several<int>(in, m, 0, {{0, limits::max_interval_hours}, {0, 59}, {0, 59}}))
        in.settings.print_interval = {(*t)[0], (*t)[1], (*t)[2]};
}

void print_interval_query(Instrument &in, const Message &, const Suffixes &)
{
    const auto &t = in.settings.print_interval;
    in.reply(two_digit_list({t[0], t[1], t[2]}));
}

// ---------------------------------------------------------------------------
// Stored settings and system

void set_slot_name(Instrument &in, const Message &m, const Suffixes &)
{
    // The range includes the default slot, so that one can be renamed although save_settings does
    // not let its contents be overwritten.
    if (const auto named = name_for(in, m, limits::default_slot))
        in.slot_labels[named->second] = named->first;
}

void slot_name_query(Instrument &in, const Message &m, const Suffixes &)
{
    if (count_is(in, m, 1))
        if (const auto slot = integer(in, m.params[0], 0, limits::default_slot))
            in.reply(in.slot_labels[static_cast<std::size_t>(*slot)]);
}

void register_inputs_query(Instrument &in, const Message &, const Suffixes &)
{
    in.reply(num(in.options().register_inputs));
}

// The clock is moved, not set: the instrument keeps its offset to the PC's time.
void set_date(Instrument &in, const Message &m, const Suffixes &)
{
    if (!count_is(in, m, 3))
        return;
    // The order is year, month, day. These bounds let a date such as 31 February through to the
    // calendar check further down, which answers it with the same out of range error.
    const auto d = several<int>(in, m, 0, {{1900, 3000}, {1, 12}, {1, 31}});
    if (!d)
        return;
    const QDateTime current = in.now();
    const QDateTime wanted(QDate((*d)[0], (*d)[1], (*d)[2]), current.time());
    if (!wanted.isValid()) {
        in.error(data_out_of_range);
        return;
    }
    // The difference is added to the offset already there, not put in its place, because current
    // was read with the earlier shift in effect. The time of day is kept, so moving the date on by
    // one day adds 86400 seconds where no change of daylight saving time lies between.
    in.clock_offset_s += current.secsTo(wanted);
}

// Year in four digits, then month and day in two each, the same order in which set_date reads
// them.
void date_query(Instrument &in, const Message &, const Suffixes &)
{
    const QDate d = in.now().date();
    in.reply(QByteArray::number(d.year()) + "," + two_digit_list({d.month(), d.day()}));
}

void set_time(Instrument &in, const Message &m, const Suffixes &)
{
    if (!count_is(in, m, 3))
        return;
    const auto t = several<int>(in, m, 0, {{0, 23}, {0, 59}, {0, 59}});
    if (!t)
        return;
    // The date is kept and the time shifted: going from 12:00:00 to 11:59:30 adds -30 to the
    // offset. The bounds above already admit nothing but valid times of day, so no further check
    // as in set_date is made.
    const QDateTime current = in.now();
    in.clock_offset_s += current.secsTo(QDateTime(current.date(), QTime((*t)[0], (*t)[1], (*t)[2])));
}

void time_query(Instrument &in, const Message &, const Suffixes &)
{
    const QTime t = in.now().time();
    in.reply(two_digit_list({t.hour(), t.minute(), t.second()}));
}

// ---------------------------------------------------------------------------
// Calibration: accepted while calibrating, a settings conflict otherwise

void calibration_step(Instrument &in, const Message &, const Suffixes &)
{
    // Serves the steps without values directly and is the last stage of those with values. Outside
    // calibration the message is answered with a conflict; within it, the step is accepted and
    // changes nothing.
    if (!in.calibrating)
        in.error(settings_conflict);
}

Handler calibration_values(int count)
{
    return [=](Instrument &in, const Message &m, const Suffixes &) {
        if (!count_is(in, m, count))
            return;
        // The values are checked for being readable and within wide bounds but are not kept. The
        // loop ends at the first bad one, so a single error is queued, and that error comes before
        // the question whether calibration is on at all.
        for (const QByteArray &p : m.params)
            if (!number(in, p, -1e9, 1e9))
                return;
        calibration_step(in, m, {});
    };
}

void calibrate_resistance(Instrument &in, const Message &m, const Suffixes &)
{
    if (!count_is(in, m, 2))
        return;
    // The second test runs just when the range name was good, so one message does not queue two
    // errors. Any fixed range is accepted here; "AUTO" is not, because range_name does not know
    // it.
    if (range_name(in, m.params[0]) && number(in, m.params[1], 0.0, 1e6))
        calibration_step(in, m, {});
}

// ---------------------------------------------------------------------------
// The table

struct Command {
    // Parsed from its text when the table is built; matching a message reads it without changing
    // it.
    Pattern pattern;
    // Part of the key together with the pattern: the same header can stand in the table twice,
    // once as a setting and once as a query, with different handlers.
    bool query;
    Handler run;

    // The handler is taken by value and moved in, so a plain function and the closures from the
    // factory functions above fit the same entry.
    Command(const char *p, bool q, Handler h) : pattern(p), query(q), run(std::move(h)) {}
};

constexpr bool Q = true;  // query
constexpr bool S = false; // setting

const std::vector<Command> &commands()
{
    // Built on the first call and kept for the rest of the run. The search goes from top to
    // bottom, so if two entries of the same kind could match one header, the upper one would win.
    // To add a command that can be both set and read, give it two entries that name the same
    // field.
    static const std::vector<Command> table = {
        // Common commands and status
        {"*IDN", Q, identify},
        {"*RST", S, reset},
        {"*CLS", S, clear_status},
        {"*ESR", Q, event_status_query},
        {"*ESE", S, set_register(&Instrument::ese, 255)},
        {"*ESE", Q, get_register(&Instrument::ese)},
        {"*SRE", S, set_enable(&Instrument::sre, 255, ~0x40)}, // bit 6 is the request itself
        {"*SRE", Q, get_register(&Instrument::sre)},
        {"*OPC", S, operation_complete},
        {"*OPC", Q, operation_complete_query},
        {"*TST", Q, self_test_query},
        {"*SAV", S, save_settings},
        {"*RCL", S, recall_settings},
        {"STATus:OPERation:[EVENt]", Q, operation_event_query},
        {"S:O:C", Q, operation_event_query},
        {"STATus:OPERation:CONDition", Q, operation_condition_query},
        {"STATus:OPERation:ENABle", S, set_enable(&Instrument::oper_enable, 65535)},
        {"STATus:OPERation:ENABle", Q, get_register(&Instrument::oper_enable)},
        {"STATus:QUEStionable:[EVENt]", Q, questionable_event_query},
        {"STATus:QUEStionable:ENABle", S, set_enable(&Instrument::ques_enable, 65535)},
        {"STATus:QUEStionable:ENABle", Q, get_register(&Instrument::ques_enable)},
        {"STATus:QUEStionable:FRESistance:[EVENt]", Q, four_wire_event_query},
        {"SYSTem:ERRor:[NEXT]", Q, next_error_query},

        // Measuring
        {"IN", S, start_measuring},
        {"AB", S, stop_measuring},
        {"FE", Q, last_value_query},
        {"[SENSe]:FRESistance:RANGe", Q, range_in_use_query},

        // Measurement configuration
        {"[SENSe]:AVERage:TCONtrol", S, set_keyword(&Settings::average_type, {"MOVing", "REPeat"})},
        {"[SENSe]:AVERage:TCONtrol", Q, get_keyword(&Settings::average_type, {"MOV", "REP"})},
        {"[SENSe]:AVERage:COUNt", S, set_int(&Settings::average_count, 0, limits::max_average_count)},
        {"[SENSe]:AVERage:COUNt", Q, get_int(&Settings::average_count)},
        {"[SENSe]:FRESistance:LOAD", S, set_keyword(&Settings::load_type, {"REAL", "COMPlex"})},
        {"[SENSe]:FRESistance:LOAD", Q, get_keyword(&Settings::load_type, {"REAL", "COMP"})},
        {"INITiate:CONTinuous", S, set_bool(&Settings::continuous)},
        {"INITiate:CONTinuous", Q, get_int(&Settings::continuous)},
        {"SOURce:VOLTage:LIMit:[STATe]", S, set_bool(&Settings::voltage_limit)},
        {"SOURce:VOLTage:LIMit:[STATe]", Q, get_int(&Settings::voltage_limit)},
        {"[SENSe]:FRESistance:MODE", S, set_keyword(&Settings::fres_mode, {"REFC", "NONC", "ONEC", "STANdard"})},
        {"[SENSe]:FRESistance:MODE", Q, get_keyword(&Settings::fres_mode, {"REFC", "NONC", "ONEC", "STAN"})},
        {"[SENSe]:FRESistance:NPLCycles", S,
         set_keyword(&Settings::nplc, {"MINimum", "MEDium", "MAXimum", "STANdard"})},
        {"[SENSe]:FRESistance:NPLCycles", Q, get_keyword(&Settings::nplc, {"MIN", "MED", "MAX", "STAN"})},
        {"[SENSe]:FRESistance:RANGe:AUTO", S, set_automatic_range},
        {"[SENSe]:FRESistance:RANGe:AUTO", Q, automatic_range_query},
        {"[SENSe]:FRESistance:RANGe:MANual", S, set_range(&Settings::range)},
        {"[SENSe]:FRESistance:RANGe:MANual", Q, range_in_use_query},
        {"[SENSe]:FRESistance:RANGe:LOWer", S, set_range(&Settings::auto_low)},
        {"[SENSe]:FRESistance:RANGe:LOWer", Q, get_range(&Settings::auto_low)},
        {"[SENSe]:FRESistance:RANGe:UPPer", S, set_range(&Settings::auto_high)},
        {"[SENSe]:FRESistance:RANGe:UPPer", Q, get_range(&Settings::auto_high)},
        {"CALCulate:MATH:EXPRession", S, set_keyword(&Settings::display_mode, {"OHM", "DELTa", "LIMit"})},
        {"CALCulate:MATH:EXPRession", Q, get_keyword(&Settings::display_mode, {"OHM", "DELTA", "LIMIT"})},
        {"[SENSe]:FRESistance:REFerence", S, set_number(&Settings::reference, -1e7, 1e7)},
        {"[SENSe]:FRESistance:REFerence", Q, get_limit(&Settings::reference)},
        {"[SENSe]:FRESistance:RESolution", S, set_resolution},
        {"[SENSe]:FRESistance:RESolution", Q, get_keyword(&Settings::resolution, {"0.0005", "0.00005"})},
        {"DISPlay:CONTrast", S, set_number(&Settings::contrast, 0.0, 1.0)},
        {"DISPlay:CONTrast", Q, get_real(&Settings::contrast, 2)},
        {"DISPlay:RANGe", S, set_flag(&Settings::display_options, 0)},
        {"DISPlay:RANGe", Q, get_flag(&Settings::display_options, 0)},
        {"DISPlay:CURRent", S, set_flag(&Settings::display_options, 1)},
        {"DISPlay:CURRent", Q, get_flag(&Settings::display_options, 1)},
        {"DISPlay:TEMPerature", S, set_flag(&Settings::display_options, 2)},
        {"DISPlay:TEMPerature", Q, get_flag(&Settings::display_options, 2)},
        {"DISPlay:SAMPles", S, set_flag(&Settings::display_options, 3)},
        {"DISPlay:SAMPles", Q, get_flag(&Settings::display_options, 3)},
        {"DISPlay:TRIGger", S, set_flag(&Settings::display_options, 4)},
        {"DISPlay:TRIGger", Q, get_flag(&Settings::display_options, 4)},
        {"DISPlay:AUTO", S, set_flag(&Settings::display_options, 5)},
        {"DISPlay:AUTO", Q, get_flag(&Settings::display_options, 5)},
        {"DISPlay:LOAD", S, set_flag(&Settings::display_options, 6)},
        {"DISPlay:LOAD", Q, get_flag(&Settings::display_options, 6)},
        {"DISPlay:MEASurement", S, set_flag(&Settings::display_options, 7)},
        {"DISPlay:MEASurement", Q, get_flag(&Settings::display_options, 7)},

        // Temperature compensation
        {"[SENSe]:TCOMpensation:STATe", S, set_bool(&Settings::tcomp_state)},
        {"[SENSe]:TCOMpensation:STATe", Q, get_int(&Settings::tcomp_state)},
        {"[SENSe]:TCOMpensation:[SOURce]", S,
         set_keyword(&Settings::tcomp_source, {"MANual", "PT100", "UINPut", "IINPut"})},
        {"[SENSe]:TCOMpensation:[SOURce]", Q, get_keyword(&Settings::tcomp_source, {"MAN", "PT100", "UINP", "IINP"})},
        {"[SENSe]:TCOMpensation:TEMPerature:REFerence", S, set_number(&Settings::tcomp_reference, limits::min_temperature, limits::max_temperature)},
        {"[SENSe]:TCOMpensation:TEMPerature:REFerence", Q, get_real(&Settings::tcomp_reference, 2)},
        {"[SENSe]:TCOMpensation:TEMPerature", S, set_number(&Settings::tcomp_manual, limits::min_temperature, limits::max_temperature)},
        {"[SENSe]:TCOMpensation:TEMPerature", Q, temperature_query},
        {"SCALe:PT100", S, set_pt100_scaling},
        {"SCALe:PT100", Q, pt100_scaling_query},
        {"SCALe:VOLTage", S, set_scaling(&Settings::volt_scale, 10.0)},
        {"SCALe:VOLTage", Q, get_scaling(&Settings::volt_scale, "V")},
        {"SCALe:CURRent", S, set_scaling(&Settings::curr_scale, 20.0)},
        {"SCALe:CURRent", Q, get_scaling(&Settings::curr_scale, "MA")},
        {"[SENSe]:TCOMpensation:TCOefficient", S, set_coefficient},
        {"[SENSe]:TCOMpensation:TCOefficient", Q, coefficient_query},
        {"[SENSe]:TCOMpensation:TCOefficient:SELect", S, set_int(&Settings::active_coefficient, 1, 10)},
        {"[SENSe]:TCOMpensation:TCOefficient:SELect", Q, selected_coefficient_query},

        // Comparator and envelope
        {"CALCulate:LIMit:STATe", S, set_bool(&Settings::comparator_state)},
        {"CALCulate:LIMit:STATe", Q, get_int(&Settings::comparator_state)},
        {"CALCulate:LIMit:RELative", S, set_bool(&Settings::relative_mode)},
        {"CALCulate:LIMit:RELative", Q, get_int(&Settings::relative_mode)},
        {"CALCulate:LIMit:FAULt", S, set_keyword(&Settings::fault_mode, {"NONE", "UPPer"})},
        {"CALCulate:LIMit:FAULt", Q, get_keyword(&Settings::fault_mode, {"NONE", "UPP"})},
        {"CALCulate:LIMit:COUNt", S, set_limit_count},
        {"CALCulate:LIMit:COUNt", Q, get_int(&Settings::limit_count)},
        {"CALCulate:LIMit:LOWer", S, set_number(&Settings::lower, -1e7, 1e7)},
        {"CALCulate:LIMit:LOWer", Q, get_limit(&Settings::lower)},
        {"CALCulate:LIMit:UPPer", S, set_number(&Settings::upper, -1e7, 1e7)},
        {"CALCulate:LIMit:UPPer", Q, get_limit(&Settings::upper)},
        {"CALCulate:LIMit:GW#", S, set_four_limit},
        {"CALCulate:LIMit:GW#", Q, four_limit_query},
        {"CALCulate:LIMit:ACKNowledge", Q, limits_acknowledge_query},
        {"CALCulate:LIMit:REPort", Q, class_report_query},
        {"CALCulate:LIMit:CLEar", S, clear_classes},
        {"[SENSe]:ENVelope:STATe", S, set_bool(&Settings::envelope_state)},
        {"[SENSe]:ENVelope:STATe", Q, get_int(&Settings::envelope_state)},
        {"[SENSe]:ENVelope:REPort:DATA", Q, envelope_report_query},
        {"[SENSe]:ENVelope:CLEar", S, clear_envelope},

        // Data logger
        {"DATa:STATe", S, set_bool(&Settings::logger_state)},
        {"DATa:STATe", Q, get_int(&Settings::logger_state)},
        {"DATa:STATe:DEFine", S, set_block_name},
        {"DATa:STATe:NAME", Q, block_name_query},
        {"DATa:SIZE", S, set_block_size},
        {"DATa:SIZE", Q, block_size_query},
        {"DATa:FILTer", S, set_block_filter},
        {"DATa:FILTer", Q, block_filter_query},
        {"DATa:FILTer:XVAL", S, set_filter_count},
        {"DATa:FILTer:XVAL", Q, filter_count_query},
        {"DATa:FILTer:YTIMe", S, set_filter_time},
        {"DATa:FILTer:YTIMe", Q, filter_time_query},
        {"DATa:FILTer:DELTa", S, set_filter_delta},
        {"DATa:FILTer:DELTa", Q, filter_delta_query},
        {"DATa:CLEar", S, clear_block},
        {"DATa:SELect:BLOCk", S, set_int(&Settings::active_block, 0, limits::logger_blocks - 1)},
        {"DATa:SELect:BLOCk", Q, get_int(&Settings::active_block)},
        {"DATa:SELect:NAME", S, select_block_by_name},
        {"DATa:COUNt", Q, block_count_query},
        {"DATa:DATA:ALL", Q, stored_values(1, true)},
        {"DATa:DATA:FRESistance", Q, stored_values(1, false)},
        {"DV", Q, stored_values(7, true)},
        {"DA", Q, stored_values(20, false)},
        {"DATa:MINimum", Q, statistic(0)},
        {"DATa:MAXimum", Q, statistic(1)},
        {"DATa:AVERage", Q, statistic(2)},
        {"DATa:DEViation", Q, statistic(3)},

        // Device access
        {"ACCess:MEASurement", S, set_flag(&Settings::access, 1)},
        {"ACCess:MEASurement", Q, get_flag(&Settings::access, 1)},
        {"ACCess:EXPRession", S, set_flag(&Settings::access, 2)},
        {"ACCess:EXPRession", Q, get_flag(&Settings::access, 2)},
        {"ACCess:PRINter", S, set_flag(&Settings::access, 3)},
        {"ACCess:PRINter", Q, get_flag(&Settings::access, 3)},
        {"ACCess:COMPensation", S, set_flag(&Settings::access, 4)},
        {"ACCess:COMPensation", Q, get_flag(&Settings::access, 4)},
        {"ACCess:CONTrast", S, set_flag(&Settings::access, 5)},
        {"ACCess:CONTrast", Q, get_flag(&Settings::access, 5)},
        {"ACCess:MEMory", S, set_flag(&Settings::access, 6)},
        {"ACCess:MEMory", Q, get_flag(&Settings::access, 6)},
        {"ACCess:COMMunication", S, set_flag(&Settings::access, 7)},
        {"ACCess:COMMunication", Q, get_flag(&Settings::access, 7)},
        {"ACCess:STATus", S, set_flag(&Settings::access, 8)},
        {"ACCess:STATus", Q, get_flag(&Settings::access, 8)},
        {"ACCess:REGister", S, set_flag(&Settings::access, 9)},
        {"ACCess:REGister", Q, get_flag(&Settings::access, 9)},
        {"ACCess:SCALing", S, set_flag(&Settings::access, 10)},
        {"ACCess:SCALing", Q, get_flag(&Settings::access, 10)},
        {"ACCess:DATa", S, set_flag(&Settings::access, 11)},
        {"ACCess:DATa", Q, get_flag(&Settings::access, 11)},
        {"ACCess:CALibration", S, set_flag(&Settings::access, 12)},
        {"ACCess:CALibration", Q, get_flag(&Settings::access, 12)},
        {"ACCess:DATE", S, set_flag(&Settings::access, 13)},
        {"ACCess:DATE", Q, get_flag(&Settings::access, 13)},
        {"ACCess:FAST", S, set_flag(&Settings::access, 14)},
        {"ACCess:FAST", Q, get_flag(&Settings::access, 14)},
        {"ACCess:LIMit:CONFig", S, set_flag(&Settings::access, 15)},
        {"ACCess:LIMit:CONFig", Q, get_flag(&Settings::access, 15)},
        {"ACCess:LIMit:EVALuation", S, set_flag(&Settings::access, 16)},
        {"ACCess:LIMit:EVALuation", Q, get_flag(&Settings::access, 16)},
        {"ACCess:ENVelope:CONFig", S, set_flag(&Settings::access, 17)},
        {"ACCess:ENVelope:CONFig", Q, get_flag(&Settings::access, 17)},
        {"ACCess:ENVelope:EVALuation", S, set_flag(&Settings::access, 18)},
        {"ACCess:ENVelope:EVALuation", Q, get_flag(&Settings::access, 18)},
        {"ACCess:MANRange", S, set_flag(&Settings::access, 19)},
        {"ACCess:MANRange", Q, get_flag(&Settings::access, 19)},

        // Printer output
        {"HCOPy", S, start_printing},
        {"HCOPy:ABORt", S, stop_printing},
        {"HCOPy:ITEM:TEMPerature:STATe", S, set_flag(&Settings::print_items, 0)},
        {"HCOPy:ITEM:TEMPerature:STATe", Q, get_flag(&Settings::print_items, 0)},
        {"HCOPy:ITEM:NUMber:STATe", S, set_flag(&Settings::print_items, 1)},
        {"HCOPy:ITEM:NUMber:STATe", Q, get_flag(&Settings::print_items, 1)},
        {"HCOPy:ITEM:LABel:STATe", S, set_flag(&Settings::print_items, 2)},
        {"HCOPy:ITEM:LABel:STATe", Q, get_flag(&Settings::print_items, 2)},
        {"HCOPy:ITEM:TIME:STATe", S, set_flag(&Settings::print_items, 3)},
        {"HCOPy:ITEM:TIME:STATe", Q, get_flag(&Settings::print_items, 3)},
        {"HCOPy:ITEM:DATE:STATe", S, set_flag(&Settings::print_items, 4)},
        {"HCOPy:ITEM:DATE:STATe", Q, get_flag(&Settings::print_items, 4)},
        {"HCOPy:ITEM:LABel:TEXT", S, set_print_label},
        {"HCOPy:ITEM:LABel:TEXT", Q, print_label_query},
        {"HCOPy:HEADer", S, set_int(&Settings::header_interval, 1, limits::max_header_interval)},
        {"HCOPy:HEADer", Q, get_int(&Settings::header_interval)},
        {"HCOPy:TDST", S, set_print_interval},
        {"HCOPy:TDST", Q, print_interval_query},
        {"HCOPy:NUMber:RESet", S, nothing},

        // Stored settings
        {"MEMory:STATe:DEFine", S, set_slot_name},
        {"MEMory:STATe:NAME", Q, slot_name_query},

        // System
        {"REGister:OUTPut", S, set_register(&Instrument::register_outputs, 7)},
        {"REGister:OUTPut", Q, get_register(&Instrument::register_outputs)},
        {"REGister:INPut", Q, register_inputs_query},
        {"SYSTem:DATE", S, set_date},
        {"SYSTem:DATE", Q, date_query},
        {"SYSTem:TIME", S, set_time},
        {"SYSTem:TIME", Q, time_query},
        {"SYSTem:KLOCk", S, set_switch(&Instrument::keyboard_locked)},
        {"SYSTem:KLOCk", Q, get_switch(&Instrument::keyboard_locked)},

        // Calibration
        {"CALibration:STATe", S, set_switch(&Instrument::calibrating)},
        {"CALibration:FRESistance", S, calibrate_resistance},
        {"CALibration:20MV:LOWer", S, calibration_step},
        {"CALibration:20MV:HIGH", S, calibration_step},
        {"CALibration:20MV:INITiate", S, calibration_step},
        {"CALibration:20MV", S, calibration_values(3)},
        {"CALibration:VOLTage:LOWer", S, calibration_step},
        {"CALibration:VOLTage:HIGH", S, calibration_step},
        {"CALibration:VOLTage:INITiate", S, calibration_step},
        {"CALibration:VOLTage", S, calibration_values(2)},
        {"CALibration:CURRent", S, calibration_values(1)},
        {"CALibration:PT100:LOWer", S, calibration_values(1)},
        {"CALibration:PT100:HIGH", S, calibration_values(1)},
        {"CALibration:PT100", S, calibration_step},
    };
    return table;
}

} // namespace

void execute(Instrument &in, const Message &m)
{
    // A message without a header is told apart from an unknown one: it is a command error, while a
    // header that matches nothing gets the undefined header error at the end.
    if (m.header.isEmpty()) {
        in.error(command_error);
        return;
    }
    const Header header(m.header);
    for (const Command &c : commands()) {
        // Made anew for each entry, so numbers collected during a match that failed cannot reach
        // the handler of a later one.
        Suffixes suffixes;
        // The cheap comparison of the query flag comes first and spares the pattern match for
        // entries of the other kind. A header that exists just as a query is therefore undefined
        // when sent as a setting. The first match ends the search, and from there on the handler
        // answers for parameters and errors.
        if (c.query == m.query && c.pattern.matches(header, &suffixes)) {
            c.run(in, m, suffixes);
            return;
        }
    }
    in.error(undefined_header);
}

} // namespace omx::sim
