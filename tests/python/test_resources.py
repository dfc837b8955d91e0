"""Instruments named by a resource string: open() by every kind of resource
the virtual instrument offers, texts that are no resource, one open
instrument per port or address, and list_resources()."""

import os
import subprocess
import sys
import textwrap
import time
import unittest
from pathlib import Path

import ohmsentrix as o
from simcase import SHIM, SIM, SOURCE, SimulatorCase
from simulator import Simulator

IDN = "quorvel,Ohmsentrix 4710,471012345,V1210,1.07"


class Opening(SimulatorCase):
    def test_each_kind_of_resource(self):
        self.meter.close()
        cases = [
            # resource, interface
            ("serial:1", "RS-232"),
            (f"serial:{self.sim.device}", "RS-232"),
            ("Serial:1?baud=9600", "RS-232"),
            ("gpib:10", "GPIB"),
        ]
        for resource, interface in cases:
            with self.subTest(resource=resource):
                with o.open(resource, timeout=5) as meter:
                    self.assertEqual((meter.identification, meter.interface, meter.resource),
                                     (IDN, interface, resource))
                    self.assertEqual(meter.timeout, 5.0)
                    self.assertEqual(meter.query("*IDN?"), IDN)
                    self.assertEqual(meter.measure().ohm, 12.3456)
                self.assertTrue(meter.closed)

    def test_what_is_no_resource(self):
        before = self.sim.commands()
        cases = ["", "serial", "serial:", "serial:0", "serial:17", "gpib:31", "gpib:-1", "gpib:ten",
                 "gpib:", "usbgpib:/dev/ttyACM0", "usbgpib::10", "tcp:10.0.0.1", "1",
                 "serial:1?baud=300", "serial:1?parity=odd", "serial:1?", "gpib:10?baud=9600",
                 "serial:1\n", "serial:1\0", "serial:\u20ac"]
        for resource in cases:
            with self.subTest(resource=resource):
                with self.assertRaises(ValueError) as caught:
                    o.open(resource)
                self.assertTrue(str(caught.exception).startswith("resource must "), str(caught.exception))
                if isinstance(caught.exception, o.ArgumentError):
                    self.assertEqual(caught.exception.parameter, "resource")
        with self.assertRaisesRegex(TypeError, "^resource must be a text"):
            o.open(1)
        # nothing reached the instrument, nothing was held
        self.assertEqual(self.sim.commands(), before)
        self.assertEqual(self.meter.query("*IDN?"), IDN)

    def test_what_a_resource_names(self):
        cases = [
            ("serial:3", ("RS-232", 3, "", 9600)),
            ("serial:/dev/ttyUSB0?baud=19200", ("RS-232", 0, "/dev/ttyUSB0", 19200)),
            ("serial:COM3", ("RS-232", 0, "COM3", 9600)),
            ("GPIB:7", ("GPIB", 7, "", 9600)),
            ("usbgpib:/dev/ttyACM0:10", ("USB-GPIB", 10, "/dev/ttyACM0", 9600)),
        ]
        for resource, expected in cases:
            with self.subTest(resource=resource):
                self.assertEqual(o.parse_resource(resource), expected)

    def test_a_port_or_address_is_open_once(self):
        # self.meter holds COM1; by its device the simulator's line is COM1 too
        for resource in ["serial:1", f"serial:{self.sim.device}", "gpib:10"]:
            with self.subTest(resource=resource):
                with self.assertRaises(RuntimeError):
                    o.open(resource)
        with self.assertRaises(RuntimeError):
            o.open_serial(1)
        self.assertEqual(self.meter.query("*IDN?"), IDN)  # its handle untouched
        self.meter.close()
        with o.open("serial:1") as again:  # free again once closed
            self.assertEqual(again.identification, IDN)
            with self.assertRaises(RuntimeError):
                o.open_serial(1)

    def test_a_device_that_is_not_there(self):
        self.meter.close()
        with self.assertRaises(o.LinkError) as caught:
            o.open("serial:/dev/omx4710-no-such-device", timeout=1)
        self.assertIsInstance(caught.exception, ConnectionError)
        self.assertNotIsInstance(caught.exception, TimeoutError)
        self.assertTrue(caught.exception.name.startswith("QV4710_SERIAL_"), caught.exception.name)
        with o.open("serial:1") as meter:  # the failed opening holds nothing
            self.assertEqual(meter.identification, IDN)


class Listing(SimulatorCase):
    def test_the_simulator_is_found_and_opened_by_what_is_listed(self):
        with self.assertRaises(RuntimeError):  # it would close the open instrument
            o.list_resources()
        self.meter.close()
        found = o.list_resources(timeout=1.0)  # time for a machine under load
        resources = [r.resource for r in found]
        self.assertIn("serial:1", resources)
        self.assertIn("gpib:10", resources)  # through the GPIB shim of the environment
        for info in found:
            self.assertIsInstance(info.identification, o.Identification)
            if info.resource in ("serial:1", "gpib:10"):
                with self.subTest(resource=info.resource):
                    self.assertEqual(info.identification, o.Identification.parse(IDN))
                    with o.open(info.resource) as meter:
                        self.assertEqual(meter.identification, IDN)

    def test_a_time_out_out_of_range(self):
        self.meter.close()
        for timeout in (-1.0, float("nan"), 72001.0):
            with self.subTest(timeout=timeout):
                with self.assertRaisesRegex(o.ArgumentError, "^timeout must be a finite number of seconds"):
                    o.list_resources(timeout)


class UsbGpibAdapter(unittest.TestCase):
    """The instrument through a USB-GPIB adapter: the simulator acts as one
    on a pseudo-terminal of its own. Run in a process of its own without the
    GPIB shim in the environment, so that only the adapter's library, which
    the driver loads from beside itself, reaches the instrument."""

    def test_open_measure_and_time_out(self):
        sim = Simulator(SIM, ["--noise", "0"], shim=SHIM)
        adapter_file = Path(sim.folder.name) / "usb-gpib-pty"
        sim.options += ["--usb-gpib-pty-file", str(adapter_file)]
        sim.start()
        self.addCleanup(sim.stop)
        deadline = time.monotonic() + 10
        while not (adapter_file.exists() and adapter_file.read_text().strip()):
            self.assertLess(time.monotonic(), deadline, "the simulator wrote no adapter device")
            time.sleep(0.02)
        device = adapter_file.read_text().strip()
        code = textwrap.dedent(f"""
            import time, ohmsentrix as o
            with o.open("usbgpib:{device}:10", timeout=3) as meter:
                print(meter.interface, meter.identification)
                print(meter.measure().ohm)
                meter.timeout = 1.0
                started = time.monotonic()
                try:
                    meter.query("*CLS")  # a command: no reply comes
                except TimeoutError as e:
                    print(type(e).__name__, time.monotonic() - started < 5)
                print(meter.query("*IDN?") == meter.identification, meter.timeout)
        """)
        env = {k: v for k, v in os.environ.items()
               if k not in ("OHMSENTRIX_GPIB_LIBRARY", "OHMSENTRIX_SIM_SOCKET", "OHMSENTRIX_USB_GPIB_DEVICE")}
        env["PYTHONPATH"] = str(SOURCE / "python")
        done = subprocess.run([sys.executable, "-c", code], env=env, capture_output=True, text=True,
                              timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout.splitlines(),
                         [f"USB-GPIB {IDN}", "12.3456", "LinkTimeout True", "True 1.0"])


if __name__ == "__main__":
    unittest.main()
