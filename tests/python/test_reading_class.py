"""The class of a reading checked against a second implementation: written
here with Python's decimal numbers from the rule's words (the class of the
number the reply shows, compared with the limits as set to a micro-Ohm; it
is undecided when a limit lies less than one step of the last shown digit
from the value, so that the instrument's own value may be on the limit's
other side), compared with the program's (build/bin/reading_classes) on
thousands of replies on, next to and near their limits."""
import os
import random
import subprocess
import unittest
from decimal import Decimal

UNITS = {"MOHM": -3, "OHM": 0, "KOHM": 3}
MICRO = Decimal("0.000001")


def classify(x, count, limits):
    """Classes as the instrument numbers them: 0 above '>>' .. 4 below '<<'."""
    above_outer, above, below, below_outer = limits
    if count == 4:
        if x < below_outer:
            return 4
        if x < below:
            return 3
        if x <= above:
            return 2
        return 1 if x <= above_outer else 0
    if x < below:
        return 3
    return 2 if x <= above else 1


def expected(number, unit, mode, count, limits, relative, reference):
    shown = Decimal(number)
    value = shown.scaleb(UNITS[unit])  # in Ohm, exactly
    step = Decimal(1).scaleb(shown.as_tuple().exponent + UNITS[unit])
    limits = [Decimal(l).quantize(MICRO) for l in limits]
    reference = Decimal(reference).quantize(MICRO)
    if mode == 1:  # DELTA: the reply is the difference to the reference
        offset = Decimal(0) if relative else reference
    else:
        offset = -reference if relative else Decimal(0)
    x = value + offset
    active = limits if count == 4 else limits[1:3]
    undecided = any(x - step < l < x + step for l in active)
    ohm = value + reference if mode == 1 else value
    return classify(x, count, limits), undecided, ohm


def decimal_text(d, places):
    return format(d.quantize(Decimal(1).scaleb(-places)), "f") if places > 0 else format(d.quantize(Decimal(1)), "f")


def cases(seed, count):
    rng = random.Random(seed)
    out = []
    for _ in range(count):
        unit = rng.choice(list(UNITS))
        places = rng.randint(1, 5)  # decimals of the shown number
        limit_places = rng.randint(0, 6)
        centre = Decimal(rng.uniform(0.05, 150.0)).quantize(Decimal(1).scaleb(-limit_places))
        gap = Decimal(rng.choice(["0.1", "0.01", "0.001", "0.0001", "1"]))
        four = rng.random() < 0.4
        if four:
            limits = [centre + 2 * gap, centre + gap, centre - gap, centre - 2 * gap]
        else:
            limits = [Decimal(0), centre + gap, centre - gap, Decimal(0)]
        relative = rng.random() < 0.3
        mode = 1 if rng.random() < 0.25 else 0
        reference = Decimal(rng.randint(0, 20000)).scaleb(-3)  # three decimals
        # a value on or next to one of the limits (or the centre), in the unit's steps
        target = rng.choice([l for l in limits if l != 0] + [centre])
        if relative and mode == 0:
            target += reference  # the limits apply to value - reference
        if mode == 1 and not relative:
            target -= reference  # the reply is the difference; the limits are absolute
        step = Decimal(1).scaleb(-places)
        shown = (target.scaleb(-UNITS[unit])).quantize(step) + rng.randint(-2, 2) * step
        text = decimal_text(shown, places)
        if mode == 1 and not text.startswith("-"):
            text = "+" + text
        out.append((text, unit, mode, 4 if four else 2, [format(l, "f") for l in limits], relative, format(reference, "f")))
    return out


class ReadingClass(unittest.TestCase):
    def test_the_class_and_undecided_agree_with_the_rule(self):
        exe = os.path.join(os.environ["OMX_BIN_DIR"], "reading_classes")
        table = cases(4710, 4000)
        lines = "".join(f"{n}{u} {m} {c} {' '.join(l)} {int(r)} {ref}\n" for n, u, m, c, l, r, ref in table)
        got = subprocess.run([exe], input=lines, capture_output=True, text=True, check=True).stdout.splitlines()
        self.assertEqual(len(got), len(table))
        undecided = 0
        for (number, unit, mode, count, limits, relative, reference), line in zip(table, got):
            cls, open_, ohm = line.split()
            want_cls, want_open, want_ohm = expected(number, unit, mode, count, limits, relative, reference)
            what = f"{number}{unit} mode {mode}, {count} limits {limits}, relative {relative}, reference {reference}"
            self.assertEqual(int(cls), want_cls, what)
            self.assertEqual(open_ == "1", want_open, what)
            self.assertEqual(Decimal(ohm), want_ohm, what)
            undecided += want_open
        # the table holds both kinds in plenty
        self.assertGreater(undecided, len(table) // 10)
        self.assertLess(undecided, len(table) * 9 // 10)


if __name__ == "__main__":
    unittest.main()
