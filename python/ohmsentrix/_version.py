"""The module's version: the project's (CMakeLists.txt, the one place it is
written), which an installed module has in ``_installed.py`` and a source
checkout reads from the project file beside it."""

import re
from pathlib import Path


def _version() -> str:
    try:
        from ._installed import VERSION  # written when the module is installed
        return VERSION
    except ImportError:
        pass
    project = Path(__file__).resolve().parents[2] / "CMakeLists.txt"
    try:
        found = re.search(r"project\(\s*\w+\s+VERSION\s+([0-9.]+)", project.read_text(encoding="utf-8"))
    except OSError:
        found = None
    return found.group(1) if found else "0"


__version__ = _version()
