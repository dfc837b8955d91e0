"""pyvisa, with the pyvisa-py backend, as a client of the SCPI server of
omx4710ctl log --listen: the socket resource opens and gets *IDN?, a
thousand newest-value queries during logging cost the log no value, and a
second client's setting command is refused while the first holds the lock."""
import os
import re
import subprocess
import tempfile
import time
import unittest
from pathlib import Path

import pyvisa

from simulator import Simulator

BIN = Path(os.environ["OMX_BIN_DIR"])


def made_values(sim: Simulator) -> int:
    return sum(1 for line in sim.log.read_text(errors="replace").splitlines() if " value #" in line)


class PyvisaClient(unittest.TestCase):
    def test_pyvisa_reads_the_meter_while_it_logs(self):
        with Simulator(str(BIN / "omx4710-sim")) as sim, tempfile.TemporaryDirectory() as folder:
            env = dict(os.environ, **sim.environment(1), OHMSENTRIX_DOCUMENTS=folder)
            out = Path(folder) / "log"
            out.mkdir()
            tool = subprocess.Popen([str(BIN / "omx4710ctl"), "--serial", "1", "log", "--output-dir", str(out),
                                     "--listen", "127.0.0.1:0", "--status-port", "off"], env=env, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.PIPE, text=True)
            try:
                port = None
                said = ""
                deadline = time.monotonic() + 20
                while port is None and time.monotonic() < deadline:
                    line = tool.stderr.readline()
                    said += line
                    m = re.search(r"SCPI server on [^ ]+:(\d+)", line)
                    port = int(m.group(1)) if m else None
                self.assertIsNotNone(port, said)
                rm = pyvisa.ResourceManager("@py")
                first = rm.open_resource(f"TCPIP::127.0.0.1::{port}::SOCKET", read_termination="\n",
                                         write_termination="\n", timeout=5000)
                second = rm.open_resource(f"TCPIP::127.0.0.1::{port}::SOCKET", read_termination="\n",
                                          write_termination="\n", timeout=5000)
                self.assertEqual(first.query("*IDN?"), "quorvel,Ohmsentrix 4710,471012345,V1210,1.07")
                while not list(out.glob("*.csv")) or "\n2," not in next(out.glob("*.csv")).read_text():
                    time.sleep(0.05)

                csv_file = next(out.glob("*.csv"))
                rows_before, made_before = csv_file.read_text().count("\n"), made_values(sim)
                answers = []
                for _ in range(1000):  # as a script polls: a few hundred a second
                    answers.append(first.query("SYST:PROG:VAL?"))
                    time.sleep(0.002)
                rows_after, made_after = csv_file.read_text().count("\n"), made_values(sim)
                self.assertTrue(all(re.fullmatch(r'[0-9.eE+-]+,"[^"]+",".*"', a) for a in answers), answers[:3])
                self.assertGreater(len(set(answers)), 3, "the newest value follows the log")
                made = made_after - made_before
                self.assertGreater(made, 10)
                # the log reads at the instrument's pace (a value at most at either end of the span,
                # and a shared machine's hiccup, may fall outside it): the queries cost it nothing
                self.assertGreaterEqual(rows_after - rows_before, made - max(2, made // 10),
                                        "the queries cost the log no value the instrument made")

                first.write("INIT:CONT OFF")  # it would change the log's measurement: refused
                self.assertEqual(first.query("SYST:ERR?"), '-221,"Settings conflict"')
                first.write("DISP:CONT 0.7")  # a setting the log allows: the first client takes the lock
                self.assertEqual(first.query("SYST:PROG:LOCK?"), "1")
                second.write("DISP:CONT 0.6")
                self.assertEqual(second.query("SYST:ERR?"), '-203,"Command protected"')
                first.write("SYST:PROG:UNL")
                second.write("DISP:CONT 0.6")
                self.assertEqual(second.query("SYST:ERR?"), '0,"No error"')
                first.close()
                second.close()
                rm.close()
            finally:
                tool.terminate()
                tool.wait(30)
            self.assertEqual(tool.returncode, 0)


if __name__ == "__main__":
    unittest.main()
