"""The time-out of an open instrument, changed at any time, on RS-232 and
GPIB; and the failures of the link as the built-in exceptions: a silent
instrument a TimeoutError, a lost link a ConnectionError."""

import contextlib
import math
import os
import signal
import threading
import time
import unittest

import ohmsentrix as o
from simcase import SimulatorCase

IDN = "quorvel,Ohmsentrix 4710,471012345,V1210,1.07"

# Far below the default time-out (10 s): a failure that comes sooner shows
# that the short time-out was in force.
WELL_BEFORE_THE_DEFAULT = 5.0


def outcome(action):
    """The seconds an action took and what it raised (None when it returned)."""
    started = time.monotonic()
    try:
        action()
    except Exception as e:  # noqa: BLE001 - the test looks at it
        return time.monotonic() - started, e
    return time.monotonic() - started, None


@contextlib.contextmanager
def silenced(sim):
    """The simulator stopped (it answers nothing, the line stays open)."""
    os.kill(sim.process.pid, signal.SIGSTOP)
    try:
        yield
    finally:
        os.kill(sim.process.pid, signal.SIGCONT)


class TimeoutCase(SimulatorCase):
    def assertTimedOut(self, error, elapsed, timeout):
        self.assertIsInstance(error, o.LinkTimeout, repr(error))
        for cls in (TimeoutError, ConnectionError, o.LinkError, o.DriverError):
            self.assertIsInstance(error, cls)
        self.assertEqual(error.timeout, timeout)
        self.assertIn(f"no answer within {timeout:g} s", str(error))
        self.assertGreaterEqual(elapsed, timeout * 0.9)
        self.assertLess(elapsed, WELL_BEFORE_THE_DEFAULT)

    def assertLost(self, error):
        self.assertIsInstance(error, o.LinkError, repr(error))
        self.assertIsInstance(error, ConnectionError)
        self.assertNotIsInstance(error, TimeoutError)


class Serial(TimeoutCase):
    def test_a_new_time_out_is_in_force_at_once_and_keeps_the_connection(self):
        self.assertEqual(self.meter.timeout, 10.0)
        handle = self.meter.handle
        self.meter.range = o.Range.R20_OHM
        self.meter.timeout = 0.25
        self.assertEqual((self.meter.timeout, self.meter.handle, self.meter.identification),
                         (0.25, handle, IDN))
        self.assertEqual(self.meter.range, o.Range.R20_OHM)  # the settings stay
        with silenced(self.sim):
            elapsed, error = outcome(lambda: self.meter.query("*IDN?"))
        self.assertTimedOut(error, elapsed, 0.25)
        # the instrument answers again: the line settles, the link goes on
        self.assertEqual(self.meter.query("*IDN?"), IDN)
        self.meter.timeout = 2
        self.assertEqual(self.meter.measure().ohm, 12.3456)

    def test_time_outs_out_of_range_change_nothing(self):
        cases = [(-1.0, ValueError), (math.nan, ValueError), (math.inf, ValueError), (72001, ValueError),
                 ("5", TypeError), (True, TypeError), (None, TypeError)]
        for timeout, expected in cases:
            with self.subTest(timeout=timeout):
                with self.assertRaises(expected) as caught:
                    self.meter.timeout = timeout
                self.assertTrue(str(caught.exception).startswith("timeout must be a"), str(caught.exception))
        self.assertEqual(self.meter.timeout, 10.0)
        self.assertEqual(self.meter.query("*IDN?"), IDN)

    def test_a_time_out_the_instrument_cannot_meet_is_not_taken(self):
        # The instrument is held still while the new time-out is tried, and
        # goes on half a second later: the identification with 0.2 s fails,
        # the time-out before stays, and its answer, coming late, does not
        # disturb the connection made again with the time-out before.
        handle = self.meter.handle
        go_on = threading.Timer(0.5, os.kill, (self.sim.process.pid, signal.SIGCONT))
        os.kill(self.sim.process.pid, signal.SIGSTOP)
        go_on.start()
        try:
            elapsed, error = outcome(lambda: setattr(self.meter, "timeout", 0.2))
        finally:
            go_on.join()
        self.assertIsInstance(error, o.LinkTimeout, repr(error))
        self.assertEqual(error.timeout, 0.2)
        self.assertFalse(self.meter.closed)
        self.assertEqual((self.meter.timeout, self.meter.handle), (10.0, handle))
        self.assertLess(elapsed, WELL_BEFORE_THE_DEFAULT)
        self.assertEqual(self.meter.query("*IDN?"), IDN)
        self.assertEqual(self.meter.measure().ohm, 12.3456)

    def test_a_lost_link_is_a_connection_error_and_closes_on_a_new_time_out(self):
        self.sim.stop()  # the line hangs up
        elapsed, error = outcome(lambda: self.meter.query("*IDN?"))
        self.assertLost(error)
        self.assertLess(elapsed, WELL_BEFORE_THE_DEFAULT)
        _, error = outcome(lambda: setattr(self.meter, "timeout", 1.0))
        self.assertLost(error)
        self.assertTrue(self.meter.closed)
        with self.assertRaises(RuntimeError):
            self.meter.query("*IDN?")


class NoAnswer(TimeoutCase):
    """An instrument that answers nothing on its serial line: opening it
    times out, and the port is free again after each try."""

    options = ("--noise", "0", "--fault", "no-reply")

    def open(self):
        return _NotOpened()

    def test_opening_times_out_and_holds_nothing(self):
        cases = [("open('serial:1')", lambda: o.open("serial:1", timeout=0.3), "qv4710_open_resource"),
                 ("open_serial(1)", lambda: o.open_serial(1, timeout=0.3), "qv4710_init_serial"),
                 ("open('serial:1') again", lambda: o.open("serial:1", timeout=0.3), "qv4710_open_resource")]
        for name, action, operation in cases:
            with self.subTest(name):
                elapsed, error = outcome(action)
                self.assertTimedOut(error, elapsed, 0.3)
                self.assertEqual(error.operation, operation)


class _NotOpened:
    def close(self):
        pass


class Gpib(TimeoutCase):
    interface = "gpib"

    def test_a_new_time_out_is_in_force_at_once_and_keeps_the_connection(self):
        handle = self.meter.handle
        self.meter.timeout = 0.3  # GPIB: the time-out code of 300 ms
        self.assertEqual((self.meter.timeout, self.meter.handle), (0.3, handle))
        # a query without a reply (a command) waits out the time-out
        elapsed, error = outcome(lambda: self.meter.query("*CLS"))
        self.assertTimedOut(error, elapsed, 0.3)
        self.assertEqual(self.meter.query("*IDN?"), IDN)
        self.meter.timeout = 3
        self.assertEqual(self.meter.measure().ohm, 12.3456)

    def test_a_lost_link_is_a_connection_error(self):
        self.sim.stop()
        elapsed, error = outcome(lambda: self.meter.query("*IDN?"))
        self.assertLost(error)
        self.assertLess(elapsed, WELL_BEFORE_THE_DEFAULT)


class ValueTimeout(SimulatorCase):
    def test_no_value_in_time_is_a_time_out(self):
        # a single measurement in the reference mode delivers only the
        # reference measurement ("000"), which is no value
        self.meter.measurement_config = self.meter.measurement_config._replace(
            continuous=False, four_wire_mode=o.FourWireMode.REFERENCE)
        self.meter.value_timeout = 0.3
        with self.assertRaises(o.ValueTimeout) as caught:
            self.meter.measure()
        self.assertIsInstance(caught.exception, TimeoutError)
        self.assertIsInstance(caught.exception, o.NoValue)
        self.assertNotIsInstance(caught.exception, ConnectionError)
        self.assertIn("value_timeout", str(caught.exception))


if __name__ == "__main__":
    unittest.main()
