"""ohmsentrix: the Ohmsentrix 4710 four-wire resistance meter from Python.

Pure Python over the instrument driver ``libqv4710`` (through ctypes)::

    import ohmsentrix

    with ohmsentrix.open("serial:1") as meter:        # COM1; or "gpib:10"
        print(meter.identity.model, meter.identity.firmware)
        meter.range = ohmsentrix.Range.R20_OHM
        meter.limits = (12.0, 12.6)                     # lower, upper in ohm
        meter.comparator = True
        for r in meter.measure_n(5):
            print(f"{r.ohm:.5f} ohm {r.comparator_class.value}")

Connecting: :func:`open` takes a resource, a text that names the link and
the instrument on it:

* ``"serial:1"``: COM port 1..16 (COM n is the device in the environment
  variable ``OHMSENTRIX_COM<n>``, else ``/dev/ttyS<n-1>``, ``COM<n>`` on
  Windows);
* ``"serial:/dev/ttyUSB0"``, ``"serial:COM3"``: a serial device by its name;
  a serial resource may end with ``"?baud=19200"`` (1200..38400, default
  9600, as set at the instrument);
* ``"gpib:10"``: GPIB primary address 0..30 through the GPIB library
  (``OHMSENTRIX_GPIB_LIBRARY``, else the Linux GPIB library or NI's);
* ``"usbgpib:/dev/ttyACM0:10"``: address 10 through a USB-GPIB adapter on
  that serial device.

``open(resource, timeout=10.0)`` gives the time-out of every transfer in
seconds; :attr:`Instrument.timeout` changes it at any time.
:func:`list_resources` (``timeout=0.3``) tries the COM ports, serial devices
and GPIB addresses and returns ``(resource, identification)`` pairs
(:class:`ResourceInfo`) of the instruments that answered;
:func:`parse_resource` tells what a resource names. :func:`open_serial` and
:func:`open_gpib` connect by port number or address as before.

Every setting is a property that reads and writes the instrument through the
driver's operations; measurements return :class:`Reading` values in ohm with
their comparator class; :attr:`Instrument.logger` reads the data logger.

Errors: a failed operation raises a :class:`DriverError` that carries the
driver's status code, its C name and its text. An argument out of its range
is an :class:`ArgumentError`, also a ``ValueError``, whose message names the
argument as the Python call named it (``average_count must be 0..100, not
101``). A failed link is a :class:`LinkError`, also a ``ConnectionError``;
an instrument that stays silent for the time-out raises a
:class:`LinkTimeout`, also a ``TimeoutError`` (and a LinkError); no value
within :attr:`Instrument.value_timeout` a :class:`ValueTimeout`, also a
``TimeoutError``.

Logging: the module logs to the logger ``ohmsentrix`` (nothing is shown
unless the program configures logging): every driver operation at DEBUG
(operation, arguments, status, duration), connections opened and closed at
INFO::

    logging.basicConfig(level=logging.DEBUG)

The driver: the file named by ``OHMSENTRIX_DRIVER`` (the older name
``OHMSENTRIX_DRIVER_LIBRARY`` is read too); else the one installed with the
module, in a source checkout the one in ``build/bin``, and the system's
library path, in this order.
"""

import logging as _logging

from .errors import (ArgumentError, CommandRefused, DriverBusy, DriverError, FourWireCondition,
                     InstrumentError, LimitsNotAcknowledged, LinkError, LinkTimeout, NotMeasuring,
                     NoValue, OverRange, Status, ValueTimeout)
from .instrument import (Instrument, gpib_timeout_code, list_resources, open, open_gpib, open_serial,
                         parse_resource)
from .logger import DataLogger, LoggerBlock
from .values import (AutoRange, AverageType, ComparatorClass, ComparatorMode, DeviceAccess,
                     DisplayConfig, DisplayMode, DisplayOptions, FaultSetting, FourWireMode,
                     Identification, InputScaling, IntegrationTime, LoadType, LoggedValue,
                     LoggerFilter, LoggerFilterType, LoggerStatistics, MeasurementConfig,
                     PrinterMode, Pt100Scaling, Range, Reading, Resolution, ResourceInfo,
                     TemperatureCompensation, TemperatureSource, classify, parse_value_text)
from ._driver import library_path, status_text
from ._version import __version__

# Nothing is shown unless the program configures logging.
_logging.getLogger(__name__).addHandler(_logging.NullHandler())

# open() is left out: "from ohmsentrix import *" would hide the built-in open.
__all__ = [
    "list_resources", "parse_resource", "ResourceInfo",
    "open_serial", "open_gpib", "Instrument", "DataLogger", "LoggerBlock",
    "DriverError", "ArgumentError", "LinkError", "LinkTimeout", "DriverBusy", "InstrumentError",
    "CommandRefused", "NoValue", "ValueTimeout", "NotMeasuring", "FourWireCondition", "OverRange",
    "LimitsNotAcknowledged", "Status", "status_text", "library_path", "gpib_timeout_code",
    "AutoRange", "AverageType", "ComparatorClass", "ComparatorMode", "DeviceAccess",
    "DisplayConfig", "DisplayMode", "DisplayOptions", "FaultSetting", "FourWireMode",
    "Identification", "InputScaling", "IntegrationTime", "LoadType", "LoggedValue",
    "LoggerFilter", "LoggerFilterType", "LoggerStatistics", "MeasurementConfig", "PrinterMode",
    "Pt100Scaling", "Range", "Reading", "Resolution", "TemperatureCompensation",
    "TemperatureSource", "classify", "parse_value_text",
]
