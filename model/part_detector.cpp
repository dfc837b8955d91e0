/*
 * Follows one part at a time through waiting, settling and waiting for it to leave, driven only by
 * the readings fed in. While a part settles, its newest values are kept in a window whose spread
 * decides the result, and each call returns at most one event. An empty reading ends the part in
 * either later state and makes the detector ready for the next.
 */
#include "part_detector.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace omx {

void PartDetector::reset()
{
    state_ = State::waiting_for_part;
    window_.clear();
}

PartDetector::Step PartDetector::feed(std::optional<double> ohm, std::int64_t ms)
{
    const bool after_gap = rule_.longest_gap_ms > 0 && last_ms_ && ms - *last_ms_ > rule_.longest_gap_ms;
    last_ms_ = ms;
    // An empty reading after a gap is not caught here; below, it still reports the part as
    // removed.
    if (after_gap && state_ == State::settling && ohm) {
        // still in the fixture: its settling starts anew with this value
        window_.assign(1, *ohm);
        arrived_ms_ = ms;
        return {};
    }
    switch (state_) {
    case State::waiting_for_part:
        if (!ohm)
            return {};
        state_ = State::settling;
        window_.assign(1, *ohm);
        arrived_ms_ = ms;
        return {Event::arrived, *ohm};
    case State::settling:
        if (!ohm) {
            // Copied before reset clears the window, which holds at least one value in this state.
            const double last = window_.back();
            reset();
            return {Event::removed_unsettled, last};
        }
        window_.push_back(*ohm);
        if (static_cast<int>(window_.size()) > std::max(1, rule_.count))
            window_.erase(window_.begin());
        if (static_cast<int>(window_.size()) >= std::max(1, rule_.count)) {
            const auto [lo, hi] = std::minmax_element(window_.begin(), window_.end());
            const double mean = std::accumulate(window_.begin(), window_.end(), 0.0) / static_cast<double>(window_.size());
            // With a mean of 100 and a relative band of 0.001, values from 99.96 to 100.04 settle:
            // 0.08 against 0.1.
            const double band = std::max(rule_.band_absolute, rule_.band_relative * std::fabs(mean));
            if (*hi - *lo <= band) {
                state_ = State::waiting_for_leave;
                return {Event::settled, mean};
            }
        }
        // Checked after the window, so a late reading that completes a steady window still counts
        // as settled.
        if (static_cast<double>(ms - arrived_ms_) > rule_.time_limit_s * 1000.0) {
            state_ = State::waiting_for_leave;
            return {Event::not_settled, *ohm};
        }
        return {};
    case State::waiting_for_leave:
        if (ohm)
            return {};
        reset();
        return {Event::left, 0};
    }
    return {};
}

} // namespace omx
