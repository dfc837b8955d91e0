"""Every setting as a property, through the driver to the virtual instrument
and back."""

import unittest

import ohmsentrix as o
from simcase import SimulatorCase


def access(**off):
    return o.DeviceAccess(**{f: f not in off for f in o.DeviceAccess._fields})


# (property, value written, value read back when it differs)
ROUND_TRIPS = [
    ("average_type", o.AverageType.REPEATING),
    ("average_count", 17),
    ("load_type", o.LoadType.COMPLEX),
    ("continuous", False),
    ("voltage_limit", True),
    ("four_wire_mode", o.FourWireMode.NO_COMPENSATION),
    ("integration_time", o.IntegrationTime.LONG),
    ("measurement_config", o.MeasurementConfig(o.AverageType.REPEATING, 100, o.LoadType.COMPLEX, False,
                                               True, o.FourWireMode.REFERENCE, o.IntegrationTime.SHORT)),
    ("range", o.Range.R20_KILOOHM),
    ("range", o.Range.R200_MILLIOHM),
    ("auto_range", o.AutoRange(o.Range.R2_OHM, o.Range.R20_KILOOHM)),
    ("display_config", o.DisplayConfig(o.DisplayMode.DELTA, 12.5, o.Resolution.COARSE)),
    ("display_mode", o.DisplayMode.LIMIT),
    ("reference_value", 0.15),     # comes back as 150.0000MOHM
    ("reference_value", 2500.0),   # comes back as 2.5000KOHM
    ("resolution", o.Resolution.COARSE),
    ("display_options", o.DisplayOptions(True, False, True, False, False, True, False, True)),
    ("display_contrast", 0.25),
    ("temperature_compensation", o.TemperatureCompensation(True, o.TemperatureSource.MANUAL, 21.5, 19.25)),
    # the manual temperature is neither sent nor read with another source
    ("temperature_compensation", o.TemperatureCompensation(True, o.TemperatureSource.PT100, 25.0, 30.0),
     o.TemperatureCompensation(True, o.TemperatureSource.PT100, 25.0, None)),
    ("reference_temperature", -12.5),
    ("pt100_scaling", o.Pt100Scaling(1000.0, 0.003851, 0.0)),
    ("voltage_input_scaling", o.InputScaling(1.0, 9.0, -20.0, 120.0)),
    ("current_input_scaling", o.InputScaling(4.0, 20.0, 0.0, 100.0)),
    ("comparator_mode", o.ComparatorMode(True, True, o.FaultSetting.UPPER)),
    ("comparator", True),
    ("limits", (11.0, 13.5)),
    ("limits", (8.0, 10.0, 15.0, 20.0)),
    ("limits", (0.05, 0.1)),
    ("envelope", True),
    ("device_access", access(printer=True, memory=True, manual_range=True)),
    ("printer_mode", o.PrinterMode(True, False, True, False, True, 25, "Los 7", 1, 0, 30),
     o.PrinterMode(True, False, True, False, True, 25, "Los_7", 1, 0, 30)),
    ("active_coefficient_register", 4),
]


class Settings(SimulatorCase):
    def test_each_setting_reads_back_what_was_written(self):
        for name, value, *read_back in ROUND_TRIPS:
            with self.subTest(setting=name, value=value):
                setattr(self.meter, name, value)
                self.assertSame(getattr(self.meter, name), read_back[0] if read_back else value)
                self.meter.recall_settings(32)  # the defaults again

    def test_enumerations_come_back_as_their_members(self):
        self.meter.range = 3
        self.assertIs(self.meter.range, o.Range.R20_OHM)
        self.meter.display_mode = 1
        self.assertIs(self.meter.display_mode, o.DisplayMode.DELTA)

    def test_a_member_written_keeps_the_other_members_of_its_group(self):
        changed = o.MeasurementConfig(o.AverageType.REPEATING, 5, o.LoadType.COMPLEX, False, True,
                                      o.FourWireMode.SINGLE_COMPENSATION, o.IntegrationTime.MEDIUM)
        self.meter.measurement_config = changed
        self.meter.average_count = 33
        self.assertEqual(self.meter.measurement_config, changed._replace(average_count=33))

        self.meter.display_config = o.DisplayConfig(o.DisplayMode.DELTA, 12.0, o.Resolution.COARSE)
        self.meter.reference_value = 7.5
        self.assertSame(tuple(self.meter.display_config), (o.DisplayMode.DELTA, 7.5, o.Resolution.COARSE))

    def test_a_value_out_of_range_is_refused_by_the_driver_before_anything_is_set(self):
        cases = [
            ("average_count", 101, 3),
            ("range", 8, 2),
            ("display_contrast", 1.5, 2),
            ("auto_range", o.AutoRange(o.Range.R20_OHM, o.Range.R20_OHM), 4),  # lower not below upper
            ("voltage_input_scaling", o.InputScaling(0.0, 11.0, 0.0, 100.0), 4),
            ("printer_mode", o.PrinterMode(True, True, True, True, True, 10, "ELEVEN CHAR", 0, 0, 1), 8),
        ]
        for name, value, position in cases:
            with self.subTest(setting=name):
                before = getattr(self.meter, name)
                sent = len(self.sim.commands())
                with self.assertRaises(o.ArgumentError) as caught:
                    setattr(self.meter, name, value)
                self.assertEqual(caught.exception.position, position)
                self.assertEqual(caught.exception.name, f"QV4710_BAD_ARGUMENT({position})")
                settings_sent = [c for c in self.sim.commands()[sent:] if "?" not in c]
                self.assertEqual(settings_sent, [])
                self.assertEqual(getattr(self.meter, name), before)

    def test_limits_out_of_order_are_not_acknowledged(self):
        with self.assertRaises(o.LimitsNotAcknowledged) as caught:
            self.meter.limits = (15.0, 10.0)
        self.assertEqual((caught.exception.code, caught.exception.name),
                         (330, "QV4710_LIMITS_NOT_ACKNOWLEDGED"))
        with self.assertRaises(ValueError):
            self.meter.limits = (1.0, 2.0, 3.0)

    def test_limit_count_follows_the_limits_written(self):
        self.meter.limits = (8.0, 10.0, 15.0, 20.0)
        self.assertEqual(self.meter.limit_count, 4)
        self.meter.limit_count = 2
        self.assertEqual(self.meter.limit_count, 2)
        self.assertEqual(len(self.meter.limits), 2)
        with self.assertRaises(ValueError):
            self.meter.limit_count = 3

    def test_numbered_settings(self):
        coefficients = self.meter.temperature_coefficients
        coefficients[3] = 4444
        self.assertEqual(coefficients[3], 4444)
        self.assertEqual(len(list(coefficients)), 10)
        self.meter.active_coefficient_register = 3
        self.assertEqual(self.meter.active_coefficient, 4444)
        for bad in (0, 11):
            with self.assertRaises(IndexError):
                coefficients[bad]

        names = self.meter.slot_names
        names[5] = "Serie A"
        self.assertEqual(names[5], "Serie_A")
        self.assertEqual(names[32], "DEFAULT")
        with self.assertRaises(o.ArgumentError):
            names[6] = "eleven char"

    def test_stored_settings_come_back_on_recall(self):
        self.meter.range = o.Range.R2_KILOOHM
        self.meter.store_settings(4)
        self.meter.recall_settings(32)
        self.assertIs(self.meter.range, o.Range.AUTO)
        self.meter.recall_settings(4)
        self.assertIs(self.meter.range, o.Range.R2_KILOOHM)

    def test_read_only_values(self):
        self.meter.temperature_compensation = o.TemperatureCompensation(
            True, o.TemperatureSource.MANUAL, 20.0, 18.5)
        self.assertAlmostEqual(self.meter.temperature, 18.5)
        self.assertFalse(self.meter.calibrating)
        self.assertEqual(self.meter.register_inputs, 0)


if __name__ == "__main__":
    unittest.main()
