"""The Debian package, unpacked into a temporary root and used from there.

    package_test.py build          build the package once and unpack it (the
                                   fixture of the other tests)
    python3 -m unittest package_test.Programs ...

Environment: OMX_PACKAGE_DIR (where the package and its root go),
OMX_CPACK_CONFIG (CPackConfig.cmake of the build), OMX_SOURCE_DIR, and
optionally OMX_CPACK and OMX_CMAKE (the programs).
"""

from __future__ import annotations

import filecmp
import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path
from xml.etree import ElementTree

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "python"))
from simulator import Simulator  # noqa: E402

SOURCE = Path(os.environ.get("OMX_SOURCE_DIR", Path(__file__).resolve().parents[2]))
PACKAGE_DIR = Path(os.environ.get("OMX_PACKAGE_DIR", SOURCE / "build" / "tests" / "packaging"))
ROOT = PACKAGE_DIR / "root"
USR = ROOT / "usr"
CMAKE = os.environ.get("OMX_CMAKE", "cmake")
IDN = "quorvel,Ohmsentrix 4710,471012345,V1210,1.07"


def run(command, env=None, cwd=None, timeout=120, check=True, input=None):
    """Runs a program and returns what it did; a failure shows its output."""
    done = subprocess.run([str(c) for c in command], env=env, cwd=cwd, capture_output=True, text=True,
                          timeout=timeout, input=input)
    if check and done.returncode != 0:
        raise AssertionError(f"{' '.join(map(str, command))} ended with {done.returncode}:\n"
                             f"{done.stdout}\n{done.stderr}")
    return done


def package_file() -> Path:
    debs = sorted(PACKAGE_DIR.glob("*.deb"))
    if len(debs) != 1:
        raise AssertionError(f"one package expected in {PACKAGE_DIR}, found {debs}")
    return debs[0]


def build() -> None:
    """Builds the package with CPack and unpacks it with dpkg -x."""
    shutil.rmtree(PACKAGE_DIR, ignore_errors=True)
    PACKAGE_DIR.mkdir(parents=True)
    run([os.environ.get("OMX_CPACK", "cpack"), "--config", os.environ["OMX_CPACK_CONFIG"],
         "-B", PACKAGE_DIR], timeout=300)
    run(["dpkg", "-x", package_file(), ROOT])


def clean_environment(**extra: str) -> dict[str, str]:
    """This environment without anything that points into the build tree."""
    env = {k: v for k, v in os.environ.items()
           if not k.startswith(("OHMSENTRIX_", "OMX_")) and k not in ("PYTHONPATH", "LD_LIBRARY_PATH")}
    env.update(extra)
    return env


class Control(unittest.TestCase):
    def field(self, name):
        return run(["dpkg-deb", "-f", package_file(), name]).stdout.strip()

    def test_dependencies_come_from_the_qt_and_qcustomplot_packages(self):
        depends = [d.split()[0] for d in self.field("Depends").split(", ")]
        for package in ["libqt6core6", "libqt6gui6", "libqt6widgets6", "libqt6printsupport6",
                        "libqt6serialport6", "libqt6network6", "libqcustomplot2.1-qt6",
                        "qt6-qpa-plugins", "libc6"]:
            self.assertIn(package, depends)
        self.assertEqual(self.field("Package"), "omx4710")
        self.assertEqual(self.field("Section"), "science")

    def test_the_driver_is_declared_for_programs_that_link_it(self):
        shlibs = run(["dpkg-deb", "--info", package_file(), "shlibs"]).stdout
        version = self.field("Version")
        self.assertEqual(shlibs.strip(), f"libqv4710 1 omx4710 (>= {version})")

    def test_lintian_reports_no_errors(self):
        if not shutil.which("lintian"):
            self.skipTest("lintian is not installed (./dev installs it)")
        done = run(["lintian", "--fail-on", "error", "--tag-display-limit", "0", package_file()],
                   check=False, timeout=300)
        errors = [line for line in done.stdout.splitlines() if line.startswith("E:")]
        self.assertEqual(errors, [])
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)


class Contents(unittest.TestCase):
    def test_the_files_a_user_and_a_programmer_need(self):
        for path in [
            "bin/omx4710", "bin/omx4710ctl", "bin/omx4710-report", "bin/omx4710-sim",
            "lib/libqv4710.so.1", "lib/libqv4710.so", "include/qv4710.h",
            "lib/pkgconfig/qv4710.pc", "lib/cmake/qv4710/qv4710-config.cmake",
            "lib/cmake/qv4710/qv4710-config-version.cmake",
            "lib/omx4710/libomx4710-gpib.so", "lib/omx4710/libomx4710-usbgpib.so",
            "lib/python3/dist-packages/ohmsentrix/__init__.py",
            "lib/python3/dist-packages/ohmsentrix/_installed.py",
            "share/applications/de.quorvel.omx4710.desktop",
            "share/icons/hicolor/scalable/apps/de.quorvel.omx4710.svg",
            "share/metainfo/de.quorvel.omx4710.metainfo.xml",
            "share/man/man1/omx4710.1.gz", "share/man/man1/omx4710ctl.1.gz",
            "share/man/man1/omx4710-sim.1.gz", "share/man/man1/omx4710-report.1.gz",
            "share/doc/omx4710/copyright", "share/doc/omx4710/changelog.gz",
            "share/doc/omx4710/examples/60-omx4710-serial.rules",
            "share/doc/omx4710/examples/omx4710-log.conf", "lib/systemd/system/omx4710-log@.service",
            "share/doc/omx4710/examples/qv4710_measure.c",
            "share/doc/omx4710/examples/measure.py",
        ]:
            with self.subTest(path=path):
                self.assertTrue((USR / path).exists())
        self.assertEqual(list((USR / "lib/python3").rglob("__pycache__")), [])

    def test_the_shipped_format_files_are_those_of_the_source(self):
        shipped = USR / "share/omx4710/format.for"
        names = sorted(p.name for p in (SOURCE / "data/format.for").iterdir())
        self.assertEqual(sorted(p.name for p in shipped.iterdir()), names)
        match, mismatch, errors = filecmp.cmpfiles(SOURCE / "data/format.for", shipped, names, shallow=False)
        self.assertEqual((mismatch, errors), ([], []))

    def test_desktop_entry_and_appstream_metadata_are_valid(self):
        desktop = USR / "share/applications/de.quorvel.omx4710.desktop"
        text = desktop.read_text(encoding="utf-8")
        self.assertIn("Exec=omx4710\n", text)
        self.assertIn("Icon=de.quorvel.omx4710\n", text)
        if shutil.which("desktop-file-validate"):
            run(["desktop-file-validate", desktop])
        metainfo = USR / "share/metainfo/de.quorvel.omx4710.metainfo.xml"
        self.assertNotIn("@", metainfo.read_text(encoding="utf-8"))  # every placeholder filled
        if shutil.which("appstreamcli"):
            run(["appstreamcli", "validate", "--no-net", metainfo])

    def test_the_icon_is_an_svg_image(self):
        root = ElementTree.parse(USR / "share/icons/hicolor/scalable/apps/de.quorvel.omx4710.svg").getroot()
        self.assertEqual(root.tag, "{http://www.w3.org/2000/svg}svg")
        self.assertEqual(root.get("viewBox"), "0 0 128 128")

    def test_manual_pages(self):
        for page, title in [("omx4710ctl", "OMX4710CTL"), ("omx4710-sim", "OMX4710-SIM"), ("omx4710", "OMX4710"),
                            ("omx4710-report", "OMX4710-REPORT")]:
            with self.subTest(page=page):
                text = gzip.decompress((USR / f"share/man/man1/{page}.1.gz").read_bytes()).decode()
                self.assertRegex(text, rf'^\.TH {title} 1 "\d{{4}}-\d\d-\d\d" "omx4710 \d+\.\d+\.\d+"')
                self.assertNotIn("@", text.split("\n", 1)[0])
                if shutil.which("groff"):
                    rendered = run(["groff", "-man", "-Tutf8", "-ww", "-z"], input=text)
                    self.assertEqual(rendered.stderr, "")

    def test_the_udev_example_is_only_comments(self):
        rules = (USR / "share/doc/omx4710/examples/60-omx4710-serial.rules").read_text()
        active = [line for line in rules.splitlines() if line.strip() and not line.startswith("#")]
        self.assertEqual(active, [])
        self.assertIn('#SUBSYSTEM=="tty"', rules)

    def test_pkg_config_points_into_the_root(self):
        env = clean_environment(PKG_CONFIG_LIBDIR=str(USR / "lib/pkgconfig"))
        flags = run(["pkg-config", "--cflags", "--libs", "qv4710"], env=env).stdout.split()
        include = [f[2:] for f in flags if f.startswith("-I")]
        libdir = [f[2:] for f in flags if f.startswith("-L")]
        self.assertEqual([os.path.realpath(p) for p in include], [str(USR / "include")])
        self.assertEqual([os.path.realpath(p) for p in libdir], [str(USR / "lib")])
        self.assertIn("-lqv4710", flags)
        version = run(["pkg-config", "--modversion", "qv4710"], env=env).stdout.strip()
        self.assertEqual(version, "1.0.0")


class Programs(unittest.TestCase):
    """The programs of the package run on the package's driver."""

    def setUp(self):
        self.home = tempfile.TemporaryDirectory(prefix="omx-home-")
        self.addCleanup(self.home.cleanup)

    def environment(self, sim: Simulator | None = None, **extra: str) -> dict[str, str]:
        env = clean_environment(HOME=self.home.name, XDG_DATA_HOME=f"{self.home.name}/data",
                                XDG_CONFIG_HOME=f"{self.home.name}/config",
                                OHMSENTRIX_DOCUMENTS=f"{self.home.name}/documents",
                                QT_QPA_PLATFORM="offscreen", **extra)
        if sim:
            env.update(sim.environment(1))
            env["OHMSENTRIX_GPIB_LIBRARY"] = str(USR / "lib/omx4710/libomx4710-gpib.so")
        return env

    def test_the_programs_load_the_packaged_driver(self):
        for program in ["bin/omx4710ctl", "bin/omx4710", "bin/omx4710-report"]:
            with self.subTest(program=program):
                linked = run(["ldd", USR / program], env=clean_environment()).stdout
                self.assertRegex(linked, rf"libqv4710\.so\.1 => {re.escape(str(USR))}/bin/\.\./lib/libqv4710\.so\.1")

    def test_help(self):
        done = run([USR / "bin/omx4710ctl", "--help"], env=self.environment())
        self.assertIn("Usage: omx4710ctl", done.stdout)
        version = run([USR / "bin/omx4710ctl", "--version"], env=self.environment()).stdout.split()[-1]
        self.assertEqual(run([USR / "bin/omx4710", "--version"], env=self.environment()).stdout, f"omx4710 {version}\n")
        installed = (USR / "lib/python3/dist-packages/ohmsentrix/_installed.py").read_text()
        self.assertIn(f'VERSION = "{version}"', installed, "the packaged module says the package's version")
        self.assertTrue((USR / "lib/python3/dist-packages/ohmsentrix/_version.py").exists())
        self.assertIn("omx4710-sim", run([USR / "bin/omx4710-sim", "--help"], env=self.environment()).stdout)

    def test_identification_against_the_packaged_simulator_on_both_links(self):
        with Simulator(str(USR / "bin/omx4710-sim")) as sim:
            env = self.environment(sim)
            for link in (["--serial", "1"], ["--gpib", "10"]):
                with self.subTest(link=link[0]):
                    done = run([USR / "bin/omx4710ctl", *link, "identify"], env=env)
                    self.assertIn("manufacturer: quorvel\n", done.stdout)
                    self.assertIn("firmware: V1210\n", done.stdout)

    def test_the_program_seeds_its_format_files_from_the_share_folder(self):
        seeded = Path(self.home.name) / "data/quorvel/Ohmsentrix 4710/format.for"
        program = subprocess.Popen([USR / "bin/omx4710"], env=self.environment(), stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        try:
            deadline = time.monotonic() + 20
            wanted = sorted(p.name for p in (SOURCE / "data/format.for").iterdir())
            while time.monotonic() < deadline and not (
                    seeded.is_dir() and sorted(p.name for p in seeded.iterdir()) == wanted):
                self.assertIsNone(program.poll(), "the program ended")
                time.sleep(0.05)
        finally:
            program.terminate()
            try:
                program.wait(10)
            except subprocess.TimeoutExpired:
                program.kill()
                program.wait()
        self.assertEqual(sorted(p.name for p in seeded.iterdir()), wanted)
        self.assertTrue(filecmp.cmp(seeded / "export.exp", SOURCE / "data/format.for/export.exp", shallow=False))


class LogService(unittest.TestCase):
    """The log as a service: the unit runs omx4710ctl log as its own user in
    group dialout, restarts it on failure, and its command line, with the
    example configuration filled in, logs against the packaged simulator and
    ends cleanly on the SIGTERM systemd stops it with."""

    def unit(self) -> dict[str, list[str]]:
        keys: dict[str, list[str]] = {}
        for line in (USR / "lib/systemd/system/omx4710-log@.service").read_text().splitlines():
            if "=" in line and not line.startswith("#"):
                key, value = line.split("=", 1)
                keys.setdefault(key.strip(), []).append(value.strip())
        return keys

    def test_the_unit(self):
        unit = self.unit()
        self.assertEqual(unit["DynamicUser"], ["yes"])
        self.assertEqual(unit["SupplementaryGroups"], ["dialout"])
        self.assertEqual(unit["Restart"], ["on-failure"])
        self.assertEqual(unit["EnvironmentFile"], ["/etc/omx4710/%i.conf"])

    def test_its_command_line_logs_and_ends_on_sigterm(self):
        conf = {}
        for line in (USR / "share/doc/omx4710/examples/omx4710-log.conf").read_text().splitlines():
            if "=" in line and not line.startswith("#"):
                key, value = line.split("=", 1)
                conf[key] = value
        with Simulator(str(USR / "bin/omx4710-sim")) as sim, tempfile.TemporaryDirectory() as state:
            conf["OHMSENTRIX_COM1"] = sim.device
            command = self.unit()["ExecStart"][0].replace("%i", "bench").replace("/var/lib/omx4710/bench", state)
            words = []
            for word in command.split():  # $NAME splits into words, ${NAME} stays one
                if word.startswith("${"):
                    words.append(conf[word[2:-1]])
                elif word.startswith("$"):
                    words.extend(conf[word[1:]].split())
                else:
                    words.append(word)
            self.assertEqual(words[0], "/usr/bin/omx4710ctl")
            words[0] = str(USR / "bin/omx4710ctl")
            env = clean_environment(OHMSENTRIX_COM1=sim.device, OHMSENTRIX_DOCUMENTS=state)
            service = subprocess.Popen(words, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            deadline = time.monotonic() + 20
            files = []
            while time.monotonic() < deadline:
                files = list(Path(state).glob("omx4710_*.csv"))
                if files and "\n3," in files[0].read_text(encoding="utf-8"):
                    break
                self.assertIsNone(service.poll(), service.stderr.read() if service.poll() is not None else "")
                time.sleep(0.05)
            service.terminate()
            _, err = service.communicate(timeout=30)
            self.assertEqual(service.returncode, 0, err)
            self.assertEqual(len(files), 1)
            self.assertIn("# Gerät,", files[0].read_text(encoding="utf-8"))


class Examples(unittest.TestCase):
    """The C example builds against the unpacked package, with CMake and with
    pkg-config, and measures with the packaged simulator; the Python module
    of the package runs on the package's driver."""

    def setUp(self):
        self.work = Path(tempfile.mkdtemp(prefix="omx-example-"))
        self.addCleanup(shutil.rmtree, self.work, True)
        self.sim = Simulator(str(USR / "bin/omx4710-sim"), ["--noise", "0"]).start()
        self.addCleanup(self.sim.stop)
        self.env = clean_environment(**self.sim.environment(1))
        self.env["OHMSENTRIX_GPIB_LIBRARY"] = str(USR / "lib/omx4710/libomx4710-gpib.so")

    def assertMeasured(self, output):
        self.assertIn(f"identification: {IDN}\n", output)
        self.assertIn("value 2: 12.3456OHM = 12.3456 ohm\n", output)

    def test_c_with_cmake(self):
        examples = USR / "share/doc/omx4710/examples"
        run([CMAKE, "-S", examples, "-B", self.work, f"-DCMAKE_PREFIX_PATH={USR}"], env=self.env)
        run([CMAKE, "--build", self.work], env=self.env)
        program = self.work / "qv4710_measure"
        self.assertIn(f"{USR}/lib/libqv4710.so.1", run(["ldd", program], env=self.env).stdout)
        self.assertMeasured(run([program, "--serial", "1", "2"], env=self.env).stdout)

    def test_c_with_pkg_config(self):
        for name in ("qv4710_measure.c", "Makefile"):
            shutil.copy(USR / "share/doc/omx4710/examples" / name, self.work)
        env = dict(self.env, PKG_CONFIG_LIBDIR=str(USR / "lib/pkgconfig"))
        run(["make", "-C", self.work], env=env)
        env["LD_LIBRARY_PATH"] = str(USR / "lib")
        self.assertMeasured(run([self.work / "qv4710_measure", "--gpib", "10", "2"], env=env).stdout)

    def test_python_module(self):
        code = ("import ohmsentrix\n"
                "print(ohmsentrix.library_path())\n"
                "with ohmsentrix.open_serial(1) as m:\n"
                "    print(m.identification)\n"
                "    print([r.ohm for r in m.measure_n(2)])\n")
        env = dict(self.env, PYTHONPATH=str(USR / "lib/python3/dist-packages"))
        lines = run([sys.executable, "-c", code], env=env, cwd="/").stdout.splitlines()
        self.assertEqual(lines, [str(USR / "lib/libqv4710.so.1"), IDN, "[12.3456, 12.3456]"])

    def test_python_example(self):
        env = dict(self.env, PYTHONPATH=str(USR / "lib/python3/dist-packages"))
        done = run([sys.executable, USR / "share/doc/omx4710/examples/measure.py", "--serial", "1",
                    "--count", "3", "--limits", "12.0", "12.5"], env=env, cwd="/")
        self.assertIn("classes: {'GO': 3}", done.stdout)


if __name__ == "__main__":
    if sys.argv[1:] == ["build"]:
        build()
    else:
        unittest.main()
