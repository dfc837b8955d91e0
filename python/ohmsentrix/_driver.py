"""Loading the driver library qv4710 and calling its operations.

Every operation of ``qv4710.h`` is declared here with its C signature, so
that ctypes checks the arguments and converts them. :func:`call` runs one
operation under the module's lock and turns a status other than
``QV4710_OK`` into the matching :class:`~ohmsentrix.errors.DriverError`.
"""

from __future__ import annotations

import ctypes
import math
import operator
import os
import sys
import threading
from pathlib import Path
from typing import Any, Iterator

from . import errors

# Sizes (characters, terminator included) of the texts the driver writes.
REPLY_SIZE = 300
NAME_SIZE = 30
LABEL_SIZE = 12
REPORT_SIZE = 30
UNIT_SIZE = 32
VALUE_TEXT_SIZE = 34
DATE_SIZE = 11
TIME_SIZE = 15

# Instrument texts are single-byte (Latin-1); the status texts are UTF-8.
ENCODING = "latin-1"

_I = ctypes.c_int
_D = ctypes.c_double
_T = ctypes.c_char_p  # a text in, or a buffer the driver writes into
_PI = ctypes.POINTER(ctypes.c_int)
_PD = ctypes.POINTER(ctypes.c_double)

# name: (result type, argument types), in the order of qv4710.h.
SIGNATURES: dict[str, tuple[Any, list[Any]]] = {
    "qv4710_status_text": (ctypes.c_char_p, [_I]),
    # handle and transport
    "qv4710_init_gpib": (_I, [_I, _I, _I, _T, _PI]),
    "qv4710_init_serial": (_I, [_I, _I, _D, _T, _I, _PI]),
    "qv4710_close": (_I, [_I]),
    "qv4710_local_gpib": (_I, [_I]),
    "qv4710_send_scpi": (_I, [_I, _T]),
    "qv4710_receive_scpi": (_I, [_I, _T, _T]),
    "qv4710_invalid_integer_range": (_I, [_I, _I, _I, _I]),
    "qv4710_invalid_real_range": (_I, [_D, _D, _D, _I]),
    "qv4710_set_port_device": (_I, [_I, _T]),
    "qv4710_port_device": (_I, [_I, _T]),
    # measurement configuration
    "qv4710_set_config_meas": (_I, [_I] * 8),
    "qv4710_get_config_meas": (_I, [_I] + [_PI] * 7),
    "qv4710_set_config_range": (_I, [_I, _I]),
    "qv4710_get_config_range": (_I, [_I, _PI]),
    "get_range_number": (_I, [_T]),
    "qv4710_set_config_auto_range": (_I, [_I, _I, _I]),
    "qv4710_get_config_auto_range": (_I, [_I, _PI, _PI]),
    "qv4710_set_config_display_mode": (_I, [_I, _I, _D, _I]),
    "qv4710_get_config_display_mode": (_I, [_I, _PI, _PD, _PI]),
    "qv4710_set_config_display_options": (_I, [_I] * 9),
    "qv4710_get_config_display_options": (_I, [_I] + [_PI] * 8),
    "qv4710_set_config_display_contrast": (_I, [_I, _D]),
    "qv4710_get_config_display_contrast": (_I, [_I, _PD]),
    "convert_string_to_value": (_D, [_T]),
    # measurement
    "qv4710_meas_start": (_I, [_I]),
    "qv4710_meas_stop": (_I, [_I]),
    "qv4710_meas_read_string": (_I, [_I, _T]),
    "qv4710_meas_read": (_I, [_I, _PD, _T]),
    # temperature compensation
    "qv4710_set_config_temp_compensation": (_I, [_I, _I, _I, _D, _D]),
    "qv4710_get_config_temp_compensation": (_I, [_I, _PI, _PI, _PD, _PD]),
    "qv4710_get_temp_value": (_I, [_I, _PD]),
    "qv4710_set_config_scale_pt100": (_I, [_I, _D, _D, _D]),
    "qv4710_get_config_scale_pt100": (_I, [_I, _PD, _PD, _PD]),
    "qv4710_set_config_scale_ui_input": (_I, [_I, _I, _D, _D, _D, _D]),
    "qv4710_get_config_scale_ui_input": (_I, [_I, _I, _PD, _PD, _PD, _PD]),
    "qv4710_set_config_temp_coefficient": (_I, [_I, _I, _I]),
    "qv4710_get_config_temp_coefficient": (_I, [_I, _I, _PI]),
    "qv4710_set_active_temp_coefficient": (_I, [_I, _I]),
    "qv4710_get_active_temp_coefficient": (_I, [_I, _PI]),
    # comparator and envelope
    "qv4710_set_config_comparator_mode": (_I, [_I, _I, _I, _I]),
    "qv4710_get_config_comparator_mode": (_I, [_I, _PI, _PI, _PI]),
    "qv4710_set_config_2_limit_comparator": (_I, [_I, _D, _D]),
    "qv4710_get_config_2_limit_comparator": (_I, [_I, _PD, _PD]),
    "qv4710_set_config_4_limit_comparator": (_I, [_I, _D, _D, _D, _D]),
    "qv4710_get_config_4_limit_comparator": (_I, [_I, _PD, _PD, _PD, _PD]),
    "qv4710_comparator_2_limit_report": (_I, [_I, _PI, _PI, _PI]),
    "qv4710_comparator_4_limit_report": (_I, [_I] + [_PI] * 5),
    "qv4710_comparator_clear": (_I, [_I]),
    "qv4710_set_envelope_state": (_I, [_I, _I]),
    "qv4710_get_envelope_state": (_I, [_I, _PI]),
    "qv4710_envelope_read_report": (_I, [_I, _T, _T, _T]),
    "qv4710_envelope_clear": (_I, [_I]),
    # data logger
    "qv4710_set_datalogger_state": (_I, [_I, _I]),
    "qv4710_get_datalogger_state": (_I, [_I, _PI]),
    "qv4710_set_datalogger_name": (_I, [_I, _I, _T]),
    "qv4710_get_datalogger_name": (_I, [_I, _I, _T]),
    "qv4710_set_datalogger_block_size": (_I, [_I, _I, _I]),
    "qv4710_get_datalogger_block_size": (_I, [_I, _I, _PI]),
    "qv4710_set_datalogger_filter": (_I, [_I, _I, _I, _I, _I, _I, _I, _D]),
    "qv4710_get_datalogger_filter": (_I, [_I, _I, _PI, _PI, _PI, _PI, _PI, _PD]),
    "qv4710_datalogger_clear_block": (_I, [_I, _I]),
    "qv4710_set_active_datalogger_block": (_I, [_I, _I, _I, _T]),
    "qv4710_get_active_datalogger_block": (_I, [_I, _PI]),
    "qv4710_datalogger_read_num_counts": (_I, [_I, _I, _PI]),
    "qv4710_datalogger_read_block": (_I, [_I, _I, _I, _T, _T, _T]),
    "qv4710_datalogger_read_eval_values": (_I, [_I, _I, _T, _T, _T, _T]),
    # device administration
    "qv4710_set_config_device_access": (_I, [_I] * 20),
    "qv4710_get_config_device_access": (_I, [_I] + [_PI] * 19),
    "qv4710_set_config_printer_state": (_I, [_I, _I]),
    "qv4710_set_config_printer_mode": (_I, [_I, _I, _I, _I, _I, _I, _I, _T, _I, _I, _I]),
    "qv4710_get_config_printer_mode": (_I, [_I, _PI, _PI, _PI, _PI, _PI, _PI, _T, _PI, _PI, _PI]),
    "qv4710_printer_counter_reset": (_I, [_I]),
    "qv4710_set_config_memory": (_I, [_I, _I]),
    "qv4710_get_config_memory": (_I, [_I, _I]),
    "qv4710_set_config_memory_label": (_I, [_I, _I, _T]),
    "qv4710_get_config_memory_label": (_I, [_I, _I, _T]),
    "qv4710_system_set_register": (_I, [_I, _I, _I, _I]),
    "qv4710_system_get_register": (_I, [_I, _PI, _PI, _PI, _PI]),
    "qv4710_system_date_time": (_I, [_I] * 7),
    "qv4710_system_keyboard": (_I, [_I, _I]),
    "qv4710_cal_state": (_I, [_I, _I]),
    "qv4710_cal_fres": (_I, [_I, _I, _D]),
    "qv4710_cal_20mV_mode": (_I, [_I, _I]),
    "qv4710_cal_20mV_init": (_I, [_I]),
    "qv4710_cal_20mV": (_I, [_I, _D, _D, _D]),
    "qv4710_cal_voltage_mode": (_I, [_I, _I]),
    "qv4710_cal_voltage_init": (_I, [_I]),
    "qv4710_cal_voltage": (_I, [_I, _D, _D]),
    "qv4710_cal_current": (_I, [_I, _D]),
    "qv4710_cal_pt100_mode": (_I, [_I, _I, _D]),
    "qv4710_cal_pt100": (_I, [_I]),
    "qv4710_get_cal_status": (_I, [_I, _PI]),
    # status registers and error queue
    "qv4710_spoll": (_I, [_I, _T]),
    "qv4710_read_std_event_reg": (_I, [_I, _PI]),
    "qv4710_read_quest_reg": (_I, [_I, _PI]),
    "qv4710_read_quest_fres_reg": (_I, [_I, _PI]),
    "qv4710_read_oper_event_reg": (_I, [_I, _PI]),
    "qv4710_system_error": (_I, [_I]),
    "qv4710_get_exe_error": (_I, [_I]),
}

# Operations that return something else than a status.
NOT_A_STATUS = {"qv4710_status_text", "get_range_number", "convert_string_to_value",
                "qv4710_invalid_integer_range", "qv4710_invalid_real_range",
                "qv4710_system_error", "qv4710_get_exe_error"}

LIBRARY_VARIABLE = "OHMSENTRIX_DRIVER_LIBRARY"

_lock = threading.Lock()
_library: ctypes.CDLL | None = None


def _file_names() -> tuple[str, str]:
    """The driver's file name as built and as the system loader knows it."""
    if sys.platform == "win32":
        return "qv4710.dll", "qv4710.dll"
    if sys.platform == "darwin":
        return "libqv4710.dylib", "libqv4710.1.dylib"
    return "libqv4710.so", "libqv4710.so.1"


def library_candidates() -> Iterator[str]:
    """Where the driver is looked for, in order.

    ``OHMSENTRIX_DRIVER_LIBRARY`` when set (and then only there); else the
    library installed together with this module; else, in a source checkout,
    the build folder ``build/bin`` beside ``python/``; else the system's
    loader path.
    """
    forced = os.environ.get(LIBRARY_VARIABLE)
    if forced:
        yield forced
        return
    here = Path(__file__).resolve().parent
    built, versioned = _file_names()
    try:
        from . import _installed  # written at installation
    except ImportError:
        yield str(here.parent.parent / "build" / "bin" / built)
    else:
        yield os.path.normpath(here / _installed.DRIVER_LIBRARY)
    yield versioned


def _declare(lib: ctypes.CDLL) -> None:
    for name, (result, arguments) in SIGNATURES.items():
        function = getattr(lib, name)
        function.restype = result
        function.argtypes = arguments


def library() -> ctypes.CDLL:
    """The loaded driver with every operation declared (loaded at first use)."""
    global _library
    if _library is None:
        tried = []
        for candidate in library_candidates():
            if os.sep in candidate and not os.path.exists(candidate):
                tried.append(candidate + " (missing)")
                continue
            try:
                lib = ctypes.CDLL(candidate)
            except OSError as e:
                tried.append(f"{candidate} ({e})")
                continue
            _declare(lib)
            _library = lib
            break
        else:
            raise ImportError("the driver library qv4710 was not found; tried: " + "; ".join(tried)
                              + f". Set {LIBRARY_VARIABLE} to its file.")
    return _library


def library_path() -> str:
    """The file the driver was loaded from."""
    return library()._name


def status_text(status: int) -> str:
    """The driver's German text for a status code."""
    return library().qv4710_status_text(status).decode("utf-8")


# The range of a C int: ctypes would pass a larger Python int cut to its low
# 32 bits (2**32 + 1 as 1) without a word.
INT_MIN, INT_MAX = -2**31, 2**31 - 1

# Bytes of a text that the instrument's line reserves for itself: the frame
# (STX, ETX), the handshake (EOT, ACK, NAK), the line end the driver adds (CR,
# LF) and the other control characters. NUL is refused in every text: it
# would end the text for the driver where Python's text goes on.
_RESERVED_BYTES = frozenset(range(0x20)) | {0x7F}

# The texts the operations take (1 is the first argument) and whether each
# goes to the instrument; every other text argument is a buffer the driver
# writes into.
INPUT_TEXTS: dict[str, tuple[int, bool]] = {
    "qv4710_send_scpi": (2, True),
    "qv4710_receive_scpi": (2, True),
    "qv4710_set_datalogger_name": (3, True),
    "qv4710_set_active_datalogger_block": (4, True),
    "qv4710_set_config_printer_mode": (8, True),
    "qv4710_set_config_memory_label": (3, True),
    "qv4710_set_port_device": (2, False),
    "get_range_number": (1, False),
    "convert_string_to_value": (1, False),
}


def _argument_error(operation: str, position: int, why: str) -> errors.ArgumentError:
    code = -position
    return errors.ArgumentError(code, errors.status_name(code, operation), f"{status_text(code)} ({why})",
                                operation)


def _text_bytes(value: Any) -> bytes:
    """The bytes of a text argument up to the end of what it holds."""
    if isinstance(value, ctypes.Array):
        return value.raw.rstrip(b"\0")  # a buffer is filled up with NULs
    return bytes(value) if isinstance(value, (bytes, bytearray)) else b""


def check_arguments(operation: str, arguments: tuple[Any, ...]) -> None:
    """Refuses, before anything is sent, what ctypes would pass on changed or
    the line could not carry: an integer beyond the C int range, a number
    that is not finite (NaN, infinity), a text with NUL in it, and in a text
    for the instrument a control byte. Such an argument raises
    :class:`~ohmsentrix.errors.ArgumentError` (a ValueError) with its
    position, as the driver's own refusals do; one of the wrong type raises
    TypeError."""
    kinds = SIGNATURES[operation][1]
    text_position, to_instrument = INPUT_TEXTS.get(operation, (0, False))
    for position, (kind, value) in enumerate(zip(kinds, arguments), start=1):
        if kind is _I:
            if isinstance(value, float) or not hasattr(value, "__index__"):
                raise TypeError(f"{operation}: argument {position} must be a whole number, not {value!r}")
            if not INT_MIN <= operator.index(value) <= INT_MAX:
                raise _argument_error(operation, position, f"{value} is beyond the range of a C int")
        elif kind is _D:
            if isinstance(value, ctypes.c_double):
                continue  # made by this module (NaN: not given)
            if isinstance(value, (str, bytes)) or not hasattr(value, "__float__"):
                raise TypeError(f"{operation}: argument {position} must be a number, not {value!r}")
            try:
                finite = math.isfinite(float(value))
            except OverflowError:
                finite = False
            if not finite:
                raise _argument_error(operation, position, f"{value!r} is not a finite number")
        elif kind is _T and position == text_position:
            data = _text_bytes(value)
            if b"\0" in data:
                raise _argument_error(operation, position, "the text holds a NUL byte")
            bad = next((b for b in data if b in _RESERVED_BYTES), None) if to_instrument else None
            if bad is not None:
                raise _argument_error(operation, position,
                                      f"the text holds the control byte 0x{bad:02X}, which the line reserves")


def call(operation: str, *arguments: Any, context: dict[str, Any] | None = None) -> int:
    """Runs one driver operation under the module's lock.

    The driver refuses a call while another one runs (``QV4710_BUSY``); the
    lock makes the calls of several Python threads wait for each other
    instead. A status other than ``QV4710_OK`` is raised as the matching
    :class:`~ohmsentrix.errors.DriverError`; ``context`` helps to name the
    ambiguous negative codes of the init operations.
    """
    function = getattr(library(), operation)
    check_arguments(operation, arguments)
    with _lock:
        result = function(*arguments)
    if operation in NOT_A_STATUS:
        return result
    if result != errors.Status.OK:
        raise errors.error_for(result, operation, status_text(result), context)
    return result


def raw(operation: str, *arguments: Any) -> int:
    """Runs one driver operation under the lock and returns its result as it
    is (arguments checked as for :func:`call`)."""
    function = getattr(library(), operation)
    check_arguments(operation, arguments)
    with _lock:
        return function(*arguments)


def raw_with_status(operation: str, *arguments: Any) -> tuple[int, int]:
    """Runs an operation whose result is no status (qv4710_system_error) and
    returns its result with the status it left in driver_error."""
    lib = library()
    function = getattr(lib, operation)
    check_arguments(operation, arguments)
    with _lock:
        result = function(*arguments)
        status = ctypes.c_int.in_dll(lib, "driver_error").value
    return result, status


def text_buffer(size: int, text: str = "") -> ctypes.Array[ctypes.c_char]:
    """A buffer of at least size characters for the driver, holding text.

    A longer text gets a buffer that holds it, so that the driver sees the
    whole text and refuses it by its own length check.
    """
    data = text.encode(ENCODING)
    return ctypes.create_string_buffer(data, max(size, len(data) + 1))


def text_of(buffer: ctypes.Array[ctypes.c_char]) -> str:
    return buffer.value.decode(ENCODING)
