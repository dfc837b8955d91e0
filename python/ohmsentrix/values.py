"""The values of the instrument's settings and what measurements return.

The enumerations carry the numbers the driver uses for each setting; any
property that takes one also takes the plain number.
"""

from __future__ import annotations

import datetime
import enum
import math
import re
from typing import NamedTuple, Optional, Sequence


class AverageType(enum.IntEnum):
    MOVING = 0
    REPEATING = 1


class LoadType(enum.IntEnum):
    REAL = 0
    COMPLEX = 1  # inductive load


class FourWireMode(enum.IntEnum):
    REFERENCE = 0            # "refc": a reference measurement after each start
    NO_COMPENSATION = 1      # "nonc"
    SINGLE_COMPENSATION = 2  # "onec"
    STANDARD = 3             # "stan"


class IntegrationTime(enum.IntEnum):
    SHORT = 0     # "min"
    MEDIUM = 1    # "med"
    LONG = 2      # "max"
    STANDARD = 3  # "stan"


class Range(enum.IntEnum):
    """The measuring range: automatic selection or a fixed full scale."""

    AUTO = 0
    R200_MILLIOHM = 1
    R2_OHM = 2
    R20_OHM = 3
    R200_OHM = 4
    R2_KILOOHM = 5
    R20_KILOOHM = 6
    R200_KILOOHM = 7

    @property
    def full_scale(self) -> float:
        """The full scale in ohm (for AUTO the largest range's)."""
        return _FULL_SCALE[self]


_FULL_SCALE = {Range.AUTO: 200000.0, Range.R200_MILLIOHM: 0.2, Range.R2_OHM: 2.0,
               Range.R20_OHM: 20.0, Range.R200_OHM: 200.0, Range.R2_KILOOHM: 2000.0,
               Range.R20_KILOOHM: 20000.0, Range.R200_KILOOHM: 200000.0}


class DisplayMode(enum.IntEnum):
    OHM = 0    # the resistance
    DELTA = 1  # the difference to the reference value
    LIMIT = 2  # the comparator class instead of a value


class Resolution(enum.IntEnum):
    COARSE = 0  # 0.0005
    FINE = 1    # 0.00005


class TemperatureSource(enum.IntEnum):
    MANUAL = 0
    PT100 = 1
    VOLTAGE_INPUT = 2
    CURRENT_INPUT = 3


class FaultSetting(enum.IntEnum):
    """How the comparator counts a value with a fault (over range)."""

    NONE = 0   # not counted
    UPPER = 1  # counted in the uppermost class


class LoggerFilterType(enum.IntEnum):
    ALL = 0        # store every value
    NO_FAIL = 1    # only values without failure
    FAIL = 2       # only failures
    EVERY_NTH = 3  # every n-th value
    INTERVAL = 4   # at a time interval
    DELTA = 5      # on a change by at least delta


class ComparatorClass(str, enum.Enum):
    """The class of a value: below the lowest limit (LOLO) to above the
    highest (HIHI). Two limits know LO, GO and HI only."""

    LOLO = "LOLO"
    LO = "LO"
    GO = "GO"
    HI = "HI"
    HIHI = "HIHI"


# ---- groups of settings, each set and read by one driver operation ----------------

class MeasurementConfig(NamedTuple):
    average_type: AverageType
    average_count: int  # 0..100
    load_type: LoadType
    continuous: bool  # continuous measurement (else one value per start)
    voltage_limit: bool  # 20 mV voltage limitation
    four_wire_mode: FourWireMode
    integration_time: IntegrationTime


class AutoRange(NamedTuple):
    """The bounds of automatic range selection (lower below upper)."""

    lower: Range
    upper: Range


class DisplayConfig(NamedTuple):
    display_mode: DisplayMode
    reference_value: float  # ohm, for DELTA display and relative comparison
    resolution: Resolution


class DisplayOptions(NamedTuple):
    """What the instrument's display shows besides the value."""

    range: bool
    current: bool
    temperature: bool
    samples: bool
    trigger: bool
    automatic: bool
    load: bool
    measurement: bool


class TemperatureCompensation(NamedTuple):
    enabled: bool
    source: TemperatureSource
    reference_temperature: float  # °C
    # °C; read and sent only with the MANUAL source (else None when read)
    manual_temperature: Optional[float]


class Pt100Scaling(NamedTuple):
    """The PT100 characteristic: R0 in ohm and the coefficients A and B."""

    r0: float
    a: float
    b: float


class InputScaling(NamedTuple):
    """Two points of a transducer input: input (V or mA) -> temperature (°C)."""

    first_input: float
    second_input: float
    first_value: float
    second_value: float


class ComparatorMode(NamedTuple):
    enabled: bool
    relative: bool  # compare the difference to the reference value
    fault_setting: FaultSetting


class DeviceAccess(NamedTuple):
    """Which menus the instrument's operator may use (True: accessible)."""

    measurement: bool
    expression: bool
    printer: bool
    compensation: bool
    contrast: bool
    memory: bool
    communication: bool
    status: bool
    register: bool
    scaling: bool
    datalogger: bool
    calibration: bool
    date: bool
    fast: bool
    limit_config: bool
    limit_evaluation: bool
    envelope_config: bool
    envelope_evaluation: bool
    manual_range: bool


class PrinterMode(NamedTuple):
    print_temperature: bool
    print_number: bool
    print_label: bool
    print_time: bool
    print_date: bool
    header_interval: int  # 1..1000
    label: str  # at most 10 characters; blanks are sent as "_"
    hours: int
    minutes: int
    seconds: int


class LoggerFilter(NamedTuple):
    """The storing filter of a data logger block. n (2..9999) is checked
    whatever the type; the interval counts for INTERVAL, delta (ohm) for
    DELTA."""

    type: LoggerFilterType
    n: int = 2
    hours: int = 0
    minutes: int = 0
    seconds: int = 1
    delta: float = 0.001


# ---- results -----------------------------------------------------------------------

class Identification(NamedTuple):
    manufacturer: str
    model: str
    serial_number: str
    firmware: str
    field5: str

    @classmethod
    def parse(cls, text: str) -> "Identification":
        fields = text.split(",", 4)
        fields += [""] * (5 - len(fields))
        return cls(*(f.strip() for f in fields))


class ResourceInfo(NamedTuple):
    """An instrument found by :func:`~ohmsentrix.list_resources`: the resource
    that :func:`~ohmsentrix.open` takes, and its identification."""

    resource: str
    identification: Identification


class Reading(NamedTuple):
    """One measured value.

    ``ohm`` is the resistance in ohm; in DELTA display mode the instrument
    sends the difference to the reference value, which is added back here;
    in LIMIT display mode the instrument sends only the class, and ``ohm`` is
    None. ``comparator_class`` is None while the comparator is off.
    ``text`` is the instrument's reply as it came, ``elapsed`` the seconds
    since the measurement started.
    """

    ohm: Optional[float]
    comparator_class: Optional[ComparatorClass]
    text: str
    elapsed: float


class LoggedValue(NamedTuple):
    """A value stored in the data logger: its number in the block (1..), the
    value in ohm (None when the text holds none, for example over range),
    the instrument's text and when it was stored."""

    index: int
    ohm: Optional[float]
    text: str
    time: Optional[datetime.datetime]


class LoggerStatistics(NamedTuple):
    """Minimum, maximum, mean and standard deviation of a block in ohm (None
    for an empty block), with the instrument's texts."""

    minimum: Optional[float]
    maximum: Optional[float]
    mean: Optional[float]
    deviation: Optional[float]
    texts: tuple[str, str, str, str]


# ---- reading the instrument's texts ------------------------------------------------

# The units of the instrument's value texts and how many ohm each is.
_UNITS = {"OHM": 1.0, "MOHM": 1e-3, "KOHM": 1e3}
_VALUE_TEXT = re.compile(r"\s*([+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?)\s*([A-Za-z]*)")


def parse_value_text(text: str) -> Optional[float]:
    """The resistance in ohm that an instrument value text stands for
    (``"150.0000MOHM"`` is 0.15 ohm, ``"2.5KOHM"`` 2500 ohm); None when the
    text holds no number with a resistance unit, or a number too large for
    a float (a garbled reply, never a value)."""
    match = _VALUE_TEXT.match(text)
    if not match:
        return None
    unit = match.group(2).upper()
    if unit not in _UNITS:
        return None
    ohm = float(match.group(1)) * _UNITS[unit]
    return ohm if math.isfinite(ohm) else None


def classify(ohm: float, limits: Sequence[float]) -> ComparatorClass:
    """The comparator class of a value by two limits (lower, upper) or four
    (limit 1 lowest .. limit 4 highest). A value on a limit belongs to the
    class nearer the middle: with two limits lower <= value <= upper is GO."""
    if len(limits) == 2:
        lower, upper = limits
        if ohm < lower:
            return ComparatorClass.LO
        return ComparatorClass.HI if ohm > upper else ComparatorClass.GO
    if len(limits) != 4:
        raise ValueError("two or four limits are needed")
    l1, l2, l3, l4 = limits
    if ohm < l1:
        return ComparatorClass.LOLO
    if ohm < l2:
        return ComparatorClass.LO
    if ohm <= l3:
        return ComparatorClass.GO
    return ComparatorClass.HI if ohm <= l4 else ComparatorClass.HIHI
