"""The module as a distribution of its own: pip builds ./python and installs
it into a virtual environment, where the module says the project's version
(taken from the project file when it was built) and finds the driver named
by OHMSENTRIX_DRIVER."""

from __future__ import annotations

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

from simcase import BIN, SOURCE

PACKAGE = SOURCE / "python"

# An interpreter that can build the module: venv with pip, setuptools that
# reads pyproject.toml (61 and later) and wheel (for setuptools before 70.1).
CAN_BUILD = """
import ensurepip, venv, setuptools
major = int(setuptools.__version__.split(".")[0])
assert major >= 61, setuptools.__version__
if major < 70:
    import wheel
"""


def builder() -> str | None:
    """This interpreter, else the system's, when it can build the module."""
    for python in dict.fromkeys([sys.executable, "/usr/bin/python3"]):
        if python and os.path.exists(python):
            done = subprocess.run([python, "-c", CAN_BUILD], capture_output=True, timeout=60)
            if done.returncode == 0:
                return python
    return None


def project_version() -> str:
    text = (SOURCE / "CMakeLists.txt").read_text(encoding="utf-8")
    return re.search(r"project\(\s*omx4710\s+VERSION\s+([0-9.]+)", text).group(1)


def clean_environment(**variables: str) -> dict[str, str]:
    """The environment without what would find the checkout's module or driver."""
    env = {k: v for k, v in os.environ.items()
           if k not in ("PYTHONPATH", "OHMSENTRIX_DRIVER", "OHMSENTRIX_DRIVER_LIBRARY")
           and not k.startswith("PIP_")}
    env.update(variables)
    return env


class Pip(unittest.TestCase):
    def run_checked(self, command, **kwargs):
        done = subprocess.run([str(c) for c in command], capture_output=True, text=True, timeout=300, **kwargs)
        self.assertEqual(done.returncode, 0, f"{' '.join(map(str, command))}:\n{done.stdout}\n{done.stderr}")
        return done

    def test_pip_installs_the_module_with_the_projects_version(self):
        python = builder()
        if python is None:
            self.skipTest("no interpreter with venv, pip (ensurepip), setuptools 61 or later and wheel "
                          "(Debian: python3-venv, python3-setuptools, python3-wheel)")
        folder = Path(tempfile.mkdtemp(prefix="omx-pip-"))
        self.addCleanup(shutil.rmtree, folder)
        # what the in-tree build leaves in python/ (ignored by git), removed
        # again unless it was there before
        for left in (PACKAGE / "build", PACKAGE / "ohmsentrix.egg-info"):
            if not left.exists():
                self.addCleanup(shutil.rmtree, left, True)

        venv = folder / "venv"
        self.run_checked([python, "-m", "venv", "--system-site-packages", venv], cwd=folder)
        self.run_checked([venv / "bin" / "python", "-m", "pip", "install", "--no-build-isolation", "--no-index",
                          "--disable-pip-version-check", PACKAGE], cwd=folder, env=clean_environment())

        code = ("import importlib.metadata, ohmsentrix as o\n"
                "print(o.__version__, importlib.metadata.version('ohmsentrix'))\n"
                "print(o.__file__)\nprint(o.library_path())\nprint(o.status_text(0))\n")
        driver = BIN / "libqv4710.so"
        done = self.run_checked([venv / "bin" / "python", "-c", code], cwd=folder,
                                env=clean_environment(OHMSENTRIX_DRIVER=str(driver)))
        versions, module, library, text = done.stdout.splitlines()
        self.assertEqual(versions.split(), [project_version()] * 2)
        self.assertTrue(Path(module).is_relative_to(venv), module)
        self.assertEqual(library, str(driver))
        self.assertEqual(text, "Kein Fehler")


if __name__ == "__main__":
    unittest.main()
