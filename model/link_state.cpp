#include "link_state.h"

#include "qv4710.h"

namespace omx {

bool LinkMonitor::is_link_failure(int status)
{
    switch (status) {
    case QV4710_WRITE_FAILED:
    case QV4710_READ_FAILED:
    case QV4710_GPIB_NO_DEVICE:
    case QV4710_SRQ_WAIT_FAILED: // GPIB: no value and no service request within the time-out
    case QV4710_POLL_FAILED:     // GPIB: the serial poll went unanswered
        return true;
    default:
        return status < 0; // the serial line's own errors, or no handle at all
    }
}

bool LinkMonitor::report(int status)
{
    // Only a connected link is lost this way; a lost one is connected again
    // by reading the state anew (set()).
    if (!is_link_failure(status)) {
        failures_ = 0;
        if (state_ != LinkState::silent)
            return false;
        state_ = LinkState::connected;
        return true;
    }
    if (state_ != LinkState::connected && state_ != LinkState::silent)
        return false;
    if (++failures_ >= failures_until_lost) {
        state_ = LinkState::lost;
        return true;
    }
    if (state_ == LinkState::silent)
        return false;
    state_ = LinkState::silent;
    return true;
}

void LinkMonitor::set(LinkState state)
{
    state_ = state;
    failures_ = 0;
}

LinkMonitor &link_monitor()
{
    static LinkMonitor monitor;
    return monitor;
}

} // namespace omx
