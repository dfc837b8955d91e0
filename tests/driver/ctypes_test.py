"""The driver loaded by Python's ctypes talks to an instrument on a
pseudo-terminal: the identification query with its whole handshake."""
import ctypes
import os
import sys
import threading
import tty

STX, ETX, EOT, ACK = b"\x02", b"\x03", b"\x04", b"\x06"
IDN = b"quorvel,Ohmsentrix 4710,P123,0497,1.0"


def read_exactly(fd, n):
    data = b""
    while len(data) < n:
        data += os.read(fd, n - len(data))
    return data


def instrument(master, problems):
    try:
        frame = STX + b"*IDN?\n" + ETX
        got = read_exactly(master, len(frame))
        if got != frame:
            problems.append("frame %r" % got)
            return
        os.write(master, ACK)
        if read_exactly(master, 1) != EOT:
            problems.append("no reply request")
            return
        os.write(master, STX + IDN + b"\r\n" + ETX)
        if read_exactly(master, 1) != ACK:
            problems.append("no closing ACK")
            return
        os.write(master, EOT)
    except OSError as e:
        problems.append(str(e))


def main():
    lib = ctypes.CDLL(sys.argv[1])
    master, slave = os.openpty()
    tty.setraw(slave)
    os.environ["OHMSENTRIX_COM2"] = os.ttyname(slave)
    problems = []
    peer = threading.Thread(target=instrument, args=(master, problems), daemon=True)
    peer.start()

    idn = ctypes.create_string_buffer(300)
    handle = ctypes.c_int(0)
    lib.qv4710_init_serial.argtypes = [ctypes.c_int, ctypes.c_int, ctypes.c_double, ctypes.c_char_p,
                                       ctypes.c_int, ctypes.POINTER(ctypes.c_int)]
    rc = lib.qv4710_init_serial(2, 9600, 2.0, idn, 0, ctypes.byref(handle))
    peer.join(5)
    driver_error = ctypes.c_int.in_dll(lib, "driver_error").value
    ok = rc == 0 and driver_error == 0 and idn.value == IDN and handle.value == 1 and not problems
    print("init %d, driver_error %d, handle %d, idn %r, problems %r" % (rc, driver_error, handle.value, idn.value, problems))
    if lib.qv4710_close(handle) != 0:
        ok = False
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
