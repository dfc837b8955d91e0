"""Arguments that ctypes or the line would pass on changed are refused in
Python before anything is sent: integers beyond a C int, durations and
counts that are no duration or count, and texts with NUL or a byte the
line reserves."""

import datetime
import math
import threading
import unittest

import ohmsentrix as o
from simcase import SimulatorCase


def outcome_within(seconds, action):
    """What the action raised (None when it returned); fails the test when it
    is still running after `seconds` (it goes on in the background)."""
    result = {}

    def run():
        try:
            action()
            result["raised"] = None
        except BaseException as e:  # noqa: BLE001 - the test looks at it
            result["raised"] = e

    thread = threading.Thread(target=run, daemon=True)
    thread.start()
    thread.join(seconds)
    if thread.is_alive():
        raise AssertionError(f"still running after {seconds} s")
    return result["raised"]


class Arguments(SimulatorCase):
    def assertNothingSentSince(self, commands_before):
        # one exchange of our own after the refusals: only it reached the instrument
        self.assertEqual(self.meter.query("*IDN?").split(",")[0], "quorvel")
        self.assertEqual(self.sim.commands()[len(commands_before):], ["*IDN?"])

    def test_integers_beyond_a_c_int_are_refused_not_cut(self):
        self.meter.average_count = 17
        self.meter.range = o.Range.R20_OHM
        before = self.sim.commands()
        cases = [
            # what, position of the argument refused
            (lambda: self.meter.store_settings(2**32 + 3), 2),
            (lambda: setattr(self.meter, "range", 2**32 + 6), 2),
            (lambda: self.meter.logger[0].value(-2**31 - 1), 3),
            (lambda: self.meter.recall_settings(2**31), 2),
        ]
        for action, position in cases:
            with self.subTest(position=position):
                with self.assertRaises(o.ArgumentError) as caught:
                    action()
                self.assertEqual(caught.exception.position, position)
                self.assertIn("C int", caught.exception.text)
        self.assertNothingSentSince(before)
        self.assertEqual(self.meter.range, o.Range.R20_OHM)
        # a member of a group: the group is read, then the write refused
        with self.assertRaises(o.ArgumentError):
            self.meter.average_count = 2**40  # would have been sent as 0
        self.assertEqual(self.meter.average_count, 17)

    def test_a_port_beyond_a_c_int_is_not_another_port(self):
        # 2**32 + 1 would have reached the driver as 1: the port open already
        with self.assertRaises(o.ArgumentError) as caught:
            o.open_serial(2**32 + 1)
        self.assertEqual(caught.exception.position, 1)
        with self.assertRaises(o.ArgumentError):
            o.open_serial(2, baud_rate=2**32 + 9600)
        with self.assertRaises(o.ArgumentError):
            o.open_serial(2, timeout=math.nan)
        self.assertEqual(self.meter.query("*IDN?").split(",")[0], "quorvel")

    def test_durations_and_counts_that_are_none(self):
        cases = [
            ("measure_for(nan)", lambda: self.meter.measure_for(math.nan), ValueError),
            ("measure_for(inf)", lambda: self.meter.measure_for(math.inf), ValueError),
            ("measure_for(-1)", lambda: self.meter.measure_for(-1), ValueError),
            ("measure_for('5')", lambda: self.meter.measure_for("5"), TypeError),
            ("readings(seconds=nan)", lambda: self.meter.readings(seconds=math.nan), ValueError),
            ("measure_n(2.5)", lambda: self.meter.measure_n(2.5), TypeError),
            ("measure_n(-1)", lambda: self.meter.measure_n(-1), ValueError),
            ("read_value_text(nan)", lambda: self.meter.read_value_text(math.nan), ValueError),
            ("gpib_timeout_code(nan)", lambda: o.gpib_timeout_code(math.nan), ValueError),
            ("gpib_timeout_code(-1)", lambda: o.gpib_timeout_code(-1.0), ValueError),
        ]
        for name, action, expected in cases:
            with self.subTest(name):
                raised = outcome_within(5, action)
                self.assertIsInstance(raised, expected)
        # a value time-out that is no time
        self.meter.value_timeout = math.nan
        self.assertIsInstance(outcome_within(5, self.meter.measure), ValueError)
        del self.meter.value_timeout
        self.assertEqual(self.meter.operation_register() & 0x10, 0, "nothing was started")

    def test_floats_that_are_not_finite(self):
        self.meter.limits = (10.0, 15.0)
        before = self.sim.commands()
        for limits in [(math.nan, 15.0), (10.0, math.inf), (-math.inf, 15.0)]:
            with self.subTest(limits=limits):
                with self.assertRaises(o.ArgumentError):
                    self.meter.limits = limits
        self.assertNothingSentSince(before)
        self.assertEqual(self.meter.limits, (10.0, 15.0))

    def test_texts_with_nul_or_bytes_the_line_reserves(self):
        self.meter.logger[3].name = "ALT"
        before = self.sim.commands()
        cases = [
            # what, position of the text
            (lambda: self.meter.query("*IDN?\0*RST"), 2),
            (lambda: self.meter.send("SYST:BEEP\0"), 2),
            (lambda: self.meter.send("\x02SYST:BEEP\x03"), 2),
            (lambda: self.meter.send("*RST\n*CLS"), 2),
            (lambda: self.meter.query("*IDN?\x04"), 2),
            (lambda: setattr(self.meter.logger[3], "name", "A\x03B"), 3),
            (lambda: setattr(self.meter.logger[3], "name", "A\0B"), 3),
            (lambda: self.meter.slot_names.__setitem__(2, "X\x06Y"), 3),
            (lambda: self.meter.logger.select_by_name("ALT\x15"), 4),
        ]
        for action, position in cases:
            with self.subTest(position=position):
                with self.assertRaises(o.ArgumentError) as caught:
                    action()
                self.assertEqual(caught.exception.position, position)
        self.assertNothingSentSince(before)
        self.assertEqual(self.meter.logger[3].name, "ALT")
        # a device name only stays in this computer, but NUL would cut it too
        with self.assertRaises(o.ArgumentError):
            o.open_serial(self.sim.device + "\0x")


class Messages(SimulatorCase):
    """A refused argument is named as the Python call named it (a setting by
    its property, a member of a group by its field), never by the position
    of the driver's argument, which the driver's codes give."""

    def test_refusals_name_the_python_argument(self):
        config, access = self.meter.measurement_config, self.meter.device_access
        interval = o.LoggerFilter(o.LoggerFilterType.INTERVAL, hours=100)
        seconds = "timeout must be a finite number of seconds, 0..72000"
        cases = [
            # refused by the driver
            (lambda: setattr(self.meter, "average_count", 101), "average_count must be 0..100, not 101"),
            (lambda: setattr(self.meter, "measurement_config", config._replace(average_count=-1)),
             "average_count must be 0..100, not -1"),
            (lambda: setattr(self.meter, "comparator", 2), "comparator must be 0..1, not 2"),
            (lambda: setattr(self.meter, "temperature_compensation_enabled", 2),
             "temperature_compensation_enabled must be 0..1, not 2"),
            (lambda: setattr(self.meter, "range", 9), "range must be 0..7, not 9"),
            (lambda: setattr(self.meter, "display_contrast", 1.5),
             "display_contrast must be 0.0..1.0, not 1.5"),
            (lambda: setattr(self.meter, "auto_range", (5, 3)), "lower must be below upper, not 5 with upper 3"),
            (lambda: self.meter.store_settings(33), "slot must be 0..32, not 33"),
            (lambda: setattr(self.meter.logger[2], "size", 20001), "size must be 0..20000, not 20001"),
            (lambda: self.meter.set_clock(datetime.datetime(3500, 1, 1)),
             "when.year must be 1900..3000, not 3500"),
            (lambda: setattr(self.meter, "active_coefficient_register", 11),
             "active_coefficient_register must be 1..10, not 11"),
            # codes that are not their argument's position
            (lambda: setattr(self.meter, "resolution", 2), "resolution must be 0..1, not 2"),
            (lambda: setattr(self.meter.logger[2], "filter", interval), "hours must be 0..99, not 100"),
            (lambda: setattr(self.meter, "device_access", access._replace(contrast=2)),
             "contrast must be 0..1, not 2"),
            (lambda: setattr(self.meter.logger[2], "name", "ELEVENCHARS"),
             "name must be at most ten characters, not 'ELEVENCHARS'"),
            (lambda: o.open_serial(2, baud_rate=300), "baud_rate must be 1200..38400, not 300"),
            (lambda: o.open("serial:2", timeout=72001), f"{seconds}, not 72001.0"),
            (lambda: setattr(self.meter, "timeout", -1), f"{seconds}, not -1.0"),
            # refused before the driver is called
            (lambda: setattr(self.meter, "timeout", math.nan), f"{seconds}, not nan"),
            (lambda: self.meter.store_settings(2**32 + 3),
             "slot must be within the range of a C int, not 4294967299"),
            (lambda: setattr(self.meter, "limits", (math.nan, 15.0)), "lower must be a finite number, not nan"),
            (lambda: setattr(self.meter, "reference_value", math.inf),
             "reference_value must be a finite number, not inf"),
            (lambda: self.meter.send("SYST:BEEP\0"), "command must not hold a NUL byte"),
            (lambda: self.meter.slot_names.__setitem__(2, "X\x06Y"), "name must not hold the control byte 0x06"),
        ]
        for action, message in cases:
            with self.subTest(message):
                with self.assertRaises(o.ArgumentError) as caught:
                    action()
                text = str(caught.exception)
                self.assertTrue(text.startswith(message), text)
                self.assertNotRegex(text, r"(?i)argument \d|BAD_ARGUMENT")
                self.assertEqual(caught.exception.parameter, message.split()[0])
        self.assertEqual(self.meter.query("*IDN?").split(",")[0], "quorvel")

    def test_wrong_types_are_named_too(self):
        cases = [
            (lambda: self.meter.store_settings(2.0), "slot must be a whole number"),
            (lambda: self.meter.logger[2].value("1"), "index must be a whole number"),
            (lambda: setattr(self.meter, "timeout", "1"), "timeout must be a number of seconds"),
        ]
        for action, message in cases:
            with self.subTest(message):
                with self.assertRaises(TypeError) as caught:
                    action()
                self.assertIn(message, str(caught.exception))


if __name__ == "__main__":
    unittest.main()
