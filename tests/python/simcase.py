"""Test cases against the virtual instrument: where the programs are, and a
base class that starts a simulator and opens the instrument on it."""

from __future__ import annotations

import math
import os
import tempfile
import unittest
from pathlib import Path
from typing import Any, Sequence

import ohmsentrix
from simulator import Simulator

SOURCE = Path(os.environ.get("OMX_SOURCE_DIR", Path(__file__).resolve().parents[2]))
BIN = Path(os.environ.get("OMX_BIN_DIR", SOURCE / "build" / "bin"))
SIM = os.environ.get("OMX_SIM", str(BIN / "omx4710-sim"))
SHIM = os.environ.get("OMX_GPIB_SHIM", str(BIN / "libomx4710-gpib.so"))


class SimulatorCase(unittest.TestCase):
    """Each test gets a fresh virtual instrument, started with ``options``
    (a test may give its own with the decorators below), and the instrument
    opened on it as ``self.meter``."""

    options: Sequence[str] = ("--noise", "0")
    interface = "serial"

    def setUp(self) -> None:
        test = getattr(self, self._testMethodName)
        options = list(getattr(test, "sim_options", self.options))
        script = getattr(test, "sim_script", None)
        if script is not None:
            options += ["--script", script_file(self, script)]
        self.sim = Simulator(SIM, options, shim=SHIM).start()
        self.addCleanup(self.sim.stop)
        self.sim.apply(1)
        self.meter = self.open()
        self.addCleanup(self.meter.close)

    def open(self) -> ohmsentrix.Instrument:
        if self.interface == "gpib":
            return ohmsentrix.open_gpib(10)
        return ohmsentrix.open_serial(1)

    def assertSame(self, actual: Any, expected: Any, msg: str | None = None) -> None:
        """Equal, numbers to a millionth (the driver sends six decimals)."""
        if isinstance(expected, float) and isinstance(actual, (int, float)):
            self.assertTrue(math.isclose(actual, expected, rel_tol=1e-6, abs_tol=1e-6),
                            msg or f"{actual!r} != {expected!r}")
        elif isinstance(expected, tuple) and isinstance(actual, tuple):
            self.assertEqual(len(actual), len(expected), msg)
            for a, e in zip(actual, expected):
                self.assertSame(a, e, msg or f"{actual!r} != {expected!r}")
        else:
            self.assertEqual(actual, expected, msg)


def simulator_options(*options: str):
    """Starts the test's simulator with these options instead of the class's."""

    def mark(test):
        test.sim_options = options
        return test

    return mark


def simulator_script(*values: float):
    """The test's simulator measures these values (ohm) in turn, again and again."""

    def mark(test):
        test.sim_script = values
        return test

    return mark


def script_file(case: unittest.TestCase, values: Sequence[float]) -> str:
    """A value script for the simulator (one value in ohm a line)."""
    handle, path = tempfile.mkstemp(suffix=".txt", prefix="omx-values-")
    with os.fdopen(handle, "w") as f:
        f.write("\n".join(repr(v) for v in values) + "\n")
    case.addCleanup(os.remove, path)
    return path
