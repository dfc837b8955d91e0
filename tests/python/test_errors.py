"""Status codes as exceptions: the Python table follows qv4710.h, each code
becomes the class and C name that fit it, with the driver's own text."""

import os
import re
import unittest
from pathlib import Path

import ohmsentrix
from ohmsentrix import errors
from ohmsentrix.errors import Status

HEADER = Path(os.environ.get("OMX_SOURCE_DIR", Path(__file__).resolve().parents[2])) / "driver" / "qv4710.h"


def header_status_codes() -> dict[str, int]:
    text = HEADER.read_text(encoding="utf-8")
    body = re.search(r"enum qv4710_status\s*\{(.*?)\};", text, re.S).group(1)
    body = re.sub(r"/\*.*?\*/", "", body, flags=re.S)
    return {m.group(1): int(m.group(2)) for m in re.finditer(r"QV4710_(\w+)\s*=\s*(-?\d+)", body)}


class StatusTable(unittest.TestCase):
    def test_every_code_of_the_header_and_no_other(self):
        codes = header_status_codes()
        self.assertGreater(len(codes), 40)
        self.assertEqual({name: Status[name].value for name in Status.__members__}, codes)


class Exceptions(unittest.TestCase):
    def test_class_and_name_by_code_and_operation(self):
        serial_ok = {"port": 1, "baud_rate": 9600, "timeout": 10.0, "reset": 0}
        cases = [
            # code, operation, context, class, name
            (-1, "qv4710_set_config_range", None, errors.ArgumentError, "QV4710_BAD_HANDLE"),
            (-2, "qv4710_set_config_range", None, errors.ArgumentError, "QV4710_BAD_ARGUMENT(2)"),
            (-20, "qv4710_set_config_device_access", None, errors.ArgumentError, "QV4710_BAD_ARGUMENT(20)"),
            (-1, "qv4710_init_gpib", None, errors.ArgumentError, "QV4710_BAD_ARGUMENT(1)"),
            # init_serial: a number both an argument and a serial-port code is
            # the argument's only when that argument is out of range
            (-2, "qv4710_init_serial", dict(serial_ok, baud_rate=50), errors.ArgumentError,
             "QV4710_BAD_ARGUMENT(2)"),
            (-2, "qv4710_init_serial", serial_ok, errors.LinkError, "QV4710_SERIAL_INVALID_PORT"),
            (-3, "qv4710_init_serial", dict(serial_ok, timeout=-1.0), errors.ArgumentError,
             "QV4710_BAD_ARGUMENT(3)"),
            (-3, "qv4710_init_serial", serial_ok, errors.LinkError, "QV4710_SERIAL_PORT_NOT_OPEN"),
            (-6, "qv4710_init_serial", serial_ok, errors.LinkError, "QV4710_SERIAL_NO_DEVICE"),
            (-10, "qv4710_init_serial", serial_ok, errors.LinkError, "QV4710_SERIAL_PERMISSION_DENIED"),
            (-99, "qv4710_init_serial", serial_ok, errors.LinkError, "QV4710_SERIAL_TIMEOUT"),
            (-7, "qv4710_init_serial", dict(serial_ok, reset=2), errors.ArgumentError, "QV4710_BAD_ARGUMENT(7)"),
            (-5, "qv4710_close", None, errors.LinkError, "QV4710_SERIAL_IO_ERROR"),
            (-1, "qv4710_close", None, errors.ArgumentError, "QV4710_BAD_HANDLE"),
            (220, "qv4710_init_gpib", None, errors.LinkError, "QV4710_NO_SLOT"),
            (231, "qv4710_receive_scpi", None, errors.LinkError, "QV4710_READ_FAILED"),
            (235, "qv4710_send_scpi", None, errors.LinkError, "QV4710_PROTOCOL_ERROR"),
            (238, "qv4710_get_envelope_state", None, errors.LinkError, "QV4710_REPLY_UNREADABLE"),
            (240, "qv4710_meas_start", None, errors.DriverBusy, "QV4710_BUSY"),
            (300, "qv4710_send_scpi", None, errors.CommandRefused, "QV4710_REFUSED"),
            (301, "qv4710_meas_read_string", None, errors.NoValue, "QV4710_NO_VALUE"),
            (301, "qv4710_receive_scpi", None, errors.NoValue, "QV4710_NO_REPLY"),
            (302, "qv4710_meas_read", None, errors.NotMeasuring, "QV4710_NOT_MEASURING"),
            (303, "qv4710_meas_read", None, errors.LinkError, "QV4710_SRQ_WAIT_FAILED"),
            (310, "qv4710_meas_read_string", None, errors.FourWireCondition, "QV4710_FRES_TEMP_COMPENSATION"),
            (314, "qv4710_meas_read_string", None, errors.FourWireCondition, "QV4710_FRES_OVERDRIVEN"),
            (317, "qv4710_meas_read_string", None, errors.FourWireCondition, "QV4710_FRES_MEAS_VOLTAGE_OVER"),
            (318, "qv4710_meas_read_string", None, errors.OverRange, "QV4710_OVER_RANGE"),
            (330, "qv4710_set_config_2_limit_comparator", None, errors.LimitsNotAcknowledged,
             "QV4710_LIMITS_NOT_ACKNOWLEDGED"),
        ]
        for code, operation, context, cls, name in cases:
            with self.subTest(code=code, operation=operation):
                e = errors.error_for(code, operation, "text", context)
                self.assertIs(type(e), cls)
                self.assertEqual((e.code, e.name, e.operation, e.text), (code, name, operation, "text"))
                self.assertIsInstance(e, ohmsentrix.DriverError)
                self.assertIn(name, str(e))

    def test_argument_errors_are_value_errors_with_their_position(self):
        e = errors.error_for(-4, "qv4710_set_config_auto_range", "text")
        self.assertIsInstance(e, ValueError)
        self.assertEqual(e.position, 4)

    def test_four_wire_conditions_know_their_bit(self):
        for code, bit in [(310, 7), (313, 4), (317, 0)]:
            with self.subTest(code=code):
                self.assertEqual(errors.error_for(code, "qv4710_meas_read", "").bit, bit)

    def test_texts_come_from_the_driver_as_utf8(self):
        self.assertEqual(ohmsentrix.status_text(314), "Übersteuert")
        self.assertEqual(ohmsentrix.status_text(0), "Kein Fehler")
        self.assertIn("Argument 3", ohmsentrix.status_text(-3))

    def test_a_failed_call_raises_with_the_drivers_text(self):
        # handle 11 is refused by the driver before anything is sent
        with self.assertRaises(errors.ArgumentError) as caught:
            ohmsentrix.Instrument(11, "RS-232", ("serial", 99), "").range
        e = caught.exception
        self.assertEqual((e.code, e.name, e.operation), (-1, "QV4710_BAD_HANDLE", "qv4710_get_config_range"))
        self.assertEqual(e.text, ohmsentrix.status_text(-1))
        self.assertIs(e.status, Status.BAD_HANDLE)


if __name__ == "__main__":
    unittest.main()
