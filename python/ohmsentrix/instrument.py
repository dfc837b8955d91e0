"""An Ohmsentrix 4710 on RS-232 or GPIB, driven through the driver qv4710."""

from __future__ import annotations

import ctypes
import datetime
import logging
import math
import numbers
import operator
import os
import re
import threading
import time
from typing import Callable, Iterator, Optional, Sequence

from . import _driver, errors
from ._settings import Group, Registers, group_property, member_property
from .logger import DataLogger
from .values import (AutoRange, AverageType, ComparatorClass, ComparatorMode, DeviceAccess,
                     DisplayConfig, DisplayMode, DisplayOptions, FaultSetting, FourWireMode,
                     Identification, InputScaling, IntegrationTime, LoadType,
                     MeasurementConfig, PrinterMode, Pt100Scaling, Range, Reading, Resolution,
                     ResourceInfo, TemperatureCompensation, TemperatureSource, classify,
                     parse_value_text)

SERIAL_PORTS = range(1, 17)

# The kinds of resource of qv4710_parse_resource.
RESOURCE_GPIB, RESOURCE_SERIAL, RESOURCE_USB_GPIB = 0, 1, 2

log = logging.getLogger("ohmsentrix")

# The instrument's answer while it takes its reference measurement after a start.
REFERENCE_MEASUREMENT = "000"
OVER_RANGE_MARK = ">>>"

_open_lock = threading.Lock()
_FOUR_WIRE_CODES = frozenset(range(errors.Status.FRES_FIRST, errors.Status.FRES_LAST + 1))
_open: dict[tuple[str, int], "Instrument"] = {}


def _status_error(code: int, operation: str) -> errors.DriverError:
    return errors.error_for(code, operation, _driver.status_text(code))


def _seconds(value: object, what: str) -> float:
    """A duration in seconds: a finite number, not negative (a NaN would
    make every comparison with the clock false, and a wait never end)."""
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise TypeError(f"{what} must be a number of seconds, not {value!r}")
    seconds = float(value)
    if not math.isfinite(seconds) or seconds < 0:
        raise ValueError(f"{what} must be a finite number of seconds, not below 0: {value!r}")
    return seconds


def _timeout_seconds(value: object) -> float:
    """A time-out as the driver takes it; its range is the driver's to check
    (an ArgumentError naming ``timeout``)."""
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise TypeError(f"timeout must be a number of seconds, not {value!r}")
    return float(value)


def _value_timeout(seconds: float) -> errors.ValueTimeout:
    code, operation = errors.Status.NO_VALUE, "qv4710_meas_read_string"
    name = errors.status_name(code, operation)
    return errors.ValueTimeout(code, name, _driver.status_text(code), operation,
                               f"no value within {seconds:g} s (value_timeout): {name} ({code})")


def _count(value: object, what: str) -> int:
    """A count: a whole number, not negative."""
    if isinstance(value, bool) or isinstance(value, float):
        raise TypeError(f"{what} must be a whole number, not {value!r}")
    count = operator.index(value)  # TypeError for what is no whole number
    if count < 0:
        raise ValueError(f"{what} must not be negative")
    return count


class _Evaluation:
    """What turns value replies into readings: the settings in force when a
    measurement starts."""

    def __init__(self, instrument: "Instrument"):
        self.continuous = instrument.continuous
        display = instrument.display_config
        self.display_mode = display.display_mode
        self.reference = display.reference_value
        mode = instrument.comparator_mode
        self.comparator = mode.enabled
        self.relative = mode.relative
        self.limits = instrument.limits if mode.enabled and self.display_mode != DisplayMode.LIMIT else None

    def reading(self, text: str, elapsed: float) -> Reading:
        if OVER_RANGE_MARK in text:  # GPIB delivers the over-range reply as a text
            raise _status_error(errors.Status.OVER_RANGE, "qv4710_meas_read_string")
        if self.display_mode == DisplayMode.LIMIT:
            word = text.strip().upper()
            known = word in ComparatorClass.__members__
            return Reading(None, ComparatorClass(word) if known else None, text, elapsed)
        ohm = parse_value_text(text)
        if ohm is None:
            raise _status_error(errors.Status.REPLY_UNREADABLE, "qv4710_meas_read_string")
        if self.display_mode == DisplayMode.DELTA:
            ohm += self.reference
        value_class = None
        if self.limits is not None:
            value_class = classify(ohm - self.reference if self.relative else ohm, self.limits)
        return Reading(ohm, value_class, text, elapsed)


class Instrument:
    """One Ohmsentrix 4710, connected. Get one with :func:`open` (or
    :func:`open_serial`, :func:`open_gpib`) and use it as a context manager,
    which closes it::

        with ohmsentrix.open("serial:1") as meter:
            meter.range = ohmsentrix.Range.R20_OHM
            print(meter.measure().ohm)

    Every setting is a property that reads and writes the instrument through
    the driver (nothing is cached). A failed operation raises a
    :class:`~ohmsentrix.errors.DriverError`.

    ``resource`` names the instrument as :func:`open` takes it,
    ``interface`` is ``"RS-232"``, ``"GPIB"`` or ``"USB-GPIB"``, and
    :attr:`timeout` the time-out of every transfer in seconds (settable).
    ``driver`` is the ctypes library itself, for operations this class does
    not wrap (the calibration commands, for example); ``handle`` is the
    instrument handle to pass to them.
    """

    #: Seconds a measurement waits for a value before it raises ValueTimeout.
    value_timeout: float = 10.0
    #: Seconds between two value requests over RS-232.
    poll_interval: float = 0.02

    def __init__(self, handle: int, interface: str, key: tuple[str, int], identification: str,
                 resource: Optional[str] = None, timeout: float = 10.0, target: Optional[str] = None):
        self._handle = handle
        self.interface = interface
        self._key = key
        self.identification = identification
        self.resource = resource or f"{key[0]}:{key[1]}"
        self._timeout = timeout
        # the resource the driver opens it by again (a serial device by its COM port)
        self._target = target or self.resource
        self.closed = False

    # ---- connection ---------------------------------------------------------------

    @property
    def handle(self) -> int:
        """The driver's instrument handle (1..10)."""
        if self.closed:
            raise RuntimeError("the instrument is closed")
        return self._handle

    @property
    def driver(self) -> ctypes.CDLL:
        return _driver.library()

    @property
    def identity(self) -> Identification:
        """The identification split into its fields."""
        return Identification.parse(self.identification)

    @property
    def timeout(self) -> float:
        """The time-out of every transfer in seconds, as given to :func:`open`
        (0..72000; GPIB waits the NI-488.2 time-out at least as long, see
        :func:`gpib_timeout_code`). A transfer that the instrument leaves
        unanswered that long raises :class:`~ohmsentrix.errors.LinkTimeout`.

        Set at any time: the driver takes a time-out when it connects, so the
        instrument is connected anew with the new time-out (its handle, its
        port or address and its settings stay; the identification is read
        again). When the instrument does not answer within the new time-out
        (0, say), the error is raised and the time-out before stays, the
        instrument connected with it; only when that fails too is it closed.
        A time-out out of range raises ArgumentError and changes nothing."""
        return self._timeout

    @timeout.setter
    def timeout(self, seconds: float) -> None:
        seconds = _timeout_seconds(seconds)
        with _driver.exclusive():  # nothing comes between the failure and the clean-up
            try:
                self._connect_again(seconds, checked=True)
            except (errors.ArgumentError, errors.DriverBusy):
                raise  # refused: nothing changed
            except errors.DriverError as failure:
                # The driver closed the connection whose identification failed
                # (a time-out too short for the instrument's answer, or a link
                # gone): connected again with the time-out before, the
                # instrument stays usable and the error is raised; only when
                # that fails too is it closed.
                if self._connect_again(self._timeout, checked=False) != 0:
                    _driver.raw("qv4710_close", self._handle)
                    self._forget("lost on setting the time-out")
                    raise
                log.info("%s: time-out %g s not taken (%s); %g s kept", self.resource, seconds,
                         failure.name, self._timeout)
                raise
            self._timeout = seconds
        log.info("%s: time-out %g s (handle %d)", self.resource, seconds, self._handle)

    def _connect_again(self, seconds: float, checked: bool) -> int:
        """Connects the instrument anew with a time-out of ``seconds`` and
        keeps its handle: raises the driver's error when ``checked``, else
        returns its status (0 when connected)."""
        target = self._target.encode(_driver.ENCODING)
        identification = _driver.text_buffer(_driver.REPLY_SIZE)
        handle = ctypes.c_int(0)
        if checked:
            status = _driver.call("qv4710_open_resource", target, seconds, identification,
                                  ctypes.byref(handle), context={"timeout": seconds}, names={2: "timeout"})
        else:
            status = _driver.raw("qv4710_open_resource", target, seconds, identification, ctypes.byref(handle))
        if status == 0:
            if handle.value != self._handle:
                _driver.set_handle_timeout(self._handle, None)
                self._handle = handle.value
            _driver.set_handle_timeout(self._handle, seconds)
        return status

    def _forget(self, how: str) -> None:
        """Marks the instrument closed and frees its port or address."""
        self.closed = True
        _driver.set_handle_timeout(self._handle, None)
        with _open_lock:
            if _open.get(self._key) is self:
                _open.pop(self._key, None)
        log.info("%s: connection %s (handle %d)", self.resource, how, self._handle)

    def close(self) -> None:
        """Closes the handle (the serial port or GPIB device). Closing twice does nothing."""
        if self.closed:
            return
        try:
            _driver.call("qv4710_close", self._handle)
        finally:
            self._forget("closed")

    def __enter__(self) -> "Instrument":
        return self

    def __exit__(self, *exc_info: object) -> None:
        self.close()

    def __repr__(self) -> str:
        state = "closed" if self.closed else f"handle {self._handle}"
        return f"<ohmsentrix.Instrument {self.resource} {state}: {self.identification}>"

    def send(self, command: str) -> None:
        """Sends an SCPI command (qv4710_send_scpi)."""
        _driver.call("qv4710_send_scpi", self.handle, command.encode(_driver.ENCODING))

    def query(self, command: str) -> str:
        """Sends an SCPI query and returns the reply without its line end
        (qv4710_receive_scpi)."""
        reply = _driver.text_buffer(_driver.REPLY_SIZE)
        _driver.call("qv4710_receive_scpi", self.handle, command.encode(_driver.ENCODING), reply)
        return _driver.text_of(reply)

    def go_to_local(self) -> None:
        """GPIB: returns the instrument to front-panel operation."""
        _driver.call("qv4710_local_gpib", self.handle)

    # ---- measurement configuration ---------------------------------------------------

    _MEASUREMENT = Group("qv4710_get_config_meas", "qv4710_set_config_meas",
                         [AverageType, "int", LoadType, "bool", "bool", FourWireMode, IntegrationTime],
                         MeasurementConfig)
    measurement_config = group_property(_MEASUREMENT, "The measurement configuration as a whole.")
    average_type = member_property(_MEASUREMENT, 0, "Moving or repeating average.")
    average_count = member_property(_MEASUREMENT, 1, "Values averaged, 0..100.")
    load_type = member_property(_MEASUREMENT, 2, "Real or complex (inductive) load.")
    continuous = member_property(_MEASUREMENT, 3, "Continuous measurement (False: one value per start).")
    voltage_limit = member_property(_MEASUREMENT, 4, "20 mV voltage limitation.")
    four_wire_mode = member_property(_MEASUREMENT, 5, "The four-wire compensation mode.")
    integration_time = member_property(_MEASUREMENT, 6, "The integration time.")

    range = group_property(Group("qv4710_get_config_range", "qv4710_set_config_range", [Range]),
                           "The measuring range (Range.AUTO: automatic selection).")

    _AUTO_RANGE = Group("qv4710_get_config_auto_range", "qv4710_set_config_auto_range",
                        [Range, Range], AutoRange)
    auto_range = group_property(_AUTO_RANGE, "The bounds of automatic range selection "
                                             "(AutoRange(lower, upper), lower below upper).")

    _DISPLAY = Group("qv4710_get_config_display_mode", "qv4710_set_config_display_mode",
                     [DisplayMode, "float", Resolution], DisplayConfig)
    display_config = group_property(_DISPLAY, "Display mode, reference value and resolution.")
    display_mode = member_property(_DISPLAY, 0, "OHM, DELTA (difference to the reference value) "
                                                "or LIMIT (the comparator class).")
    reference_value = member_property(_DISPLAY, 1, "The reference value in ohm.")
    resolution = member_property(_DISPLAY, 2, "The display resolution.")

    display_options = group_property(
        Group("qv4710_get_config_display_options", "qv4710_set_config_display_options",
              ["bool"] * 8, DisplayOptions),
        "What the instrument's display shows besides the value.")
    display_contrast = group_property(
        Group("qv4710_get_config_display_contrast", "qv4710_set_config_display_contrast", ["float"]),
        "The display contrast, 0.0..1.0.")

    # ---- measurement ------------------------------------------------------------------

    def start(self) -> None:
        """Starts measuring (qv4710_meas_start)."""
        _driver.call("qv4710_meas_start", self.handle)

    def stop(self) -> None:
        """Stops measuring (qv4710_meas_stop)."""
        _driver.call("qv4710_meas_stop", self.handle)

    def read_value_text(self, wait: Optional[float] = None) -> Optional[str]:
        """The next value text of a running measurement, as the instrument
        sends it; None when none came within ``wait`` seconds (default
        :attr:`value_timeout`). Four-wire conditions and over range are raised."""
        deadline = time.monotonic() + _seconds(self.value_timeout if wait is None else wait, "wait")
        interval = _seconds(self.poll_interval, "poll_interval")
        reply = _driver.text_buffer(_driver.REPLY_SIZE)
        while True:
            rc = _driver.call("qv4710_meas_read_string", self.handle, reply,
                              accept={errors.Status.NO_VALUE})
            if rc == errors.Status.OK:
                return _driver.text_of(reply)
            if time.monotonic() >= deadline:
                return None
            time.sleep(interval)

    def readings(self, count: Optional[int] = None, seconds: Optional[float] = None) -> Iterator[Reading]:
        """Measures and yields the values as they come: ``count`` values, or
        for ``seconds``, or (neither given) until the iteration is ended.

        The measurement is started at the first value asked for and stopped
        when the iteration ends. Without continuous measurement each value is
        started on its own. The instrument's reference measurement ("000")
        is no value. A four-wire condition or over range raises
        :class:`~ohmsentrix.errors.FourWireCondition` or
        :class:`~ohmsentrix.errors.OverRange`; no value within
        :attr:`value_timeout` raises :class:`~ohmsentrix.errors.ValueTimeout`
        (a NoValue and a TimeoutError).
        A count that is not a whole number, or a duration that is not a
        number, raises TypeError; a negative one, or a duration that is not
        finite, ValueError (at once, before anything is sent).
        """
        # Checked here, when readings() is called, not at the first value.
        if count is not None:
            count = _count(count, "count")
        if seconds is not None:
            seconds = _seconds(seconds, "seconds")
        value_timeout = _seconds(self.value_timeout, "value_timeout")
        return self._readings(count, seconds, value_timeout)

    def _readings(self, count: Optional[int], seconds: Optional[float],
                  value_timeout: float) -> Iterator[Reading]:
        if count == 0:
            return
        evaluation = _Evaluation(self)
        started = time.monotonic()
        end = None if seconds is None else started + seconds
        delivered = 0
        self.start()
        # The time-out runs from the start and from each value delivered; a
        # reference measurement does not count.
        value_deadline = started + value_timeout
        failed = False
        try:
            while count is None or delivered < count:
                now = time.monotonic()
                if end is not None and now >= end:
                    break
                text = self.read_value_text(
                    (value_deadline if end is None else min(value_deadline, end)) - now)
                if text is None:
                    if end is not None and time.monotonic() >= end:
                        break
                    raise _value_timeout(value_timeout)
                if text.strip() == REFERENCE_MEASUREMENT:
                    if time.monotonic() >= value_deadline:
                        raise _value_timeout(value_timeout)
                else:
                    reading = evaluation.reading(text, time.monotonic() - started)
                    delivered += 1
                    yield reading
                    if count is not None and delivered >= count:
                        break
                    value_deadline = time.monotonic() + value_timeout
                if not evaluation.continuous:
                    self.start()
        except BaseException:
            failed = True
            raise
        finally:
            try:
                self.stop()
            except errors.DriverError:
                if not failed:
                    raise

    def measure(self) -> Reading:
        """Measures one value."""
        return next(iter(self.readings(count=1)))

    def measure_n(self, count: int) -> list[Reading]:
        """Measures ``count`` values."""
        return list(self.readings(count=count))

    def measure_for(self, seconds: float) -> list[Reading]:
        """Measures for ``seconds`` and returns every value that came."""
        return list(self.readings(seconds=seconds))

    # ---- temperature compensation -------------------------------------------------------

    _TEMPERATURE = Group("qv4710_get_config_temp_compensation", "qv4710_set_config_temp_compensation",
                         ["bool", TemperatureSource, "float", "optional_float"], TemperatureCompensation)
    temperature_compensation = group_property(
        _TEMPERATURE, "Temperature compensation as a whole. The manual temperature is read and "
                      "sent only with the MANUAL source (it reads None with the others).")
    temperature_compensation_enabled = member_property(_TEMPERATURE, 0, "Temperature compensation on or off.")
    temperature_source = member_property(_TEMPERATURE, 1, "Where the temperature comes from.")
    reference_temperature = member_property(_TEMPERATURE, 2, "The reference temperature in °C.")
    manual_temperature = member_property(_TEMPERATURE, 3, "The manual temperature in °C "
                                                          "(None unless the source is MANUAL).")

    @property
    def temperature(self) -> float:
        """The temperature in °C the instrument compensates with now."""
        value = ctypes.c_double()
        _driver.call("qv4710_get_temp_value", self.handle, ctypes.byref(value))
        return value.value

    pt100_scaling = group_property(
        Group("qv4710_get_config_scale_pt100", "qv4710_set_config_scale_pt100",
              ["float"] * 3, Pt100Scaling), "The PT100 characteristic.")
    voltage_input_scaling = group_property(
        Group("qv4710_get_config_scale_ui_input", "qv4710_set_config_scale_ui_input",
              ["float"] * 4, InputScaling, before=[0]),
        "The voltage input: two inputs 0..10 V and their temperatures -200..800 °C.")
    current_input_scaling = group_property(
        Group("qv4710_get_config_scale_ui_input", "qv4710_set_config_scale_ui_input",
              ["float"] * 4, InputScaling, before=[1]),
        "The current input: two inputs 0..20 mA and their temperatures -200..800 °C.")

    @property
    def temperature_coefficients(self) -> Registers:
        """The ten temperature coefficient registers, ``[1]`` .. ``[10]``."""

        def read(number: int) -> int:
            value = ctypes.c_int()
            _driver.call("qv4710_get_config_temp_coefficient", self.handle, number, ctypes.byref(value))
            return value.value

        def write(number: int, value: int) -> None:
            _driver.call("qv4710_set_config_temp_coefficient", self.handle, number, int(value))

        return Registers(self, 1, 10, read, write)

    @property
    def active_coefficient(self) -> int:
        """The value of the temperature coefficient in use. (The instrument
        answers with the value, not with the register's number.)"""
        value = ctypes.c_int()
        _driver.call("qv4710_get_active_temp_coefficient", self.handle, ctypes.byref(value))
        return value.value

    @property
    def active_coefficient_register(self) -> Optional[int]:
        """The coefficient register in use (1..10): set it to select one.
        Read, it is the first register holding the value in use (None when
        none does)."""
        value = self.active_coefficient
        for number, register_value in self.temperature_coefficients.items():
            if register_value == value:
                return number
        return None

    @active_coefficient_register.setter
    def active_coefficient_register(self, number: int) -> None:
        _driver.call("qv4710_set_active_temp_coefficient", self.handle, int(number),
                     names={2: "active_coefficient_register"})

    # ---- comparator and envelope ----------------------------------------------------------

    _COMPARATOR = Group("qv4710_get_config_comparator_mode", "qv4710_set_config_comparator_mode",
                        ["bool", "bool", FaultSetting], ComparatorMode)
    comparator_mode = group_property(_COMPARATOR, "Comparator on/off, relative mode and fault setting.")
    comparator = member_property(_COMPARATOR, 0, "The comparator on or off.")
    comparator_relative = member_property(_COMPARATOR, 1, "Compare the difference to the reference value.")
    comparator_fault_setting = member_property(_COMPARATOR, 2, "How values with a fault are counted.")

    @property
    def limit_count(self) -> int:
        """How many limits the comparator uses, 2 or 4."""
        match = re.match(r"\s*(\d+)", self.query("CALC:LIM:COUN?"))
        if not match:
            raise _status_error(errors.Status.REPLY_UNREADABLE, "qv4710_receive_scpi")
        return int(match.group(1))

    @limit_count.setter
    def limit_count(self, count: int) -> None:
        if count not in (2, 4):
            raise ValueError(f"limit_count must be 2 or 4 (the comparator uses two or four limits), not {count!r}")
        self.send(f"CALC:LIM:COUN {count}")

    @property
    def limits(self) -> tuple[float, ...]:
        """The comparator limits in ohm in force: (lower, upper) with two
        limits, (limit 1, .., limit 4) from the lowest with four. Setting a
        pair or four limits also sets the count; limits the instrument does
        not accept raise LimitsNotAcknowledged."""
        if self.limit_count == 4:
            values = [ctypes.c_double() for _ in range(4)]
            _driver.call("qv4710_get_config_4_limit_comparator", self.handle, *map(ctypes.byref, values))
        else:
            values = [ctypes.c_double() for _ in range(2)]
            _driver.call("qv4710_get_config_2_limit_comparator", self.handle, *map(ctypes.byref, values))
        return tuple(v.value for v in values)

    @limits.setter
    def limits(self, limits: Sequence[float]) -> None:
        values = [float(v) for v in limits]
        if len(values) == 2:
            _driver.call("qv4710_set_config_2_limit_comparator", self.handle, *values)
        elif len(values) == 4:
            _driver.call("qv4710_set_config_4_limit_comparator", self.handle, *values)
        else:
            raise ValueError(f"limits must be two or four numbers, not {len(values)}")

    def class_counts(self) -> dict[ComparatorClass, int]:
        """The comparator's counters per class (LO, GO, HI with two limits;
        LOLO .. HIHI with four)."""
        if self.limit_count == 4:
            classes = list(ComparatorClass)
            operation = "qv4710_comparator_4_limit_report"
        else:
            classes = [ComparatorClass.LO, ComparatorClass.GO, ComparatorClass.HI]
            operation = "qv4710_comparator_2_limit_report"
        counts = [ctypes.c_int(-1) for _ in classes]
        _driver.call(operation, self.handle, *map(ctypes.byref, counts))
        if any(c.value < 0 for c in counts):
            raise _status_error(errors.Status.REPLY_UNREADABLE, operation)
        return {k: c.value for k, c in zip(classes, counts)}

    def clear_class_counts(self) -> None:
        """Sets the comparator's class counters to 0."""
        _driver.call("qv4710_comparator_clear", self.handle)

    envelope = group_property(Group("qv4710_get_envelope_state", "qv4710_set_envelope_state", ["bool"]),
                              "Envelope monitoring on or off.")

    def envelope_report(self) -> tuple[str, str, str]:
        """The envelope report: three texts as the instrument sends them (an
        empty envelope reports one word in the first)."""
        texts = [_driver.text_buffer(_driver.REPORT_SIZE) for _ in range(3)]
        _driver.call("qv4710_envelope_read_report", self.handle, *texts)
        return tuple(_driver.text_of(t) for t in texts)  # type: ignore[return-value]

    def clear_envelope(self) -> None:
        """Starts a new envelope."""
        _driver.call("qv4710_envelope_clear", self.handle)

    # ---- data logger ---------------------------------------------------------------------------

    @property
    def logger(self) -> DataLogger:
        """The data logger: its state, its active block and its 32 blocks."""
        return DataLogger(self)

    # ---- device administration -------------------------------------------------------------------

    device_access = group_property(
        Group("qv4710_get_config_device_access", "qv4710_set_config_device_access",
              ["bool"] * 19, DeviceAccess),
        "Which of its menus the instrument's operator may use.")
    printer_mode = group_property(
        Group("qv4710_get_config_printer_mode", "qv4710_set_config_printer_mode",
              ["bool"] * 5 + ["int", ("text", _driver.LABEL_SIZE), "int", "int", "int"], PrinterMode),
        "What the instrument's printer output prints and how often.")

    def set_printer_output(self, on: bool) -> None:
        """Starts (True) or aborts (False) the instrument's printer output."""
        _driver.call("qv4710_set_config_printer_state", self.handle, int(on))

    def reset_printer_counter(self) -> None:
        """Resets the line counter of the printer output."""
        _driver.call("qv4710_printer_counter_reset", self.handle)

    def store_settings(self, slot: int) -> None:
        """Stores the instrument's current settings in a slot (0..32)."""
        _driver.call("qv4710_set_config_memory", self.handle, slot)

    def recall_settings(self, slot: int) -> None:
        """Makes the settings of a slot (0..32; 32 holds the defaults) current."""
        _driver.call("qv4710_get_config_memory", self.handle, slot)

    @property
    def slot_names(self) -> Registers:
        """The names of the stored-settings slots, ``[0]`` .. ``[32]`` (at most
        ten characters; blanks are stored as "_")."""

        def read(slot: int) -> str:
            name = _driver.text_buffer(_driver.NAME_SIZE)
            _driver.call("qv4710_get_config_memory_label", self.handle, slot, name)
            return _driver.text_of(name)

        def write(slot: int, name: str) -> None:
            _driver.call("qv4710_set_config_memory_label", self.handle, slot,
                         _driver.text_buffer(_driver.NAME_SIZE, name))

        return Registers(self, 0, 32, read, write)

    def set_register_outputs(self, first: bool, second: bool, third: bool) -> None:
        """Sets the three register outputs (the value 4 * first + 2 * second + third)."""
        _driver.call("qv4710_system_set_register", self.handle, int(first), int(second), int(third))

    @property
    def register_inputs(self) -> int:
        """The four register inputs as a number 0..15."""
        bits = [ctypes.c_int() for _ in range(4)]
        _driver.call("qv4710_system_get_register", self.handle, *map(ctypes.byref, bits))
        return sum(b.value << (3 - i) for i, b in enumerate(bits))

    def set_clock(self, when: Optional[datetime.datetime] = None) -> None:
        """Sets the instrument's clock (default: this computer's local time)."""
        t = when or datetime.datetime.now()
        _driver.call("qv4710_system_date_time", self.handle, t.hour, t.minute, t.second,
                     t.day, t.month, t.year)

    def set_keyboard_lock(self, locked: bool) -> None:
        """Locks or unlocks the instrument's keyboard."""
        _driver.call("qv4710_system_keyboard", self.handle, int(locked))

    @property
    def calibrating(self) -> bool:
        """True while the instrument is in its calibration state."""
        status = ctypes.c_int()
        _driver.call("qv4710_get_cal_status", self.handle, ctypes.byref(status))
        return bool(status.value)

    # ---- status registers and error queue -----------------------------------------------------------

    def _register(self, operation: str) -> int:
        value = ctypes.c_int()
        _driver.call(operation, self.handle, ctypes.byref(value))
        return value.value

    def event_status_register(self) -> int:
        """The standard event status register (*ESR?)."""
        return self._register("qv4710_read_std_event_reg")

    def questionable_register(self) -> int:
        """The questionable status register."""
        return self._register("qv4710_read_quest_reg")

    def operation_register(self) -> int:
        """The operation status (bit 8: a value is available, bit 4: measuring)."""
        return self._register("qv4710_read_oper_event_reg")

    def four_wire_register(self) -> int:
        """The four-wire questionable register (bits 7..0); a set bit is no error here."""
        value = ctypes.c_int()
        _driver.call("qv4710_read_quest_fres_reg", self.handle, ctypes.byref(value),
                     accept=_FOUR_WIRE_CODES)
        return value.value

    def first_error(self) -> int:
        """Empties the instrument's error queue and returns its oldest error
        number (an SCPI error number such as -113), 0 when it was empty."""
        return _driver.call("qv4710_system_error", self.handle)

    def serial_poll(self) -> int:
        """GPIB: the status byte."""
        byte = ctypes.create_string_buffer(1)
        _driver.call("qv4710_spoll", self.handle, byte)
        return byte.raw[0]


# ---- opening -----------------------------------------------------------------------------------------


def _reserve(key: tuple[str, int]) -> None:
    """Reserves a port or address for an instrument about to be opened."""
    with _open_lock:
        if key in _open:
            raise RuntimeError(f"{key[0]} {key[1]} is open already: {_open[key]!r}")
        others = [k for k in _open if k[0] != key[0]]
        if others:
            # The driver exchanges over the interface of its most recent init.
            raise RuntimeError(f"an instrument on {others[0][0]} {others[0][1]} is open; the driver "
                               f"serves one interface at a time: close it first")
        _open[key] = None


def _open_instrument(key: tuple[str, int], interface: str,
                     init: Callable[[ctypes.Array, ctypes.c_int], object],
                     resource: str, timeout: float, target: Optional[str] = None) -> Instrument:
    """Runs init (with the identification buffer and the handle) for a
    reserved port or address and registers the instrument."""
    _reserve(key)
    identification = _driver.text_buffer(_driver.REPLY_SIZE)
    handle = ctypes.c_int(0)
    try:
        init(identification, handle)
    except BaseException:
        with _open_lock:
            _open.pop(key, None)
        raise
    instrument = Instrument(handle.value, interface, key, _driver.text_of(identification),
                            resource=resource, timeout=timeout, target=target)
    _driver.set_handle_timeout(handle.value, timeout)
    with _open_lock:
        _open[key] = instrument
    log.info("%s: connection opened (%s, handle %d, time-out %g s): %s", resource, interface,
             handle.value, timeout, instrument.identification)
    return instrument


def _port_for_device(device: str) -> int:
    """The COM port that stands for a serial device, given it if need be."""
    current = _driver.text_buffer(_driver.REPLY_SIZE)
    for port in SERIAL_PORTS:
        _driver.call("qv4710_port_device", port, current)
        if _driver.text_of(current) == device:
            return port
    with _open_lock:
        used = {k[1] for k in _open if k[0] == "serial"}
    for port in SERIAL_PORTS:
        if f"OHMSENTRIX_COM{port}" not in os.environ and port not in used:
            _driver.call("qv4710_set_port_device", port, device.encode(_driver.ENCODING))
            return port
    raise RuntimeError(f"no COM port is free for {device}")


def _serial_resource(port: int, baud_rate: int) -> str:
    return f"serial:{port}" + ("" if baud_rate == 9600 else f"?baud={baud_rate}")


def open_serial(port: int | str, baud_rate: int = 9600, timeout: float = 10.0,
                reset: bool = False) -> Instrument:
    """Connects to an instrument on RS-232 and reads its identification.

    ``port`` is a COM port number 1..16 (COM n is the device in the
    environment variable ``OHMSENTRIX_COM<n>``, else ``/dev/ttyS<n-1>``) or
    a serial device such as ``"/dev/ttyUSB0"``, which then gets a COM port.
    ``baud_rate`` must match the instrument's setting; ``timeout`` is the
    time-out of every transfer in seconds. ``reset`` sends *RST first.
    """
    resource = None
    if isinstance(port, str):
        resource = f"serial:{port}"
        port = _port_for_device(port)
    context = {"port": port, "baud_rate": baud_rate, "timeout": timeout, "reset": int(reset)}
    target = _serial_resource(port, baud_rate) if isinstance(baud_rate, int) else None
    return _open_instrument(("serial", port), "RS-232", lambda identification, handle: _driver.call(
        "qv4710_init_serial", port, baud_rate, float(timeout), identification, int(reset),
        ctypes.byref(handle), context=context), resource or target or f"serial:{port}", float(timeout), target)


def gpib_timeout_code(seconds: float) -> int:
    """The NI-488.2 time-out code for at least ``seconds`` (13 is 10 s), as
    the driver rounds a time-out for GPIB."""
    seconds = _seconds(seconds, "timeout")
    return _driver.call("qv4710_gpib_timeout_code", seconds)


def open_gpib(address: int, timeout: float = 10.0, reset: bool = False) -> Instrument:
    """Connects to an instrument on GPIB (primary address 0..30) and reads
    its identification. The driver loads the GPIB library named by
    ``OHMSENTRIX_GPIB_LIBRARY``, else the Linux GPIB library or NI's.
    ``timeout`` in seconds is rounded up to a GPIB time-out code."""
    code = gpib_timeout_code(timeout)
    return _open_instrument(("GPIB", address), "GPIB", lambda identification, handle: _driver.call(
        "qv4710_init_gpib", address, code, int(reset), identification, ctypes.byref(handle)),
        f"gpib:{address}", float(timeout))


def _resource_bytes(resource: object) -> bytes:
    if not isinstance(resource, str):
        raise TypeError(f"resource must be a text such as 'serial:1' or 'gpib:10', not {resource!r}")
    try:
        return resource.encode(_driver.ENCODING)
    except UnicodeEncodeError:
        raise ValueError(f"resource must be a text of Latin-1 characters, not {resource!r}") from None


def parse_resource(resource: str) -> tuple[str, int, str, int]:
    """What a resource names: (interface, number, device, baud rate), the
    interface ``"RS-232"`` (number: the COM port, 0 when a device is named),
    ``"GPIB"`` or ``"USB-GPIB"`` (number: the primary address). A text that
    is no resource raises ArgumentError (a ValueError) naming ``resource``."""
    kind, number, baud_rate = ctypes.c_int(), ctypes.c_int(), ctypes.c_int()
    device = _driver.text_buffer(_driver.REPLY_SIZE)
    _driver.call("qv4710_parse_resource", _resource_bytes(resource), ctypes.byref(kind),
                 ctypes.byref(number), device, ctypes.byref(baud_rate))
    interface = {RESOURCE_SERIAL: "RS-232", RESOURCE_GPIB: "GPIB", RESOURCE_USB_GPIB: "USB-GPIB"}[kind.value]
    return interface, number.value, _driver.text_of(device), baud_rate.value


def open(resource: str, timeout: float = 10.0) -> Instrument:
    """Connects to the instrument a resource names and reads its identification.

    ``resource``: ``"serial:1"`` (COM port 1..16 as :func:`open_serial`
    takes it), ``"serial:/dev/ttyUSB0"`` or ``"serial:COM3"`` (a serial
    device), ``"gpib:10"`` (primary address 0..30 through the GPIB library),
    ``"usbgpib:/dev/ttyACM0:10"`` (address 10 through a USB-GPIB adapter on
    that device, with the adapter's library installed beside the driver); a
    serial resource may end with ``"?baud=19200"`` (1200..38400, default
    9600). ``timeout`` is the time-out of every transfer in seconds,
    0..72000 (settable later as :attr:`Instrument.timeout`).

    A text that is no resource, or a time-out out of range, raises
    :class:`~ohmsentrix.errors.ArgumentError` (a ValueError) naming it; a
    link that cannot be made raises :class:`~ohmsentrix.errors.LinkError`
    (a ConnectionError; :class:`~ohmsentrix.errors.LinkTimeout`, also a
    TimeoutError, when the instrument does not answer).
    """
    seconds = _timeout_seconds(timeout)
    interface, number, device, _ = parse_resource(resource)
    options = resource.partition("?")[2]
    if interface == "RS-232":
        port = number or _port_for_device(device)
        key: tuple[str, int] = ("serial", port)
        # by the COM port reserved for it (a device by its name could get another)
        target = f"serial:{port}" + (f"?{options}" if options else "")
    elif interface == "GPIB":
        key, target = ("GPIB", number), f"gpib:{number}"
    else:  # one adapter at a time: another adapter is another interface
        key, target = (f"USB-GPIB {device}", number), resource
    context = {"timeout": seconds}
    return _open_instrument(key, interface, lambda identification, handle: _driver.call(
        "qv4710_open_resource", target.encode(_driver.ENCODING), seconds, identification,
        ctypes.byref(handle), context=context), resource, seconds, target)


def list_resources(timeout: float = 0.3) -> list[ResourceInfo]:
    """The instruments this computer reaches, as (resource, identification)
    pairs (:class:`ResourceInfo`): the COM ports that ``OHMSENTRIX_COM<n>``
    or a device given to :func:`open_serial` name, the serial devices of the
    computer, and GPIB addresses 0..30 when a GPIB library is there. Each is
    opened with the time-out ``timeout`` in seconds and closed again, so no
    instrument may be open in this program meanwhile (RuntimeError)."""
    seconds = _timeout_seconds(timeout)
    with _open_lock:  # no instrument is opened while the ports are tried
        if _open:
            raise RuntimeError("list_resources() opens and closes every port and address it tries: "
                               "close the open instruments first (" +
                               ", ".join(f"{k[0]} {k[1]}" for k in _open) + ")")
        size = 1 << 16
        while True:
            found = ctypes.create_string_buffer(size)
            rc = _driver.call("qv4710_list_resources", seconds, found, size,
                              accept={errors.Status.REPLY_TOO_LONG})
            if rc == errors.Status.OK or size >= 1 << 24:
                break
            size <<= 4
        if rc != errors.Status.OK:
            raise _status_error(rc, "qv4710_list_resources")
    result = []
    for line in _driver.text_of(found).splitlines():
        name, tab, identification = line.partition("\t")
        if name and tab:
            result.append(ResourceInfo(name, Identification.parse(identification)))
    return result
