"""The arguments of the driver's operations by the names this module's calls
give them, and what the driver accepts for each.

A driver operation refuses an argument out of its range with a negative code
that names the argument's position in the C call (``QV4710_BAD_ARGUMENT(3)``).
The table turns that into a message about the argument of the Python call
that was made: ``average_count must be 0..100, not 101``. A call site whose
Python names differ from the table's (a setting of a group, named by its
property) gives its own names by position.
"""

from __future__ import annotations

from typing import NamedTuple, Optional, Union

SECONDS = "a finite number of seconds, 0..72000"
RESOURCE = ("a resource such as serial:1, serial:/dev/ttyUSB0, serial:COM3, gpib:10 or "
            "usbgpib:/dev/ttyACM0:10 (a serial one may end with ?baud=1200..38400)")
SWITCH = "0..1"
NAME = "at most ten characters"
HANDLE = "the handle of an open instrument, 1..10"
BLOCK = ("block", "0..31")
SLOT = ("slot", "0..32")


class Parameter(NamedTuple):
    position: int        # 1 is the first argument
    name: str            # "" for an output the driver writes
    allowed: Optional[str] = None  # what the driver accepts; None: not checked
    code: Optional[int] = None     # the code that refuses it


# An argument: "name" (not checked), (name, allowed) (refused with minus its
# position) or (name, allowed, code); "" is an output.
Entry = Union[str, tuple]


def _outputs(count: int) -> tuple[str, ...]:
    return ("",) * count


def _switches(*names: str) -> tuple[tuple[str, str], ...]:
    return tuple((n, SWITCH) for n in names)


_DEVICE_ACCESS_CODES = [2, 3, 4, 5, 8, 7, 6, 9, 10, 13, 12, 11, 14, 15, 16, 17, 18, 19, 20]
_DEVICE_ACCESS = ("measurement", "expression", "printer", "compensation", "contrast", "memory",
                  "communication", "status", "register", "scaling", "datalogger", "calibration",
                  "date", "fast", "limit_config", "limit_evaluation", "envelope_config",
                  "envelope_evaluation", "manual_range")

_TABLE: dict[str, tuple[Entry, ...]] = {
    "qv4710_status_text": ("status",),
    "qv4710_status_name": ("status",),
    "qv4710_init_gpib": (("address", "0..30"), "timeout", ("reset", SWITCH, -2), "", ""),
    "qv4710_init_serial": (("port", "1..16"), ("baud_rate", "1200..38400"), ("timeout", SECONDS), "",
                           ("reset", SWITCH, -7), ""),
    "qv4710_close": ("handle",),
    "qv4710_set_timeout": ("handle", ("timeout", SECONDS)),
    "qv4710_local_gpib": ("handle",),
    "qv4710_parse_resource": (("resource", RESOURCE), "", "", "", ""),
    "qv4710_open_resource": (("resource", RESOURCE), ("timeout", SECONDS), "", ""),
    "qv4710_list_resources": (("timeout", SECONDS), "", ("size", "1 or more")),
    "qv4710_gpib_timeout_code": ("timeout",),
    "qv4710_send_scpi": ("handle", "command"),
    "qv4710_receive_scpi": ("handle", "command", ""),
    "qv4710_invalid_integer_range": ("value", "low", "high", "error_code"),
    "qv4710_invalid_real_range": ("value", "low", "high", "error_code"),
    "qv4710_set_port_device": (("port", "1..16"), "device"),
    "qv4710_port_device": (("port", "1..16"), ""),
    "qv4710_set_config_meas": ("handle", ("average_type", SWITCH), ("average_count", "0..100"),
                               ("load_type", SWITCH), ("continuous", SWITCH), ("voltage_limit", SWITCH),
                               ("four_wire_mode", "0..3"), ("integration_time", "0..3")),
    "qv4710_get_config_meas": ("handle",) + _outputs(7),
    "qv4710_set_config_range": ("handle", ("range", "0..7")),
    "qv4710_get_config_range": ("handle", ""),
    "get_range_number": ("range_name",),
    # -4: lower not below upper (see _RELATIONS)
    "qv4710_set_config_auto_range": ("handle", ("lower", "1..7"), ("upper", "1..7")),
    "qv4710_get_config_auto_range": ("handle", "", ""),
    "qv4710_set_config_display_mode": ("handle", ("display_mode", "0..2"), "reference_value",
                                       ("resolution", SWITCH, -3)),
    "qv4710_get_config_display_mode": ("handle", "", "", ""),
    "qv4710_set_config_display_options": ("handle",) + _switches(
        "range", "current", "temperature", "samples", "trigger", "automatic", "load", "measurement"),
    "qv4710_get_config_display_options": ("handle",) + _outputs(8),
    "qv4710_set_config_display_contrast": ("handle", ("display_contrast", "0.0..1.0")),
    "qv4710_get_config_display_contrast": ("handle", ""),
    "convert_string_to_value": ("text",),
    "qv4710_meas_start": ("handle",),
    "qv4710_meas_stop": ("handle",),
    "qv4710_meas_read_string": ("handle", ""),
    "qv4710_meas_read": ("handle", "", ""),
    "qv4710_set_config_temp_compensation": (
        "handle", ("enabled", SWITCH), ("source", "0..3"),
        ("reference_temperature", "-9999.9..9999.9 °C"), ("manual_temperature", "-9999.9..9999.9 °C")),
    "qv4710_get_config_temp_compensation": ("handle",) + _outputs(4),
    "qv4710_get_temp_value": ("handle", ""),
    "qv4710_set_config_scale_pt100": ("handle", "r0", "a", "b"),
    "qv4710_get_config_scale_pt100": ("handle",) + _outputs(3),
    "qv4710_set_config_scale_ui_input": (
        "handle", ("kind", SWITCH), ("first_input", "0.0..10.0 V or 0.0..20.0 mA"),
        ("second_input", "0.0..10.0 V or 0.0..20.0 mA"), ("first_value", "-200.0..800.0 °C"),
        ("second_value", "-200.0..800.0 °C")),
    "qv4710_get_config_scale_ui_input": ("handle", ("kind", SWITCH)) + _outputs(4),
    "qv4710_set_config_temp_coefficient": ("handle", ("number", "1..10"), "value"),
    "qv4710_get_config_temp_coefficient": ("handle", ("number", "1..10"), ""),
    "qv4710_set_active_temp_coefficient": ("handle", ("number", "1..10")),
    "qv4710_get_active_temp_coefficient": ("handle", ""),
    "qv4710_set_config_comparator_mode": ("handle",) + _switches("enabled", "relative", "fault_setting"),
    "qv4710_get_config_comparator_mode": ("handle",) + _outputs(3),
    "qv4710_set_config_2_limit_comparator": ("handle", "lower", "upper"),
    "qv4710_get_config_2_limit_comparator": ("handle",) + _outputs(2),
    "qv4710_set_config_4_limit_comparator": ("handle", "limit1", "limit2", "limit3", "limit4"),
    "qv4710_get_config_4_limit_comparator": ("handle",) + _outputs(4),
    "qv4710_comparator_2_limit_report": ("handle",) + _outputs(3),
    "qv4710_comparator_4_limit_report": ("handle",) + _outputs(5),
    "qv4710_comparator_clear": ("handle",),
    "qv4710_set_envelope_state": ("handle", ("envelope", SWITCH)),
    "qv4710_get_envelope_state": ("handle", ""),
    "qv4710_envelope_read_report": ("handle",) + _outputs(3),
    "qv4710_envelope_clear": ("handle",),
    "qv4710_set_datalogger_state": ("handle", ("enabled", SWITCH)),
    "qv4710_get_datalogger_state": ("handle", ""),
    "qv4710_set_datalogger_name": ("handle", BLOCK, ("name", NAME, -4)),
    "qv4710_get_datalogger_name": ("handle", BLOCK, ""),
    "qv4710_set_datalogger_block_size": ("handle", BLOCK, ("size", "0..20000")),
    "qv4710_get_datalogger_block_size": ("handle", BLOCK, ""),
    "qv4710_set_datalogger_filter": ("handle", BLOCK, ("type", "0..5"), ("n", "2..9999"),
                                     ("hours", "0..99", -7), ("minutes", "0..59", -8),
                                     ("seconds", "0..59", -9), ("delta", "0.00001..200000.0 ohm", -10)),
    "qv4710_get_datalogger_filter": ("handle", BLOCK) + _outputs(6),
    "qv4710_datalogger_clear_block": ("handle", BLOCK),
    "qv4710_set_active_datalogger_block": ("handle", ("by_name", SWITCH), ("block", "0..31", -3),
                                           ("name", NAME, -4)),
    "qv4710_get_active_datalogger_block": ("handle", ""),
    "qv4710_datalogger_read_num_counts": ("handle", BLOCK, ""),
    "qv4710_datalogger_read_block": ("handle", BLOCK, ("index", "1..20000")) + _outputs(3),
    "qv4710_datalogger_read_eval_values": ("handle", BLOCK) + _outputs(4),
    "qv4710_set_config_device_access": ("handle",) + tuple(
        (name, SWITCH, -code) for name, code in zip(_DEVICE_ACCESS, _DEVICE_ACCESS_CODES)),
    "qv4710_get_config_device_access": ("handle",) + _outputs(19),
    "qv4710_set_config_printer_state": ("handle", ("on", SWITCH)),
    "qv4710_set_config_printer_mode": (
        "handle",) + _switches("print_temperature", "print_number", "print_label", "print_time",
                               "print_date") + (
        ("header_interval", "1..1000"), ("label", NAME), ("hours", "0..99"), ("minutes", "0..59"),
        ("seconds", "0..59")),
    "qv4710_get_config_printer_mode": ("handle",) + _outputs(10),
    "qv4710_printer_counter_reset": ("handle",),
    "qv4710_set_config_memory": ("handle", SLOT),
    "qv4710_get_config_memory": ("handle", SLOT),
    "qv4710_set_config_memory_label": ("handle", SLOT, ("name", NAME)),
    "qv4710_get_config_memory_label": ("handle", SLOT, ""),
    "qv4710_system_set_register": ("handle",) + _switches("first", "second", "third"),
    "qv4710_system_get_register": ("handle",) + _outputs(4),
    "qv4710_system_date_time": ("handle", ("when.hour", "0..23"), ("when.minute", "0..59"),
                                ("when.second", "0..59"), ("when.day", "1..31"), ("when.month", "1..12"),
                                ("when.year", "1900..3000")),
    "qv4710_system_keyboard": ("handle", ("locked", SWITCH)),
    "qv4710_cal_state": ("handle", ("state", SWITCH)),
    "qv4710_cal_fres": ("handle", ("range", "0..6"), "reference_value"),
    "qv4710_cal_20mV_mode": ("handle", ("point", SWITCH)),
    "qv4710_cal_20mV_init": ("handle",),
    "qv4710_cal_20mV": ("handle", "first", "second", "third"),
    "qv4710_cal_voltage_mode": ("handle", ("point", SWITCH)),
    "qv4710_cal_voltage_init": ("handle",),
    "qv4710_cal_voltage": ("handle", "first", "second"),
    "qv4710_cal_current": ("handle", "value"),
    "qv4710_cal_pt100_mode": ("handle", ("point", SWITCH), "value"),
    "qv4710_cal_pt100": ("handle",),
    "qv4710_get_cal_status": ("handle", ""),
    "qv4710_spoll": ("handle", ""),
    "qv4710_read_std_event_reg": ("handle", ""),
    "qv4710_read_quest_reg": ("handle", ""),
    "qv4710_read_quest_fres_reg": ("handle", ""),
    "qv4710_read_oper_event_reg": ("handle", ""),
    "qv4710_system_error": ("handle",),
    "qv4710_get_exe_error": ("handle",),
}

# Codes that name a relation of two arguments: (first position, second position, what).
RELATIONS: dict[str, dict[int, tuple[int, int, str]]] = {
    "qv4710_set_config_auto_range": {-4: (2, 3, "below")},
}


def _parameter(position: int, entry: Entry) -> Parameter:
    if isinstance(entry, str):
        if entry == "handle":
            return Parameter(position, entry, HANDLE, -1)
        return Parameter(position, entry)
    name, allowed, *code = entry
    return Parameter(position, name, allowed, code[0] if code else -position)


PARAMETERS: dict[str, tuple[Parameter, ...]] = {
    operation: tuple(_parameter(position, entry) for position, entry in enumerate(entries, start=1))
    for operation, entries in _TABLE.items()
}


def parameter(operation: str, position: int) -> Optional[Parameter]:
    """The argument at a position (1 the first) of an operation."""
    parameters = PARAMETERS.get(operation, ())
    return parameters[position - 1] if 0 < position <= len(parameters) else None


def refused(operation: str, code: int) -> Optional[Parameter]:
    """The argument a negative code of an operation refuses."""
    for p in PARAMETERS.get(operation, ()):
        if p.code == code:
            return p
    return None
