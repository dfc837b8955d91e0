"""The module's readers of the instrument's replies under random input (a
fuzz run of a few thousand seeded texts, and the texts that once broke
them): a value text gives a finite value in ohm or none, a date and time a
timestamp or none, a measured reply a reading or a DriverError, never
another exception and never a value the text does not hold."""

import datetime
import math
import random
import unittest

import ohmsentrix as o
from ohmsentrix import errors
from ohmsentrix.instrument import _Evaluation
from ohmsentrix.logger import _timestamp
from ohmsentrix.values import _UNITS

ROUNDS = 4000

# Pieces the replies are made of, so that random texts come near real ones.
PIECES = ["OHM", "MOHM", "KOHM", "mOhm", "kohm", "V", "E", "e", "e+", "E-", "+", "-", ".", ",", ":", " ",
          "\t", "\r\n", "\0", "\x02", "\x03", ">>>", "000", "GO", "LO", "HI", "LOLO", "HIHI", "-----", "9" * 40,
          "9" * 400, "1e999", "1e-999", "nan", "inf", "24.12.2012", "13:05:59:42", "31.02.2013", "99:99:99",
          "\xa0", "\xb2", "\xff"]


def random_text(rng: random.Random) -> str:
    parts = []
    for _ in range(rng.randint(0, 8)):
        if rng.random() < 0.5:
            parts.append(rng.choice(PIECES))
        else:
            parts.append("".join(chr(rng.randint(0, 255)) for _ in range(rng.randint(1, 6))))
    return "".join(parts)


def evaluation(display_mode, limits=None, reference=0.0):
    """The settings a measurement evaluates its replies with, without an instrument."""
    e = _Evaluation.__new__(_Evaluation)
    e.continuous = True
    e.display_mode = display_mode
    e.reference = reference
    e.comparator = limits is not None
    e.relative = False
    e.limits = limits
    return e


class ReplyParsing(unittest.TestCase):
    def test_value_texts(self):
        rng = random.Random(4710)
        for _ in range(ROUNDS):
            text = random_text(rng)
            ohm = o.parse_value_text(text)
            if ohm is not None:
                self.assertIsInstance(ohm, float, repr(text))
                self.assertTrue(math.isfinite(ohm), f"{text!r} gave {ohm}")

    def test_well_formed_value_texts_give_their_value(self):
        rng = random.Random(1)
        for _ in range(ROUNDS):
            number = rng.uniform(-250000, 250000)
            digits = rng.randint(0, 6)
            unit = rng.choice(list(_UNITS))
            text = f"{number:.{digits}f}{unit}"
            self.assertAlmostEqual(o.parse_value_text(text), float(f"{number:.{digits}f}") * _UNITS[unit],
                                   delta=1e-9 * max(1.0, abs(number) * _UNITS[unit]), msg=text)

    def test_texts_that_once_gave_wrong_values_or_failed(self):
        self.assertIsNone(o.parse_value_text("1e999OHM"), "infinity is no value")
        self.assertIsNone(o.parse_value_text("9" * 400 + "KOHM"))
        self.assertIsNone(_timestamp("1" * 5000 + ".1.2000", "1:1:1"))

    def test_logged_dates_and_times(self):
        rng = random.Random(2)
        for _ in range(ROUNDS):
            date, time = random_text(rng), random_text(rng)
            when = _timestamp(date, time)
            self.assertTrue(when is None or isinstance(when, datetime.datetime), (date, time))

    def test_identifications(self):
        rng = random.Random(3)
        for _ in range(ROUNDS):
            text = random_text(rng)
            fields = o.Identification.parse(text)
            self.assertEqual(len(fields), 5)
            self.assertTrue(all(isinstance(f, str) for f in fields))

    def test_measured_replies(self):
        rng = random.Random(4)
        evaluations = [evaluation(o.DisplayMode.OHM), evaluation(o.DisplayMode.OHM, (10.0, 15.0)),
                       evaluation(o.DisplayMode.DELTA, (8.0, 10.0, 15.0, 20.0), 12.0),
                       evaluation(o.DisplayMode.LIMIT)]
        for _ in range(ROUNDS):
            text = random_text(rng)
            for e in evaluations:
                try:
                    reading = e.reading(text, 0.5)
                except errors.DriverError as refused:
                    self.assertIn(refused.code, (errors.Status.OVER_RANGE, errors.Status.REPLY_UNREADABLE))
                    continue
                self.assertEqual(reading.text, text)
                if e.display_mode == o.DisplayMode.LIMIT:
                    self.assertIsNone(reading.ohm)
                    continue
                expected = o.parse_value_text(text)
                self.assertIsNotNone(expected, repr(text))
                self.assertEqual(reading.ohm, expected + (e.reference if e.display_mode == o.DisplayMode.DELTA
                                                          else 0.0))
                self.assertTrue(math.isfinite(reading.ohm))
                if e.limits is None:
                    self.assertIsNone(reading.comparator_class)
                else:
                    self.assertIs(reading.comparator_class, o.classify(reading.ohm, e.limits))


if __name__ == "__main__":
    unittest.main()
