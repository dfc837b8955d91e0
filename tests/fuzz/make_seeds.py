# Writes the seed corpora of the fuzz targets (corpus/<target>/); run from tests/fuzz.
# The seeds are kept in the repository; inputs that found a fault are added
# beside them by hand, under a name that says what they found.
import struct, os
base = 'corpus'
def put(name, fname, data):
    d = os.path.join(base, name); os.makedirs(d, exist_ok=True)
    open(os.path.join(d, fname), 'wb').write(data)

def cstr(s, n):
    b = s.encode('latin-1')[:n-1]
    return b + b'\0' * (n - len(b))

def image(firmware='V1210', active_block=3, count=120, stats=('12.3456OHM','12.3400OHM','12.3428OHM','0.0021OHM')):
    b = bytearray(3900)
    b[0:4] = struct.pack('<i', 1)
    b[4:34] = cstr('quorvel', 30); b[34:84] = cstr('Ohmsentrix 4710', 50)
    b[84:99] = cstr('471012345', 15); b[99:114] = cstr(firmware, 15); b[114:132] = cstr('1.07', 18)
    b[132:188] = struct.pack('<12id', 3, 1, 7, 0, 1, 10, 0, 1, 0, 3, 3, 0, 0.0)
    b[188+904:188+908] = struct.pack('<i', active_block)
    for k in range(32):
        o = 188 + 908 + 30 * k; b[o:o+30] = cstr('BLOCK_%d' % k, 30)
    b[188+1996:188+2000] = struct.pack('<i', count)
    for k, s in enumerate(stats):
        o = 188 + 2036 + 30 * k; b[o:o+30] = cstr(s, 30)
    b[2444:2460] = struct.pack('<4i', 1, 0, 0, 2)
    b[2460:2492] = struct.pack('<4d', 20.0, 15.0, 10.0, 8.0)
    for k in range(33):
        o = 2828 + 4 + 30 * k; b[o:o+30] = cstr('SETUP_%d' % k, 30)
    return bytes(b)

put('config_file', 'instrument_state.cfg', image())
put('config_file', 'older_generation.cfg', image(firmware='V0396', active_block=40, count=-5))
put('config_file', 'short.cfg', image()[:1000])
put('config_file', 'empty.cfg', b'')
put('backup_file', 'complete.bak', b''.join(image(active_block=k % 32) for k in range(32)))
put('backup_file', 'one_slot_short.bak', b''.join(image() for k in range(31)) + image()[:3899])

com = struct.pack('<hhii', 1, 1, 10, 9600) + b'\0' * 24 + struct.pack('<iiii', 0, 2, 300, 300) + b'\0' * 4
put('com_setup', 'rs232_com1.stp', com)
put('com_setup', 'gpib_short.stp', struct.pack('<hhii', 0, 3, 22, 19200))
put('com_setup', 'empty.stp', b'')

put('port_mapping', 'two_ports.stp', b'COM1=/dev/ttyUSB0\nCOM2=/dev/pts/3\r\n')
put('port_mapping', 'odd_lines.stp', b'COM0=/dev/x\nCOM17=/dev/y\nCOM=/dev/z\nCOMx=\nCOM3=   \nCOM4=/dev/ttyS9\n')

def paths(ps):
    return b''.join(cstr(p, 260) for p in ps)
put('file_paths', 'four_folders.stp', paths(['Backup', 'Config', 'Measurement Values', 'Datalogger']))
put('file_paths', 'short.stp', paths(['Backup'])[:500])

shipped = '../../data/format.for/'
put('export_settings', 'shipped.bin', open(shipped + 'export.exp', 'rb').read() + b'\0' + open(shipped + 'user.for', 'rb').read())
put('export_settings', 'tabulator.bin', open(shipped + 'export.exp', 'rb').read() + b'\0' + open(shipped + 'tabulator.for', 'rb').read())
put('export_settings', 'many_types.bin', b''.join(b'Type%d   t%d.for\n' % (k, k) for k in range(12)) + b'\0' + b'-1\n.csvx\n\n\n')

for k, t in enumerate([b'12.3456OHM', b'1.2E+3', b'-0.5KOHM', b'  +7.5e-3 MOHM', b'>>>', b'9.9E37OHM', b'0x1F', b'200MOHM', b'1e400', b'12,34 kOhm']):
    put('number_text', 'value_%02d.txt' % k, t)

for k, t in enumerate([b'FIX', b'AUTO', b'200MOHM', b'pt100', b'UINP', b'MOV', b'NOFAIL', b'DELTA', b'0.0005', b'', b'XVAL ']):
    put('setting_keywords', 'reply_%02d.txt' % k, t)

new = b','.join(b'12.3456%dOHM,24,12,2012,13,45,12,%02d' % (k, k) for k in range(7))
old = b','.join(b'1.2345%dKOHM,24,12,97,13,45,12,%02d' % (k, k) for k in range(7))
put('logger_lines', 'dated_new.txt', b'\x01' + new)
put('logger_lines', 'dated_old.txt', b'\x00' + old)
put('logger_lines', 'values_only.txt', b'\x01' + b','.join(b'12.3456%dOHM' % k for k in range(20)))

put('driver_replies', 'status.txt', b'\x00' + b'16\n0\n80\n256\n-222,"Data out of range"\n0,"No error"\n16\n-100,"Command error"\n0,"No error"')
put('driver_replies', 'settings.txt', b'\x06' + b'MOV\n10\nREAL\n1\n1\n3\n2\n200MOHM\n20OHM,200KOHM\n1\n12.3456\n1\n1,1,1,1,1,1,1,1\n0.5')
put('driver_replies', 'value.txt', b'\x0c' + b'256\n12.3456OHM\n256\n>>>OHM\n16\n0\n20')
put('driver_replies', 'logger.txt', b'\x1c' + b'1\nBLOCK_5\n1000\nXVAL,2,0,0,1,0.001\n5\n120\n12.3456OHM,24,12,2012,13,45,12,50\n12.3OHM,12.4OHM,12.35OHM,0.01OHM')

def frame(t): return b'\x02' + t + b'\r\n\x03'
q = lambda t: b'\x06' + b'\xff' + frame(t) + b'\xff' + b'\x04'
put('serial_frames', 'command.bin', bytes([0]) + b'\x06')
put('serial_frames', 'query.bin', bytes([1]) + q(b'quorvel,Ohmsentrix 4710,471012345,V1210,1.07'))
put('serial_frames', 'value.bin', bytes([2]) + q(b'256') + b'\xff' + q(b'12.3456OHM'))
put('serial_frames', 'over_range.bin', bytes([2]) + q(b'256') + b'\xff' + q(b'>>>OHM') + b'\xff' + q(b'20'))
put('serial_frames', 'error_queue.bin', bytes([3]) + q(b'-222,"Data out of range"') + b'\xff' + q(b'0,"No error"'))
put('serial_frames', 'logger_entry.bin', bytes([4]) + q(b'12.3456OHM,24,12,2012,13,45,12,50'))
put('serial_frames', 'refused_and_late.bin', bytes([1 + 8 * 2]) + b'\x15' + b'\xff' + b'\x06\x02late\r\n\x03' + b'\xff\x04')
# Replies that name their query (0xFE), one of them late (0xFD): the second
# *IDN? (input byte 11: two of them) must not take the first one's reply,
# which comes during its exchange.
put('serial_frames', 'marked_query.bin', bytes([1]) + q(b'\xfe'))
put('serial_frames', 'late_reply.bin', bytes([11]) + b'\x06\xff\xfd' + frame(b'\xfe') + b'\xff\x06\xff\xff\x04')

put('sim_commands', 'settings.txt', b'\x00*IDN?\nSENS:FRES:RANG 3\nSENS:FRES:RANG?\nDATa:SIZE 5,100\nDATa:SIZE? 5\nCALC:LIM:LOW 10;:CALC:LIM:UPP 15\n:SYST:ERR?\nIN\nFE?\nDV? 0,1')
put('sim_commands', 'frames.bin', b'\x07' + b'\x02*IDN?\n\x03\x04\x06' + b'\x02SYST:ERR?\n\x03\x04\x06')

# Found by fuzzing: a statistics text that fills its field without a
# terminator, its unit within the field's last ten bytes (the display form
# read the unit past the field).
full = bytearray(image())
full[188 + 2126:188 + 2156] = b'0.00000000000000000000000012OHM'[:30]
put('config_file', 'statistics_text_filling_its_field_by_hand.cfg', bytes(full))

# The USB-GPIB adapter library: each line the library sends answered in turn
# (0xFF between the answers): the version, the set-up (nothing), the query
# (nothing to its address, time-out, EOI and data lines), its reply, again
# without an end byte, a serial poll, a service request.
idn = b'quorvel,Ohmsentrix 4710,471012345,V1210,1.07\r\n'
adapter = [b'Prologix GPIB-USB Controller version 6.107\r\n'] + [b''] * 4 + [b''] * 4 + [idn] + [b'', idn] + [b'16\r\n', b'1\r\n', b'80\r\n']
put('usbgpib_replies', 'adapter.bin', b'\xff'.join(adapter))
put('usbgpib_replies', 'loopback.bin', b'\xff'.join([b'++ver\n', b'++mode 1\n', b'++auto 0\n']))
liar = list(adapter)
liar[9], liar[12], liar[13], liar[14] = b'++read 10\n', b'12abc\r\n', b'1x\r\n', b'256\r\n'
put('usbgpib_replies', 'wrong_forms.bin', b'\xff'.join(liar))
put('usbgpib_replies', 'talking.bin', b'\xff'.join([b'AAAA\nAAAA\nAAAA\n', b'A' * 300]))

# The simulator's USB-GPIB adapter: set-up, addressed query and reads,
# escapes, settings out of range.
put('sim_usb_gpib_adapter', 'session.bin', b'++ver\n++mode 1\n++auto 0\n++eos 3\n++eot_enable 0\n++addr 10\n*IDN?\x1b\n\n\xff++read 10\n\xff++spoll\n++srq\n++clr\n')
put('sim_usb_gpib_adapter', 'out_of_range.bin', b'++addr 31\n++eos 9\n++read_tmo_ms 0\n++eot_char 300\n++mode -1\n\xff++read eoi\n++auto 1\nFE?\n')
put('sim_usb_gpib_adapter', 'escapes.bin', b'++addr 10\r\n\x1b\x1b\x1b+\x1b\r\x1b\n\n\xff\x1b')

# The simulator's value script.
put('sim_script', 'values.txt', b'12.3456\n12.3460\n\n12.3449\r\n1.5e3\n')
put('sim_script', 'no_numbers.txt', b'nan\ninf\n-inf\n1e999\nzwoelf\n')
put('sim_script', 'empty.txt', b'')

# GpibAdapter.stp.
put('gpib_access', 'adapter.stp', b'ACCESS=USB-ADAPTER\nDEVICE=/dev/ttyUSB0\n')
put('gpib_access', 'library.stp', b'ACCESS=LIBRARY\r\nDEVICE=/dev/omx4710\r\n')
put('gpib_access', 'odd.stp', b'ACCESS\nDEVICE=\n=USB-ADAPTER\nACCESS = USB-ADAPTER \nDEVICE =  /dev/ttyACM0  \n')

# Fenster.ini.
put('window_settings', 'remembered.ini', b'[Hauptfenster]\nGeometrie=@ByteArray(\\x1\\xd9\\xd0\\xcb\\0\\x3\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\x4K\\0\\0\\x2\\xcf)\n\n[Messfenster]\nZeitachse=2\nWerteachse=1\nAnsicht=1\n')
put('window_settings', 'out_of_range.ini', b'[Messfenster]\nZeitachse=7\nWerteachse=-1\nAnsicht=2\n[Hauptfenster]\nGeometrie=@ByteArray(xyz)\n')
