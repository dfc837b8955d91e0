"""The newest value over the network as a script gets it: pyvisa (pyvisa-py)
asks omx4710ctl log --listen for SYST:PROG:VAL? while it logs from the
virtual instrument. Figures: the round trip, median and 99th percentile, as
a ratio to the same pyvisa client against a bare line echo server (a process
of its own that answers each line at once), min/median/max over a few
rounds; and the share of answers within 20 ms.

    bench_scpi_pyvisa.py [queries per round (2000)] [rounds (3)]
"""
import os
import re
import socket
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import pyvisa

HERE = Path(__file__).resolve().parent
BIN = Path(os.environ.get("OMX_BIN_DIR", HERE.parent / "build" / "bin"))
sys.path.insert(0, str(HERE.parent / "tests" / "python"))
from simulator import Simulator  # noqa: E402

ECHO = r'''
import socket, sys
server = socket.socket(); server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.bind(("127.0.0.1", 0)); server.listen(1)
print(server.getsockname()[1], flush=True)
conn, _ = server.accept(); conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
buffer = b""
while True:
    data = conn.recv(65536)
    if not data:
        break
    buffer += data
    *lines, buffer = buffer.split(b"\n")
    conn.sendall(b"".join(b'12.3456,"2026-12-14T10:00:00.000+01:00",""\n' for _ in lines))
'''


def round_trips(port: int, n: int) -> list[float]:
    rm = pyvisa.ResourceManager("@py")
    r = rm.open_resource(f"TCPIP::127.0.0.1::{port}::SOCKET", read_termination="\n", write_termination="\n",
                         timeout=5000)
    times = []
    for _ in range(n):
        t = time.perf_counter()
        r.query("SYST:PROG:VAL?")
        times.append((time.perf_counter() - t) * 1000)
    r.close()
    rm.close()
    return times


def p99(v):
    return sorted(v)[min(len(v) - 1, int(0.99 * len(v)))]


def main():
    n = int(sys.argv[1]) if len(sys.argv) > 1 else 2000
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    median_ratio, p99_ratio, within, medians, p99s = [], [], [], [], []
    with Simulator(str(BIN / "omx4710-sim")) as sim, tempfile.TemporaryDirectory() as folder:
        env = dict(os.environ, **sim.environment(1), OHMSENTRIX_DOCUMENTS=folder)
        tool = subprocess.Popen([str(BIN / "omx4710ctl"), "--serial", "1", "log", "--output-dir", folder,
                                 "--listen", "127.0.0.1:0", "--status-port", "off"], env=env, stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE, text=True)
        port = None
        while port is None:
            m = re.search(r"SCPI server on [^ ]+:(\d+)", tool.stderr.readline())
            port = int(m.group(1)) if m else None
        time.sleep(1)  # logging
        for _ in range(rounds):
            echo = subprocess.Popen([sys.executable, "-c", ECHO], stdout=subprocess.PIPE, text=True)
            reference = round_trips(int(echo.stdout.readline()), n)
            echo.wait()
            ours = round_trips(port, n)
            median_ratio.append(statistics.median(ours) / statistics.median(reference))
            p99_ratio.append(p99(ours) / p99(reference))
            within.append(sum(t <= 20 for t in ours) / len(ours))
            medians.append(statistics.median(ours))
            p99s.append(p99(ours))
        tool.terminate()
        tool.wait(30)

    def mmm(v, f="%.2f"):
        s = sorted(v)
        return " / ".join(f % x for x in (s[0], statistics.median(s), s[-1]))

    print(f"SYST:PROG:VAL? from pyvisa while logging, {n} queries per round ({rounds} rounds), min / median / max")
    print(f"  round trip, median              {mmm(medians)} ms")
    print(f"  round trip, 99th percentile     {mmm(p99s)} ms")
    print(f"  median against a bare echo      {mmm(median_ratio)}")
    print(f"  99th percentile against echo    {mmm(p99_ratio)}")
    print(f"  answers within 20 ms            {mmm([100 * w for w in within], '%.2f')} % (goal: at least 99 %)")


if __name__ == "__main__":
    main()
