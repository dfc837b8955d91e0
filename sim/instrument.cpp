/*
 * Simulates a resistance meter whose measurements are made on demand: receive(), serial_poll() and
 * service_requested() first call advance(), which catches up on the samples that have fallen due.
 * Each sample runs from raw_resistance() through compensation, averaging, ranging and
 * classification in produce_value(), then into the envelope, the logger and the event registers.
 * Commands reach execute() through receive(), and reply text gathers in output_ until
 * take_output() moves it out. These entry points hold mutex_ while advance() locks it again, so
 * the mutex must allow relocking by the same thread.
 */
#include "instrument.h"

#include <algorithm>
#include <cmath>

#include "command_tables.h"
#include "commands.h"
#include "number_text.h"

namespace omx::sim {

namespace {

constexpr int MEASURING = 0x10;
constexpr int VALUE_AVAILABLE = 0x100;
constexpr int CALIBRATING = 0x01;
constexpr int QUES_FRES_SUMMARY = 0x200;

// Full scale of the ranges 1..7 in Ohm.

int two_digit_number(const QByteArray &text, int pos)
{
    // mid() past the end gives an empty text, so a short or non-numeric field yields 0, just like
    // a real "00".
    const QByteArray part = text.mid(pos, 2);
    bool ok = false;
    const int v = part.toInt(&ok);
    return ok ? v : 0;
}

} // namespace

bool Identity::new_generation() const
{
    // Characters 3 and 4 are compared as a two-digit year and 1 and 2 as a number within it:
    // "x0497" gives 97 and 4, which is new, while "x0397" is not.
    const int year = two_digit_number(firmware, 3);
    if (year == 97)
        return two_digit_number(firmware, 1) >= 4;
    // Two-digit years wrap at the century: 98, 99 and 00 to 49 count as later than 97, and 50 to
    // 96 as earlier.
    return year > 97 || year < 50;
}

Settings::Settings()
{
    for (int i = 1; i <= 19; ++i)
        access[i] = 1;
}

Instrument::Instrument(const Options &options) : options_(options), random_(options.seed)
{
    clock_.start();
    logger_capacity = options_.identity.new_generation() ? 64000 : 20000;
    const int default_size = options_.identity.new_generation() ? 1000 : 500;
    for (int b = 0; b < qv4710::limits::logger_blocks; ++b) {
        blocks[b].name = "BLOCK_" + QByteArray::number(b);
        blocks[b].size = default_size;
    }
    for (int s = 0; s < qv4710::limits::default_slot; ++s)
        slot_labels[s] = "SETUP_" + QByteArray::number(s);
    slot_labels[qv4710::limits::default_slot] = "DEFAULT";
    slot_settings.fill(Settings());
}

QDateTime Instrument::now() const
{
    // Only the calendar time is shifted. Sampling runs on clock_, so changing the offset moves
    // logger time stamps without disturbing the measuring rhythm.
    return QDateTime::currentDateTime().addSecs(clock_offset_s);
}

// Works on a copy and returns it with one more fault set, so faults can be combined by chaining
// calls. Only delay and four_wire use value.
Faults with_fault(Faults faults, Fault fault, int value)
{
    switch (fault) {
    case Fault::no_reply: faults.no_reply = true; break;
    case Fault::nak: faults.nak = true; break;
    case Fault::eot: faults.eot = true; break;
    case Fault::garbage: faults.garbage = true; break;
    case Fault::delay: faults.delay_ms = value; break;
    case Fault::closed: faults.closed = true; break;
    case Fault::stuck_measuring: faults.stuck_measuring = true; break;
    case Fault::over_long: faults.over_long = true; break;
    case Fault::four_wire: faults.questionable = value; break;
    }
    return faults;
}

Faults Instrument::faults()
{
    std::lock_guard lock(mutex_);
    return faults_;
}

void Instrument::set_faults(const Faults &f)
{
    std::lock_guard lock(mutex_);
    faults_ = f;
}

void Instrument::set_source(const ValueSource &s)
{
    std::lock_guard lock(mutex_);
    options_.source = s;
    // The script position and the time base of drift and parts start over, so a new source begins
    // at its own beginning.
    script_index_ = 0;
    source_start_ms_ = clock_.elapsed();
}

std::vector<LogEntry> Instrument::log()
{
    std::lock_guard lock(mutex_);
    return log_;
}

void Instrument::clear_log()
{
    std::lock_guard lock(mutex_);
    log_.clear();
}

void Instrument::set_log_sink(std::function<void(const LogEntry &)> sink)
{
    std::lock_guard lock(mutex_);
    log_sink_ = std::move(sink);
}

void Instrument::receive(const QByteArray &message)
{
    std::lock_guard lock(mutex_);
    // Values already due are made before the commands run, so they still follow the settings that
    // were in force when they fell due.
    advance();
    const LogEntry entry{clock_.elapsed(), message};
    log_.push_back(entry);
    // The sink runs with mutex_ held, so a slow sink holds up other threads that use the
    // instrument.
    if (log_sink_)
        log_sink_(entry);
    // A new message discards an unread reply, as a real instrument does.
    output_.reset();
    for (const QByteArray &part : message.split(';')) {
        if (part.trimmed().isEmpty())
            continue;
        execute(*this, parse_message(part));
    }
}

std::optional<QByteArray> Instrument::take_output()
{
    std::lock_guard lock(mutex_);
    std::optional<QByteArray> out = std::move(output_);
    // Moving from an optional leaves it engaged, so without this reset the next call would return
    // a leftover instead of no reply.
    output_.reset();
    if (out && faults_.over_long)
        out->append(QByteArray(400, '9'));
    return out;
}

void Instrument::reply(const QByteArray &text)
{
    // Replies of one message are joined in order: two queries answering 1 and 2 give "1;2".
    if (output_)
        output_->append(';').append(text);
    else
        output_ = text;
}

void Instrument::error(int number)
{
    esr |= errors.push(number);
    update_service_request();
}

void Instrument::device_clear()
{
    std::lock_guard lock(mutex_);
    // Only the waiting reply is dropped; settings, status registers and a running measurement stay
    // as they are.
    output_.reset();
}

int Instrument::serial_poll()
{
    std::lock_guard lock(mutex_);
    advance();
    int stb = 0;
    if (oper_event & oper_enable)
        stb |= 0x80;
    if (ques_event & ques_enable)
        stb |= 0x08;
    if (esr & ese)
        stb |= 0x20;
    if (rqs)
        stb |= 0x40;
    // Polling withdraws the request but leaves the event registers and previous_summary_ alone, so
    // the same standing condition does not request service again. With esr & ese set and a request
    // pending, the first poll returns 0x60 and the next 0x20.
    rqs = false;
    return stb;
}

bool Instrument::service_requested()
{
    std::lock_guard lock(mutex_);
    advance();
    return rqs;
}

// A request for service is raised when an enabled summary bit becomes true.
void Instrument::update_service_request()
{
    int summary = 0;
    if (oper_event & oper_enable)
        summary |= 0x80;
    if (ques_event & ques_enable)
        summary |= 0x08;
    if (esr & ese)
        summary |= 0x20;
    const int requested = summary & sre;
    // Compares with the previous state to find rising bits: going from 0x20 to 0xA0 raises a
    // request for 0x80, while staying at 0x20 raises none. A bit must be seen low here, or be
    // reset by clear_status(), before it can request again.
    if (requested & ~previous_summary_)
        rqs = true;
    previous_summary_ = requested;
}

void Instrument::clear_status()
{
    esr = 0;
    oper_event = 0;
    ques_event = 0;
    fres_event = 0;
    errors.clear();
    rqs = false;
    // Forgetting the old summary lets the next enabled event count as a new rise. The enable masks
    // are kept.
    previous_summary_ = 0;
}

void Instrument::reset_settings()
{
    // The default slot is overwritten along with the active settings, so recalling it later also
    // gives the initial values.
    settings = slot_settings[qv4710::limits::default_slot] = Settings();
    stop_measuring();
}

double Instrument::temperature() const
{
    const Settings &s = settings;
    switch (s.tcomp_source) {
    case 1:
        return options_.pt100_temperature;
    case 2: {
        // Elements 0 and 1 are the input's end points and 2 and 3 the matching temperatures. With
        // 0, 10, 0, 100 an input of 2.5 gives 25. Equal end points return the first temperature,
        // which avoids a division by zero.
        const double span = s.volt_scale[1] - s.volt_scale[0];
        if (span == 0)
            return s.volt_scale[2];
        return s.volt_scale[2] + (options_.input_voltage - s.volt_scale[0]) * (s.volt_scale[3] - s.volt_scale[2]) / span;
    }
    case 3: {
        const double span = s.curr_scale[1] - s.curr_scale[0];
        if (span == 0)
            return s.curr_scale[2];
        return s.curr_scale[2] + (options_.input_current - s.curr_scale[0]) * (s.curr_scale[3] - s.curr_scale[2]) / span;
    }
    default:
        return s.tcomp_manual;
    }
}

QByteArray Instrument::format_value(double ohm, int range) const
{
    // In the unit of the range; four decimals at the finer resolution, three
    // at the coarser one.
    const qv4710::Range &r = qv4710::range_of(range);
    const int decimals = settings.resolution == 0 ? r.decimals - 1 : r.decimals;
    return QByteArray::fromStdString(qv4710::fixed(ohm * r.unit->per_ohm, decimals)) + r.unit->word;
}

QByteArray Instrument::format_limit(double ohm) const
{
    const double a = std::fabs(ohm);
    // The magnitude picks the unit, so negative limits scale like positive ones; zero stays in
    // ohms instead of falling to milliohms.
    const qv4710::Unit &unit = (a != 0 && a < 1.0) ? qv4710::milliohm : a >= 1000.0 ? qv4710::kiloohm : qv4710::ohm;
    return QByteArray::fromStdString(qv4710::fixed(ohm * unit.per_ohm, 4)) + unit.word;
}

bool Instrument::limits_in_order() const
{
    // The comparison is strict, so two equal limits count as out of order.
    const Settings &s = settings;
    if (s.limit_count == 4)
        return s.gw[1] < s.gw[2] && s.gw[2] < s.gw[3] && s.gw[3] < s.gw[4];
    return s.lower < s.upper;
}

QByteArray Instrument::class_report() const
{
    const auto &c = class_counts;
    if (settings.limit_count == 4)
        return "LOLO " + QByteArray::number(c[0]) + ",LO " + QByteArray::number(c[1]) + ",GO " +
               QByteArray::number(c[2]) + ",HI " + QByteArray::number(c[3]) + ",HIHI " + QByteArray::number(c[4]);
    return "LO " + QByteArray::number(c[1]) + ",GO " + QByteArray::number(c[2]) + ",HI " + QByteArray::number(c[3]);
}

QByteArray Instrument::envelope_report() const
{
    // produce_value() sets minimum and maximum together, so testing one covers both. The third
    // figure reported is the spread between them.
    if (!envelope_min)
        return "ENVELOPE CLEARED";
    return format_value(*envelope_min, current_range) + "," + format_value(*envelope_max, current_range) + "," +
           format_value(*envelope_max - *envelope_min, current_range);
}

int Instrument::total_block_sizes() const
{
    int sum = 0;
    for (const LoggerBlock &b : blocks)
        sum += b.size;
    return sum;
}

qint64 Instrument::sample_period_ms() const
{
    return qv4710::value_period_of_integration_time(settings.nplc);
}

void Instrument::start_measuring()
{
    measuring = true;
    oper_event &= ~VALUE_AVAILABLE; // a new measurement: a value of the last one is no longer new
    // With fres_mode 0 the first finished value after a start is reported as "000" and kept out of
    // classes, envelope and logger.
    reference_pending_ = settings.fres_mode == 0;
    window_.clear();
    next_sample_ms_ = clock_.elapsed() + sample_period_ms();
}

void Instrument::stop_measuring()
{
    measuring = false;
}

void Instrument::advance()
{
    std::lock_guard lock(mutex_);
    const qint64 now = clock_.elapsed();
    while (measuring && now >= next_sample_ms_) {
        // The due time moves on by whole periods, not from now, so late calls lose no samples and
        // cause no drift. With a period of 200, a due time of 1000 and now at 1450, samples are
        // made for 1000, 1200 and 1400, and the next is due at 1600. A single measurement ends the
        // loop by clearing measuring.
        next_sample_ms_ += sample_period_ms();
        produce_value();
    }
}

double Instrument::raw_resistance()
{
    const ValueSource &s = options_.source;
    double value = s.value;
    if (s.kind == ValueSource::script && !s.sequence.empty()) {
        // The sequence repeats from its start when used up, and its values are returned exactly,
        // without noise.
        value = s.sequence[static_cast<std::size_t>(script_index_) % s.sequence.size()];
        ++script_index_;
        return value;
    }
    if (s.kind == ValueSource::parts) {
        const std::optional<double> part = part_resistance(s.part_steps, (clock_.elapsed() - source_start_ms_) / 1000.0);
        if (!part)
            return open_input_ohm;
        value = *part;
    }
    // Drift is linear in the seconds since the source was set: 0.001 per second gives a factor of
    // 1.01 after 10 s.
    if (s.kind == ValueSource::drift)
        value *= 1.0 + s.drift_per_second * ((clock_.elapsed() - source_start_ms_) / 1000.0);
    std::normal_distribution<double> noise(0.0, s.noise);
    return value * (1.0 + noise(random_));
}

void Instrument::produce_value()
{
    const Settings &s = settings;
    double ohm = raw_resistance();
    if (s.tcomp_state) {
        // Coefficients are in millionths per degree. With 4000 and a temperature 10 degrees above
        // the reference, the value is divided by 1.04.
        const double alpha = s.coefficient[std::clamp(s.active_coefficient, 1, 10)] * 1e-6;
        ohm /= 1.0 + alpha * (temperature() - s.tcomp_reference);
    }
    // Averaging: moving over the last n values, repeating over blocks of n.
    const int n = std::max(1, s.average_count);
    window_.push_back(ohm);
    if (static_cast<int>(window_.size()) > n)
        window_.erase(window_.begin());
    // An unfinished block produces nothing: no text, no event, and measuring stays on, so a single
    // measurement runs on until n samples are in.
    if (s.average_type == 1 && static_cast<int>(window_.size()) < n)
        return;
    double mean = 0;
    for (double v : window_)
        mean += v;
    mean /= static_cast<double>(window_.size());
    if (s.average_type == 1)
        window_.clear();

    // Range: the fixed one, or the smallest allowed one that holds the value.
    bool over_range = false;
    if (s.range > 0) {
        current_range = s.range;
        over_range = std::fabs(mean) >= qv4710::range_of(s.range).full_scale;
    } else {
        // Starts at the highest allowed range, so a value that fits none remains there and is
        // flagged below. A value equal to full scale no longer fits.
        current_range = s.auto_high;
        for (int r = std::max(1, s.auto_low); r <= s.auto_high; ++r)
            if (std::fabs(mean) < qv4710::range_of(r).full_scale) {
                current_range = r;
                break;
            }
        over_range = std::fabs(mean) >= qv4710::range_of(current_range).full_scale;
    }

    int fres = faults_.questionable;
    if (over_range)
        fres |= 0x08; // overdriven
    QByteArray text;
    if (reference_pending_) {
        reference_pending_ = false;
        text = "000"; // the reference measurement after a start
    } else {
        // classify() can return without choosing a class, so GO is set first; otherwise the
        // previous value's class would be shown and logged.
        last_class_ = 2;
        classify(mean, fres != 0);
        static const char *const words[5] = {"LOLO", "LO", "GO", "HI", "HIHI"};
        if (fres != 0)
            text = ">>>";
        else if (s.display_mode == 1)
            text = (mean - s.reference >= 0 ? "+" : "") + format_value(mean - s.reference, current_range);
        else if (s.display_mode == 2)
            text = s.comparator_state ? QByteArray(words[last_class_]) : QByteArray("-----");
        else
            text = format_value(mean, current_range);
    }
    last_value = text;
    ++values_made;
    if (log_sink_)
        log_sink_(LogEntry{clock_.elapsed(), text, values_made});

    // Questionable values and the reference measurement would distort the extremes. The envelope
    // follows the averaged value, whatever the display mode shows.
    if (s.envelope_state && fres == 0 && text != "000") {
        envelope_min = std::min(envelope_min.value_or(mean), mean);
        envelope_max = std::max(envelope_max.value_or(mean), mean);
    }
    if (s.logger_state && text != "000")
        store_in_logger(mean, fres ? QByteArray(">>>") : format_value(mean, current_range),
                        fres != 0 || (s.comparator_state && last_class_ != 2));

    // The reference measurement also counts as an available value.
    oper_event |= VALUE_AVAILABLE;
    if (fres) {
        fres_event |= fres;
        ques_event |= QUES_FRES_SUMMARY;
    }
    if (!s.continuous)
        measuring = false;
    // Comes after both event registers are updated, so one check covers everything this value
    // changed.
    update_service_request();
}

void Instrument::classify(double ohm, bool over_range)
{
    const Settings &s = settings;
    if (!s.comparator_state)
        return;
    const double v = s.relative_mode ? ohm - s.reference : ohm;
    int c = 2;
    if (over_range) {
        if (s.fault_mode == 0)
            return; // not counted
        // A questionable value counts as the highest class in use: HIHI with four limits, HI with
        // two.
        c = s.limit_count == 4 ? 4 : 3;
    } else if (s.limit_count == 4) {
        // Values on the inner limits are GO and values on the outer ones are still LO or HI. With
        // limits 1, 2, 3 and 4, a value of 3 is GO, 4 is HI and 4.1 is HIHI.
        c = v < s.gw[1] ? 0 : v < s.gw[2] ? 1 : v <= s.gw[3] ? 2 : v <= s.gw[4] ? 3 : 4;
    } else {
        c = v < s.lower ? 1 : v > s.upper ? 3 : 2;
    }
    last_class_ = c;
    ++class_counts[static_cast<std::size_t>(c)];
}

void Instrument::store_in_logger(double ohm, const QByteArray &text, bool failure)
{
    LoggerBlock &b = blocks[static_cast<std::size_t>(settings.active_block)];
    bool store = true;
    switch (b.filter) {
    case 1: store = !failure; break;
    case 2: store = failure; break;
    // Stores the first value and then one in xval: with 3, numbers 1, 4 and 7. The divisor is kept
    // at 2 or more because a remainder of 1 never occurs with 1, and 0 cannot divide; xval of 1 or
    // less stores everything.
    case 3: store = (++b.seen % std::max(2, b.xval)) == 1 || b.xval <= 1; break;
    case 4: {
        const qint64 interval = b.hours * 3600 + b.minutes * 60 + b.seconds;
        store = b.values.empty() || b.values.back().time.secsTo(now()) >= interval;
        break;
    }
    // Compares with the last stored value, not the last measured one, so a slow creep is still
    // recorded once it adds up to delta.
    case 5: store = b.values.empty() || std::fabs(ohm - b.values.back().ohm) >= b.delta; break;
    default: break;
    }
    if (!store)
        return;
    if (static_cast<int>(b.values.size()) >= b.size) {
        settings.logger_state = 0; // the block is full: logging has finished
        return;
    }
    b.values.push_back(LoggedValue{ohm, text, now()});
    // Logging ends with the value that fills the block, so the state already reads as finished
    // before another sample arrives.
    if (static_cast<int>(b.values.size()) >= b.size)
        settings.logger_state = 0;
}

void Instrument::fill_logger()
{
    std::lock_guard lock(mutex_);
    const QDateTime start = now().addSecs(-3600);
    const int counts[4] = {500, 123, 45, 7};
    for (int b = 0; b < 4; ++b) {
        LoggerBlock &block = blocks[static_cast<std::size_t>(b)];
        block.values.clear();
        // A block smaller than its sample count is only filled to its size.
        const int n = std::min(counts[b], block.size);
        for (int i = 0; i < n; ++i) {
            // Gives a ripple of 1 % around the source value, with each block shifted 0.1 % from
            // the one before so their contents differ.
            const double ohm = options_.source.value * (1.0 + 0.01 * std::sin(i / 10.0) + 0.001 * b);
            block.values.push_back(LoggedValue{ohm, format_value(ohm, 3), start.addMSecs(i * 1500LL)});
        }
    }
}

} // namespace omx::sim
