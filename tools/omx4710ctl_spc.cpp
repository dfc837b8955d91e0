// omx4710ctl spc: the control chart, the rules broken and the capability of
// a file of measured values, as text or JSON; no instrument.
#include "omx4710ctl_parts.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <cmath>
#include <cstdio>

#include "file_read.h"
#include "lot_file.h"
#include "lot_run.h"
#include "measured_file.h"

namespace omx::ctl {

namespace {

QJsonValue json_number(std::optional<double> v)
{
    return v && std::isfinite(*v) ? QJsonValue(*v) : QJsonValue();
}

QJsonObject json_line(const spc::Line &l)
{
    return {{"centre", l.centre}, {"lower", l.lower}, {"upper", l.upper}};
}

QString text_number(std::optional<double> v)
{
    return v ? QString::number(*v, 'g', 8) : QStringLiteral("-");
}

QString text_line(const spc::Line &l)
{
    return QStringLiteral("centre %1  lower %2  upper %3")
        .arg(text_number(l.centre), text_number(l.lower), text_number(l.upper));
}

} // namespace

// Control chart, rules and capability of a file of measured values; the
// limits are the file's comparator limits ('<' and '>').
int run_spc(const Request &r)
{
    const FileBytes bytes = read_regular_file(r.file, measured_file_max_bytes);
    if (bytes.problem != FileProblem::none)
        return fail(file_error, QStringLiteral("cannot read %1").arg(r.file));
    const MeasuredFileResult read = read_measured_file(bytes.bytes);
    if (!read.file)
        return fail(file_error, QStringLiteral("%1 is no file of measured values (line %2: %3)")
                                    .arg(r.file)
                                    .arg(read.line)
                                    .arg(read.error));
    // a lot: its settled parts, with its own settings (its report's figures) unless options say otherwise
    std::optional<LotSettings> lot;
    if (read.file->kind == MeasuredKind::lot) {
        const FileBytes json = read_regular_file(lot_settings_path(r.file), settings_text_max_bytes);
        QString why = QStringLiteral("missing or unreadable");
        if (json.problem == FileProblem::none)
            lot = lot_settings_of(json.bytes, why);
        if (!lot)
            return fail(file_error, QStringLiteral("%1 is a lot, but its settings %2 cannot be read (%3)")
                                        .arg(r.file, lot_settings_path(r.file), why));
    }
    std::vector<double> values;
    if (lot) {
        values = lot_figures(read.file->rows, *lot).values;
    } else {
        for (const MeasuredRow &row : read.file->rows) {
            bool ok = false;
            const double v = row.ohm.toDouble(&ok); // C locale
            if (ok && std::isfinite(v))
                values.push_back(v);
        }
    }
    spc::FigureRequest asked;
    asked.subgroup = r.subgroup;
    asked.chart = r.chart;
    asked.rules = r.rules;
    asked.baseline = static_cast<std::size_t>(r.baseline);
    if (lot && !r.chart_options_given) {
        asked.subgroup = lot->subgroup;
        asked.chart = spc::chart_kind_for(lot->subgroup, spc::ChartKind::xbar_r);
        asked.rules = lot->rules == QLatin1String("nelson") ? spc::RuleSet::nelson : spc::RuleSet::western_electric;
        asked.baseline = static_cast<std::size_t>(lot->baseline);
    }
    if (lot) {
        asked.tolerance = {lot->lower, lot->upper}; // one-sided too
    } else if (read.file->limit_count >= 2) {
        asked.tolerance.upper = read.file->limits[1];
        asked.tolerance.lower = read.file->limits[2];
    }
    if (asked.tolerance.lower && asked.tolerance.upper && !(*asked.tolerance.lower < *asked.tolerance.upper))
        return fail(file_error, QStringLiteral("%1: its upper limit %2 Ohm is not above its lower limit %3 Ohm")
                                    .arg(r.file, text_number(asked.tolerance.upper), text_number(asked.tolerance.lower)));
    const spc::Figures figures = spc::figures_of(values, asked);
    if (!figures.limits)
        return fail(too_few_values, QStringLiteral("%1 holds %2 values: too few for a chart of subgroups of %3")
                                        .arg(r.file)
                                        .arg(values.size())
                                        .arg(asked.subgroup));
    const std::vector<std::vector<double>> &groups = figures.groups;
    const std::optional<spc::ChartLimits> &limits = figures.limits;
    const std::size_t baseline = figures.baseline;
    const std::vector<spc::Violation> &violations = figures.violations;
    const spc::ToleranceLimits &tolerance = asked.tolerance;
    const std::optional<spc::Capability> &cap = figures.capability;
    const char *const chart_name = asked.chart == spc::ChartKind::individuals ? "individuals and moving range"
                                   : asked.chart == spc::ChartKind::xbar_r    ? "means and ranges"
                                                                              : "means and standard deviations";
    const char *const rules_name = asked.rules == spc::RuleSet::nelson ? "Nelson" : "Western Electric";
    const std::size_t used = groups.size() * static_cast<std::size_t>(asked.subgroup);

    if (r.json) {
        QJsonArray broken;
        for (const spc::Violation &v : violations)
            broken.append(QJsonObject{{"subgroup", static_cast<qint64>(v.point + 1)},
                                      {"chart", v.spread ? "spread" : "location"},
                                      {"rule", v.rule},
                                      {"text", QString::fromStdString(spc::violation_text(asked.rules, v))}});
        QJsonObject o{{"file", r.file},
                      {"values", static_cast<qint64>(values.size())},
                      {"values_charted", static_cast<qint64>(used)},
                      {"subgroup", asked.subgroup},
                      {"lot", lot ? QJsonValue(lot->lot) : QJsonValue()},
                      {"settled_parts_only", bool(lot)},
                      {"subgroups", static_cast<qint64>(groups.size())},
                      {"baseline", static_cast<qint64>(baseline)},
                      {"chart", chart_name},
                      {"rules", rules_name},
                      {"location", json_line(limits->location)},
                      {"spread", json_line(limits->spread)},
                      {"sigma_within", limits->sigma_within},
                      {"lower_limit", json_number(tolerance.lower)},
                      {"upper_limit", json_number(tolerance.upper)},
                      {"violations", broken}};
        if (cap) {
            o.insert("mean", cap->mean);
            o.insert("sigma_overall", cap->sigma_overall);
            o.insert("cp", json_number(cap->cp));
            o.insert("cpk", json_number(cap->cpk));
            o.insert("pp", json_number(cap->pp));
            o.insert("ppk", json_number(cap->ppk));
            o.insert("expected_outside_within", cap->expected_outside_within);
            o.insert("expected_outside_overall", cap->expected_outside_overall);
            o.insert("observed_outside", cap->observed_outside);
            const auto interval = [](const std::optional<spc::Interval> &i) {
                return i ? QJsonValue(QJsonArray{i->lower, i->upper}) : QJsonValue();
            };
            o.insert("cp_ci95", interval(cap->cp_ci));
            o.insert("cpk_ci95", interval(cap->cpk_ci));
            o.insert("pp_ci95", interval(cap->pp_ci));
            o.insert("ppk_ci95", interval(cap->ppk_ci));
            o.insert("anderson_darling", cap->normality ? QJsonValue(cap->normality->a2) : QJsonValue());
            o.insert("normality_p", cap->normality ? QJsonValue(cap->normality->p) : QJsonValue());
        }
        std::fputs(QJsonDocument(o).toJson(QJsonDocument::Indented).constData(), stdout);
        return done;
    }
    QString text;
    text += QStringLiteral("%1: %2 values, %3 subgroups of %4, control limits from the first %5\n")
                .arg(r.file)
                .arg(values.size())
                .arg(groups.size())
                .arg(asked.subgroup)
                .arg(baseline);
    if (lot)
        text += QStringLiteral("lot         %1: its settled parts, %2\n")
                    .arg(lot->lot, r.chart_options_given ? QStringLiteral("charted as the options say")
                                                         : QStringLiteral("with its own subgroup, rules and baseline"));
    text += QStringLiteral("chart       %1\n").arg(chart_name);
    text += QStringLiteral("location    %1\n").arg(text_line(limits->location));
    text += QStringLiteral("spread      %1\n").arg(text_line(limits->spread));
    text += QStringLiteral("sigma       within %1").arg(text_number(limits->sigma_within));
    if (cap) {
        text += QStringLiteral(", overall %1\n").arg(text_number(cap->sigma_overall));
        text += QStringLiteral("limits      lower %1  upper %2 Ohm\n").arg(text_number(tolerance.lower), text_number(tolerance.upper));
        text += QStringLiteral("capability  Cp %1  Cpk %2  Pp %3  Ppk %4\n")
                    .arg(text_number(cap->cp), text_number(cap->cpk), text_number(cap->pp), text_number(cap->ppk));
        text += QStringLiteral("outside     expected %1 ppm (within sigma), %2 ppm (overall); observed %3 ppm\n")
                    .arg(text_number(cap->expected_outside_within * 1e6), text_number(cap->expected_outside_overall * 1e6),
                         text_number(cap->observed_outside * 1e6));
    } else {
        text += QStringLiteral("\nlimits      none in the file: no capability\n");
    }
    text += QStringLiteral("rules       %1: %2 broken\n").arg(rules_name).arg(violations.size());
    for (const spc::Violation &v : violations)
        text += QStringLiteral("  subgroup %1: %2 rule %3 (%4)\n")
                    .arg(v.point + 1)
                    .arg(v.spread ? QStringLiteral("spread chart") : QStringLiteral("location chart"))
                    .arg(v.rule)
                    .arg(QString::fromStdString(spc::violation_text(asked.rules, v)));
    std::fputs(text.toUtf8().constData(), stdout);
    return done;
}

// The instruments this computer reaches, a line each: RESOURCE, a tab, the
// identification.

} // namespace omx::ctl
