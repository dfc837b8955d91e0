// The virtual Ohmsentrix 4710: its settings, status model, measurement
// engine, comparator, envelope, data logger and stored-settings slot_settings. The
// links (serial frames, GPIB) hand it one message at a time; every public
// operation locks the instrument, so a test may inspect it or set faults
// from another thread.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <random>
#include <vector>

#include "command_tables.h"
#include "scpi_errors.h"
#include "scpi_syntax.h"
#include "value_script.h"

namespace omx::sim {

// The virtual instrument reads SCPI as the program's server does.
using scpi::Header;
using scpi::Message;
using scpi::Pattern;
using scpi::boolean_param;
using scpi::header_matches;
using scpi::integer_param;
using scpi::number_param;
using scpi::parse_message;

using namespace scpi; // the instrument keeps the SCPI error queue of every device


// What an open input (no part in the fixture) reads: beyond every range.
inline constexpr double open_input_ohm = 1e12;

struct Identity {
    QByteArray manufacturer = "quorvel";
    QByteArray model = "Ohmsentrix 4710";
    QByteArray serial_number = "471012345";
    QByteArray firmware = "V1210"; // month 12, year (20)10: the newer generation
    QByteArray field5 = "1.07";
    // The rule of the operating program: year digits at 3..4, month at 1..2.
    bool new_generation() const;
};

// Faults a test or the command line can switch on.
struct Faults {
    bool no_reply = false;        // command frames get no answer at all (GPIB: no device answers)
    bool nak = false;             // every command frame is refused with NAK
    bool eot = false;             // every reply request is answered with EOT
    bool garbage = false;         // answers are replaced by bytes outside the protocol
    int delay_ms = 0;             // every answer comes this much later
    bool closed = false;          // the link is hung up
    bool stuck_measuring = false; // the measuring bit never clears
    bool over_long = false;       // replies are longer than any buffer
    int questionable = 0;         // four-wire questionable bits reported with every value
};

// One kind of fault, as the command line, the tests and the soak run switch
// them on (the fields of Faults).
enum class Fault { no_reply, nak, eot, garbage, delay, closed, stuck_measuring, over_long, four_wire };

// `faults` with `fault` switched on as well; `value` is the delay in ms of
// `delay` and the questionable bits of `four_wire`.
Faults with_fault(Faults faults, Fault fault, int value = 0);

// Where measured resistances come from.
struct ValueSource {
    enum Kind { fixed, drift, script, parts } kind = fixed;
    double value = 12.3456; // Ohm
    double noise = 0.0002;  // relative standard deviation
    double drift_per_second = 0.001; // relative change per second for `drift`
    std::vector<double> sequence;    // `script`: values in Ohm, repeated
    std::vector<PartStep> part_steps; // `parts`: parts in the fixture, repeated from the start
};

struct Options {
    Identity identity;
    ValueSource source;
    double pt100_temperature = 23.4; // °C at a PT100 sensor
    double input_voltage = 2.5;      // V at the voltage input
    double input_current = 12.0;     // mA at the current input
    int register_inputs = 0;
    int gpib_address = 10;
    int wire_baud = 0; // bytes in both directions take their time at this baud rate (0: none)
    unsigned seed = 4710;
};

// Everything "*SAV" stores and "*RCL" and "*RST" set.
struct Settings {
    int average_type = 0, average_count = 0, load_type = 0, continuous = 1, voltage_limit = 0;
    int fres_mode = 3, nplc = 3;
    int range = 0, auto_low = 1, auto_high = 7;
    int display_mode = 0, resolution = 1;
    double reference = 0.0;
    std::array<int, 8> display_options{1, 1, 1, 1, 1, 1, 1, 1};
    double contrast = 0.5;

    int tcomp_state = 0, tcomp_source = 0;
    double tcomp_reference = 20.0, tcomp_manual = 20.0;
    std::array<int, 11> coefficient{0, 3930, 3800, 4300, 4000, 6000, 200, 0, 0, 0, 0};
    int active_coefficient = 1;
    std::array<double, 4> volt_scale{0.0, 10.0, -50.0, 150.0};
    std::array<double, 4> curr_scale{4.0, 20.0, -50.0, 150.0};
    std::array<double, 3> pt100_scale{100.0, 0.0039083, -0.0000005775};

    int comparator_state = 0, relative_mode = 0, fault_mode = 0, limit_count = 2;
    double lower = 10.0, upper = 15.0;
    std::array<double, 5> gw{0.0, 8.0, 10.0, 15.0, 20.0}; // GW1..GW4 at 1..4
    int envelope_state = 0;

    int logger_state = 0, active_block = 0;

    std::array<int, 5> print_items{0, 0, 0, 0, 0}; // temperature, number, label, time, date
    QByteArray print_label = "LABEL";
    int header_interval = 10;
    std::array<int, 3> print_interval{0, 0, 10};

    std::array<int, 20> access{}; // 1..19, set to 1 by the constructor

    Settings();
};

struct LoggedValue {
    double ohm = 0.0;
    QByteArray text;
    QDateTime time;
};

struct LoggerBlock {
    QByteArray name;
    int size = 0;
    int filter = 0, xval = 2, hours = 0, minutes = 0, seconds = 1;
    double delta = 0.001;
    std::vector<LoggedValue> values;
    int seen = 0; // values offered since the filter last stored one (XVAL)
};

struct LogEntry {
    qint64 ms;              // since the instrument started
    QByteArray text;        // the message as received, or the value made
    std::int64_t value = 0; // a value made: its number (1, 2, ... since the start); 0 for a message
};

class Instrument {
public:
    explicit Instrument(const Options &options = Options());

    // One message from the PC (without its line end). A query leaves its
    // reply in the output.
    void receive(const QByteArray &message);
    // The reply waiting to be read (taken out), if any.
    std::optional<QByteArray> take_output();

    // GPIB: device clear, serial poll (clears the request), service request line.
    void device_clear();
    int serial_poll();
    bool service_requested();
    int gpib_address() const { return options_.gpib_address; }

    // Lets time pass: produces the values due by now.
    void advance();

    Faults faults();
    void set_faults(const Faults &f);
    void set_source(const ValueSource &s);

    // Every message received, in order.
    std::vector<LogEntry> log();
    void clear_log();
    // Receives every message and, numbered, every value made, in order (called
    // with the instrument locked, in the simulator's thread).
    void set_log_sink(std::function<void(const LogEntry &)> sink);

    // Fills the data logger with generated values (for a quick read-out).
    void fill_logger();

    // Read access for tests.
    template <typename F>
    auto inspect(F &&f)
    {
        std::lock_guard lock(mutex_);
        return f(*this);
    }

    // State, for handlers and inspection (under the lock).
    Settings settings;
    std::array<Settings, qv4710::limits::memory_slots> slot_settings;
    std::array<QByteArray, qv4710::limits::memory_slots> slot_labels;
    std::array<LoggerBlock, qv4710::limits::logger_blocks> blocks;
    int logger_capacity = 0;
    std::array<int, 5> class_counts{}; // LOLO, LO, GO, HI, HIHI
    bool measuring = false;
    bool printing = false;
    bool calibrating = false;
    bool keyboard_locked = false;
    int register_outputs = 0;
    qint64 clock_offset_s = 0;
    QByteArray last_value = "0.00000OHM";
    std::int64_t values_made = 0; // every value finished since the simulator started
    int current_range = 3; // the range in use, 1..7
    std::optional<double> envelope_min, envelope_max;
    int oper_event = 0, oper_enable = 0, ques_event = 0, ques_enable = 0, fres_event = 0;
    int esr = 0, ese = 0, sre = 0;
    bool rqs = false;
    ErrorQueue errors;

    const Options &options() const { return options_; }
    QDateTime now() const;

    // Used by the command handlers.
    void reply(const QByteArray &text);
    void error(int number);
    void start_measuring();
    void stop_measuring();
    void reset_settings();
    void clear_status();
    QByteArray format_value(double ohm, int range) const;
    QByteArray format_limit(double ohm) const;
    double temperature() const;
    bool limits_in_order() const;
    QByteArray class_report() const;
    QByteArray envelope_report() const;
    void update_service_request();
    int total_block_sizes() const;

private:
    void produce_value();
    void store_in_logger(double ohm, const QByteArray &text, bool failure);
    void classify(double ohm, bool over_range);
    double raw_resistance();
    qint64 sample_period_ms() const;

    mutable std::recursive_mutex mutex_;
    Options options_;
    Faults faults_;
    std::optional<QByteArray> output_;
    std::vector<LogEntry> log_;
    std::function<void(const LogEntry &)> log_sink_;
    QElapsedTimer clock_;
    std::mt19937 random_;
    qint64 next_sample_ms_ = 0;
    bool reference_pending_ = false;
    std::vector<double> window_; // averaging
    int script_index_ = 0;
    qint64 source_start_ms_ = 0; // a new source starts at its beginning: the parts' cycle, the drift
    int previous_summary_ = 0; // enabled summary bits at the last update
    int last_class_ = 2;       // comparator class of the last value
};

} // namespace omx::sim
