"""Control charts, rules and capability checked against a second
implementation: written here from the textbook definitions with numpy and
scipy (Debian's python3-numpy, python3-scipy), run on lots of values,
compared with the program's figures (build/bin/spc_figures) to 1e-9
relative. test_report.py takes the same reference to the lot report."""
import json
import math
import os
import random
import subprocess
import unittest

import numpy as np
from scipy import stats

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
        mr = float(np.mean(base_spreads))
        sigma = mr / d2
        centre = float(np.mean(base_points))
        return points, (centre, centre - 3 * sigma, centre + 3 * sigma), (mr, d3c * mr, d4c * mr), sigma
    d2, d3c, d4c, a2, c4, b3, b4, a3 = CONSTANTS[n]
    points = [float(np.mean(g)) for g in groups]
    centre = float(np.mean(points[:baseline]))
    if kind == "xbar_r":
        r = float(np.mean([np.ptp(g) for g in groups[:baseline]]))
        return points, (centre, centre - a2 * r, centre + a2 * r), (r, d3c * r, d4c * r), r / d2
    s = float(np.mean([np.std(g, ddof=1) for g in groups[:baseline]]))
    return points, (centre, centre - a3 * s, centre + a3 * s), (s, b3 * s, b4 * s), s / c4


def resolution(values):
    """The step of the values' last decimal (at most 12), 0 when none fits."""
    step = 1.0
    for _ in range(13):
        if all(math.isfinite(v / step) and abs(v / step - round(v / step)) <= 1e-9 * max(1.0, abs(v / step))
               for v in values):
            return step
        step /= 10
    return 0.0


def violations(points, centre, upper, rules, tie=0.0):
    """The rules on the location chart; points within `tie` of each other or
    of the centre line are equal to it. At the start the "2 of 3" and "4 of
    5" windows hold the points there are."""
    sigma = (upper - centre) / 3
    z = [(p - centre) / sigma for p in points]
    sign = lambda d: 1 if d > tie else -1 if d < -tie else 0
    found = []

    def run(i, test):
        length = 0
        while i - length >= 0 and test(i - length):
            length += 1
        return length

    def k_of_m(i, k, m, zone):
        if i + 1 < k:
            return False
        for side in (1, -1):
            window = range(max(0, i - m + 1), i + 1)
            if z[i] * side > zone and sum(1 for j in window if z[j] * side > zone) >= k:
                return True
        return False

    step = lambda j: sign(points[j] - points[j - 1])
    for i in range(len(z)):
        same_side = max(run(i, lambda j: sign(points[j] - centre) > 0), run(i, lambda j: sign(points[j] - centre) < 0))
        steps_up = run(i, lambda j: j > 0 and step(j) > 0)
        steps_down = run(i, lambda j: j > 0 and step(j) < 0)
        flips = run(i, lambda j: j > 1 and step(j) * step(j - 1) < 0)
        if rules == "we":
            checks = [abs(z[i]) > 3, k_of_m(i, 2, 3, 2), k_of_m(i, 4, 5, 1), same_side >= 8]
        else:
            checks = [abs(z[i]) > 3, same_side >= 9, max(steps_up, steps_down) >= 5, flips >= 12,
                      k_of_m(i, 2, 3, 2), k_of_m(i, 4, 5, 1), run(i, lambda j: abs(z[j]) < 1) >= 15,
                      run(i, lambda j: abs(z[j]) > 1) >= 8]
        found += [[i, rule + 1] for rule, broken in enumerate(checks) if broken]
    return found


def spread_points(values, n, kind):
    groups = [values[i:i + n] for i in range(0, len(values) - n + 1, n)]
    if kind == "individuals":
        return [None] + [abs(b[0] - a[0]) for a, b in zip(groups, groups[1:])]
    if kind == "xbar_r":
        return [max(g) - min(g) for g in groups]
    return [float(np.std(g, ddof=1)) for g in groups]


def all_violations(values, n, kind, points, location, spread, rules):
    """Both charts', by point, the location chart's first."""
    tie = resolution(values) / (2 * n)
    found = [v + ["location"] for v in violations(points, location[0], location[2], rules, tie)]
    for i, s in enumerate(spread_points(values, n, kind)):
        if s is not None and (s > spread[2] or (spread[1] > 0 and s < spread[1])):
            found.append([i, 1, "spread"])
    found.sort(key=lambda v: (v[0], v[2] == "spread"))
    return [v[:2] if v[2] == "location" else v for v in found]


def capability(values, sigma_within, lower, upper):
    mean = float(np.mean(values))
    overall = float(np.std(values, ddof=1))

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
            share += stats.norm.cdf((lower - mean) / sigma)
        if upper is not None:
            share += stats.norm.cdf((mean - upper) / sigma)
        return share

    cp, cpk = indices(sigma_within)
    pp, ppk = indices(overall)
    n = len(values)
    z = stats.norm.ppf(0.975)

    def both_ci(c):  # Bissell: C ± z C / sqrt(2 (n - 1))
        return None if c is None else [c - z * c / math.sqrt(2 * (n - 1)), c + z * c / math.sqrt(2 * (n - 1))]

    def near_ci(c):  # Bissell: C ± z sqrt(1 / (9 n) + C² / (2 (n - 1)))
        half = None if c is None else z * math.sqrt(1 / (9 * n) + c * c / (2 * (n - 1)))
        return None if c is None else [c - half, c + half]
    observed = sum(1 for v in values if (lower is not None and v < lower) or (upper is not None and v > upper))
    return {"sigma_overall": overall, "cp": cp, "cpk": cpk, "pp": pp, "ppk": ppk,
            "expected_outside_within": outside(sigma_within), "expected_outside_overall": outside(overall),
            "observed_outside": observed / len(values),
            "cp_ci": both_ci(cp), "pp_ci": both_ci(pp), "cpk_ci": near_ci(cpk), "ppk_ci": near_ci(ppk),
            "anderson_darling": anderson_darling(values)[0], "normality_p": anderson_darling(values)[1]}


def anderson_darling(values):
    """A*² (scipy's A², adjusted for n) and its p-value after D'Agostino and
    Stephens (1986)."""
    n = len(values)
    if n < 8 or np.std(values, ddof=1) == 0:
        return None, None
    a2 = float(stats.anderson(np.asarray(values), dist="norm").statistic) * (1 + 0.75 / n + 2.25 / n ** 2)
    if a2 >= 0.6:
        p = math.exp(1.2937 - 5.709 * a2 + 0.0186 * a2 ** 2)
    elif a2 >= 0.34:
        p = math.exp(0.9177 - 4.279 * a2 - 1.38 * a2 ** 2)
    elif a2 >= 0.2:
        p = 1 - math.exp(-8.318 + 42.796 * a2 - 59.938 * a2 ** 2)
    else:
        p = 1 - math.exp(-13.436 + 101.14 * a2 - 223.73 * a2 ** 2)
    return a2, min(1.0, max(0.0, p))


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
            if isinstance(v, list):
                self.assertIsNotNone(got[key], f"{kind} {key}")
                for ours, theirs in zip(got[key], v):
                    self.agree(ours, theirs, f"{kind} {key}")
            else:
                self.agree(got[key], v, f"{kind} {key}")
        self.assertEqual(got["violations"], all_violations(values, n, kind, points, location, spread, rules), kind)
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

    def test_planted_patterns_also_in_the_first_points_and_on_the_spread_chart(self):
        rng = random.Random(31)
        noise = [round(rng.gauss(10.0, 0.01), 4) for _ in range(60)]
        sd = 0.01
        cases = [
            # (name, values, n, kind, rules, the violation planted)
            ("2 of 3 beyond 2 sigma in the first points", [10 + 2.9 * sd, 10 + 2.9 * sd, 10 - 0.13 * sd] + noise,
             1, "individuals", "we", [1, 2]),
            ("4 of 5 beyond 1 sigma in the first points", [10 + 1.5 * sd] * 4 + noise, 1, "individuals", "nelson", [3, 6]),
            ("a moving range beyond its limit", noise[:30] + [noise[30] + 0.1] + noise[31:], 1, "individuals", "we",
             [30, 1, "spread"]),
            ("a subgroup range beyond its limit",
             noise[:25] + [10.3, 9.7, 10.0, 10.0, 10.0] + noise[30:], 5, "xbar_r", "we", [5, 1, "spread"]),
            ("a subgroup deviation beyond its limit",
             noise[:25] + [10.3, 9.7, 10.0, 10.0, 10.0] + noise[30:], 5, "xbar_s", "nelson", [5, 1, "spread"]),
        ]
        for name, values, n, kind, rules, planted in cases:
            with self.subTest(name):
                got = self.check(values, n, kind, 0, 9.9, 10.1, rules)
                self.assertIn(planted, got["violations"], name)

    def test_one_planted_pattern_per_rule_on_every_chart(self):
        # limits from 20 subgroups of noise; then each rule's pattern planted
        # on the subgroup means (in sigma of the means), or a subgroup spread
        # far beyond the spread chart's limit
        patterns = {
            "we": {1: [3.6], 2: [2.5, -0.4, 2.5], 3: [1.5, 1.5, 0.3, 1.5, 1.5], 4: [0.6] * 8},
            "nelson": {1: [-3.6], 2: [0.6] * 9, 3: [-1.1, -0.7, -0.3, 0.1, 0.5, 0.9], 4: [0.6, -0.6] * 7,
                       5: [-2.5, 0.4, -2.5], 6: [-1.5, -1.5, -0.3, -1.5, -1.5],
                       7: [0.2, -0.3, 0.1, -0.2, 0.3, 0.0, -0.1, 0.2, -0.3, 0.1, 0.25, -0.2, 0.0, 0.1, -0.1],
                       8: [1.6, -1.6] * 4},
        }
        charts = [(1, "individuals")] + [(n, kind) for n in (2, 5, 10) for kind in ("xbar_r", "xbar_s")]
        for n, kind in charts:
            rng = np.random.default_rng(4710 + n)
            noise = lambda groups: [list(np.round(rng.normal(10.0, 0.01, n), 4)) for _ in range(groups)]
            base = noise(20)
            _, location, spread, _ = chart([v for g in base for v in g], n, kind, 0)
            sigma_of_means = (location[2] - location[0]) / 3
            for rules, planted in patterns.items():
                for rule, zs in list(planted.items()) + [("spread", None)]:
                    with self.subTest(n=n, kind=kind, rules=rules, rule=rule):
                        before = noise(4)
                        if zs is None:  # a subgroup spread far beyond its limit, its mean kept
                            wide = [10.0 + (0.2 if i % 2 else -0.2) for i in range(max(n, 2))][:n] if n > 1 else None
                            shaped = [wide] if wide else [[10.0 + 0.2], [10.0 - 0.2]]
                        else:
                            shaped = [[round(v - float(np.mean(g)) + location[0] + z * sigma_of_means, 4) for v in g]
                                      for g, z in zip(noise(len(zs)), zs)]
                        groups = base + before + shaped + noise(3)
                        values = [v for g in groups for v in g]
                        got = self.check(values, n, kind, 20, 9.9 if rules == "we" else None, 10.1, rules)
                        last = len(base) + len(before) + len(shaped) - 1
                        if zs is None:
                            self.assertIn([last, 1, "spread"], got["violations"])
                        else:
                            self.assertIn([last, rule], got["violations"], f"rule {rule} at the pattern's end")

    def test_normality_is_rejected_for_values_far_from_normal(self):
        rng = random.Random(5)
        normal = [rng.gauss(10, 0.01) for _ in range(100)]
        skewed = [10 + rng.expovariate(100) for _ in range(100)]
        self.assertGreater(self.check(normal, 1, "individuals", 0, 9.95, 10.05, "we")["normality_p"], 0.05)
        self.assertLess(self.check(skewed, 1, "individuals", 0, 9.95, 10.2, "we")["normality_p"], 0.05)

    def test_ties_equal_values_and_one_sided_limits(self):
        # subgroup means 9.989, 9.995, 9.995, 9.999, 9.999, 10.000 of data to 0.01: ties break the trend
        groups = [[9.99] * 9 + [9.98], [9.99] * 5 + [10.0] * 5, [10.0] * 5 + [9.99] * 5, [10.0] * 9 + [9.99],
                  [9.99] + [10.0] * 9, [10.0] * 10]
        values = [v for g in groups for v in g]
        got = self.check(values, 10, "xbar_r", 0, 9.9, 10.1, "nelson")
        self.assertNotIn([5, 3], got["violations"], "six in a row rising although two pairs tie")
        # equal values: no spread at all, Pp and Ppk none, not a float's noise
        equal = self.program([12.1] * 30, 1, "individuals", 0, 12.0, 12.2, "we")
        self.assertEqual(equal["sigma_overall"], 0.0)
        self.assertEqual(equal["mean"], 12.1)
        self.assertIsNone(equal["pp"])
        self.assertIsNone(equal["ppk"])


if __name__ == "__main__":
    unittest.main()
