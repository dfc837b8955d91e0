"""The lot report read back as a reader reads it (pdftotext, Debian's
poppler-utils) and every figure on it checked against the second
implementation in test_spc.py (numpy, scipy), computed from the lot's CSV
file itself: the statistics, the indices with their intervals, the expected
and observed shares, the yields, and each rule violation listed. The same
lot's `omx4710ctl spc --json` must agree with both."""
import csv
import json
import math
import os
import re
import subprocess
import tempfile
import unittest

import test_spc

BIN = os.environ.get("OMX_BIN_DIR", "")
UNITS = {"µOhm": 1e-6, "mOhm": 1e-3, "Ohm": 1.0, "kOhm": 1e3, "MOhm": 1e6}
NUMBER = r"-?\d+(?:,\d+)?"


def german(text):
    """A number as the report prints it, and half a unit of its last digit."""
    whole, _, decimals = text.partition(",")
    return float(whole + "." + decimals if decimals else whole), 0.5 * 10.0 ** -len(decimals)


def read_lot(path):
    head, rows = {}, []
    with open(path, encoding="utf-8", newline="") as f:
        lines = f.read().splitlines()
    table = []
    for line in lines:
        if line.startswith("# "):
            name, _, value = line[2:].partition(",")
            head[name] = value.strip('"')
        else:
            table.append(line)
    rows = list(csv.DictReader(table))
    with open(path[:-4] + ".json", encoding="utf-8") as f:
        settings = json.load(f)
    return head, rows, settings


def reference(rows, settings):
    """The figures the report must give, from the rows alone."""
    n = settings["subgroup"]
    kind = "individuals" if n == 1 else "xbar_r"
    first = [r for r in rows if r["Versuch"] == "1" and r["Klasse"] != "--"]
    values = [float(r["Wert_Ohm"]) for r in first]
    points, location, spread, sigma = test_spc.chart(values, n, kind, settings["baseline"])
    lower, upper = settings["lower_limit"], settings["upper_limit"]
    figures = test_spc.capability(values, sigma, lower, upper)
    figures.update(mean=sum(values) / len(values), sigma_within=sigma, minimum=min(values), maximum=max(values))
    violations = test_spc.all_violations(values, n, kind, points, location, spread,
                                         "nelson" if settings["rules"] == "nelson" else "we")
    first_class, last_class = {}, {}
    for r in rows:
        first_class.setdefault(r["Teil"], r["Klasse"])
        last_class[r["Teil"]] = r["Klasse"]
    parts = len(first_class)
    figures.update(parts=parts, measurements=len(rows),
                   first_pass=sum(c == "GO" for c in first_class.values()) / parts,
                   final=sum(c == "GO" for c in last_class.values()) / parts)
    return values, [int(r["Nr"]) for r in first], figures, violations


class Report(unittest.TestCase):
    def lot(self, folder, name, parts, subgroup, rules, sides, seed):
        out = subprocess.run([os.path.join(BIN, "sample_lot_writer"), folder, name, str(parts), str(subgroup), rules,
                              sides, str(seed)], capture_output=True, text=True, check=True)
        return out.stdout.strip()

    def report_text(self, csv_path):
        pdf = csv_path[:-4] + ".pdf"
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
        subprocess.run([os.path.join(BIN, "omx4710-report"), csv_path, "--output", pdf], env=env, check=True,
                       capture_output=True, timeout=120)
        return subprocess.run(["pdftotext", "-layout", pdf, "-"], capture_output=True, text=True, check=True).stdout

    def printed(self, text, label, unit=False):
        """The figure after `label` on the report, in Ohm when it has a unit,
        with half a unit of its last printed digit."""
        pattern = re.escape(label) + r"\s+(" + NUMBER + r")" + (r"\s+(µOhm|mOhm|kOhm|MOhm|Ohm)\b" if unit else "")
        m = re.search(pattern, text)
        self.assertIsNotNone(m, f"{label} on the report")
        value, half = german(m.group(1))
        factor = UNITS[m.group(2)] if unit else 1.0
        return value * factor, half * factor

    def near(self, text, label, expected, unit=False):
        value, half = self.printed(text, label, unit)
        self.assertLessEqual(abs(value - expected), half * (1 + 1e-9) + abs(expected) * 1e-12,
                             f"{label}: printed {value}, the reference {expected}")

    def share(self, text, label, expected):
        m = re.search(re.escape(label) + r"\s+(< )?(" + NUMBER + r"|0)(?: (%|ppm))?", text)
        self.assertIsNotNone(m, label)
        if m.group(1):  # "< 0,01 ppm"
            self.assertLess(expected, 0.01e-6, label)
            return
        value, half = german(m.group(2))
        scale = {"%": 1e-2, "ppm": 1e-6, None: 1.0}[m.group(3)]
        self.assertLessEqual(abs(value * scale - expected), half * scale * (1 + 1e-9), f"{label}: {m.group(0)} vs {expected}")

    def index_with_interval(self, text, label, expected, interval):
        m = re.search(r"\n\s*.*?\b" + re.escape(label) + r"\s+(" + NUMBER + r")(?: \((" + NUMBER + r") … (" + NUMBER + r")\))?", text)
        self.assertIsNotNone(m, label)
        for printed, theirs in zip(m.groups(), [expected] + (interval or [])):
            if printed is None:
                continue
            value, half = german(printed)
            self.assertLessEqual(abs(value - theirs), half * (1 + 1e-9), f"{label}: {printed} vs {theirs}")
        self.assertEqual(m.group(2) is not None, interval is not None, f"{label}: its interval")

    def listed(self, text, numbers, subgroup):
        """The violations the report lists, as (point, rule) or (point, 1, "spread")."""
        found, joined = [], []
        for line in text.splitlines():  # a line too long for the page goes on indented
            if joined and re.match(r"\s+(Regel \d|Streuungskarte)", line) and joined[-1].rstrip().endswith(":"):
                joined[-1] = joined[-1].rstrip() + " " + line.strip()
            else:
                joined.append(line)
        for line in joined:
            m = re.match(r"\s*(?:Untergruppe (\d+), Teile|Teil) Nr (\d+)\D.*?: (?:Regel (\d+)|(Streuungskarte))", line)
            if not m:
                continue
            point = int(m.group(1)) - 1 if subgroup > 1 else numbers.index(int(m.group(2)))
            found.append([point, 1, "spread"] if m.group(4) else [point, int(m.group(3))])
        return found

    def test_every_figure_on_the_report_is_the_reference_one(self):
        lots = [("L-125", 125, 5, "nelson", "both", 4710), ("L-80", 80, 1, "we", "upper", 17),
                ("L-600", 600, 4, "we", "both", 3), ("L-1000", 1000, 10, "nelson", "both", 99)]
        with tempfile.TemporaryDirectory() as folder:
            for name, parts, subgroup, rules, sides, seed in lots:
                with self.subTest(name):
                    path = self.lot(folder, name, parts, subgroup, rules, sides, seed)
                    head, rows, settings = read_lot(path)
                    values, numbers, ref, violations = reference(rows, settings)
                    text = self.report_text(path)
                    self.assertRegex(text, r"Werte \(Erstmessungen\)\s+%d\b" % len(values))
                    for label, key in (("Mittelwert", "mean"), ("σ innerhalb", "sigma_within"),
                                       ("σ gesamt", "sigma_overall"), ("Minimum", "minimum"), ("Maximum", "maximum")):
                        self.near(text, label, ref[key], unit=True)
                    for label, key in (("Cp", "cp"), ("Cpk", "cpk"), ("Pp", "pp"), ("Ppk", "ppk")):
                        if ref[key] is None:
                            self.assertRegex(text, r"\n\s*.*?\b%s\s+–" % label, f"{label} none, one-sided")
                        else:
                            self.index_with_interval(text, label, ref[key], ref[key + "_ci"])
                    self.near(text, "p (A.-D.)", ref["normality_p"])
                    self.share(text, "Erwartet außerhalb (σ inn.)", ref["expected_outside_within"])
                    self.share(text, "Erwartet außerhalb (σ gesamt)", ref["expected_outside_overall"])
                    self.share(text, "Beobachtet außerhalb", ref["observed_outside"])
                    self.share(text, "Erstausbeute", ref["first_pass"])
                    self.share(text, "Endausbeute", ref["final"])
                    self.assertRegex(text, r"\bTeile\s+%d\b" % ref["parts"])
                    self.assertRegex(text, r"Messungen insgesamt\s+%d\b" % ref["measurements"])
                    self.assertRegex(text, r"Regelverletzungen\s+%d\b" % len(violations))
                    self.assertTrue(violations, "the shift of the sample lot breaks a rule")
                    self.assertEqual(sorted(self.listed(text, numbers, subgroup)), sorted(violations))

                    # the tool's figures of the same lot
                    got = json.loads(subprocess.run([os.path.join(BIN, "omx4710ctl"), "spc", path, "--json"],
                                                    capture_output=True, text=True, check=True).stdout)
                    for key in ("mean", "sigma_within", "sigma_overall", "cp", "cpk", "pp", "ppk", "normality_p",
                                "expected_outside_within", "expected_outside_overall", "observed_outside"):
                        if ref[key] is None:
                            self.assertIsNone(got.get(key), key)
                        else:
                            self.assertTrue(math.isclose(got[key], ref[key], rel_tol=1e-9), f"{key}: {got[key]} {ref[key]}")
                    self.assertEqual(len(got["violations"]), len(violations))


if __name__ == "__main__":
    unittest.main()
