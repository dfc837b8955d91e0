"""omx4710ctl log killed with SIGKILL at 20 random moments: every file it
left is whole (its head, its lines each complete and numbered without a gap,
readable by the program's own reader and, where it is installed, by
pandas), and what it had read up to one sync interval before the kill is in
the file."""
import csv
import datetime
import os
import random
import signal
import subprocess
import tempfile
import time
import unittest
from pathlib import Path

from simulator import Simulator

BIN = Path(os.environ["OMX_BIN_DIR"])
SYNC_S = 0.2
# How far the newest line may lie before the kill: the sync interval, a value
# period, and the time a shared machine may keep the tool from running.
SLACK_S = SYNC_S + 0.1 + 1.5

try:
    import pandas
except ImportError:  # the check with pandas needs python3-pandas for this interpreter
    pandas = None


def data_lines(path: Path) -> tuple[list[str], list[list[str]]]:
    head, rows = [], []
    with path.open(encoding="utf-8", newline="") as f:
        lines = f.read().split("\n")
    assert lines[-1] == "", f"{path.name} does not end with a whole line"
    for line in lines[:-1]:
        if line.startswith("#"):
            head.append(line)
    body = [line for line in lines[:-1] if not line.startswith("#")]
    for fields in csv.reader(body[1:]):
        rows.append(fields)
    return head, rows


class KilledLog(unittest.TestCase):
    def test_every_file_is_whole_after_kill_9(self):
        rng = random.Random(4710)
        with Simulator(str(BIN / "omx4710-sim")) as sim, tempfile.TemporaryDirectory() as folder:
            env = dict(os.environ, **sim.environment(1), QT_QPA_PLATFORM="offscreen",
                       OHMSENTRIX_DOCUMENTS=folder)
            out = Path(folder) / "log"
            out.mkdir()
            killed_at = {}
            for moment in range(20):
                before = set(out.iterdir())
                tool = subprocess.Popen([str(BIN / "omx4710ctl"), "--serial", "1", "log", "--output-dir", str(out),
                                         "--sync", str(SYNC_S)], env=env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
                deadline = time.monotonic() + 20
                new = []
                while time.monotonic() < deadline:  # logging: its file has a line
                    new = [p for p in out.iterdir() if p not in before]
                    if new and "\n1," in new[0].read_text(encoding="utf-8"):
                        break
                    time.sleep(0.02)
                self.assertTrue(new, f"moment {moment}: the log did not begin")
                time.sleep(rng.uniform(0.05, 1.5))
                tool.send_signal(signal.SIGKILL)
                killed_at[new[0]] = datetime.datetime.now(datetime.timezone.utc)
                tool.wait()
                # the instrument measures on: the next run stops it as it starts
            self.assertEqual(len(killed_at), 20)
            for path, killed in killed_at.items():
                with self.subTest(file=path.name):
                    head, rows = data_lines(path)
                    self.assertTrue(any(line.startswith("# Gerät,") for line in head), "its head")
                    self.assertTrue(rows)
                    self.assertEqual([int(r[0]) for r in rows], list(range(1, len(rows) + 1)), "no line lost or torn")
                    self.assertTrue(all(len(r) == 9 for r in rows))
                    newest = datetime.datetime.fromisoformat(rows[-1][1])
                    self.assertLess((killed - newest).total_seconds(), SLACK_S,
                                    "the lines up to one sync interval before the kill are in the file")
                    ours = subprocess.run([str(BIN / "omx4710ctl"), "spc", str(path)], env=env,
                                          capture_output=True, text=True)
                    self.assertIn(ours.returncode, (0, 6), ours.stderr)  # read (6: too few values for a chart)
                    if pandas is not None:
                        frame = pandas.read_csv(path, comment="#")
                        self.assertEqual(len(frame), len(rows))
                        self.assertEqual(list(frame["Nr"]), list(range(1, len(rows) + 1)))


if __name__ == "__main__":
    unittest.main()
