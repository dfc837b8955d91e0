"""Reading the instrument's texts and sorting values into comparator classes,
without an instrument."""

import datetime
import unittest

from ohmsentrix import ComparatorClass as C
from ohmsentrix import Identification, Range, classify, gpib_timeout_code, parse_value_text
from ohmsentrix.logger import _timestamp


class ValueTexts(unittest.TestCase):
    def test_units_scale_to_ohm(self):
        cases = [
            ("12.3456OHM", 12.3456),
            ("150.0000MOHM", 0.15),      # MOHM is milliohm, as in the range name 200MOHM
            ("150.0000mOhm", 0.15),
            ("2.5KOHM", 2500.0),
            ("+0.0012OHM", 0.0012),      # DELTA display
            ("-3.5000OHM", -3.5),
            ("1.5e2OHM", 150.0),
            (" 12.0 OHM", 12.0),
            (".5KOHM", 500.0),
        ]
        for text, ohm in cases:
            with self.subTest(text=text):
                self.assertAlmostEqual(parse_value_text(text), ohm, places=12)

    def test_texts_without_a_resistance_are_none(self):
        for text in ["", "GO", "-----", ">>>", "000", "12.5", "12.5V", "KOHM", "BLOCK EMPTY", "12.5MA"]:
            with self.subTest(text=text):
                self.assertIsNone(parse_value_text(text))


class Classes(unittest.TestCase):
    def test_two_limits(self):
        limits = (10.0, 15.0)
        cases = [(9.999, C.LO), (10.0, C.GO), (12.0, C.GO), (15.0, C.GO), (15.001, C.HI), (-1.0, C.LO)]
        for ohm, expected in cases:
            with self.subTest(ohm=ohm):
                self.assertIs(classify(ohm, limits), expected)

    def test_four_limits_from_the_lowest(self):
        limits = (8.0, 10.0, 15.0, 20.0)
        cases = [(7.9, C.LOLO), (8.0, C.LO), (9.99, C.LO), (10.0, C.GO), (15.0, C.GO),
                 (15.01, C.HI), (20.0, C.HI), (20.01, C.HIHI)]
        for ohm, expected in cases:
            with self.subTest(ohm=ohm):
                self.assertIs(classify(ohm, limits), expected)

    def test_other_limit_counts_are_refused(self):
        for limits in [(), (1.0,), (1.0, 2.0, 3.0), (1.0,) * 5]:
            with self.subTest(count=len(limits)):
                with self.assertRaises(ValueError):
                    classify(1.0, limits)


class OtherTexts(unittest.TestCase):
    def test_identification_fields(self):
        cases = [
            ("quorvel,Ohmsentrix 4710,471012345,V1210,1.07",
             ("quorvel", "Ohmsentrix 4710", "471012345", "V1210", "1.07")),
            ("quorvel,Ohmsentrix 4710", ("quorvel", "Ohmsentrix 4710", "", "", "")),
            ("a,b,c,d,e,f", ("a", "b", "c", "d", "e,f")),  # the fifth field keeps the rest
        ]
        for text, fields in cases:
            with self.subTest(text=text):
                self.assertEqual(tuple(Identification.parse(text)), fields)

    def test_logged_date_and_time(self):
        cases = [
            (("24.12.2012", "13:05:59:42"), datetime.datetime(2012, 12, 24, 13, 5, 59, 420000)),
            (("01.02.2013", "00:00:01"), datetime.datetime(2013, 2, 1, 0, 0, 1)),
            (("31.02.2013", "00:00:01:00"), None),  # no such day
            (("", ""), None),
            (("24.12.2012", "13-05-59"), None),
        ]
        for (date, time), expected in cases:
            with self.subTest(date=date, time=time):
                self.assertEqual(_timestamp(date, time), expected)

    def test_gpib_time_out_codes_round_up(self):
        cases = [(10.0, 13), (9.0, 13), (10.5, 14), (1.0, 11), (0.0, 1), (1e-5, 1), (3000.0, 17)]
        for seconds, code in cases:
            with self.subTest(seconds=seconds):
                self.assertEqual(gpib_timeout_code(seconds), code)

    def test_range_full_scales(self):
        self.assertEqual([r.full_scale for r in Range][1:],
                         [0.2, 2.0, 20.0, 200.0, 2000.0, 20000.0, 200000.0])


if __name__ == "__main__":
    unittest.main()
