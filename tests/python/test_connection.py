"""Opening and closing instruments on RS-232 and GPIB, raw SCPI, the error
queue, the module's log, and the module used from a source checkout or
installed."""

import logging
import os
import re
import shutil
import subprocess
import sys
import tempfile
import textwrap
import unittest
from pathlib import Path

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

    def test_the_visa_form_of_a_port(self):
        self.meter.close()
        with o.open("ASRL1::INSTR") as meter:  # as pyvisa names COM port 1
            self.assertEqual(meter.identification, IDN)

    def test_a_restarted_instrument_is_found_again_by_its_link(self):
        # as ./dev run does: COM1 names a link the instrument makes to its
        # pseudo-terminal each time it starts
        self.meter.close()
        with tempfile.TemporaryDirectory() as folder:
            link = os.path.join(folder, "ttyOMX4710")
            for start in (1, 2):
                with Simulator(SIM, ["--pty-link", link]) as sim:
                    with o.open_serial(link) as meter:
                        self.assertEqual(meter.identification, IDN, f"start {start}")
                    self.assertNotEqual(os.path.realpath(link), link)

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


class Logging(SimulatorCase):
    """The logger "ohmsentrix": each driver exchange at DEBUG, connections
    opened and closed at INFO."""

    def test_exchanges_at_debug(self):
        handle = self.meter.handle
        with self.assertLogs("ohmsentrix", logging.DEBUG) as logs:
            self.meter.range = o.Range.R20_OHM
            with self.assertRaises(o.ArgumentError):
                self.meter.average_count = 101
        records = {r.operation: r for r in logs.records if r.levelno == logging.DEBUG}
        done = records["qv4710_set_config_range"]
        self.assertEqual((done.status, done.getMessage().split(" in ")[0]),
                         (0, f"qv4710_set_config_range({handle}, 3) -> QV4710_OK (0)"))
        self.assertGreaterEqual(done.duration, 0.0)
        read = records["qv4710_get_config_meas"]  # outputs with what the driver wrote
        self.assertRegex(read.getMessage(), rf"^qv4710_get_config_meas\({handle}, &0, &\d+, ")
        refused = records["qv4710_set_config_meas"]
        self.assertEqual(refused.status, -3)
        self.assertIn("QV4710_BAD_ARGUMENT(3) (-3)", refused.getMessage())

    def test_connections_at_info(self):
        self.meter.close()
        with self.assertLogs("ohmsentrix", logging.INFO) as logs:
            with o.open("serial:1", timeout=2) as meter:
                meter.timeout = 3
        messages = [r.getMessage() for r in logs.records if r.levelno == logging.INFO]
        self.assertEqual(len(messages), 3, messages)
        self.assertRegex(messages[0], rf"^serial:1: connection opened \(RS-232, handle \d+, time-out 2 s\): {IDN}$")
        self.assertRegex(messages[1], r"^serial:1: time-out 3 s")
        self.assertRegex(messages[2], r"^serial:1: connection closed")

    def test_nothing_is_shown_unless_logging_is_configured(self):
        code = textwrap.dedent("""
            import ohmsentrix as o
            with o.open("serial:1") as meter:
                meter.range = o.Range.R20_OHM
                try:
                    meter.average_count = 101
                except ValueError:
                    pass
        """)
        env = dict(os.environ, **self.sim.environment(1), PYTHONPATH=str(SOURCE / "python"))
        self.meter.close()
        done = subprocess.run([sys.executable, "-c", code], env=env, capture_output=True, text=True, timeout=60)
        self.assertEqual((done.returncode, done.stdout, done.stderr), (0, "", ""))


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

    def test_the_driver_named_by_the_environment(self):
        built = str(BIN / "libqv4710.so")
        base = {k: v for k, v in os.environ.items()
                if k not in ("OHMSENTRIX_DRIVER", "OHMSENTRIX_DRIVER_LIBRARY")}
        base["PYTHONPATH"] = str(SOURCE / "python")
        cases = [
            ({"OHMSENTRIX_DRIVER": built}, built),
            ({"OHMSENTRIX_DRIVER_LIBRARY": built}, built),
            ({"OHMSENTRIX_DRIVER": built, "OHMSENTRIX_DRIVER_LIBRARY": "/nonexistent/libqv4710.so"}, built),
        ]
        for variables, expected in cases:
            with self.subTest(variables=sorted(variables)):
                done = self.run_python("import ohmsentrix; print(ohmsentrix.library_path())",
                                       dict(base, **variables))
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(done.stdout.strip(), expected)
        done = self.run_python("import ohmsentrix; ohmsentrix.open('serial:1')",
                               dict(base, OHMSENTRIX_DRIVER="/nonexistent/libqv4710.so"))
        self.assertIn("/nonexistent/libqv4710.so (missing)", done.stderr)
        self.assertIn("Set OHMSENTRIX_DRIVER", done.stderr)

    def test_an_installed_module_finds_its_driver_by_name_or_by_path(self):
        """_installed.py, written at installation: a bare file name goes to
        the system's loader as it is; a path is taken relative to the module."""
        folder = Path(tempfile.mkdtemp(prefix="omx-installed-"))
        self.addCleanup(shutil.rmtree, folder)
        site, lib = folder / "site", folder / "lib"
        shutil.copytree(SOURCE / "python" / "ohmsentrix", site / "ohmsentrix",
                        ignore=shutil.ignore_patterns("__pycache__", "_installed.py"))
        lib.mkdir()
        (lib / "libqv4710.so.1").symlink_to(os.path.realpath(BIN / "libqv4710.so.1"))
        base = {k: v for k, v in os.environ.items()
                if k not in ("OHMSENTRIX_DRIVER", "OHMSENTRIX_DRIVER_LIBRARY", "LD_LIBRARY_PATH")}
        base["PYTHONPATH"] = str(site)
        cases = [
            # DRIVER_LIBRARY, environment, the file loaded
            ("libqv4710.so.1", {"LD_LIBRARY_PATH": str(lib)}, "libqv4710.so.1"),
            ("../../lib/libqv4710.so.1", {}, str(lib / "libqv4710.so.1")),
        ]
        for library, variables, expected in cases:
            with self.subTest(library=library):
                (site / "ohmsentrix" / "_installed.py").write_text(
                    f'DRIVER_LIBRARY = "{library}"\nVERSION = "9.8.7"\n', encoding="utf-8")
                done = self.run_python("import ohmsentrix as o; print(o.library_path(), o.__version__, "
                                       "o.status_text(0))", dict(base, **variables))
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(done.stdout.split(), [expected, "9.8.7", "Kein", "Fehler"])
        # the bare name without the loader's path: not found, and said so
        (site / "ohmsentrix" / "_installed.py").write_text('DRIVER_LIBRARY = "libqv4710.so.1"\n', encoding="utf-8")
        done = self.run_python("import ohmsentrix as o; o.status_text(0)", base)
        self.assertNotEqual(done.returncode, 0)
        self.assertIn("libqv4710.so.1", done.stderr)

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
