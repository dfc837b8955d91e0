// omx4710ctl's command line: every option once in a table, the help of the
// tool and of each command from it, and the request read and checked before
// anything goes to the instrument.
#include "omx4710ctl_link.h"
#include "omx4710ctl_parts.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>
#include <algorithm>
#include <cmath>
#include <vector>
#include <cstdio>

#include "com_setup.h"
#include "file_read.h"
#include "gpib_access.h"
#include "link_trace_sink.h"
#include "model.h"
#include "popups.h"
#include "qv4710.h"
#include "version.h"

namespace omx::ctl {

// A driver status as a failure says it: its number, its name and its text.
QString status_words(int rc)
{
    return QStringLiteral("status %1 %2: %3")
        .arg(rc)
        .arg(QString::fromLatin1(qv4710_status_name(rc)))
        .arg(QString::fromUtf8(qv4710_status_text(rc)));
}

int fail(int code, const QString &message)
{
    std::fprintf(stderr, "omx4710ctl: %s\n", qPrintable(message));
    return code;
}

namespace {

// Whether `path` lies in the credentials directory systemd made for this
// service (LoadCredential=): readable by the service's user alone.
bool is_service_credential(const QString &path)
{
    const QString directory = qEnvironmentVariable("CREDENTIALS_DIRECTORY");
    if (directory.isEmpty())
        return false;
    const QString dir = QFileInfo(directory).canonicalFilePath(), file = QFileInfo(path).canonicalFilePath();
    return !dir.isEmpty() && !file.isEmpty() && file.startsWith(dir + QLatin1Char('/'));
}

// The words apart: the edits (a letter put in, left out or changed) from one to the other.
int edits_between(const QString &a, const QString &b)
{
    std::vector<int> row(static_cast<std::size_t>(b.size()) + 1);
    for (std::size_t j = 0; j < row.size(); ++j)
        row[j] = static_cast<int>(j);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        int diagonal = row[0];
        row[0] = static_cast<int>(i);
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const int above = row[static_cast<std::size_t>(j)];
            row[static_cast<std::size_t>(j)] = std::min({above + 1, row[static_cast<std::size_t>(j - 1)] + 1,
                                                         diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row.back();
}

QString unknown_command_text(const QString &command);

// ---- help ---------------------------------------------------------------------

struct CommandHelp {
    const char *name;
    const char *arguments; // after the command, e.g. " FILE.cfg"
    const char *text;      // what it does, lines of the help indented by 25
};

// The commands in the order of the help.
const CommandHelp command_help[] = {
    {"identify", "", "connect and print the instrument's identification (--json: as JSON)"},
    {"scan", "", "look for instruments on the serial devices, the COM ports named by\n"
                 "OHMSENTRIX_COM<n> and GPIB addresses 0..30; prints each resource\n"
                 "that answered with its identification (each tried for --timeout,\n"
                 "default 0.5 s here)"},
    {"set", " NAME=VALUE...", "change settings of the instrument, each NAME=VALUE (range=20,\n"
                              "nplc=standard, limits=10,15, ...; set --help lists them)"},
    {"read-state", " FILE.cfg", "read the whole instrument state into a configuration file"},
    {"write-state", " FILE.cfg", "write a configuration file into the instrument"},
    {"measure", "", "measure and write the values (type CSV (ISO 8601, UTF-8), with the\n"
                    "comparator class) to standard output or to --output"},
    {"logger", "", "read data logger block --block (all values, or --from..--to) and write\n"
                   "them (type CSV (ISO 8601, UTF-8)) to standard output or to --output"},
    {"lot", " FILE.csv", "measure parts one by one, each found by itself (a value after an open\n"
                         "input), recorded when its reading has settled, into the lot FILE.csv\n"
                         "with its settings in FILE.json (a new lot, or one to continue); at\n"
                         "the end its report FILE.pdf (drawn by omx4710-report)"},
    {"log", "", "measure continuously into a series of files in --output-dir (type\n"
                "CSV (ISO 8601, UTF-8), each with its full head), a new file at each\n"
                "--rotate and after each gap of the link (connecting again every 3 s),\n"
                "until SIGTERM or SIGINT (or --seconds); ends with 0 then"},
    {"serve", "", "the instrument on the network: a SCPI socket server (--listen, default\n"
                  "localhost:5025) until SIGTERM or SIGINT; log --listen serves while logging"},
    {"spc", " FILE", "control chart, rules and capability of a file of measured values (any\n"
                     "export of the program; the limits are the file's comparator limits);\n"
                     "no instrument needed"},
};

// Every option once: its name, the name of its value (none: a switch), its
// default, the commands whose help lists it ("link": every command that
// talks to the instrument), and its lines of the help (none: told in the
// line of the option before it). The parser, the help of the tool and of each
// command come from here, in this order; the link's options first.
struct OptionSpec {
    const char *name;
    const char *value;
    const char *default_value;
    const char *commands;
    const char *help;
};

const OptionSpec option_specs[] = {
    {"resource", "RES", nullptr, "link",
     "  --resource RES         the instrument: serial:/dev/ttyUSB0, serial:COM3, serial:1 (COM port\n"
     "                         1..16), gpib:10, usbgpib:/dev/ttyACM0:10; serial:...?baud=9600\n"},
    {"serial", "PORT", nullptr, "link",
     "  --serial PORT          RS-232 on COM port PORT (1..16); OHMSENTRIX_COM<PORT> may name its device\n"},
    {"baud", "RATE", "9600", "link",
     "  --baud RATE            baud rate of --serial (1200, 2400, 4800, 9600, 19200, 38400; default\n"
     "                         9600)\n"},
    {"gpib", "ADDRESS", nullptr, "link",
     "  --gpib ADDRESS         GPIB with this primary address (0..30)\n"},
    {"timeout", "SECONDS", "10", "link scan",
     "  --timeout DURATION     how long each exchange waits for the instrument's answer (default 10 s;\n"
     "                         on GPIB the time-out code of at least as long)\n"},
    {"trace", "FILE", nullptr, "link",
     "  --trace FILE           each exchange with the instrument into FILE (time, bytes both ways,\n"
     "                         status, duration); QT_LOGGING_RULES=omx.link.debug=true: to the\n"
     "                         error output\n"},
    {"logger", "yes|no", "no", "write-state",
     "  --logger yes|no        write-state: also write the data logger layout and the slot names;\n"
     "                         yes clears the instrument's data logger (default no)\n"},
    {"count", "N", nullptr, "measure",
     "  --count N              measure: N values (a whole number from 1, 3k = 3000, 2M; default 1)\n"},
    {"seconds", "T", nullptr, "measure lot log",
     "  --seconds DURATION     measure, lot, log: for this long instead (90, 2s, 5min, 1.5h, 2d)\n"},
    {"continuous", nullptr, nullptr, "measure",
     "  --continuous           measure: until interrupted (Ctrl+C, SIGTERM, | head)\n"},
    {"block", "B", nullptr, "logger",
     "  --block B              logger: the block (0..31)\n"},
    {"from", "A", nullptr, "logger",
     "  --from A, --to Z       logger: the values A to Z of the block (default all)\n"},
    {"to", "Z", nullptr, "logger",
     nullptr},
    {"output", "FILE", nullptr, "measure logger",
     "  --output FILE          measure, logger: the file to write (default, and -: standard output)\n"},
    {"comment", "TEXT", nullptr, "measure logger log",
     "  --comment TEXT         measure, logger, log: the comment in the file's head\n"},
    {"output-dir", "DIR", nullptr, "log",
     "  --output-dir DIR       log: the folder of the files (it must exist)\n"},
    {"rotate", "WHEN", "daily", "log",
     "  --rotate daily|hourly|size=MB  log: when a new file begins (default daily, at midnight)\n"},
    {"sync", "SECONDS", "1", "log",
     "  --sync DURATION        log: each line is on the disc after at most this long (0..1h,\n"
     "                         default 1 s; 0: each line at once)\n"},
    {"listen", "ADDRESS", nullptr, "log serve",
     "  --listen [HOST:]PORT   serve, log: the SCPI server's address (default localhost:5025;\n"
     "                         beyond localhost only with --token-file)\n"},
    {"token-file", "FILE", nullptr, "log serve",
     "  --token-file FILE      serve, log: the token clients give first (SYST:PROG:AUTH \"...\")\n"},
    {"status-port", "PORT", "8025", "log serve",
     "  --status-port PORT     serve, log --listen: the status page's port on the same host (default\n"
     "                         8025; off: none)\n"},
    {"subgroup", "N", "1", "spc lot",
     "  --subgroup N           spc: values per subgroup (1..10, default 1: individuals and moving range)\n"},
    {"chart", "r|s", "r", "spc",
     "  --chart r|s            spc: subgroups charted with their range (default) or standard deviation\n"},
    {"rules", "we|nelson", "we", "spc lot",
     "  --rules we|nelson      spc: Western Electric (default) or Nelson rules\n"},
    {"baseline", "K", "0", "spc lot",
     "  --baseline K           spc: the control limits from the first K subgroups (default all);\n"
     "                         lot: of a new lot (1..1000, default 25)\n"},
    {"json", nullptr, nullptr, "spc identify",
     "  --json                 spc, identify: the figures as JSON\n"},
    {"parts", "N", nullptr, "lot",
     "  --parts N              lot: stop after N parts (or --seconds T)\n"},
    {"lot", "ID", nullptr, "lot",
     "  --lot ID, --product P, --operator O, --lower OHM, --upper OHM, --nominal OHM\n"
     "                         lot: the data and limits of a new lot (--subgroup and --rules too)\n"},
    {"product", "P", nullptr, "lot",
     nullptr},
    {"equipment", "NO", nullptr, "lot",
     "  --equipment NO, --calibration-due YYYY-MM-DD, --lot-size N\n"
     "                         lot: the measuring equipment's number, when its calibration falls\n"
     "                         due, and the parts of the lot (the report says whether all were\n"
     "                         measured); of a new lot\n"},
    {"calibration-due", "DATE", nullptr, "lot",
     nullptr},
    {"lot-size", "N", nullptr, "lot",
     nullptr},
    {"operator", "O", nullptr, "lot",
     nullptr},
    {"lower", "OHM", nullptr, "lot",
     nullptr},
    {"upper", "OHM", nullptr, "lot",
     nullptr},
    {"nominal", "OHM", nullptr, "lot",
     nullptr},
    {"settle", "K,BAND,SECONDS", nullptr, "lot",
     "  --settle K,BAND,SECONDS  lot: K values in a row within BAND (share of their mean) make a\n"
     "                         part's value; none within SECONDS: not settled (default 5,0.001,5)\n"},
};

// "no command" or "unknown command \"mesure\"; did you mean \"measure\"?", and where the help is.
QString unknown_command_text(const QString &command)
{
    if (command.isEmpty())
        return QStringLiteral("no command (omx4710ctl --help lists them)");
    QString nearest;
    int best = 3; // more edits than two: no suggestion
    for (const CommandHelp &c : command_help) {
        const int d = edits_between(command.toLower(), QString::fromLatin1(c.name));
        if (d < best && 2 * d < command.size()) { // near, and not most of the word changed
            best = d;
            nearest = QString::fromLatin1(c.name);
        }
    }
    return nearest.isEmpty() ? QStringLiteral("unknown command \"%1\" (omx4710ctl --help lists them)").arg(command)
                             : QStringLiteral("unknown command \"%1\"; did you mean \"%2\"? (omx4710ctl --help)").arg(command, nearest);
}

const char *const help_tail =
    "Without --resource, --serial or --gpib the interface settings of the operating program\n"
    "(Com.stp) are used. Durations take a unit: ms, s, min, h, d (a plain number: seconds).\n"
    "\n"
    "The instrument counts as lost after three exchanges in a row without an answer (or when the\n"
    "line hangs up): the tool then stops at once. A file is written only when the instrument\n"
    "answered every exchange of its transfer (read-state, logger --output); an earlier file of that\n"
    "name stays as it was otherwise. measure writes each value's line when it is read: a file ends\n"
    "with the last whole line. Ctrl+C (SIGINT), SIGTERM and SIGHUP stop a measurement in the\n"
    "instrument and let go of the line; a closed standard output (| head) ends measure quietly the\n"
    "same way.\n"
    "\n"
    "Exit codes: 0 done, 2 usage error, 3 no connection to the instrument, lost, or an exchange\n"
    "            left unanswered (the message names what was not read or written; a failure of\n"
    "            the driver says its status: number, name and text), 4 the file cannot be read or\n"
    "            written or is no file of measured values, 5 the file is not a configuration\n"
    "            (3900 bytes), 6 spc: too few values for the chart, 130 ended by SIGINT, 143 ended\n"
    "            by SIGTERM.\n";

QString indented(const char *text, int width)
{
    return QString::fromUtf8(text).replace(QLatin1Char('\n'), QLatin1Char('\n') + QString(width, QLatin1Char(' ')));
}

// Whether an option belongs to a command's help ("link": the instrument's options).
bool listed_for(const OptionSpec &o, const char *command)
{
    return QString::fromLatin1(o.commands).split(QLatin1Char(' ')).contains(QLatin1String(command));
}

// The help lines of the options listed for `command`.
QString options_text(const char *command)
{
    QString out;
    for (const OptionSpec &o : option_specs)
        if (o.help && listed_for(o, command))
            out += QString::fromUtf8(o.help);
    return out;
}

// The whole help.
QString help_text()
{
    QString out = QStringLiteral("Usage: omx4710ctl [options] COMMAND [FILE]\n"
                                 "       omx4710ctl COMMAND --help   (that command's options)\n\nCommands:\n");
    for (const CommandHelp &c : command_help) {
        const QString head = QStringLiteral("  %1%2").arg(QLatin1String(c.name), QLatin1String(c.arguments));
        out += head.leftJustified(24) + (head.size() >= 24 ? QStringLiteral("\n") + QString(25, QLatin1Char(' '))
                                                           : QStringLiteral(" ")) +
               indented(c.text, 25) + QLatin1Char('\n');
    }
    out += QStringLiteral("\nOptions:\n");
    for (const OptionSpec &o : option_specs)
        if (o.help)
            out += QString::fromUtf8(o.help);
    out += QStringLiteral("  --version              the version\n"
                          "  -h, --help             this text (after a command: that command's)\n\n");
    return out + QString::fromUtf8(help_tail);
}

// The help of one command, or an empty text when there is no such command.
QString command_help_text(const QString &name, const QString &extra)
{
    for (const CommandHelp &c : command_help) {
        if (name != QLatin1String(c.name))
            continue;
        QString out = QStringLiteral("Usage: omx4710ctl %1 [options]%2\n\n  %3\n")
                          .arg(name, QLatin1String(c.arguments), indented(c.text, 2));
        const QString own = options_text(c.name);
        if (!own.isEmpty())
            out += QStringLiteral("\nOptions:\n") + own;
        if (name != QLatin1String("spc") && name != QLatin1String("scan")) // no instrument named
            out += QStringLiteral("\nThe instrument:\n") + options_text("link");
        return out + extra;
    }
    return {};
}

// Pop-ups become lines on the error output; the logger question is answered
// by --logger.
void answer_popups(bool logger)
{
    ui::set_popup_responder([logger](const ui::PopupRequest &r) {
        if (r.kind == ui::PopupKind::Buttons && r.buttons.value(0) == QStringLiteral("Ja"))
            return ui::PopupAnswer{logger ? 1 : 2, {}, false};
        // Once the link is lost the tool says itself what was not done.
        if (!instrument_link.lost())
            std::fprintf(stderr, "omx4710ctl: %s %s\n", qPrintable(r.title), qPrintable(QString(r.text).replace('\n', ' ')));
        return ui::PopupAnswer{r.escape_button, {}, true};
    });
}

// ---- numbers of the command line -------------------------------------------

// A number of the command line, finite and within lowest..highest (a NaN or
// infinity is no number here).
std::optional<double> number_in(const QString &text, double lowest, double highest)
{
    bool ok = false;
    const double v = QLocale::c().toDouble(text, &ok);
    if (!ok || !std::isfinite(v) || v < lowest || v > highest)
        return std::nullopt;
    return v;
}

// A whole number of the command line within lowest..highest.
std::optional<int> whole_number_in(const QString &text, int lowest, int highest)
{
    const std::optional<double> v = number_in(text, lowest, highest);
    if (!v || *v != std::floor(*v))
        return std::nullopt;
    return static_cast<int>(*v);
}

// ---- the command line -----------------------------------------------------

class CommandLine {
public:
    CommandLine()
    {
        parser_.addOptions({help_, version_});
        for (const OptionSpec &o : option_specs) {
            QCommandLineOption option(QString::fromLatin1(o.name));
            if (o.value) {
                option.setValueName(QString::fromLatin1(o.value));
                if (o.default_value)
                    option.setDefaultValue(QString::fromLatin1(o.default_value));
            }
            parser_.addOption(option);
        }
    }

    // The request, or the exit code when the tool ends here (a usage error, or
    // the help printed).
    std::variant<Request, int> read()
    {
        if (!parser_.parse(QCoreApplication::arguments()))
            return fail(usage_error, parser_.errorText() + "\n\n" + help_text());
        if (parser_.isSet(version_)) {
            std::printf("omx4710ctl %s\n", OMX_VERSION);
            return done;
        }
        if (parser_.isSet(help_)) {
            const QString command = parser_.positionalArguments().value(0);
            const QString text = command.isEmpty() ? help_text() : command_help_text(command, command == QLatin1String("set") ? setting_words_help() : QString());
            if (text.isEmpty())
                return fail(usage_error, QStringLiteral("no command %1 (omx4710ctl --help)").arg(command));
            std::fputs(qPrintable(text), stdout);
            return done;
        }
        Request r;
        const QStringList args = parser_.positionalArguments();
        r.command = args.value(0);
        const bool spc_option = set("subgroup") || set("chart") || set("rules") ||
                                set("baseline") || (set("json") && r.command != "identify");
        if (set("continuous") && r.command != "measure")
            return fail(usage_error, QStringLiteral("--continuous belongs to measure"));
        if (r.command == "spc")
            return spc_options(r, args);
        const bool lot_option = set("parts") || set("lot") || set("product") ||
                                set("operator") || set("lower") || set("upper") ||
                                set("nominal") || set("settle") || set("equipment") ||
                                set("calibration-due") || set("lot-size");
        if (r.command == "lot") {
            if (const std::optional<int> exit = lot_options(r, args))
                return *exit;
        } else if (spc_option || lot_option) {
            return fail(usage_error, QStringLiteral("those options belong to spc and lot"));
        }
        if (r.command == "set") {
            const SettingWords words = setting_changes(args.mid(1));
            if (!words.problem.isEmpty())
                return fail(usage_error, words.problem);
            r.settings = words.changes;
        }
        r.json = set("json");
        const bool needs_file = r.command == "read-state" || r.command == "write-state" || r.command == "lot";
        const bool takes_words = r.command == "set";
        const bool writes_values = r.command == "measure" || r.command == "logger";
        const bool logs = r.command == "log";
        const bool serves = r.command == "serve" || (logs && set("listen"));
        if (!(r.command == "identify" || r.command == "scan" || takes_words || needs_file || writes_values || logs ||
              serves))
            return fail(usage_error, unknown_command_text(r.command));
        if (!takes_words && args.size() != (needs_file ? 2 : 1))
            return fail(usage_error, needs_file ? (args.size() < 2 ? QStringLiteral("%1 needs a file (omx4710ctl %1 --help)").arg(r.command)
                                                                   : QStringLiteral("%1 takes one file, not also \"%2\"").arg(r.command, args.value(2)))
                                                : QStringLiteral("%1 takes no file or word (\"%2\")").arg(r.command, args.value(1)));
        if (serves) {
            if (const std::optional<int> exit = server_options(r))
                return *exit;
        } else if (set("listen") || set("token-file") || set("status-port")) {
            return fail(usage_error, QStringLiteral("--listen, --token-file and --status-port belong to serve and log"));
        }
        if (logs) {
            if (const std::optional<int> exit = log_options(r))
                return *exit;
        } else if (set("output-dir") || set("rotate") || set("sync")) {
            return fail(usage_error, QStringLiteral("--output-dir, --rotate and --sync belong to log"));
        }
        r.file = args.value(1);
        if (r.command == "measure")
            if (const std::optional<int> exit = measure_options(r))
                return *exit;
        if (r.command == "logger")
            if (const std::optional<int> exit = logger_options(r))
                return *exit;
        if (!writes_values && !logs &&
            (set("count") || (set("seconds") && r.command != "lot") || set("block") ||
             set("from") || set("to") || set("output") || set("comment")))
            return fail(usage_error, QStringLiteral("those options belong to measure and logger"));
        if (const std::optional<int> exit = link_options(r))
            return *exit;
        if (r.command == "scan") {
            if (set("resource") || set("serial") || set("gpib"))
                return fail(usage_error, QStringLiteral("scan looks at every interface and takes only --timeout"));
            if (!set("timeout"))
                instrument_link.reply_timeout_seconds = 0.5;
            return r;
        }
        if (const std::optional<int> exit = interface_choice())
            return *exit;
        r.output_path = r.command == "read-state" ? r.file : value("output");
        if (r.output_path == QLatin1String("-"))
            r.output_path.clear(); // "-": standard output, as without --output
        r.comment = value("comment");
        return r;
    }

private:
    // lot FILE: --parts or --seconds, and the settings of a new lot.
    std::optional<int> lot_options(Request &r, const QStringList &args) const
    {
        if (args.size() != 2)
            return fail(usage_error, QStringLiteral("lot takes one file, NAME.csv"));
        if (set("parts") == set("seconds"))
            return fail(usage_error, QStringLiteral("lot needs --parts N or --seconds T"));
        if (set("parts")) {
            r.part_count = count_of(value("parts"), 1, 1000000000);
            if (!r.part_count)
                return fail(usage_error, QStringLiteral("--parts takes a whole number from 1"));
        } else {
            r.measure_seconds = duration_seconds(value("seconds"), 0.001, 1e7);
            if (!r.measure_seconds)
                return fail(usage_error, QStringLiteral("--seconds takes a duration above 0 with a unit ms, s, min, h or d (90, 5min, 2h; up to 10000000 s)"));
        }
        LotSettings &s = r.lot;
        s.lot = value("lot");
        s.product = value("product");
        s.operator_name = value("operator");
        s.equipment = value("equipment");
        if (set("calibration-due")) {
            s.calibration_due = QDate::fromString(value("calibration-due"), Qt::ISODate);
            if (!s.calibration_due->isValid())
                return fail(usage_error, QStringLiteral("--calibration-due takes a date, YYYY-MM-DD"));
        }
        if (set("lot-size")) {
            s.planned_parts = whole_number_in(value("lot-size"), 1, max_planned_parts);
            if (!s.planned_parts)
                return fail(usage_error, QStringLiteral("--lot-size takes 1..%1 parts").arg(max_planned_parts));
        }
        for (auto [option, target] : {std::pair{"lower", &s.lower}, {"upper", &s.upper}, {"nominal", &s.nominal}})
            if (set(option)) {
                *target = number_in(value(option), -1e9, 1e9);
                if (!*target)
                    return fail(usage_error, QStringLiteral("--%1 takes a resistance in Ohm").arg(QLatin1String(option)));
            }
        if (s.lower && s.upper && !(*s.lower < *s.upper))
            return fail(usage_error, QStringLiteral("--lower must be below --upper"));
        const std::optional<int> n = whole_number_in(value("subgroup"), 1, 10);
        const QString rules = value("rules").toLower();
        if (!n || (rules != "we" && rules != "nelson"))
            return fail(usage_error, QStringLiteral("--subgroup takes 1..10, --rules we or nelson"));
        s.subgroup = *n;
        s.rules = rules;
        if (set("baseline")) {
            const std::optional<int> k = whole_number_in(value("baseline"), 1, 1000);
            if (!k)
                return fail(usage_error, QStringLiteral("--baseline takes 1..1000 subgroups for a lot"));
            s.baseline = *k;
        }
        if (set("settle")) {
            const QStringList f = value("settle").split(QLatin1Char(','));
            const std::optional<int> k = whole_number_in(f.value(0), 1, 1000);
            const std::optional<double> band = number_in(f.value(1), 0.0, 1.0);
            const std::optional<double> limit = number_in(f.value(2), 0.01, 1e6);
            if (f.size() != 3 || !k || !band || !limit)
                return fail(usage_error, QStringLiteral("--settle takes K,BAND,SECONDS (e.g. 5,0.0001,5)"));
            s.settle_count = *k;
            s.settle_band = *band;
            s.settle_time_s = *limit;
        }
        return std::nullopt;
    }

    // serve, log --listen: where the SCPI server listens, and its token.
    std::optional<int> server_options(Request &r) const
    {
        ServerOptions o;
        if (set("listen") && !listen_address_of(value("listen"), o))
            return fail(usage_error, QStringLiteral("--listen takes [HOST:]PORT, e.g. 0.0.0.0:5025"));
        if (set("token-file")) {
            const FileBytes token = read_regular_file(value("token-file"), 4096);
            o.token = token.bytes.trimmed();
            if (token.problem != FileProblem::none || o.token.isEmpty())
                return fail(usage_error, QStringLiteral("--token-file names no readable file with a token"));
            // as ssh does with keys: a secret others can read is none. A
            // credential systemd gave this service is its user's alone (an
            // access list for that user shows as the group's bits).
            const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                    QFileDevice::ReadOther | QFileDevice::WriteOther;
            if (!is_service_credential(value("token-file")) && (QFileInfo(value("token-file")).permissions() & others))
                return fail(usage_error, QStringLiteral("--token-file %1 can be read or written by others: "
                                                        "make it the owner's alone (chmod 600)")
                                             .arg(value("token-file")));
        }
        if (!o.address.isLoopback() && o.token.isEmpty())
            return fail(usage_error, QStringLiteral("--listen beyond localhost needs --token-file"));
        if (value("status-port") != QLatin1String("off")) {
            const std::optional<int> port = whole_number_in(value("status-port"), 0, 65535);
            if (!port)
                return fail(usage_error, QStringLiteral("--status-port takes a port (0..65535) or off"));
            o.status_port = static_cast<quint16>(*port);
        }
        r.server = o;
        if (r.command == "serve" && (set("count") || set("seconds") || set("output") ||
                                     set("output-dir") || set("block")))
            return fail(usage_error, QStringLiteral("serve takes --listen and --token-file"));
        return std::nullopt;
    }

    // log: --output-dir, --rotate, --sync, and --seconds for a log of a while.
    std::optional<int> log_options(Request &r) const
    {
        if (set("count") || set("block") || set("from") || set("to") ||
            set("output"))
            return fail(usage_error, QStringLiteral("log writes into --output-dir and takes neither --count, --block, "
                                                    "--from, --to nor --output"));
        const std::optional<LogOptions> rotation = rotation_of(value("rotate"));
        const std::optional<double> sync = duration_seconds(value("sync"), 0.0, 3600.0);
        if (!rotation)
            return fail(usage_error, QStringLiteral("--rotate takes daily, hourly or size=MB (a whole number of megabytes from 1)"));
        if (!sync)
            return fail(usage_error, QStringLiteral("--sync takes a duration from 0 to 1h"));
        r.log = *rotation;
        r.log.sync_s = *sync;
        r.log.folder = value("output-dir");
        if (r.log.folder.isEmpty() || !QFileInfo(r.log.folder).isDir())
            return fail(usage_error, QStringLiteral("log needs --output-dir, an existing folder"));
        if (set("seconds")) {
            r.measure_seconds = duration_seconds(value("seconds"), 0.001, 1e9);
            if (!r.measure_seconds)
                return fail(usage_error, QStringLiteral("--seconds takes a duration above 0 with a unit ms, s, min, h or d (90, 5min, 2h)"));
        }
        return std::nullopt;
    }

    // spc FILE and its options; nothing of the instrument's.
    std::variant<Request, int> spc_options(Request &r, const QStringList &args) const
    {
        if (args.size() != 2)
            return fail(usage_error, QStringLiteral("spc takes one file of measured values"));
        if (set("serial") || set("gpib") || set("resource") || set("count") ||
            set("seconds") ||
            set("block") || set("from") || set("to") || set("output") ||
            set("comment"))
            return fail(usage_error, QStringLiteral("spc reads a file and takes only --subgroup, --chart, --rules, "
                                                    "--baseline and --json"));
        r.file = args.value(1);
        const std::optional<int> n = whole_number_in(value("subgroup"), 1, 10);
        const std::optional<int> k = whole_number_in(value("baseline"), 0, 1000000000);
        const QString chart = value("chart").toLower(), rules = value("rules").toLower();
        if (!n)
            return fail(usage_error, QStringLiteral("--subgroup takes a whole number 1..10"));
        if (!k)
            return fail(usage_error, QStringLiteral("--baseline takes a whole number of subgroups (0: all)"));
        if (chart != "r" && chart != "s")
            return fail(usage_error, QStringLiteral("--chart takes r or s"));
        if (rules != "we" && rules != "nelson")
            return fail(usage_error, QStringLiteral("--rules takes we or nelson"));
        r.subgroup = *n;
        r.baseline = *k;
        r.chart = *n == 1 ? spc::ChartKind::individuals : chart == "s" ? spc::ChartKind::xbar_s : spc::ChartKind::xbar_r;
        r.rules = rules == "nelson" ? spc::RuleSet::nelson : spc::RuleSet::western_electric;
        r.chart_options_given = set("subgroup") || set("chart") || set("rules") || set("baseline");
        r.json = set("json");
        return r;
    }

    // --count or --seconds.
    std::optional<int> measure_options(Request &r) const
    {
        if (int(set("count")) + int(set("seconds")) + int(set("continuous")) > 1)
            return fail(usage_error, QStringLiteral("--count, --seconds or --continuous, one of them"));
        if (set("continuous"))
            return std::nullopt; // neither a count nor a time: until interrupted
        if (set("seconds")) {
            r.measure_seconds = duration_seconds(value("seconds"), 0.001, 1e7);
            if (!r.measure_seconds)
                return fail(usage_error, QStringLiteral("--seconds takes a duration above 0 with a unit ms, s, min, h or d (90, 5min, 2h; up to 10000000 s)"));
        } else {
            const std::optional<long long> n = set("count") ? count_of(value("count"), 1, 1000000000) : 1;
            if (!n)
                return fail(usage_error, QStringLiteral("--count takes a whole number from 1, with k or M for thousands or millions (500, 3k, 2M)"));
            r.value_count = static_cast<int>(*n);
        }
        return std::nullopt;
    }

    // --block, and --from with --to.
    std::optional<int> logger_options(Request &r) const
    {
        const std::optional<int> b = whole_number_in(value("block"), 0, logger_blocks - 1);
        if (!set("block") || !b)
            return fail(usage_error, QStringLiteral("logger needs --block 0..%1").arg(logger_blocks - 1));
        r.logger_block = *b;
        if (set("from") != set("to"))
            return fail(usage_error, QStringLiteral("--from and --to go together"));
        if (set("from")) {
            const std::optional<int> a = whole_number_in(value("from"), 1, logger_capacity),
                                     z = whole_number_in(value("to"), 1, logger_capacity);
            if (!a || !z || *a > *z)
                return fail(usage_error, QStringLiteral("--from and --to take indices 1..%1, from not above to")
                                             .arg(logger_capacity));
            r.logger_range = std::pair(*a, *z);
        }
        return std::nullopt;
    }

    // One interface at most, --logger, --timeout; pop-ups are answered from here on.
    std::optional<int> link_options(Request &r) const
    {
        if (int(set("serial")) + int(set("gpib")) + int(set("resource")) > 1)
            return fail(usage_error, QStringLiteral("--resource, --serial or --gpib, one of them"));
        const QString logger_answer = value("logger").toLower();
        if (logger_answer != "yes" && logger_answer != "no")
            return fail(usage_error, QStringLiteral("--logger takes yes or no"));
        r.logger_layout = logger_answer == "yes";
        const std::optional<double> timeout_seconds = duration_seconds(value("timeout"), 0.01, 72000.0);
        if (!timeout_seconds)
            return fail(usage_error, QStringLiteral("--timeout takes a duration from 10ms to 20h with a unit ms, s, min or h (500ms, 2s)"));
        instrument_link.reply_timeout_seconds = *timeout_seconds;
        if (set("trace")) {
            QString problem;
            if (!trace_link_to_file(value("trace"), problem))
                return fail(file_error, problem);
        }
        answer_popups(r.logger_layout);
        return std::nullopt;
    }

    // The interface given, else the program's stored settings (Com.stp).
    std::optional<int> interface_choice() const
    {
        set_default_print_settings();
        load_port_mapping();
        load_gpib_access(); // the GPIB card's library or the USB-GPIB adapter, as the program keeps it
        if (set("resource")) {
            int kind = 0, number = 0, baud = 0;
            char device_name[QV4710_REPLY_SIZE] = "";
            const QByteArray resource = value("resource").toUtf8();
            if (qv4710_parse_resource(resource.constData(), &kind, &number, device_name, &baud) != QV4710_OK)
                return fail(usage_error, QStringLiteral("--resource takes serial:DEVICE, serial:PORT (1..16), gpib:ADDRESS "
                                                        "(0..30) or usbgpib:DEVICE:ADDRESS, a serial one with ?baud=RATE "
                                                        "(1200..38400)"));
            instrument_link.resource = value("resource");
            com.interface = kind == QV4710_RESOURCE_SERIAL ? 1 : 0;
            if (kind == QV4710_RESOURCE_SERIAL) {
                com.com_port = static_cast<int16_t>(number);
                com.baud_rate = baud;
            } else {
                com.gpib_address = number;
            }
        } else if (set("serial")) {
            const std::optional<int> port = whole_number_in(value("serial"), 1, 16);
            std::optional<int> rate = whole_number_in(value("baud"), 1200, 38400);
            constexpr int instrument_rates[] = {1200, 2400, 4800, 9600, 19200, 38400};
            if (rate && std::find(std::begin(instrument_rates), std::end(instrument_rates), *rate) == std::end(instrument_rates))
                rate.reset(); // a rate the instrument cannot be set to
            if (!port || !rate)
                return fail(usage_error, QStringLiteral("--serial takes a COM port 1..16, --baud one of the instrument's "
                                                        "rates 1200, 2400, 4800, 9600, 19200, 38400"));
            com.interface = 1;
            com.com_port = static_cast<int16_t>(*port);
            com.baud_rate = *rate;
        } else if (set("gpib")) {
            const std::optional<int> address = whole_number_in(value("gpib"), 0, 30);
            if (!address)
                return fail(usage_error, QStringLiteral("--gpib takes a primary address 0..30"));
            com.interface = 0;
            com.gpib_address = *address;
        } else if (load_com_setup() != 1) {
            return fail(usage_error, QStringLiteral("no interface given (--resource, --serial or --gpib) and no interface "
                                                    "settings of the program stored (Com.stp)"));
        }
        return std::nullopt;
    }

    // An option of the table by its name: given, and its value (or default).
    bool set(const char *name) const { return parser_.isSet(QString::fromLatin1(name)); }
    QString value(const char *name) const { return parser_.value(QString::fromLatin1(name)); }

    QCommandLineParser parser_;
    const QCommandLineOption help_{QStringList{"h", "help"}, "help"};
    const QCommandLineOption version_{"version", "version"};
};

} // namespace

std::variant<Request, int> read_command_line()
{
    CommandLine command_line;
    return command_line.read();
}

} // namespace omx::ctl
