#!/usr/bin/env python3
"""The driver's query exchange written with pyserial, as a script would do it:
frame out, ACK back, EOT out, reply up to ETX back, ACK out, EOT back.
Prints the exchanges per second and the script's own processor time per
exchange in microseconds.

    pyserial_exchange.py DEVICE COUNT
"""
import sys
import time

import serial

STX, ETX, EOT, ACK = b"\x02", b"\x03", b"\x04", b"\x06"


def main():
    device, count = sys.argv[1], int(sys.argv[2])
    frame = STX + b"DAT:STAT?\n" + ETX
    with serial.Serial(device, 38400, timeout=10) as port:
        start = time.perf_counter()
        cpu_start = time.process_time()
        for _ in range(count):
            port.reset_input_buffer()
            port.write(frame)
            if port.read(1) != ACK:
                sys.exit("no ACK")
            port.write(EOT)
            reply = port.read_until(ETX)
            if not reply.startswith(STX) or not reply.endswith(ETX):
                sys.exit("no reply")
            port.write(ACK)
            if port.read(1) != EOT:
                sys.exit("no EOT")
        wall = time.perf_counter() - start
        cpu = time.process_time() - cpu_start
        print(count / wall, cpu / count * 1e6)


if __name__ == "__main__":
    main()
