"""The module's version is the project's: what omx4710ctl --version says."""
import os
import subprocess
import unittest
from pathlib import Path

import ohmsentrix


class Version(unittest.TestCase):
    def test_the_module_and_the_tool_say_one_version(self):
        tool = Path(os.environ["OMX_BIN_DIR"]) / "omx4710ctl"
        said = subprocess.run([str(tool), "--version"], capture_output=True, text=True, check=True).stdout
        self.assertEqual(said, f"omx4710ctl {ohmsentrix.__version__}\n")
        self.assertRegex(ohmsentrix.__version__, r"^\d+\.\d+\.\d+$")


if __name__ == "__main__":
    unittest.main()
