// omx4710ctl's parts: the exit codes, the command line (its options, help
// and request), and the commands of each file. The link is in
// omx4710ctl_link.h, the output of measure and logger in omx4710ctl_output.h.
#pragma once

#include <QString>
#include <optional>
#include <utility>
#include <variant>

#include "command_words.h"
#include "lot_file.h"
#include "scpi_server.h"
#include "spc.h"
#include "value_log.h"

namespace omx::ctl {

enum ExitCode { done = 0, usage_error = 2, no_connection = 3, file_error = 4, not_a_configuration = 5, too_few_values = 6 };

// A failure said on the error output; returns `code`.
int fail(int code, const QString &message);
// A driver status as a failure says it: its number, its name and its text.
QString status_words(int rc);

// What the command line asks for, every number checked before anything goes
// to the instrument.
struct Request {
    QString command;
    QString file; // read-state, write-state
    std::optional<int> value_count;         // measure
    std::optional<double> measure_seconds;  // measure
    int logger_block = 0;                   // logger
    std::optional<std::pair<int, int>> logger_range; // logger --from, --to
    QString output_path;                    // measure, logger; read-state: its file
    QString comment;
    bool logger_layout = false; // --logger yes
    int subgroup = 1;                        // spc
    spc::ChartKind chart = spc::ChartKind::individuals;
    spc::RuleSet rules = spc::RuleSet::western_electric;
    int baseline = 0;                        // spc: 0 all
    bool chart_options_given = false;        // spc: --subgroup, --chart, --rules or --baseline (a lot's own else)
    bool json = false;
    LogOptions log;                          // log
    std::optional<ServerOptions> server;     // serve, log --listen
    std::optional<int> part_count;           // lot
    SettingChanges settings;                 // set
    LotSettings lot;                          // lot: the settings of a new one
};

// The request of the command line, or the exit code when the tool ends here
// (a usage error, or the help or version printed). The link's settings
// (time-out, trace, interface) are taken from it on the way.
std::variant<Request, int> read_command_line();

// spc FILE: the figures of a file of measured values (omx4710ctl_spc.cpp).
int run_spc(const Request &r);

class Output;

// The commands that read values (omx4710ctl_readings.cpp); 0, or the exit
// code of a failure. open_lot reads a lot to continue before anything goes to
// the instrument.
int run_measure(const Request &r, Output &out);
int run_log(const Request &r);
int run_serve(const Request &r);
int run_lot(const Request &r);
std::optional<int> open_lot(const Request &r);

} // namespace omx::ctl
