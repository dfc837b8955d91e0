"""Measuring one value, N values and for a time, in ohm with the comparator
class, over RS-232 against the virtual instrument."""

import time
import unittest

import ohmsentrix as o
from ohmsentrix import ComparatorClass as C
from simcase import SimulatorCase, simulator_options, simulator_script

MEASURING = 0x10  # operation status: the instrument is measuring


class Measuring(SimulatorCase):
    options = ("--noise", "0", "--value", "12.3456")

    def assertStopped(self):
        self.assertEqual(self.meter.operation_register() & MEASURING, 0)
        self.assertEqual(self.sim.commands()[-2:], ["AB", "S:O:C?"])

    def test_one_value(self):
        r = self.meter.measure()
        self.assertEqual((r.ohm, r.text, r.comparator_class), (12.3456, "12.3456OHM", None))
        self.assertGreater(r.elapsed, 0.0)
        self.assertStopped()

    def test_n_values_continuous_and_single(self):
        for continuous in (True, False):
            with self.subTest(continuous=continuous):
                self.meter.continuous = continuous
                starts = self.sim.commands().count("IN")
                readings = self.meter.measure_n(4)
                self.assertEqual([r.ohm for r in readings], [12.3456] * 4)
                self.assertEqual([r.elapsed for r in readings], sorted(r.elapsed for r in readings))
                # single measurement: every value is started on its own
                self.assertEqual(self.sim.commands().count("IN") - starts, 1 if continuous else 4)
                self.assertStopped()

    def test_for_a_time(self):
        started = time.monotonic()
        readings = self.meter.measure_for(0.6)
        took = time.monotonic() - started
        self.assertGreaterEqual(took, 0.6)
        self.assertLess(took, 0.6 + 1.5)  # it ends with the time, give or take one value
        self.assertGreaterEqual(len(readings), 2)  # a value every 100 ms
        self.assertTrue(all(r.elapsed <= 0.6 + 1.0 for r in readings))
        self.assertStopped()

    def test_ending_the_iteration_stops_the_measurement(self):
        for n, reading in enumerate(self.meter.readings(), 1):
            self.assertEqual(reading.ohm, 12.3456)
            if n == 3:
                break
        self.assertStopped()

    def test_no_value_in_time(self):
        # a single measurement in the reference mode delivers only the
        # reference measurement ("000"), which is no value
        self.meter.measurement_config = self.meter.measurement_config._replace(
            continuous=False, four_wire_mode=o.FourWireMode.REFERENCE)
        self.meter.value_timeout = 0.5
        with self.assertRaises(o.NoValue) as caught:
            self.meter.measure()
        self.assertEqual(caught.exception.name, "QV4710_NO_VALUE")
        self.assertStopped()

    def test_reference_measurement_is_skipped(self):
        self.meter.four_wire_mode = o.FourWireMode.REFERENCE
        readings = self.meter.measure_n(2)
        self.assertEqual([r.text for r in readings], ["12.3456OHM"] * 2)

    def test_over_range_is_a_four_wire_condition_and_stops(self):
        self.meter.range = o.Range.R2_OHM
        with self.assertRaises(o.FourWireCondition) as caught:
            self.meter.measure()
        e = caught.exception
        self.assertEqual((e.code, e.name, e.bit, e.text), (314, "QV4710_FRES_OVERDRIVEN", 3, "Übersteuert"))
        self.assertStopped()

    @simulator_options("--fault", "questionable=40")
    def test_a_reported_condition(self):
        with self.assertRaises(o.FourWireCondition) as caught:
            self.meter.measure()
        self.assertEqual(caught.exception.name, "QV4710_FRES_VOLTAGE_CABLE")
        self.assertEqual(caught.exception.bit, 6)

    def test_delta_display_gives_the_resistance(self):
        self.meter.display_config = o.DisplayConfig(o.DisplayMode.DELTA, 12.0, o.Resolution.FINE)
        r = self.meter.measure()
        self.assertEqual(r.text, "+0.3456OHM")
        self.assertAlmostEqual(r.ohm, 12.3456)

    def test_envelope(self):
        self.meter.envelope = True
        self.assertEqual(self.meter.envelope_report(), ("ENVELOPE CLEARED", "", ""))
        self.meter.measure_n(2)
        self.assertEqual(self.meter.envelope_report(), ("12.3456OHM", "12.3456OHM", "0.0000OHM"))
        self.meter.clear_envelope()
        self.assertEqual(self.meter.envelope_report()[0], "ENVELOPE CLEARED")


class Classes(SimulatorCase):
    """The class computed from the limits in force agrees with the class the
    instrument itself answers in LIMIT display mode."""

    options = ()

    def setUp(self):
        super().setUp()
        # one script value per start, a start every 40 ms
        self.meter.measurement_config = self.meter.measurement_config._replace(
            continuous=False, integration_time=o.IntegrationTime.SHORT)

    def classes_both_ways(self, n):
        computed = self.meter.measure_n(n)
        self.meter.display_mode = o.DisplayMode.LIMIT
        answered = self.meter.measure_n(n)
        self.assertTrue(all(r.ohm is None for r in answered))
        return [r.comparator_class for r in computed], [r.comparator_class for r in answered]

    @simulator_script(9.0, 10.0, 12.0, 15.0, 16.0)
    def test_two_limits(self):
        self.meter.limits = (10.0, 15.0)
        self.meter.comparator = True
        computed, answered = self.classes_both_ways(5)
        self.assertEqual(computed, [C.LO, C.GO, C.GO, C.GO, C.HI])
        self.assertEqual(answered, computed)
        self.assertEqual(self.meter.class_counts(), {C.LO: 2, C.GO: 6, C.HI: 2})
        self.meter.clear_class_counts()
        self.assertEqual(self.meter.class_counts(), {C.LO: 0, C.GO: 0, C.HI: 0})

    @simulator_script(9.0, 9.7, 10.0, 15.0, 15.2, 16.0)
    def test_four_limits(self):
        self.meter.limits = (9.5, 10.0, 15.0, 15.5)
        self.meter.comparator = True
        computed, answered = self.classes_both_ways(6)
        self.assertEqual(computed, [C.LOLO, C.LO, C.GO, C.GO, C.HI, C.HIHI])
        self.assertEqual(answered, computed)
        self.assertEqual(self.meter.class_counts(), {C.LOLO: 2, C.LO: 2, C.GO: 4, C.HI: 2, C.HIHI: 2})

    @simulator_script(9.0, 10.0, 15.0, 16.0)
    def test_relative_to_the_reference_value(self):
        self.meter.limits = (8.0, 13.0)
        self.meter.reference_value = 2.0
        self.meter.comparator_mode = o.ComparatorMode(True, True, o.FaultSetting.NONE)
        computed, answered = self.classes_both_ways(4)
        self.assertEqual(computed, [C.LO, C.GO, C.GO, C.HI])
        self.assertEqual(answered, computed)

    @simulator_script(9.0, 16.0)
    def test_no_class_while_the_comparator_is_off(self):
        self.meter.limits = (10.0, 15.0)
        computed, answered = self.classes_both_ways(2)
        self.assertEqual(computed, [None, None])
        self.assertEqual(answered, [None, None])  # the instrument shows -----

    @simulator_script(0.15, 2500.0)
    def test_units_of_the_ranges(self):
        readings = self.meter.measure_n(2)
        self.assertEqual([r.text for r in readings], ["150.0000MOHM", "2.5000KOHM"])
        self.assertEqual([r.ohm for r in readings], [0.15, 2500.0])


if __name__ == "__main__":
    unittest.main()
