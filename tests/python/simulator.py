"""The virtual instrument omx4710-sim as a process for tests: RS-232 on a new
pseudo-terminal, GPIB on a local socket in a temporary folder."""

from __future__ import annotations

import os
import subprocess
import tempfile
import time
from pathlib import Path
from typing import Sequence


class Simulator:
    """Starts omx4710-sim and gives the environment that reaches it.

    ``environment(port)`` maps COM ``port`` to its pseudo-terminal and sets
    the GPIB shim and socket; ``apply(port)`` puts that into os.environ.
    """

    def __init__(self, program: str, options: Sequence[str] = (), shim: str | None = None):
        self.program = program
        self.options = list(options)
        self.shim = shim
        self.folder = tempfile.TemporaryDirectory(prefix="omx-sim-")
        self.pty_file = Path(self.folder.name) / "pty"
        self.socket = str(Path(self.folder.name) / "gpib.sock")
        self.log = Path(self.folder.name) / "commands.log"
        self.process: subprocess.Popen | None = None
        self.device = ""

    def start(self) -> "Simulator":
        self.process = subprocess.Popen(
            [self.program, "--pty-file", str(self.pty_file), "--gpib-socket", self.socket,
             "--log", str(self.log), *self.options],
            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            if self.pty_file.exists() and self.pty_file.read_text().strip():
                self.device = self.pty_file.read_text().strip()
                return self
            if self.process.poll() is not None:
                break
            time.sleep(0.02)
        error = self.process.stderr.read().decode() if self.process.poll() is not None else ""
        self.stop()
        raise RuntimeError(f"the virtual instrument did not start: {error}")

    def stop(self) -> None:
        if self.process and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        if self.process and self.process.stderr:
            self.process.stderr.close()
        self.folder.cleanup()

    def commands(self) -> list[str]:
        """The commands the instrument received, in order (from its log, which also numbers the values made)."""
        if not self.log.exists():
            return []
        entries = [line.split(" ", 1)[-1] for line in self.log.read_text(errors="replace").splitlines()]
        return [e for e in entries if not e.startswith("value #")]

    def environment(self, port: int = 1) -> dict[str, str]:
        env = {f"OHMSENTRIX_COM{port}": self.device, "OHMSENTRIX_SIM_SOCKET": self.socket}
        if self.shim:
            env["OHMSENTRIX_GPIB_LIBRARY"] = self.shim
        return env

    def apply(self, port: int = 1) -> None:
        os.environ.update(self.environment(port))

    def __enter__(self) -> "Simulator":
        return self.start()

    def __exit__(self, *exc_info: object) -> None:
        self.stop()
