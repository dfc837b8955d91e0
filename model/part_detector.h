// Parts measured one by one in a fixture: from the stream of readings (a
// value, or none while the input is open or over range) it tells when a part
// arrived, when its reading settled (and at what value), when it did not
// settle in time, and when it was taken out. Pure; no timers, no widgets.
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

namespace omx {

struct SettleRule {
    int count = 5;                  // values in a row ...
    double band_relative = 1e-3;    // ... within this share of their mean
    double band_absolute = 0;       // ... or within this many Ohm, whichever is wider
    double time_limit_s = 5;        // from the part's first value; then it did not settle
    // Readings further apart than this (the values were not read meanwhile:
    // a dialog open, the program held up) start a settling part's settling
    // anew with the next value, so that the time without readings does not
    // count against it; 0: no such gap.
    std::int64_t longest_gap_ms = 0;
};

class PartDetector {
public:
    enum class State { waiting_for_part, settling, waiting_for_leave };
    // removed_unsettled: taken out before its reading settled (the part
    // still counts, with its last value); left: taken out after its value.
    enum class Event { none, arrived, settled, not_settled, removed_unsettled, left };
    struct Step {
        Event event = Event::none;
        double ohm = 0; // settled: the mean of the values in the band; not settled, removed: the last value
    };

    explicit PartDetector(const SettleRule &rule = {}) : rule_(rule) {}

    // One reading at `ms` (any steady clock); none for an open input or over range.
    Step feed(std::optional<double> ohm, std::int64_t ms);
    State state() const { return state_; }
    // Start over: the next value is a new part.
    void reset();
    // The longest gap between readings (see SettleRule), as the pace of
    // reading changes.
    void set_longest_gap(std::int64_t ms) { rule_.longest_gap_ms = ms; }

private:
    SettleRule rule_;
    State state_ = State::waiting_for_part;
    std::vector<double> window_;
    std::int64_t arrived_ms_ = 0;
    std::optional<std::int64_t> last_ms_; // the reading before
};

} // namespace omx
