"""Loading the driver library qv4710 and calling its operations.

Every operation of ``qv4710.h`` is declared here with its C signature, so
that ctypes checks the arguments and converts them. :func:`call` runs one
operation under the module's lock, logs it to the logger ``ohmsentrix`` at
DEBUG, and turns a status other than ``QV4710_OK`` into the matching
:class:`~ohmsentrix.errors.DriverError`.
"""

from __future__ import annotations

import ctypes
import logging
import math
import operator
import os
import sys
import threading
import time
from pathlib import Path
from typing import Any, Iterator, Mapping, Optional

from . import _arguments, errors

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
    "qv4710_status_name": (ctypes.c_char_p, [_I]),
    # handle and transport
    "qv4710_init_gpib": (_I, [_I, _I, _I, _T, _PI]),
    "qv4710_init_serial": (_I, [_I, _I, _D, _T, _I, _PI]),
    "qv4710_close": (_I, [_I]),
    "qv4710_set_timeout": (_I, [_I, _D]),
    "qv4710_local_gpib": (_I, [_I]),
    "qv4710_parse_resource": (_I, [_T, _PI, _PI, _T, _PI]),
    "qv4710_open_resource": (_I, [_T, _D, _T, _PI]),
    "qv4710_list_resources": (_I, [_D, _T, _I]),
    "qv4710_gpib_timeout_code": (_I, [_D]),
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
NOT_A_STATUS = {"qv4710_status_text", "qv4710_status_name", "qv4710_gpib_timeout_code",
                "get_range_number", "convert_string_to_value",
                "qv4710_invalid_integer_range", "qv4710_invalid_real_range",
                "qv4710_system_error", "qv4710_get_exe_error"}
# Operations that return a number and leave their status in driver_error.
STATUS_IN_DRIVER_ERROR = {"qv4710_system_error", "qv4710_get_exe_error"}

# The driver's file: OHMSENTRIX_DRIVER, or the older name OHMSENTRIX_DRIVER_LIBRARY.
DRIVER_VARIABLE = "OHMSENTRIX_DRIVER"
LIBRARY_VARIABLE = "OHMSENTRIX_DRIVER_LIBRARY"

log = logging.getLogger("ohmsentrix")

# Reentrant: a sequence of calls that nothing may come between (see exclusive()).
_lock = threading.RLock()
_library: ctypes.CDLL | None = None

# The time-out in seconds each open handle was given, to tell a transfer
# that timed out from one that failed (the driver reports both alike).
_handle_timeouts: dict[int, float] = {}
# A failure that comes after at least this share of the time-out has waited it out.
TIMEOUT_SHARE = 0.9


def _file_names() -> tuple[str, str]:
    """The driver's file name as built and as the system loader knows it."""
    if sys.platform == "win32":
        return "qv4710.dll", "qv4710.dll"
    if sys.platform == "darwin":
        return "libqv4710.dylib", "libqv4710.1.dylib"
    return "libqv4710.so", "libqv4710.so.1"


def _is_path(name: str) -> bool:
    return "/" in name or os.sep in name or (os.altsep is not None and os.altsep in name)


def library_candidates() -> Iterator[str]:
    """Where the driver is looked for, in order.

    ``OHMSENTRIX_DRIVER`` (or ``OHMSENTRIX_DRIVER_LIBRARY``) when set, and
    then only there; else the library installed together with this module
    (a path relative to the module, or a bare file name that the system's
    loader finds); else, in a source checkout, the build folder
    ``build/bin`` beside ``python/``; else the system's loader path.
    """
    for variable in (DRIVER_VARIABLE, LIBRARY_VARIABLE):
        forced = os.environ.get(variable)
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
        name = _installed.DRIVER_LIBRARY
        if _is_path(name):
            yield os.path.normpath(here / name)
        else:
            yield name  # installed into the system: its loader finds it
            if name == versioned:
                return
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
            if _is_path(candidate) and not os.path.exists(candidate):
                tried.append(candidate + " (missing)")
                continue
            try:
                lib = ctypes.CDLL(candidate)
            except OSError as e:
                tried.append(f"{candidate} ({e})")
                continue
            try:
                _declare(lib)
            except AttributeError as e:
                raise ImportError(f"the driver {candidate} is older than this module: {e}") from None
            _library = lib
            log.debug("driver loaded from %s", candidate)
            break
        else:
            raise ImportError("the driver library qv4710 was not found; tried: " + "; ".join(tried)
                              + f". Set {DRIVER_VARIABLE} (or {LIBRARY_VARIABLE}) to its file.")
    return _library


def library_path() -> str:
    """The file the driver was loaded from."""
    return library()._name


def status_text(status: int) -> str:
    """The driver's German text for a status code."""
    return library().qv4710_status_text(status).decode("utf-8")


def exclusive() -> threading.RLock:
    """The module's lock, to hold across several calls that no call of
    another thread may come between (``with _driver.exclusive(): ...``)."""
    return _lock


def set_handle_timeout(handle: int, seconds: Optional[float]) -> None:
    """Notes the time-out of an open handle (None: the handle is closed)."""
    with _lock:
        if seconds is None:
            _handle_timeouts.pop(handle, None)
        else:
            _handle_timeouts[handle] = seconds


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
    "qv4710_parse_resource": (1, False),
    "qv4710_open_resource": (1, False),
}

Names = Optional[Mapping[int, str]]


def argument_name(operation: str, position: int, names: Names = None) -> str:
    """The Python name of an operation's argument: as the call named it, else
    as the module's call of that operation names it."""
    if names and position in names:
        return names[position]
    found = _arguments.parameter(operation, position)
    return found.name if found and found.name else "a value"


def _shown(value: Any) -> str:
    """An argument's value as the messages show it."""
    if isinstance(value, ctypes.Array):
        return repr(text_of(value))
    if isinstance(value, (bytes, bytearray)):
        return repr(bytes(value).decode(ENCODING))
    if isinstance(value, ctypes._SimpleCData):
        return repr(value.value)
    return repr(value)


def _argument_error(operation: str, position: int, why: str, message: str, name: str) -> errors.ArgumentError:
    code = -position
    error = errors.ArgumentError(code, errors.status_name(code, operation), f"{status_text(code)} ({why})",
                                 operation, message)
    error.parameter = name
    return error


def _text_bytes(value: Any) -> bytes:
    """The bytes of a text argument up to the end of what it holds."""
    if isinstance(value, ctypes.Array):
        return value.raw.rstrip(b"\0")  # a buffer is filled up with NULs
    return bytes(value) if isinstance(value, (bytes, bytearray)) else b""


def check_arguments(operation: str, arguments: tuple[Any, ...], names: Names = None) -> None:
    """Refuses, before anything is sent, what ctypes would pass on changed or
    the line could not carry: an integer beyond the C int range, a number
    that is not finite (NaN, infinity), a text with NUL in it, and in a text
    for the instrument a control byte. Such an argument raises
    :class:`~ohmsentrix.errors.ArgumentError` (a ValueError) with its
    position, as the driver's own refusals do; one of the wrong type raises
    TypeError. The messages name the argument as the Python call named it."""
    kinds = SIGNATURES[operation][1]
    text_position, to_instrument = INPUT_TEXTS.get(operation, (0, False))
    for position, (kind, value) in enumerate(zip(kinds, arguments), start=1):
        if kind is _I:
            if isinstance(value, float) or not hasattr(value, "__index__"):
                raise TypeError(f"{argument_name(operation, position, names)} must be a whole number, "
                                f"not {value!r}")
            if not INT_MIN <= operator.index(value) <= INT_MAX:
                name = argument_name(operation, position, names)
                raise _argument_error(operation, position, f"{value} is beyond the range of a C int",
                                      f"{name} must be within the range of a C int, not {value}", name)
        elif kind is _D:
            if isinstance(value, ctypes.c_double):
                continue  # made by this module (NaN: not given)
            if isinstance(value, (str, bytes)) or not hasattr(value, "__float__"):
                raise TypeError(f"{argument_name(operation, position, names)} must be a number, not {value!r}")
            try:
                finite = math.isfinite(float(value))
            except OverflowError:
                finite = False
            if not finite:
                name = argument_name(operation, position, names)
                found = _arguments.parameter(operation, position)
                allowed = found.allowed if found and found.allowed else ""
                must = allowed if allowed.startswith("a finite number") else "a finite number"
                raise _argument_error(operation, position, f"{value!r} is not a finite number",
                                      f"{name} must be {must}, not {value!r}", name)
        elif kind is _T and position == text_position:
            data = _text_bytes(value)
            name = argument_name(operation, position, names)
            if b"\0" in data:
                raise _argument_error(operation, position, "the text holds a NUL byte",
                                      f"{name} must not hold a NUL byte: {_shown(value)}", name)
            bad = next((b for b in data if b in _RESERVED_BYTES), None) if to_instrument else None
            if bad is not None:
                why = f"the text holds the control byte 0x{bad:02X}, which the line reserves"
                raise _argument_error(operation, position, why,
                                      f"{name} must not hold the control byte 0x{bad:02X}, which the "
                                      f"line reserves: {_shown(value)}", name)


def _gpib_code_seconds(code: Any) -> Optional[float]:
    """The seconds of an NI-488.2 time-out code (1 10 us .. 17 1000 s)."""
    try:
        code = int(code)
    except (TypeError, ValueError):
        return None
    if not 1 <= code <= 17:
        return None
    return (1.0 if code % 2 else 3.0) * 10.0 ** ((code - 1) // 2 - 5)


def _timeout_of(operation: str, arguments: tuple[Any, ...]) -> Optional[float]:
    """The time-out in seconds an operation's transfers ran under."""
    try:
        if operation == "qv4710_init_serial":
            return float(arguments[2])
        if operation == "qv4710_open_resource":
            return float(arguments[1])
        if operation == "qv4710_init_gpib":
            return _gpib_code_seconds(arguments[1])
    except (IndexError, TypeError, ValueError):
        return None
    if operation in errors.FIRST_ARGUMENT_NOT_A_HANDLE or not arguments:
        return None
    return _handle_timeouts.get(arguments[0]) if isinstance(arguments[0], int) else None


def _refusal_message(operation: str, code: int, arguments: tuple[Any, ...],
                     names: Names) -> tuple[Optional[str], Optional[str]]:
    """The message of an argument the driver refused, and the argument's name."""
    relation = _arguments.RELATIONS.get(operation, {}).get(code)
    if relation is not None:
        first, second, how = relation
        a, b = argument_name(operation, first, names), argument_name(operation, second, names)
        return (f"{a} must be {how} {b}, not {_shown(arguments[first - 1])} with {b} "
                f"{_shown(arguments[second - 1])}", a)
    refused = _arguments.refused(operation, code)
    if refused is None or refused.allowed is None or refused.position > len(arguments):
        return None, None
    name = argument_name(operation, refused.position, names)
    return f"{name} must be {refused.allowed}, not {_shown(arguments[refused.position - 1])}", name


def failure(code: int, operation: str, arguments: tuple[Any, ...] = (), elapsed: Optional[float] = None,
            context: Optional[dict[str, Any]] = None, names: Names = None) -> errors.DriverError:
    """The exception for a status an operation returned: a transfer that
    failed after waiting out its time-out is a LinkTimeout, an argument the
    driver refused is named as the Python call named it."""
    timed_out = None
    if elapsed is not None and code in errors.TIMEOUT_CODES:
        timeout = _timeout_of(operation, arguments)
        if timeout is not None and elapsed >= timeout * TIMEOUT_SHARE:
            timed_out = timeout
    message, name = (None, None)
    if code < 0:
        message, name = _refusal_message(operation, code, arguments, names)
    return errors.error_for(code, operation, status_text(code), context, timed_out=timed_out,
                            message=message, parameter=name)


def _status_label(operation: str, status: int, context: Optional[dict[str, Any]]) -> str:
    serial = errors._serial_port_code(status, operation, context)
    return f"{errors.status_name(status, operation, serial)} ({status})"


_BY_REFERENCE = type(ctypes.byref(ctypes.c_int()))


def _log_call(operation: str, arguments: tuple[Any, ...], result: Any, status: Optional[int],
              elapsed: float, context: Optional[dict[str, Any]]) -> None:
    shown = []
    for position, value in enumerate(arguments, start=1):
        found = _arguments.parameter(operation, position)
        output = found is not None and found.name == ""
        if isinstance(value, _BY_REFERENCE):
            shown.append("&" + _shown(getattr(value, "_obj", None)))
        else:
            shown.append(("&" if output else "") + _shown(value))
    if status is None:
        outcome = repr(result.decode("utf-8", "replace") if isinstance(result, bytes) else result)
    elif operation in STATUS_IN_DRIVER_ERROR:
        outcome = f"{result!r}, {_status_label(operation, status, context)}"
    else:
        outcome = _status_label(operation, status, context)
    log.debug("%s(%s) -> %s in %.3f s", operation, ", ".join(shown), outcome, elapsed,
              extra={"operation": operation, "status": status, "duration": elapsed})


def _invoke(operation: str, arguments: tuple[Any, ...], context: Optional[dict[str, Any]],
            names: Names) -> tuple[Any, Optional[int], float]:
    """Runs one operation under the lock: its result, its status (None for
    an operation without one) and the seconds it took."""
    function = getattr(library(), operation)
    check_arguments(operation, arguments, names)
    with _lock:
        started = time.monotonic()
        result = function(*arguments)
        elapsed = time.monotonic() - started
        if operation in STATUS_IN_DRIVER_ERROR:
            status: Optional[int] = ctypes.c_int.in_dll(_library, "driver_error").value
        else:
            status = None if operation in NOT_A_STATUS else result
    if log.isEnabledFor(logging.DEBUG):
        _log_call(operation, arguments, result, status, elapsed, context)
    return result, status, elapsed


def call(operation: str, *arguments: Any, context: Optional[dict[str, Any]] = None,
         names: Names = None, accept: frozenset[int] | set[int] = frozenset()) -> Any:
    """Runs one driver operation under the module's lock and returns its result.

    The driver refuses a call while another one runs (``QV4710_BUSY``); the
    lock makes the calls of several Python threads wait for each other
    instead. A status other than ``QV4710_OK`` (and those in ``accept``) is
    raised as the matching :class:`~ohmsentrix.errors.DriverError`;
    ``context`` helps to name the ambiguous negative codes of the init
    operations; ``names`` gives the Python names of arguments by position
    (1 the first) where they differ from the usual ones.
    """
    result, status, elapsed = _invoke(operation, arguments, context, names)
    if status is not None and status != errors.Status.OK and status not in accept:
        raise failure(status, operation, arguments, elapsed, context, names)
    return result


def raw(operation: str, *arguments: Any) -> int:
    """Runs one driver operation under the lock and returns its result as it
    is (arguments checked as for :func:`call`)."""
    return _invoke(operation, arguments, None, None)[0]


def raw_with_status(operation: str, *arguments: Any) -> tuple[int, int]:
    """Runs an operation whose result is no status (qv4710_system_error) and
    returns its result with the status it left in driver_error."""
    result, status, _ = _invoke(operation, arguments, None, None)
    return result, status if status is not None else errors.Status.OK


def text_buffer(size: int, text: str = "") -> ctypes.Array[ctypes.c_char]:
    """A buffer of at least size characters for the driver, holding text.

    A longer text gets a buffer that holds it, so that the driver sees the
    whole text and refuses it by its own length check.
    """
    data = text.encode(ENCODING)
    return ctypes.create_string_buffer(data, max(size, len(data) + 1))


def text_of(buffer: ctypes.Array[ctypes.c_char]) -> str:
    return buffer.value.decode(ENCODING)
