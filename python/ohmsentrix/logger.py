"""The instrument's data logger: 32 blocks (0..31), each with a name, a size
in values and a storing filter; logging goes into the active block."""

from __future__ import annotations

import ctypes
import datetime
import re
from typing import TYPE_CHECKING, Iterator, Optional

from . import _driver
from .values import LoggedValue, LoggerFilter, LoggerFilterType, LoggerStatistics, parse_value_text

if TYPE_CHECKING:
    from .instrument import Instrument

BLOCKS = 32
_DATE = re.compile(r"\s*(\d+)\.(\d+)\.(\d+)\s*$")
_TIME = re.compile(r"\s*(\d+):(\d+):(\d+)(?::(\d+))?\s*$")


def _timestamp(date: str, time: str) -> Optional[datetime.datetime]:
    """The date "24.12.2012" and time "13:05:59:42" (the last part in
    hundredths of a second) of a stored value."""
    d, t = _DATE.match(date), _TIME.match(time)
    if not d or not t:
        return None
    try:  # a part too long for int(), or no such day or time: no timestamp
        day, month, year = (int(x) for x in d.groups())
        hour, minute, second = (int(x) for x in t.groups()[:3])
        hundredths = int(t.group(4) or 0)
        return datetime.datetime(year, month, day, hour, minute, second, hundredths * 10000)
    except (ValueError, OverflowError):
        return None


class LoggerBlock:
    """One block of the data logger."""

    def __init__(self, instrument: "Instrument", number: int):
        self._instrument = instrument
        self.number = number

    def __repr__(self) -> str:
        return f"<LoggerBlock {self.number}>"

    @property
    def _handle(self) -> int:
        return self._instrument.handle

    @property
    def name(self) -> str:
        """The block's name (at most ten characters; blanks are stored as "_")."""
        name = _driver.text_buffer(_driver.NAME_SIZE)
        _driver.call("qv4710_get_datalogger_name", self._handle, self.number, name)
        return _driver.text_of(name)

    @name.setter
    def name(self, name: str) -> None:
        _driver.call("qv4710_set_datalogger_name", self._handle, self.number,
                     _driver.text_buffer(_driver.NAME_SIZE, name))

    @property
    def size(self) -> int:
        """How many values the block may hold, 0..20000 (all blocks share the
        instrument's memory)."""
        size = ctypes.c_int()
        _driver.call("qv4710_get_datalogger_block_size", self._handle, self.number, ctypes.byref(size))
        return size.value

    @size.setter
    def size(self, size: int) -> None:
        _driver.call("qv4710_set_datalogger_block_size", self._handle, self.number, int(size))

    @property
    def filter(self) -> LoggerFilter:
        """Which values the block stores."""
        kind, n, hours, minutes, seconds = (ctypes.c_int(-1) for _ in range(5))
        delta = ctypes.c_double()
        _driver.call("qv4710_get_datalogger_filter", self._handle, self.number,
                     *(ctypes.byref(v) for v in (kind, n, hours, minutes, seconds, delta)))
        try:
            filter_type: LoggerFilterType | int = LoggerFilterType(kind.value)
        except ValueError:
            filter_type = kind.value
        return LoggerFilter(filter_type, n.value, hours.value, minutes.value, seconds.value,
                            delta.value)

    @filter.setter
    def filter(self, value: LoggerFilter) -> None:
        f = LoggerFilter(*value) if not isinstance(value, LoggerFilter) else value
        _driver.call("qv4710_set_datalogger_filter", self._handle, self.number, int(f.type),
                     int(f.n), int(f.hours), int(f.minutes), int(f.seconds), float(f.delta))

    @property
    def count(self) -> int:
        """How many values the block holds."""
        count = ctypes.c_int()
        _driver.call("qv4710_datalogger_read_num_counts", self._handle, self.number, ctypes.byref(count))
        return count.value

    def clear(self) -> None:
        """Deletes the block's values."""
        _driver.call("qv4710_datalogger_clear_block", self._handle, self.number)

    def select(self) -> None:
        """Makes this the block that logging goes into."""
        _driver.call("qv4710_set_active_datalogger_block", self._handle, 0, self.number,
                     _driver.text_buffer(_driver.NAME_SIZE))

    def value(self, index: int) -> LoggedValue:
        """The stored value with the number ``index`` (1 is the first)."""
        text = _driver.text_buffer(_driver.VALUE_TEXT_SIZE)
        date = _driver.text_buffer(_driver.DATE_SIZE)
        time = _driver.text_buffer(_driver.TIME_SIZE)
        _driver.call("qv4710_datalogger_read_block", self._handle, self.number, index, text, date, time)
        value_text = _driver.text_of(text)
        return LoggedValue(index, parse_value_text(value_text), value_text,
                           _timestamp(_driver.text_of(date), _driver.text_of(time)))

    def values(self, first: int = 1, count: Optional[int] = None) -> Iterator[LoggedValue]:
        """The stored values from number ``first`` on, ``count`` of them (by
        default all that the block holds), one exchange each."""
        last = self.count if count is None else first + count - 1
        for index in range(first, last + 1):
            yield self.value(index)

    def read(self, first: int = 1, count: Optional[int] = None) -> list[LoggedValue]:
        """The stored values as a list (see :meth:`values`)."""
        return list(self.values(first, count))

    def statistics(self) -> LoggerStatistics:
        """Minimum, maximum, mean and standard deviation of the block's values."""
        texts = [_driver.text_buffer(_driver.REPORT_SIZE) for _ in range(4)]
        _driver.call("qv4710_datalogger_read_eval_values", self._handle, self.number, *texts)
        words = tuple(_driver.text_of(t) for t in texts)
        return LoggerStatistics(*(parse_value_text(w) for w in words), words)  # type: ignore[arg-type]


class DataLogger:
    """The data logger of an instrument; ``logger[n]`` is block n (0..31)."""

    def __init__(self, instrument: "Instrument"):
        self._instrument = instrument

    @property
    def enabled(self) -> bool:
        """Logging on or off (the instrument switches it off when the block is full)."""
        state = ctypes.c_int()
        _driver.call("qv4710_get_datalogger_state", self._instrument.handle, ctypes.byref(state))
        return bool(state.value)

    @enabled.setter
    def enabled(self, on: bool) -> None:
        _driver.call("qv4710_set_datalogger_state", self._instrument.handle, int(on))

    @property
    def active_block(self) -> int:
        """The number of the block logging goes into."""
        block = ctypes.c_int()
        _driver.call("qv4710_get_active_datalogger_block", self._instrument.handle, ctypes.byref(block))
        return block.value

    @active_block.setter
    def active_block(self, number: int) -> None:
        self[number].select()

    def select_by_name(self, name: str) -> None:
        """Makes the block with this name the active one."""
        _driver.call("qv4710_set_active_datalogger_block", self._instrument.handle, 1, 0,
                     _driver.text_buffer(_driver.NAME_SIZE, name))

    def __getitem__(self, number: int) -> LoggerBlock:
        if not isinstance(number, int):
            raise TypeError("a block is named by its number")
        if number < 0:
            number += BLOCKS
        if not 0 <= number < BLOCKS:
            raise IndexError(f"block {number} is not in 0..{BLOCKS - 1}")
        return LoggerBlock(self._instrument, number)

    def __len__(self) -> int:
        return BLOCKS

    def __iter__(self) -> Iterator[LoggerBlock]:
        return (LoggerBlock(self._instrument, n) for n in range(BLOCKS))
