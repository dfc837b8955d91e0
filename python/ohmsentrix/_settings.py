"""Settings as properties, each read and written through the driver's get and
set operation of its group.

A group is what one pair of driver operations reads and writes at once (the
measurement configuration, the display mode with reference value and
resolution, ...). A property of the whole group takes and gives a
:class:`~typing.NamedTuple`; a property of one member reads the group,
changes the member and writes the group back.
"""

from __future__ import annotations

import ctypes
import enum
import math
from typing import Any, Callable, Optional, Sequence

from . import _driver

# How a member travels: "int", "float", "bool", "optional_float" (None when
# the driver left it unread), an IntEnum class, or ("text", buffer size).
Kind = Any


def _holder(kind: Kind) -> Any:
    if isinstance(kind, tuple):
        return _driver.text_buffer(kind[1])
    if kind in ("float", "optional_float"):
        return ctypes.c_double(math.nan)
    return ctypes.c_int(0)


def _out_argument(kind: Kind, holder: Any) -> Any:
    return holder if isinstance(kind, tuple) else ctypes.byref(holder)


def from_c(kind: Kind, holder: Any) -> Any:
    if isinstance(kind, tuple):
        return _driver.text_of(holder)
    value = holder.value
    if kind == "bool":
        return bool(value)
    if kind == "optional_float":
        return None if math.isnan(value) else value
    if isinstance(kind, type) and issubclass(kind, enum.IntEnum):
        try:
            return kind(value)
        except ValueError:
            return value
    return value


def to_c(kind: Kind, value: Any) -> Any:
    if isinstance(kind, tuple):
        return _driver.text_buffer(kind[1], str(value))
    if kind in ("float", "optional_float"):
        # NaN for "not given" (the driver then leaves the value alone); a
        # NaN of the caller is refused when the call is made
        return ctypes.c_double(math.nan) if value is None else float(value)
    if isinstance(value, float) and not value.is_integer():
        raise TypeError(f"a whole number is needed, not {value!r}")
    return int(value)


class Group:
    """The settings one get and one set operation of the driver handle."""

    def __init__(self, get: str, set: Optional[str], kinds: Sequence[Kind],
                 value_type: Optional[Callable[..., Any]] = None, before: Sequence[int] = ()):
        self.get = get
        self.set = set
        self.kinds = tuple(kinds)
        self.value_type = value_type  # None: a group of one member, read as that member
        self.before = tuple(before)   # fixed arguments after the handle

    def read(self, instrument: Any) -> Any:
        holders = [_holder(k) for k in self.kinds]
        _driver.call(self.get, instrument.handle, *self.before,
                     *(_out_argument(k, h) for k, h in zip(self.kinds, holders)))
        values = [from_c(k, h) for k, h in zip(self.kinds, holders)]
        if self.value_type is None:
            return values[0]
        return self.value_type(*values)

    def write(self, instrument: Any, value: Any, names: Optional[dict[int, str]] = None) -> None:
        """Sends the group; ``names`` names members (by index) as the
        property set names them, for the messages of refused values (the
        others are named by their field)."""
        if self.set is None:
            raise AttributeError("this setting can only be read")
        values = (value,) if self.value_type is None else tuple(value)
        if len(values) != len(self.kinds):
            raise ValueError(f"{len(self.kinds)} values are needed, not {len(values)}")
        first = 2 + len(self.before)  # the position of the first member (the handle is 1)
        fields = getattr(self.value_type, "_fields", ())
        by_position = {first + i: f for i, f in enumerate(fields)}
        by_position.update({first + i: n for i, n in (names or {}).items()})
        _driver.call(self.set, instrument.handle, *self.before,
                     *(to_c(k, v) for k, v in zip(self.kinds, values)), names=by_position)


class _NamedProperty(property):
    """A property that knows its name in its class (for the messages)."""

    attribute: Optional[str] = None

    def __set_name__(self, owner: type, name: str) -> None:
        self.attribute = name


def group_property(group: Group, doc: str) -> property:
    """The whole group (or its one member) as a property."""

    def write(instrument: Any, value: Any) -> None:
        single = group.value_type is None and made.attribute
        group.write(instrument, value, {0: made.attribute} if single else None)

    made = _NamedProperty(group.read, write, doc=doc)
    return made


def member_property(group: Group, index: int, doc: str) -> property:
    """One member of a group as a property (writing sends the whole group)."""

    def read(instrument: Any) -> Any:
        return group.read(instrument)[index]

    def write(instrument: Any, value: Any) -> None:
        values = list(group.read(instrument))
        values[index] = value
        group.write(instrument, values, {index: made.attribute} if made.attribute else None)

    made = _NamedProperty(read, write, doc=doc)
    return made


class Registers:
    """Numbered settings read and written one at a time, indexed like a list
    from ``first`` to ``last`` (both included)."""

    def __init__(self, instrument: Any, first: int, last: int,
                 read: Callable[[int], Any], write: Callable[[int, Any], None]):
        self._instrument = instrument
        self.first, self.last = first, last
        self._read, self._write = read, write

    def _check(self, number: int) -> int:
        if not isinstance(number, int) or not self.first <= number <= self.last:
            raise IndexError(f"{number!r} is not in {self.first}..{self.last}")
        return number

    def __getitem__(self, number: int) -> Any:
        return self._read(self._check(number))

    def __setitem__(self, number: int, value: Any) -> None:
        self._write(self._check(number), value)

    def __len__(self) -> int:
        return self.last - self.first + 1

    def __iter__(self):
        return (self[n] for n in range(self.first, self.last + 1))

    def keys(self) -> range:
        return range(self.first, self.last + 1)

    def items(self):
        return ((n, self[n]) for n in self.keys())
