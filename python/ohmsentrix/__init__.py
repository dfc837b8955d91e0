"""ohmsentrix: the Ohmsentrix 4710 four-wire resistance meter from Python.

Pure Python over the instrument driver ``libqv4710`` (through ctypes)::

    import ohmsentrix

    with ohmsentrix.open_serial(1) as meter:          # COM1; or open_gpib(10)
        print(meter.identity.model, meter.identity.firmware)
        meter.range = ohmsentrix.Range.R20_OHM
        meter.limits = (12.0, 12.6)                     # lower, upper in ohm
        meter.comparator = True
        for r in meter.measure_n(5):
            print(f"{r.ohm:.5f} ohm {r.comparator_class.value}")

Every setting is a property that reads and writes the instrument through the
driver's operations; measurements return :class:`Reading` values in ohm with
their comparator class; :attr:`Instrument.logger` reads the data logger.
A failed operation raises a :class:`DriverError` that carries the driver's
status code, its C name and its text.

The driver is looked for in ``OHMSENTRIX_DRIVER_LIBRARY``, beside an
installed module, in a source checkout's ``build/bin``, and on the system's
library path, in this order.
"""

from .errors import (ArgumentError, CommandRefused, DriverBusy, DriverError, FourWireCondition,
                     InstrumentError, LimitsNotAcknowledged, LinkError, NotMeasuring, NoValue,
                     OverRange, Status)
from .instrument import Instrument, gpib_timeout_code, open_gpib, open_serial
from .logger import DataLogger, LoggerBlock
from .values import (AutoRange, AverageType, ComparatorClass, ComparatorMode, DeviceAccess,
                     DisplayConfig, DisplayMode, DisplayOptions, FaultSetting, FourWireMode,
                     Identification, InputScaling, IntegrationTime, LoadType, LoggedValue,
                     LoggerFilter, LoggerFilterType, LoggerStatistics, MeasurementConfig,
                     PrinterMode, Pt100Scaling, Range, Reading, Resolution,
                     TemperatureCompensation, TemperatureSource, classify, parse_value_text)
from ._driver import library_path, status_text
from ._version import __version__

__all__ = [
    "open_serial", "open_gpib", "Instrument", "DataLogger", "LoggerBlock",
    "DriverError", "ArgumentError", "LinkError", "DriverBusy", "InstrumentError",
    "CommandRefused", "NoValue", "NotMeasuring", "FourWireCondition", "OverRange",
    "LimitsNotAcknowledged", "Status", "status_text", "library_path", "gpib_timeout_code",
    "AutoRange", "AverageType", "ComparatorClass", "ComparatorMode", "DeviceAccess",
    "DisplayConfig", "DisplayMode", "DisplayOptions", "FaultSetting", "FourWireMode",
    "Identification", "InputScaling", "IntegrationTime", "LoadType", "LoggedValue",
    "LoggerFilter", "LoggerFilterType", "LoggerStatistics", "MeasurementConfig", "PrinterMode",
    "Pt100Scaling", "Range", "Reading", "Resolution", "TemperatureCompensation",
    "TemperatureSource", "classify", "parse_value_text",
]
