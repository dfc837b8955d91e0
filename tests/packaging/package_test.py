"""The Debian packages, unpacked into a temporary root and used from there.

    package_test.py build          build the packages once and unpack them (the
                                   fixture of the other tests)
    python3 -m unittest package_test.Programs ...

The packages are those in OMX_DEBS when it is set (./dev package builds them
with dpkg-buildpackage), else they are made with debian/rules from the build
in OMX_BUILT (the test suite's own build, without building anything again).

Environment: OMX_PACKAGE_DIR (where the packages and their root go),
OMX_SOURCE_DIR, OMX_BUILT or OMX_DEBS, and optionally OMX_CMAKE.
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
PACKAGE_DIR = Path(os.environ.get("OMX_PACKAGE_DIR", SOURCE / "build" / "tests" / "packaging" / "deb"))
DEBS = Path(os.environ.get("OMX_DEBS", PACKAGE_DIR))
ROOT = PACKAGE_DIR / "root"
USR = ROOT / "usr"
CMAKE = os.environ.get("OMX_CMAKE", "cmake")
IDN = "quorvel,Ohmsentrix 4710,471012345,V1210,1.07"
PACKAGES = ["omx4710", "libqv4710-1", "libqv4710-dev", "python3-ohmsentrix"]
MULTIARCH = subprocess.run(["dpkg-architecture", "-qDEB_HOST_MULTIARCH"], capture_output=True,
                           text=True, check=True).stdout.strip()
LIB = USR / "lib" / MULTIARCH
PYTHON = USR / "lib/python3/dist-packages"


def run(command, env=None, cwd=None, timeout=120, check=True, input=None):
    """Runs a program and returns what it did; a failure shows its output."""
    done = subprocess.run([str(c) for c in command], env=env, cwd=cwd, capture_output=True, text=True,
                          timeout=timeout, input=input)
    if check and done.returncode != 0:
        raise AssertionError(f"{' '.join(map(str, command))} ended with {done.returncode}:\n"
                             f"{done.stdout}\n{done.stderr}")
    return done


def package_file(name: str) -> Path:
    debs = sorted(DEBS.glob(f"{name}_*.deb"))
    if len(debs) != 1:
        raise AssertionError(f"one package {name} expected in {DEBS}, found {debs}")
    return debs[0]


def build() -> None:
    """Makes the packages from the suite's build (unless OMX_DEBS names them)
    and unpacks them with dpkg -x into one root."""
    shutil.rmtree(PACKAGE_DIR, ignore_errors=True)
    PACKAGE_DIR.mkdir(parents=True)
    if "OMX_DEBS" not in os.environ:
        source = PACKAGE_DIR / "src"
        shutil.copytree(SOURCE / "debian", source / "debian")
        env = dict(os.environ, OMX_BUILT=os.environ["OMX_BUILT"])
        env.pop("MAKEFLAGS", None)
        run(["dpkg-buildpackage", "-b", "-us", "-uc", "-d", "-nc"], env=env, cwd=source, timeout=600)
    for name in PACKAGES:
        run(["dpkg", "-x", package_file(name), ROOT])


def clean_environment(**extra: str) -> dict[str, str]:
    """This environment without anything that points into the build tree."""
    env = {k: v for k, v in os.environ.items()
           if not k.startswith(("OHMSENTRIX_", "OMX_")) and k not in ("PYTHONPATH", "LD_LIBRARY_PATH")}
    env.update(extra)
    return env


class Control(unittest.TestCase):
    def field(self, package, name):
        return run(["dpkg-deb", "-f", package_file(package), name]).stdout.strip()

    def depends(self, package):
        return [d.split()[0] for d in self.field(package, "Depends").split(", ")]

    def test_each_package_depends_on_what_its_files_use(self):
        depends = self.depends("omx4710")
        for package in ["libqt6core6", "libqt6gui6", "libqt6widgets6", "libqt6printsupport6",
                        "libqt6serialport6", "libqt6network6", "libqcustomplot2.1-qt6",
                        "qt6-qpa-plugins", "libc6", "libqv4710-1"]:
            self.assertIn(package, depends)
        self.assertIn("libqt6serialport6", self.depends("libqv4710-1"))
        self.assertNotIn("libqt6widgets6", self.depends("libqv4710-1"))
        version = self.field("omx4710", "Version")
        self.assertIn(f"libqv4710-1 (= {version})", self.field("libqv4710-dev", "Depends"))
        self.assertIn("python3:any", self.depends("python3-ohmsentrix"))
        self.assertIn(f"libqv4710-1 (>= {version})", self.field("python3-ohmsentrix", "Depends"))
        self.assertEqual(self.field("python3-ohmsentrix", "Architecture"), "all")
        self.assertEqual([self.field(p, "Section") for p in PACKAGES], ["science", "libs", "libdevel", "python"])

    def test_the_version_is_the_projects(self):
        project = re.search(r"project\(\s*\w+\s+VERSION\s+([0-9.]+)", (SOURCE / "CMakeLists.txt").read_text())
        for package in PACKAGES:
            self.assertEqual(self.field(package, "Version"), project.group(1))

    def test_the_driver_is_declared_for_programs_that_link_it(self):
        shlibs = run(["dpkg-deb", "--info", package_file("libqv4710-1"), "shlibs"]).stdout
        self.assertRegex(shlibs.strip(), r"^libqv4710 1 libqv4710-1 \(>= [0-9.]+\)$")
        symbols = run(["dpkg-deb", "--info", package_file("libqv4710-1"), "symbols"]).stdout
        self.assertIn(" qv4710_init_serial@Base ", symbols)
        triggers = run(["dpkg-deb", "--info", package_file("libqv4710-1"), "triggers"]).stdout
        self.assertIn("activate-noawait ldconfig", triggers)

    def test_python_byte_code_is_compiled_and_removed_by_the_packaging(self):
        scripts = {name: run(["dpkg-deb", "--info", package_file("python3-ohmsentrix"), name], check=False).stdout
                   for name in ("postinst", "prerm")}
        self.assertIn("py3compile -p python3-ohmsentrix", scripts["postinst"])
        self.assertIn("py3clean -p python3-ohmsentrix", scripts["prerm"])

    def test_lintian_reports_no_errors_or_warnings(self):
        if not shutil.which("lintian"):
            self.skipTest("lintian is not installed (./dev installs it)")
        changes = sorted(DEBS.glob("*.changes"))
        done = run(["lintian", "--fail-on", "error,warning", "--tag-display-limit", "0", *changes],
                   check=False, timeout=600)
        found = [line for line in done.stdout.splitlines() if line.startswith(("E:", "W:"))]
        self.assertEqual(found, [])
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)


class Contents(unittest.TestCase):
    def test_each_file_in_its_package(self):
        expected = {
            "omx4710": ["usr/bin/omx4710", "usr/bin/omx4710ctl", "usr/bin/omx4710-report", "usr/bin/omx4710-sim",
                        f"usr/lib/{MULTIARCH}/omx4710/libomx4710-gpib.so",
                        f"usr/lib/{MULTIARCH}/omx4710/libomx4710-usbgpib.so",
                        "usr/share/applications/de.quorvel.omx4710.desktop",
                        "usr/share/icons/hicolor/scalable/apps/de.quorvel.omx4710.svg",
                        "usr/share/metainfo/de.quorvel.omx4710.metainfo.xml",
                        "usr/share/man/man1/omx4710.1.gz", "usr/share/man/man1/omx4710ctl.1.gz",
                        "usr/share/man/man1/omx4710-sim.1.gz", "usr/share/man/man1/omx4710-report.1.gz",
                        "usr/share/doc/omx4710/copyright", "usr/share/doc/omx4710/changelog.gz",
                        "usr/share/doc/omx4710/examples/60-omx4710-serial.rules",
                        "usr/share/doc/omx4710/examples/omx4710-log.conf",
                        "lib/systemd/system/omx4710-log@.service"],
            "libqv4710-1": [f"usr/lib/{MULTIARCH}/libqv4710.so.1", "usr/share/doc/libqv4710-1/copyright"],
            "libqv4710-dev": ["usr/include/qv4710.h", f"usr/lib/{MULTIARCH}/libqv4710.so",
                              f"usr/lib/{MULTIARCH}/pkgconfig/qv4710.pc",
                              f"usr/lib/{MULTIARCH}/cmake/qv4710/qv4710-config.cmake",
                              f"usr/lib/{MULTIARCH}/cmake/qv4710/qv4710-config-version.cmake",
                              "usr/share/doc/libqv4710-dev/examples/qv4710_measure.c",
                              "usr/share/doc/libqv4710-dev/examples/CMakeLists.txt"],
            "python3-ohmsentrix": ["usr/lib/python3/dist-packages/ohmsentrix/__init__.py",
                                   "usr/lib/python3/dist-packages/ohmsentrix/_installed.py",
                                   "usr/share/doc/python3-ohmsentrix/examples/measure.py"],
        }
        for package, paths in expected.items():
            # "-rw-r--r-- root/root 1234 2026-12-14 12:00 ./usr/bin/x" (" -> target" for a link)
            listed = {line.split(maxsplit=5)[5].split(" -> ")[0].lstrip("./")
                      for line in run(["dpkg-deb", "-c", package_file(package)]).stdout.splitlines()}
            for path in paths:
                with self.subTest(package=package, path=path):
                    self.assertIn(path, listed)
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
        env = clean_environment(PKG_CONFIG_LIBDIR=str(LIB / "pkgconfig"))
        flags = run(["pkg-config", "--cflags", "--libs", "qv4710"], env=env).stdout.split()
        include = [f[2:] for f in flags if f.startswith("-I")]
        libdir = [f[2:] for f in flags if f.startswith("-L")]
        self.assertEqual([os.path.realpath(p) for p in include], [str(USR / "include")])
        self.assertEqual([os.path.realpath(p) for p in libdir], [str(LIB)])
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
            env["OHMSENTRIX_GPIB_LIBRARY"] = str(LIB / "omx4710/libomx4710-gpib.so")
        return env

    def test_the_programs_load_the_packaged_driver(self):
        for program in ["bin/omx4710ctl", "bin/omx4710", "bin/omx4710-report"]:
            with self.subTest(program=program):
                linked = run(["ldd", USR / program], env=clean_environment(LD_LIBRARY_PATH=str(LIB))).stdout
                found = re.search(r"libqv4710\.so\.1 => (\S+)", linked)
                self.assertIsNotNone(found, linked)
                self.assertEqual(os.path.realpath(found.group(1)), os.path.realpath(LIB / "libqv4710.so.1"))

    def test_help(self):
        done = run([USR / "bin/omx4710ctl", "--help"], env=self.environment())
        self.assertIn("Usage: omx4710ctl", done.stdout)
        version = run([USR / "bin/omx4710ctl", "--version"], env=self.environment()).stdout.split()[-1]
        self.assertEqual(run([USR / "bin/omx4710", "--version"], env=self.environment()).stdout, f"omx4710 {version}\n")
        installed = (PYTHON / "ohmsentrix/_installed.py").read_text()
        self.assertIn(f'VERSION = "{version}"', installed, "the packaged module says the package's version")
        self.assertTrue((PYTHON / "ohmsentrix/_version.py").exists())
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
        for line in (ROOT / "lib/systemd/system/omx4710-log@.service").read_text().splitlines():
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
        # the token reaches the dynamic user as a credential, a blank one (refused) without the file
        self.assertEqual(unit["LoadCredential"], ["token:/etc/omx4710/%i.token"])
        self.assertEqual(unit["SetCredential"], ["token:\\n"])
        example = (USR / "share/doc/omx4710/examples/omx4710-log.conf").read_text()
        self.assertIn("--token-file /run/credentials/omx4710-log@ofen3.service/token", example)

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
        self.env["OHMSENTRIX_GPIB_LIBRARY"] = str(LIB / "omx4710/libomx4710-gpib.so")

    def assertMeasured(self, output):
        self.assertIn(f"identification: {IDN}\n", output)
        self.assertIn("value 2: 12.3456OHM = 12.3456 ohm\n", output)

    def test_c_with_cmake(self):
        examples = USR / "share/doc/libqv4710-dev/examples"
        run([CMAKE, "-S", examples, "-B", self.work, f"-DCMAKE_PREFIX_PATH={USR}"], env=self.env)
        run([CMAKE, "--build", self.work], env=self.env)
        program = self.work / "qv4710_measure"
        self.assertIn(f"{LIB}/libqv4710.so.1", run(["ldd", program], env=self.env).stdout)
        self.assertMeasured(run([program, "--serial", "1", "2"], env=self.env).stdout)

    def test_c_with_pkg_config(self):
        for name in ("qv4710_measure.c", "Makefile"):
            shutil.copy(USR / "share/doc/libqv4710-dev/examples" / name, self.work)
        env = dict(self.env, PKG_CONFIG_LIBDIR=str(LIB / "pkgconfig"))
        run(["make", "-C", self.work], env=env)
        env["LD_LIBRARY_PATH"] = str(LIB)
        self.assertMeasured(run([self.work / "qv4710_measure", "--gpib", "10", "2"], env=env).stdout)

    def test_python_module(self):
        code = ("import ohmsentrix\n"
                "print(ohmsentrix.library_path())\n"
                "with ohmsentrix.open_serial(1) as m:\n"
                "    print(m.identification)\n"
                "    print([r.ohm for r in m.measure_n(2)])\n")
        env = dict(self.env, PYTHONPATH=str(PYTHON), LD_LIBRARY_PATH=str(LIB))
        lines = run([sys.executable, "-c", code], env=env, cwd="/").stdout.splitlines()
        self.assertEqual(lines, ["libqv4710.so.1", IDN, "[12.3456, 12.3456]"])

    def test_python_example(self):
        env = dict(self.env, PYTHONPATH=str(PYTHON), LD_LIBRARY_PATH=str(LIB))
        done = run([sys.executable, USR / "share/doc/python3-ohmsentrix/examples/measure.py", "--serial", "1",
                    "--count", "3", "--limits", "12.0", "12.5"], env=env, cwd="/")
        self.assertIn("classes: {'GO': 3}", done.stdout)


if __name__ == "__main__":
    if sys.argv[1:] == ["build"]:
        build()
    else:
        unittest.main()
