"""Opening and closing instruments on RS-232 and GPIB, raw SCPI, the error
queue, and the module used from a source checkout."""

import os
import re
import subprocess
import sys
import textwrap
import unittest

import ohmsentrix as o
from simcase import BIN, SHIM, SIM, SOURCE, SimulatorCase
from simulator import Simulator

IDN = "quorvel,Ohmsentrix 4710,471012345,V1210,1.07"


class Serial(SimulatorCase):
    def test_identification(self):
        self.assertEqual(self.meter.identification, IDN)
        self.assertEqual(self.meter.identity.firmware, "V1210")
        self.assertEqual(self.meter.query("*IDN?"), IDN)

    def test_closing(self):
        with self.meter as meter:
            self.assertFalse(meter.closed)
        self.assertTrue(meter.closed)
        with self.assertRaises(RuntimeError):
            meter.range
        meter.close()  # again: nothing happens
        with o.open_serial(1) as again:  # the port can be opened anew
            self.assertEqual(again.identification, IDN)

    def test_one_interface_and_port_at_a_time(self):
        with self.assertRaises(RuntimeError):
            o.open_serial(1)
        with self.assertRaises(RuntimeError):
            o.open_gpib(10)
        self.assertEqual(self.meter.identification, IDN)  # still usable

    def test_a_serial_device_by_its_name(self):
        self.meter.close()
        with o.open_serial(self.sim.device) as meter:
            self.assertEqual(meter.identification, IDN)

    def test_a_port_without_a_device(self):
        os.environ["OHMSENTRIX_COM5"] = "/dev/omx4710-no-such-device"
        self.addCleanup(os.environ.pop, "OHMSENTRIX_COM5")
        with self.assertRaises(o.LinkError) as caught:
            o.open_serial(5)
        self.assertTrue(caught.exception.name.startswith("QV4710_SERIAL_"), caught.exception.name)
        self.assertEqual(caught.exception.operation, "qv4710_init_serial")

    def test_arguments_of_opening(self):
        cases = [(lambda: o.open_serial(0), 1), (lambda: o.open_serial(17), 1),
                 (lambda: o.open_serial(1, baud_rate=300), 2), (lambda: o.open_serial(1, timeout=-1.0), 3)]
        self.meter.close()
        for do, position in cases:
            with self.subTest(position=position):
                with self.assertRaises(o.ArgumentError) as caught:
                    do()
                self.assertEqual(caught.exception.name, f"QV4710_BAD_ARGUMENT({position})")
        with o.open_serial(1) as meter:  # failed openings hold nothing
            self.assertEqual(meter.identification, IDN)

    def test_scpi_and_the_error_queue(self):
        self.meter.send("SENS:AVER:COUN 12")
        self.assertEqual(self.meter.query("SENS:AVER:COUN?"), "12")
        self.assertEqual(self.meter.first_error(), 0)
        self.meter.send("NO:SUCH:COMMAND 1")
        self.assertEqual(self.meter.first_error(), -113)  # undefined header
        self.assertEqual(self.meter.first_error(), 0)


class Gpib(SimulatorCase):
    interface = "gpib"
    options = ("--noise", "0", "--value", "12.3456")

    def test_identification_and_a_setting(self):
        self.assertEqual(self.meter.interface, "GPIB")
        self.assertEqual(self.meter.identification, IDN)
        self.meter.auto_range = o.AutoRange(o.Range.R2_OHM, o.Range.R200_OHM)
        self.assertEqual(self.meter.auto_range, (o.Range.R2_OHM, o.Range.R200_OHM))

    def test_measuring(self):
        for continuous in (True, False):
            with self.subTest(continuous=continuous):
                self.meter.continuous = continuous
                self.assertEqual([r.ohm for r in self.meter.measure_n(3)], [12.3456] * 3)
        self.assertEqual(self.meter.operation_register() & 0x10, 0)

    def test_over_range(self):
        self.meter.range = o.Range.R2_OHM
        with self.assertRaises(o.FourWireCondition) as caught:
            self.meter.measure()
        self.assertEqual(caught.exception.name, "QV4710_FRES_OVERDRIVEN")
        self.assertEqual(self.meter.measure_n(0), [])

    def test_status_byte_and_local(self):
        self.assertIsInstance(self.meter.serial_poll(), int)
        self.meter.go_to_local()

    def test_no_serial_instrument_beside_it(self):
        with self.assertRaises(RuntimeError):
            o.open_serial(1)


def readme_example() -> str:
    """The Python example of the README."""
    text = (SOURCE / "README.md").read_text(encoding="utf-8")
    blocks = re.findall(r"```python\n(.*?)```", text, re.S)
    return next(b for b in blocks if "ohmsentrix" in b)


class Checkout(unittest.TestCase):
    """The module from a source checkout: PYTHONPATH=python."""

    def run_python(self, code, env):
        return subprocess.run([sys.executable, "-c", code], env=env, cwd="/", capture_output=True,
                              text=True, timeout=60)

    def test_the_driver_is_found_in_the_build_folder(self):
        if BIN != SOURCE / "build" / "bin":
            self.skipTest("the build folder is not build/ in the checkout")
        env = {k: v for k, v in os.environ.items() if k != "OHMSENTRIX_DRIVER_LIBRARY"}
        env["PYTHONPATH"] = str(SOURCE / "python")
        done = self.run_python("import ohmsentrix; print(ohmsentrix.library_path())", env)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(os.path.realpath(done.stdout.strip()), os.path.realpath(BIN / "libqv4710.so"))

    def test_a_missing_driver_is_named(self):
        env = dict(os.environ, OHMSENTRIX_DRIVER_LIBRARY="/nonexistent/libqv4710.so",
                   PYTHONPATH=str(SOURCE / "python"))
        done = self.run_python("import ohmsentrix; ohmsentrix.open_serial(1)", env)
        self.assertNotEqual(done.returncode, 0)
        self.assertIn("OHMSENTRIX_DRIVER_LIBRARY", done.stderr)

    def test_the_readme_example_runs(self):
        example = readme_example()
        self.assertLessEqual(len(example.strip().splitlines()), 10)
        with Simulator(SIM, ["--noise", "0"], shim=SHIM) as sim:
            env = dict(os.environ, **sim.environment(1), PYTHONPATH=str(SOURCE / "python"))
            done = self.run_python(textwrap.dedent(example), env)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertRegex(done.stdout, r"12\.34\d* ohm")


if __name__ == "__main__":
    unittest.main()
