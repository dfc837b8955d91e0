"""Control charts, rules and capability checked against a second
implementation: written here in plain Python (statistics, math) from the
definitions, run on lots of values, compared with the program's figures
(build/bin/spc_figures) to 1e-9 relative."""
import json
import math
import os
import random
import statistics
import subprocess
import unittest

# n: d2, D3, D4, A2, c4, B3, B4, A3 (the published table)
CONSTANTS = {
    2: (1.128, 0.0, 3.267, 1.880, 0.7979, 0.0, 3.267, 2.659),
    3: (1.693, 0.0, 2.574, 1.023, 0.8862, 0.0, 2.568, 1.954),
    4: (2.059, 0.0, 2.282, 0.729, 0.9213, 0.0, 2.266, 1.628),
    5: (2.326, 0.0, 2.114, 0.577, 0.9400, 0.0, 2.089, 1.427),
    6: (2.534, 0.0, 2.004, 0.483, 0.9515, 0.030, 1.970, 1.287),
    7: (2.704, 0.076, 1.924, 0.419, 0.9594, 0.118, 1.882, 1.182),
    8: (2.847, 0.136, 1.864, 0.373, 0.9650, 0.185, 1.815, 1.099),
    9: (2.970, 0.184, 1.816, 0.337, 0.9693, 0.239, 1.761, 1.032),
    10: (3.078, 0.223, 1.777, 0.308, 0.9727, 0.284, 1.716, 0.975),
}


def chart(values, n, kind, baseline):
    groups = [values[i:i + n] for i in range(0, len(values) - n + 1, n)]
    baseline = baseline if 0 < baseline <= len(groups) else len(groups)  # 0: all
    if kind == "individuals":
        points = [g[0] for g in groups]
        spreads = [abs(b - a) for a, b in zip(points, points[1:])]
        base_points = points[:baseline]
        base_spreads = spreads[:baseline - 1]
        d2, d3c, d4c = CONSTANTS[2][0], CONSTANTS[2][1], CONSTANTS[2][2]
        mr = statistics.fmean(base_spreads)
        sigma = mr / d2
        centre = statistics.fmean(base_points)
        return points, (centre, centre - 3 * sigma, centre + 3 * sigma), (mr, d3c * mr, d4c * mr), sigma
    d2, d3c, d4c, a2, c4, b3, b4, a3 = CONSTANTS[n]
    points = [statistics.fmean(g) for g in groups]
    centre = statistics.fmean(points[:baseline])
    if kind == "xbar_r":
        r = statistics.fmean([max(g) - min(g) for g in groups[:baseline]])
        return points, (centre, centre - a2 * r, centre + a2 * r), (r, d3c * r, d4c * r), r / d2
    s = statistics.fmean([statistics.stdev(g) for g in groups[:baseline]])
    return points, (centre, centre - a3 * s, centre + a3 * s), (s, b3 * s, b4 * s), s / c4


def violations(points, centre, upper, rules):
    sigma = (upper - centre) / 3
    z = [(p - centre) / sigma for p in points]
    found = []

    def run(i, test):
        length = 0
        while i - length >= 0 and test(i - length):
            length += 1
        return length

    def k_of_m(i, k, m, zone):
        if i < m - 1:
            return False
        for side in (1, -1):
            if z[i] * side > zone and sum(1 for j in range(i - m + 1, i + 1) if z[j] * side > zone) >= k:
                return True
        return False

    for i in range(len(z)):
        same_side = max(run(i, lambda j: z[j] > 0), run(i, lambda j: z[j] < 0))
        steps_up = run(i, lambda j: j > 0 and points[j] > points[j - 1])
        steps_down = run(i, lambda j: j > 0 and points[j] < points[j - 1])
        flips = run(i, lambda j: j > 1 and (points[j] - points[j - 1]) * (points[j - 1] - points[j - 2]) < 0)
        if rules == "we":
            checks = [abs(z[i]) > 3, k_of_m(i, 2, 3, 2), k_of_m(i, 4, 5, 1), same_side >= 8]
        else:
            checks = [abs(z[i]) > 3, same_side >= 9, max(steps_up, steps_down) >= 5, flips >= 12,
                      k_of_m(i, 2, 3, 2), k_of_m(i, 4, 5, 1), run(i, lambda j: abs(z[j]) < 1) >= 15,
                      run(i, lambda j: abs(z[j]) > 1) >= 8]
        found += [[i, rule + 1] for rule, broken in enumerate(checks) if broken]
    return found


def capability(values, sigma_within, lower, upper):
    mean = statistics.fmean(values)
    overall = statistics.stdev(values)
    normal = statistics.NormalDist()

    def indices(sigma):
        both = (upper - lower) / (6 * sigma) if lower is not None and upper is not None else None
        sides = []
        if upper is not None:
            sides.append((upper - mean) / (3 * sigma))
        if lower is not None:
            sides.append((mean - lower) / (3 * sigma))
        return both, min(sides)

    def outside(sigma):
        share = 0.0
        if lower is not None:
            share += normal.cdf((lower - mean) / sigma)
        if upper is not None:
            share += normal.cdf((mean - upper) / sigma)
        return share

    cp, cpk = indices(sigma_within)
    pp, ppk = indices(overall)
    observed = sum(1 for v in values if (lower is not None and v < lower) or (upper is not None and v > upper))
    return {"sigma_overall": overall, "cp": cp, "cpk": cpk, "pp": pp, "ppk": ppk,
            "expected_outside_within": outside(sigma_within), "expected_outside_overall": outside(overall),
            "observed_outside": observed / len(values)}


def lot(seed, count, shift_from):
    """Values about 12.345 Ohm; from value shift_from on the process moves up."""
    rng = random.Random(seed)
    return [rng.gauss(12.345, 0.004) + (0.005 if i >= shift_from else 0.0) for i in range(count)]


class Figures(unittest.TestCase):
    def program(self, values, n, kind, baseline, lower, upper, rules):
        exe = os.path.join(os.environ["OMX_BIN_DIR"], "spc_figures")
        text = "\n".join(repr(v) for v in values) + "\n"
        arg = lambda x: "-" if x is None else repr(x)
        out = subprocess.run([exe, str(n), kind, str(baseline), arg(lower), arg(upper), rules], input=text,
                             capture_output=True, text=True, check=True).stdout
        return json.loads(out)

    def agree(self, ours, theirs, what):
        if theirs is None:
            self.assertIsNone(ours, what)
        else:
            self.assertTrue(math.isclose(ours, theirs, rel_tol=1e-9, abs_tol=1e-15), f"{what}: {ours} != {theirs}")

    def check(self, values, n, kind, baseline, lower, upper, rules):
        got = self.program(values, n, kind, baseline, lower, upper, rules)
        points, location, spread, sigma = chart(values, n, kind, baseline)
        for name, mine in (("location", location), ("spread", spread)):
            for key, v in zip(("centre", "lower", "upper"), mine):
                self.agree(got[name][key], v, f"{kind} {name} {key}")
        self.agree(got["sigma_within"], sigma, f"{kind} sigma within")
        for key, v in capability(values, sigma, lower, upper).items():
            self.agree(got[key], v, f"{kind} {key}")
        self.assertEqual(got["violations"], violations(points, location[0], location[2], rules), kind)
        return got

    def test_subgroups_of_five_with_a_shift(self):
        # 25 subgroups of 5, limits from the first 15, the process moving up at subgroup 18.
        values = lot(4710, 125, 85)
        for kind in ("xbar_r", "xbar_s"):
            for rules in ("we", "nelson"):
                got = self.check(values, 5, kind, 15, 12.330, 12.360, rules)
                self.assertTrue(got["violations"], "the shift breaks a rule")

    def test_individuals_one_sided_and_other_sizes(self):
        values = lot(17, 60, 40)
        self.check(values, 1, "individuals", 20, None, 12.355, "nelson")
        self.check(values, 1, "individuals", 20, 12.335, None, "we")
        for n in (2, 3, 7, 10):
            self.check(lot(n, 30 * n, 20 * n), n, "xbar_r", 0, 12.33, 12.36, "nelson")


if __name__ == "__main__":
    unittest.main()
