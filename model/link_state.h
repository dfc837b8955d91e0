// The state of the link to the instrument, followed from the status of every
// exchange: a run of failed exchanges means the instrument is lost.
#pragma once

namespace omx {

// silent: connected, but the last exchange got no answer (lost after
// failures_until_lost in a row).
enum class LinkState { none, connected, silent, lost, reconnecting };

// Exchanges that fail in a row before the link counts as lost.
inline constexpr int failures_until_lost = 3;

class LinkMonitor {
public:
    // True when the status says the instrument did not answer at all (the
    // line failed, timed out, hung up, or no device is there); an answer of
    // any kind is not: a refusal, "nothing to send", a byte or reply the
    // protocol does not allow, one too long or unreadable.
    static bool is_link_failure(int status);

    // One exchange's status; true when it changed the state (connected to
    // silent at the first failure, back at the next answer, lost at the
    // failures_until_lost-th failure in a row).
    bool report(int status);

    LinkState state() const { return state_; }
    void set(LinkState state);

private:
    LinkState state_ = LinkState::none;
    int failures_ = 0;
};

// The link of the program to its instrument, fed with every exchange by the
// program's supervision (none where nothing feeds it); transfers ask it
// whether to go on.
LinkMonitor &link_monitor();

} // namespace omx
