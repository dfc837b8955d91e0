// omx4710ctl's link to the instrument: how it is named and reached, whether
// it is lost, and what the command under way leaves behind when it ends
// early (a signal, a lost link, a closed standard output).
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

#include "link_state.h"
#include "text_file.h"

class QElapsedTimer;
class QTimer;

namespace omx::ctl {

void exchange_done(int status);

class Link {
public:
    // Set by the command line.
    double reply_timeout_seconds = 10.0;
    QString resource; // as --resource named it; empty: by --serial, --gpib or Com.stp

    // What the command under way leaves behind when it ends early.
    bool connected = false;
    bool measuring = false;          // the instrument measures for us
    std::optional<WholeFile> aside;  // a file written aside, not yet in place
    // When the link is lost: says what was not done and gives the exit code
    // (the tool ends then), or nothing to let the command under way go on
    // (a transfer is then cancelled, with the line closed; a log connects
    // again by itself).
    std::function<std::optional<int>()> when_lost;
    bool loop_ends_on_signal = false; // log, serve: a signal ends their loop, which closes the files
    // True while the driver waits for the instrument and the server's clients
    // are served meanwhile (the driver takes no call then).
    bool in_driver_wait = false;

    LinkState state() const { return monitor_.state(); }
    bool lost() const { return monitor_.state() == LinkState::lost; }
    void set_lost() { monitor_.set(LinkState::lost); }
    // Each exchange's status, as the program's rules follow the link.
    void report(int status) { monitor_.report(status); }
    // Exchanges since the connection that brought no answer.
    std::int64_t unanswered() const;
    // The time left of the pause the instrument needs after an exchange
    // before the next one, in ms (0: none).
    int pause_left_ms() const;
    static constexpr int pause_after_exchange_ms = 50;

    QString interface_text() const;
    QString lost_text() const; // "the instrument stopped answering over ..."

    // Connects with the interface settings in `com`; 0 or the driver's status.
    int connect();
    // connect(), or the exit code of a failure said on the error output.
    std::optional<int> connect_or_fail();
    // After a lost link: connects again every 3 s until the instrument
    // answers (true) or a signal or the end of `seconds` comes first.
    bool connect_again(const QElapsedTimer &clock, std::optional<double> seconds);

    // The instrument stops measuring (unless it cannot be reached) and the
    // line is let go; once.
    void let_go();
    [[noreturn]] void end_now(int code);
    // From here on a signal, a closed standard output or a lost link ends the
    // tool through end_now(): the measurement stopped, the line let go.
    void watch_for_an_end(QTimer &watch);

private:
    void look_for_an_end();

    friend void exchange_done(int status);
    LinkMonitor monitor_;
    std::int64_t unanswered_at_start_ = 0;
    qint64 last_exchange_ms_ = -1; // on the steady clock
};

// The tool's one link.
extern Link instrument_link;

// The signal that asks the tool to end (0: none yet).
int stop_signal();
// The exit code of a program ended by `signal`, as a shell reports it.
int signal_exit_code(int signal);

void print_identification();
void print_identification_json();

} // namespace omx::ctl
