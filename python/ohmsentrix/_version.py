"""The module's version: the project's (CMakeLists.txt, the one place it is
written). An installed module has it in ``_installed.py`` (written by the
project's installation) or in its distribution's metadata (installed by pip,
which took it from the project file when it built the module); a source
checkout reads it from the project file beside it."""

import re
from pathlib import Path

# The project file, and the version in it ("project(omx4710 VERSION 2012.1.0 ...").
PROJECT_FILE = Path(__file__).resolve().parents[2] / "CMakeLists.txt"
_PROJECT_VERSION = re.compile(r"project\(\s*omx4710\s+VERSION\s+([0-9][0-9.]*)")


def project_version(project_file: Path = PROJECT_FILE):
    """The version the project file says, None without one."""
    try:
        found = _PROJECT_VERSION.search(project_file.read_text(encoding="utf-8"))
    except OSError:
        return None
    return found.group(1) if found else None


def _version() -> str:
    try:
        from ._installed import VERSION  # written when the project is installed
        return VERSION
    except ImportError:
        pass
    version = project_version()
    if version:
        return version
    try:
        from importlib.metadata import PackageNotFoundError, version as installed_version
    except ImportError:
        return "0"
    try:
        return installed_version("ohmsentrix")
    except PackageNotFoundError:
        return "0"


__version__ = _version()
