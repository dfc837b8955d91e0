// Prints the control chart, rule and capability figures of the values on
// standard input (one per line) as JSON, for the second implementation in
// tests/python/test_spc.py to check.
//   spc_figures N individuals|xbar_r|xbar_s BASELINE LOWER|- UPPER|- we|nelson
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "spc.h"

using namespace omx::spc;

namespace {

// A dash stands for a side without a limit and becomes an empty optional, which leaves the
// capability one-sided.
std::optional<double> limit(const char *text)
{
    return std::strcmp(text, "-") == 0 ? std::nullopt : std::optional<double>(std::strtod(text, nullptr));
}

// Seventeen significant digits let the reader get back exactly the same double. An empty value
// becomes null, so the key is still there.
void number(const char *name, std::optional<double> v, bool comma = true)
{
    if (v)
        std::printf("\"%s\": %.17g%s", name, *v, comma ? ", " : "");
    else
        std::printf("\"%s\": null%s", name, comma ? ", " : "");
}

// Ends with a comma, so another member has to follow; the violations array at the end of main
// closes the object.
void line(const char *name, const Line &l)
{
    std::printf("\"%s\": {\"centre\": %.17g, \"lower\": %.17g, \"upper\": %.17g}, ", name, l.centre, l.lower, l.upper);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 7) {
        std::fputs("spc_figures N KIND BASELINE LOWER UPPER RULES < values\n", stderr);
        return 2;
    }
    const int n = std::atoi(argv[1]);
    const std::string kind_name = argv[2];
    const ChartKind kind = kind_name == "xbar_r"   ? ChartKind::xbar_r
                           : kind_name == "xbar_s" ? ChartKind::xbar_s
                                                   : ChartKind::individuals;
    const RuleSet rules = std::strcmp(argv[6], "nelson") == 0 ? RuleSet::nelson : RuleSet::western_electric;
    std::vector<double> values;
    double v;
    while (std::scanf("%lf", &v) == 1)
        values.push_back(v);

    FigureRequest asked;
    asked.subgroup = n;
    asked.chart = kind;
    asked.rules = rules;
    asked.baseline = std::strtoul(argv[3], nullptr, 10);
    asked.tolerance = {limit(argv[4]), limit(argv[5])};
    const Figures f = figures_of(values, asked);
    if (!f.limits) {
        std::fputs("no limits\n", stderr);
        return 1;
    }
    std::printf("{");
    line("location", f.limits->location);
    line("spread", f.limits->spread);
    number("sigma_within", f.limits->sigma_within);
    if (const std::optional<Capability> &c = f.capability) {
        number("mean", c->mean);
        number("sigma_overall", c->sigma_overall);
        number("cp", c->cp);
        number("cpk", c->cpk);
        number("pp", c->pp);
        number("ppk", c->ppk);
        number("expected_outside_within", c->expected_outside_within);
        number("expected_outside_overall", c->expected_outside_overall);
        number("observed_outside", c->observed_outside);
        const auto interval = [](const char *name, const std::optional<Interval> &i) {
            if (i)
                std::printf("\"%s\": [%.17g, %.17g], ", name, i->lower, i->upper);
            else
                std::printf("\"%s\": null, ", name);
        };
        interval("cp_ci", c->cp_ci);
        interval("cpk_ci", c->cpk_ci);
        interval("pp_ci", c->pp_ci);
        interval("ppk_ci", c->ppk_ci);
        number("anderson_darling", c->normality ? std::optional<double>(c->normality->a2) : std::nullopt);
        number("normality_p", c->normality ? std::optional<double>(c->normality->p) : std::nullopt);
    }
    // [point, rule] on the location chart, [point, rule, "spread"] on the spread chart
    std::printf("\"violations\": [");
    for (std::size_t i = 0; i < f.violations.size(); ++i)
        std::printf("%s[%zu, %d%s]", i ? ", " : "", f.violations[i].point, f.violations[i].rule,
                    f.violations[i].spread ? ", \"spread\"" : "");
    std::printf("]}\n");
    return 0;
}
