/*
 * Sorts exchange statuses into answered and unanswered and counts the latter in an atomic that is
 * not reset here, so callers compare two readings instead of clearing it.
 */
#include "exchange_tally.h"

#include <atomic>

#include "link_state.h"
#include "qv4710.h"

namespace omx {

namespace {
std::atomic<std::int64_t> without_answer{0};
}

bool brought_no_answer(int status)
{
    return LinkMonitor::is_link_failure(status) || status == QV4710_REFUSED || status == QV4710_REPLY_TOO_LONG ||
           status == QV4710_PROTOCOL_ERROR || status == QV4710_REPLY_UNREADABLE;
}

void tally_exchange(int status)
{
    if (brought_no_answer(status))
        ++without_answer;
}

std::int64_t exchanges_without_answer()
{
    return without_answer.load();
}

} // namespace omx
