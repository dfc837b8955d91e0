"""The driver's status codes and the exceptions they are raised as.

Every driver operation returns a status; :class:`Status` names them as
``enum qv4710_status`` in ``qv4710.h`` does (without the ``QV4710_`` prefix).
A status other than ``OK`` is raised as a :class:`DriverError` of the class
that fits it, carrying the code, the C name and the driver's (German) text::

    try:
        meter.measure()
    except ohmsentrix.FourWireCondition as e:
        print(e.name, e.text)          # QV4710_FRES_VOLTAGE_CABLE U-KabelError
    except ohmsentrix.LinkError as e:
        print("connection:", e.code, e.text)

The classes are also the built-in exceptions that fit them, for code that
knows nothing of this module: an argument out of its range is a
``ValueError`` (:class:`ArgumentError`); every failure of the link (the port
or device could not be opened or used, a transfer failed, the line protocol
was broken) is a ``ConnectionError`` (:class:`LinkError`); a link that stayed
silent for the whole time-out is also a ``TimeoutError`` (:class:`LinkTimeout`),
and so is a measurement that brought no value in time (:class:`ValueTimeout`).
"""

from __future__ import annotations

import enum
from typing import Any


class Status(enum.IntEnum):
    """The status codes of ``enum qv4710_status``.

    Argument codes other than the first and the last (``-2`` .. ``-19``) have
    no member of their own unless a serial-port code shares the number; see
    :attr:`DriverError.name` for how a code is named.
    """

    OK = 0
    BAD_HANDLE = -1
    BAD_ARGUMENT_FIRST = -1
    BAD_ARGUMENT_LAST = -20
    SERIAL_INVALID_PORT = -2
    SERIAL_PORT_NOT_OPEN = -3
    SERIAL_UNKNOWN = -4
    SERIAL_IO_ERROR = -5
    SERIAL_NO_DEVICE = -6
    SERIAL_BUSY = -8
    SERIAL_PERMISSION_DENIED = -10
    SERIAL_TIMEOUT = -99
    NO_SLOT = 220
    CLOSE_NO_PORT = 221
    GPIB_CLEAR_FAILED = 224
    WRITE_FAILED = 230
    READ_FAILED = 231
    GPIB_NO_DEVICE = 232
    GPIB_ADDRESS_FAILED = 233
    GPIB_LOCAL_FAILED = 234
    PROTOCOL_ERROR = 235
    REPLY_TOO_LONG = 236
    GPIB_EOS_FAILED = 237
    REPLY_UNREADABLE = 238
    BUSY = 240
    REFUSED = 300
    NO_REPLY = 301
    NO_VALUE = 301
    NOT_MEASURING = 302
    SRQ_WAIT_FAILED = 303
    POLL_FAILED = 304
    FRES_TEMP_COMPENSATION = 310
    FRES_VOLTAGE_CABLE = 311
    FRES_CURRENT_OSCILLATION = 312
    FRES_UNDERDRIVEN = 313
    FRES_OVERDRIVEN = 314
    FRES_CURRENT_OVER = 315
    FRES_MEAS_CURRENT_OVER = 316
    FRES_MEAS_VOLTAGE_OVER = 317
    FRES_FIRST = 310
    FRES_LAST = 317
    OVER_RANGE = 318
    LIMITS_NOT_ACKNOWLEDGED = 330


# The serial-port codes (from opening, closing or setting the time-out of a port).
SERIAL_CODES = {Status.SERIAL_INVALID_PORT, Status.SERIAL_PORT_NOT_OPEN, Status.SERIAL_UNKNOWN,
                Status.SERIAL_IO_ERROR, Status.SERIAL_NO_DEVICE, Status.SERIAL_BUSY,
                Status.SERIAL_PERMISSION_DENIED, Status.SERIAL_TIMEOUT}

# Operations whose first argument is no handle (a port or an address).
FIRST_ARGUMENT_NOT_A_HANDLE = {"qv4710_init_gpib", "qv4710_init_serial",
                               "qv4710_set_port_device", "qv4710_port_device",
                               "qv4710_parse_resource", "qv4710_open_resource",
                               "qv4710_list_resources", "qv4710_gpib_timeout_code",
                               "qv4710_status_text", "qv4710_status_name",
                               "qv4710_invalid_integer_range", "qv4710_invalid_real_range",
                               "get_range_number", "convert_string_to_value"}

# What a link that stays silent for the whole time-out gives (see LinkTimeout).
TIMEOUT_CODES = {Status.READ_FAILED, Status.WRITE_FAILED, Status.SRQ_WAIT_FAILED}

# 301 answers a measured-value request as NO_VALUE, any other as NO_REPLY.
_VALUE_OPERATIONS = {"qv4710_meas_read_string", "qv4710_meas_read"}


class DriverError(Exception):
    """A driver operation returned a status other than ``QV4710_OK``.

    Attributes:
        code: the status code (``int``).
        name: its C name, for example ``"QV4710_READ_FAILED"`` or
            ``"QV4710_BAD_ARGUMENT(3)"``.
        text: the driver's text for it (``qv4710_status_text``, German).
        operation: the driver operation that returned it.

    The message is ``message`` where one is given (an argument error names
    the Python argument there), else operation, name, code and text.
    """

    def __init__(self, code: int, name: str, text: str, operation: str, message: str | None = None):
        super().__init__(message or f"{operation}: {name} ({code}): {text}")
        self.code = code
        self.name = name
        self.text = text
        self.operation = operation

    def __reduce__(self) -> Any:
        # (pickled and copied with what __init__ takes, not with the message alone)
        return _rebuild, (type(self), self.code, self.name, self.text, self.operation, str(self),
                          self.__dict__)

    @property
    def status(self) -> Status | int:
        """The code as a :class:`Status` member where it has one, else the number."""
        try:
            return Status(self.code)
        except ValueError:
            return self.code


def _rebuild(cls: type, code: int, name: str, text: str, operation: str, message: str,
             state: dict[str, Any]) -> "DriverError":
    error = cls(code, name, text, operation, message)
    error.__dict__.update(state)
    return error


class ArgumentError(DriverError, ValueError):
    """An argument out of its range; nothing was sent to the instrument.

    The message names the argument as the Python call named it (``parameter``:
    ``"average_count"``, ``"timeout"``, ``"resource"``; None where it is not
    known) and what it must be. ``position`` is its number in the driver
    operation (1 is the first argument, the handle of most operations)."""

    parameter: str | None = None

    @property
    def position(self) -> int:
        return -self.code


class LinkError(DriverError, ConnectionError):
    """The connection failed: the serial port or GPIB device could not be
    opened or used, a transfer failed or timed out, or the line protocol was
    broken. Also a ``ConnectionError``."""


class LinkTimeout(LinkError, TimeoutError):
    """The instrument did not answer within the time-out of the link (a
    :class:`LinkError`, and also a ``TimeoutError``).

    The driver reports a transfer that timed out as it reports one that
    failed (``QV4710_READ_FAILED``, ``QV4710_WRITE_FAILED``,
    ``QV4710_SRQ_WAIT_FAILED``); the module tells the time-out by the time the
    operation took: the time-out (less a tenth for the clocks) or longer. A
    link that fails sooner (a hang-up, a missing device) is a plain
    :class:`LinkError`. ``timeout`` is the time-out in seconds."""

    timeout: float | None = None


class DriverBusy(DriverError):
    """Another driver call was running (``QV4710_BUSY``); nothing was sent."""


class InstrumentError(DriverError):
    """The instrument reported a condition."""


class CommandRefused(InstrumentError):
    """The instrument refused a command (``QV4710_REFUSED``, NAK)."""


class NoValue(InstrumentError):
    """No (new) measured value, or nothing to reply (``QV4710_NO_VALUE``)."""


class ValueTimeout(NoValue, TimeoutError):
    """A measurement brought no value within :attr:`Instrument.value_timeout`
    (a :class:`NoValue`, and also a ``TimeoutError``)."""


class NotMeasuring(InstrumentError):
    """GPIB: a value was waited for while the instrument is not measuring."""


class FourWireCondition(InstrumentError):
    """A four-wire questionable condition ended the measurement of a value
    (``QV4710_FRES_*``, 310..317); ``bit`` is its bit in the register."""

    @property
    def bit(self) -> int:
        return 7 - (self.code - Status.FRES_FIRST)


class OverRange(InstrumentError):
    """The value is over the range (``QV4710_OVER_RANGE``)."""


class LimitsNotAcknowledged(InstrumentError):
    """The instrument did not acknowledge the comparator limits, for example
    because they are not in order (``QV4710_LIMITS_NOT_ACKNOWLEDGED``)."""


def _class_for(code: int, serial: bool) -> type[DriverError]:
    if serial:
        return LinkError
    if Status.BAD_ARGUMENT_LAST <= code <= Status.BAD_ARGUMENT_FIRST:
        return ArgumentError
    if code == Status.BUSY:
        return DriverBusy
    if code == Status.REFUSED:
        return CommandRefused
    if code == Status.NO_VALUE:
        return NoValue
    if code == Status.NOT_MEASURING:
        return NotMeasuring
    if Status.FRES_FIRST <= code <= Status.FRES_LAST:
        return FourWireCondition
    if code == Status.OVER_RANGE:
        return OverRange
    if code == Status.LIMITS_NOT_ACKNOWLEDGED:
        return LimitsNotAcknowledged
    if code < 0 or 220 <= code < 300 or code in (Status.SRQ_WAIT_FAILED, Status.POLL_FAILED):
        return LinkError
    return DriverError


def _in_range(value: Any, low: float, high: float) -> bool:
    try:
        return low <= value <= high
    except TypeError:
        return False


def _serial_port_code(code: int, operation: str, context: dict[str, Any] | None) -> bool:
    """True when a negative code is the serial-port library's, not an argument's.

    The numbers overlap; the operation and its arguments tell them apart.
    """
    if code >= 0:
        return False
    if operation == "qv4710_close":
        return code != Status.BAD_HANDLE
    c = context or {}
    if operation == "qv4710_open_resource":
        # -1 the resource, -2 the time-out (checked first); every other
        # negative code comes from opening the serial port it names
        return code != -1 and (code != -2 or _in_range(c.get("timeout"), 0.0, 72000.0))
    if operation != "qv4710_init_serial":
        return False
    argument_ok = {
        -1: _in_range(c.get("port"), 1, 16),
        -2: _in_range(c.get("baud_rate"), 1200, 38400),
        -3: _in_range(c.get("timeout"), 0.0, 72000.0),
        -7: _in_range(c.get("reset"), 0, 1),
    }
    return argument_ok.get(code, True)


def status_name(code: int, operation: str = "", serial: bool = False) -> str:
    """The C name of a status code as the given operation returned it."""
    if not serial and Status.BAD_ARGUMENT_LAST <= code <= Status.BAD_ARGUMENT_FIRST:
        if code == Status.BAD_HANDLE and operation not in FIRST_ARGUMENT_NOT_A_HANDLE:
            return "QV4710_BAD_HANDLE"
        return f"QV4710_BAD_ARGUMENT({-code})"
    try:
        member = Status(code)
    except ValueError:
        return f"serial port error {code}" if serial else f"status {code}"
    if member == Status.NO_VALUE and operation in _VALUE_OPERATIONS:
        return "QV4710_NO_VALUE"
    return "QV4710_" + member.name


def error_for(code: int, operation: str, text: str, context: dict[str, Any] | None = None,
              timed_out: float | None = None, message: str | None = None,
              parameter: str | None = None) -> DriverError:
    """The exception for a status an operation returned.

    ``timed_out``: the time-out in seconds that the operation is known to
    have waited out (a transfer failure is then a :class:`LinkTimeout`).
    ``message`` and ``parameter``: an argument error's message and the
    Python name of its argument."""
    serial = _serial_port_code(code, operation, context)
    cls = _class_for(code, serial)
    if cls is LinkError and timed_out is not None and code in TIMEOUT_CODES:
        cls = LinkTimeout
    name = status_name(code, operation, serial)
    if cls is LinkTimeout:
        message = f"{operation}: no answer within {timed_out:g} s: {name} ({code}): {text}"
    elif cls is not ArgumentError:
        message = None
    error = cls(code, name, text, operation, message)
    if isinstance(error, ArgumentError):
        error.parameter = parameter
    if isinstance(error, LinkTimeout):
        error.timeout = timed_out
    return error
