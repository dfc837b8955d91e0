#!/usr/bin/env python3
"""Measure with an Ohmsentrix 4710 from Python and sort the values by two limits.

    python3 measure.py --serial 1 --seconds 5 --limits 12.0 12.6
    python3 measure.py --gpib 10 --count 20

COM port n is the device in OHMSENTRIX_COM<n> when that is set (for example
/dev/ttyUSB0), else /dev/ttyS<n-1>; --serial also takes a device name.
"""

import argparse
import collections

import ohmsentrix


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    link = parser.add_mutually_exclusive_group(required=True)
    link.add_argument("--serial", metavar="PORT", help="COM port number or serial device")
    link.add_argument("--gpib", type=int, metavar="ADDRESS", help="GPIB primary address")
    parser.add_argument("--baud", type=int, default=9600, help="baud rate of --serial")
    parser.add_argument("--count", type=int, default=10, help="values to measure")
    parser.add_argument("--seconds", type=float, help="measure for this long instead")
    parser.add_argument("--limits", type=float, nargs=2, metavar=("LOWER", "UPPER"),
                        help="comparator limits in ohm")
    args = parser.parse_args()

    try:
        if args.serial is not None:
            port = int(args.serial) if args.serial.isdigit() else args.serial
            meter = ohmsentrix.open_serial(port, baud_rate=args.baud)
        else:
            meter = ohmsentrix.open_gpib(args.gpib)
    except ohmsentrix.DriverError as e:
        print(f"no connection: {e.name}: {e.text}")
        return 1

    with meter:
        print("instrument:", meter.identification)
        if args.limits:
            meter.limits = tuple(args.limits)
            meter.comparator = True
        readings = meter.measure_for(args.seconds) if args.seconds else meter.measure_n(args.count)
        classes = collections.Counter()
        for r in readings:
            name = r.comparator_class.value if r.comparator_class else "-"
            classes[name] += 1
            print(f"{r.elapsed:8.3f} s  {r.ohm:14.6f} ohm  {name}")
        if readings:
            values = [r.ohm for r in readings]
            print(f"{len(values)} values, mean {sum(values) / len(values):.6f} ohm,"
                  f" from {min(values):.6f} to {max(values):.6f} ohm")
        if args.limits:
            print("classes:", dict(classes))
    return 0


if __name__ == "__main__":
    raise SystemExit(main())
