"""The module's signature table against the driver's header: every operation
qv4710.h exports is in SIGNATURES with the result and argument types of its
prototype, and SIGNATURES names no operation the header does not have. The
table of the arguments' names and ranges follows the header too."""

import ctypes
import os
import re
import unittest
from pathlib import Path

from ohmsentrix import _arguments
from ohmsentrix._driver import SIGNATURES

HEADER = Path(os.environ.get("OMX_SOURCE_DIR", Path(__file__).resolve().parents[2])) / "driver" / "qv4710.h"

# Exported, but not for Python: they take C function pointers that the
# driver calls from its own threads (the program's event loop hooks).
NOT_FOR_PYTHON = {"qv4710_set_wait_hook", "qv4710_set_exchange_hook"}

# The C types of the header as ctypes declares them.
C_TYPES = {
    "int": ctypes.c_int,
    "double": ctypes.c_double,
    "char *": ctypes.c_char_p,
    "const char *": ctypes.c_char_p,
    "int *": ctypes.POINTER(ctypes.c_int),
    "double *": ctypes.POINTER(ctypes.c_double),
}


def c_type(declaration: str) -> str:
    """The type of a declaration without its name: "const char *command" -> "const char *"."""
    declaration = re.sub(r"\s*\*\s*", " *", " ".join(declaration.split())).strip()
    named = re.fullmatch(r"(.*?[\w*])\s*\b(\w+)", declaration)
    if named and named.group(1) not in ("const", "unsigned", "signed"):
        return named.group(1).strip()
    return declaration


def prototypes(header_text: str) -> dict[str, tuple[str, list[str]]]:
    """name: (result type, argument types) of every function the header exports."""
    text = re.sub(r"/\*.*?\*/", " ", header_text, flags=re.S)
    text = re.sub(r"//[^\n]*", " ", text)
    text = "\n".join(line for line in text.splitlines() if not line.lstrip().startswith("#"))
    found = {}
    for declaration in re.findall(r"\bQV4710_API\s+([^;]*);", text):
        declaration = " ".join(declaration.split())
        if declaration.startswith("extern "):
            continue  # a variable
        m = re.fullmatch(r"(.*?)\b(\w+)\s*\((.*)\)", declaration)
        if not m:
            raise ValueError(f"not a prototype: {declaration}")
        result, name, arguments = m.groups()
        if name in NOT_FOR_PYTHON:
            found[name] = (result.strip(), [])
            continue
        argument_types = [] if arguments.strip() in ("", "void") else [c_type(a) for a in arguments.split(",")]
        found[name] = (c_type(result + " x"), argument_types)
    return found


def ctypes_name(kind) -> str:
    return getattr(kind, "__name__", repr(kind))


class Signatures(unittest.TestCase):
    def setUp(self):
        self.header = prototypes(HEADER.read_text(encoding="utf-8"))

    def test_the_header_is_read(self):
        self.assertGreater(len(self.header), 90)
        self.assertEqual(self.header["qv4710_init_serial"],
                         ("int", ["int", "int", "double", "char *", "int", "int *"]))
        self.assertEqual(self.header["qv4710_status_text"], ("const char *", ["int"]))

    def test_every_exported_operation_is_declared_with_its_types(self):
        for name, (result, arguments) in self.header.items():
            if name in NOT_FOR_PYTHON:
                continue
            with self.subTest(name):
                self.assertTrue(name in SIGNATURES, f"{name} is missing in SIGNATURES")
                for c in [result] + arguments:
                    self.assertIn(c, C_TYPES, f"no ctypes type for the C type {c!r}")
                declared_result, declared_arguments = SIGNATURES[name]
                self.assertEqual(ctypes_name(declared_result), ctypes_name(C_TYPES[result]), "result type")
                self.assertEqual([ctypes_name(k) for k in declared_arguments],
                                 [ctypes_name(C_TYPES[a]) for a in arguments], "argument types")

    def test_signatures_names_only_operations_of_the_header(self):
        self.assertEqual(sorted(set(SIGNATURES) - set(self.header)), [])
        self.assertEqual(sorted(NOT_FOR_PYTHON - set(self.header)), [], "an exception no longer in the header")



# An operation's comment right before its prototype.
COMMENTED_PROTOTYPE = re.compile(r"/\*((?:(?!\*/).)*)\*/\s*QV4710_API\s+[^;(]*?\b(\w+)\s*\(", re.S)
# "lo..hi (-n)" (with a unit between; "(-2, -3, -4)" for several arguments).
RANGE_AND_CODE = re.compile(r"(-?\d+(?:\.\d+)?)\.\.(-?\d+(?:\.\d+)?)(?:\s+(?:seconds|°C|ohm|values|V|mA))?"
                            r"\s*(?:\*\s*)?\((-\d+)((?:,\s*-\d+)*)")
# "qv4710_a, qv4710_b:" starts the part of a shared comment about those operations.
OPERATIONS_MARK = re.compile(r"((?:qv4710_\w+,\s*)*qv4710_\w+):")
FIRST_RANGE = re.compile(r"(-?\d+(?:\.\d+)?)\.\.(-?\d+(?:\.\d+)?)")


def documented_ranges(header_text: str):
    """(operation, code, (lo, hi)) of every "lo..hi (-n)" of the comments."""
    for comment in COMMENTED_PROTOTYPE.finditer(header_text):
        text, operation = comment.groups()
        marks = list(OPERATIONS_MARK.finditer(text))
        parts = [([operation], text)] if not marks else [
            (re.findall(r"qv4710_\w+", m.group(1)), text[m.end():after.start() if after else len(text)])
            for m, after in zip(marks, marks[1:] + [None])]
        for operations, part in parts:
            for found in RANGE_AND_CODE.finditer(part):
                codes = [int(found.group(3))] + [int(c) for c in re.findall(r"-\d+", found.group(4))]
                for operation in operations:
                    for code in codes:
                        yield operation, code, (float(found.group(1)), float(found.group(2)))


class Arguments(unittest.TestCase):
    def test_every_operation_has_its_arguments_named(self):
        self.assertEqual(set(_arguments.PARAMETERS), set(SIGNATURES))
        for operation, (_, kinds) in SIGNATURES.items():
            with self.subTest(operation):
                self.assertEqual(len(_arguments.PARAMETERS[operation]), len(kinds))

    def test_the_ranges_and_codes_are_the_headers(self):
        documented = list(documented_ranges(HEADER.read_text(encoding="utf-8")))
        self.assertGreater(len(documented), 70)
        for operation, code, (low, high) in documented:
            with self.subTest(operation=operation, code=code):
                refused = _arguments.refused(operation, code)
                self.assertIsNotNone(refused, "no argument of the table has this code")
                table = FIRST_RANGE.search(refused.allowed or "")
                self.assertIsNotNone(table, f"{refused.name}: no range in {refused.allowed!r}")
                self.assertEqual((float(table.group(1)), float(table.group(2))), (low, high), refused.name)


if __name__ == "__main__":
    unittest.main()
