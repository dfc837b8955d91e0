/*
 * qv4710 - instrument driver for the Ohmsentrix 4710 four-wire resistance meter.
 *
 * A plain C interface, usable from C, C++, Python ctypes or LabVIEW; a
 * program that uses it needs neither C++ nor Qt. Link with -lqv4710
 * (pkg-config qv4710, or find_package(qv4710) and qv4710::qv4710 in CMake).
 *
 *
 * HANDLES
 *
 * qv4710_init_serial() or qv4710_init_gpib() connects to an instrument, reads
 * its identification and hands out an instrument handle, 1..10. Every other
 * operation takes that handle first. The handle stays valid until
 * qv4710_close(). Opening the same COM port or GPIB address again gives the
 * same handle back.
 *
 * One interface at a time: each init switches the whole driver to its
 * interface (interface_is_serial), also when it fails. After a GPIB init,
 * exchanges on an RS-232 handle go over GPIB; do not mix the two.
 *
 *
 * STATUS CODES
 *
 * Every operation returns an integer status (enum qv4710_status below),
 * QV4710_OK (0) on success, and leaves the same status in driver_error (the
 * exceptions are named with their operation). qv4710_status_text() gives a
 * German text for each code.
 *
 * Arguments are checked first, in argument order, before anything is sent:
 * the first argument out of its range ends the operation with
 * QV4710_BAD_ARGUMENT(n), n its position (1 the handle: QV4710_BAD_HANDLE).
 * The ranges are given with each operation below as "name lo..hi"; an
 * argument without a range is not checked. Nothing was sent to the
 * instrument when such a code comes back.
 *
 * An operation that sends several commands or queries sends them in the order
 * given; the first failing exchange ends it with that exchange's code (the
 * commands before it are applied in the instrument, the queries before it
 * have written their outputs; later outputs are untouched). Nothing is
 * retried. The exchange codes are those of the transport (QV4710_WRITE_FAILED,
 * QV4710_READ_FAILED, QV4710_PROTOCOL_ERROR, QV4710_REPLY_TOO_LONG, and over
 * RS-232 QV4710_REFUSED and QV4710_NO_REPLY).
 *
 * Replies are read leniently: a keyword the operation does not know leaves
 * its output unchanged, except for the two-valued averaging type, load type,
 * resolution and fault setting, where anything but the first keyword reads
 * as 1; a number that is not there reads as 0.
 *
 *
 * UNITS AND TEXTS
 *
 * Resistances (limits, reference value, logger delta, calibration values) are
 * doubles in ohm; temperatures in degrees Celsius; transducer inputs in volt
 * or milliampere; times in hours, minutes and seconds. Doubles are sent with
 * six decimals ("%f").
 *
 * The instrument's texts are single-byte (Latin-1). Value texts are a number
 * followed by a unit word: "OHM", "MOHM" (milliohm) or "KOHM", for example
 * "12.3456OHM" or "150.0000MOHM"; convert_string_to_value() turns them into
 * ohm. Range numbers: 0 automatic selection, 1..7 the fixed ranges 200 mOhm,
 * 2 Ohm, 20 Ohm, 200 Ohm, 2 kOhm, 20 kOhm, 200 kOhm (the instrument names
 * them "200MOHM", "2OHM", "20OHM", "200OHM", "2KOHM", "20KOHM", "200KOHM").
 *
 * Buffers: every text the driver writes is cut to the size given here and
 * always terminated. Names and labels the driver sends hold at most ten
 * characters and no control character, ';', ',' or '"'; their blanks are sent
 * as "_", and the caller's own buffer is changed to match.
 *
 *
 * TIMING AND THREADS
 *
 * The driver adds no pauses of its own; the only waits are the time-outs of
 * the link (the program uses 10 s on both links). One call at a time: a call
 * made while another one runs (from the wait hook or from another thread) is
 * refused with QV4710_BUSY and changes nothing; serialize calls from several
 * threads yourself.
 *
 *
 * THE LINKS
 *
 * RS-232: 8 data bits, no parity, one stop bit, the baud rate given at init
 * (it must match the instrument's). COM port n is the device in the
 * environment variable OHMSENTRIX_COM<n> when that is set, else the device
 * given with qv4710_set_port_device(), else /dev/ttyS<n-1> (COM<n> on
 * Windows). Each command is framed STX text LF ETX and answered ACK (NAK:
 * refused, EOT: nothing to do); a reply is asked for with EOT and comes as
 * STX reply CR LF ETX.
 *
 * GPIB: the driver loads an NI-488.2-compatible library at run time, the file
 * named by OHMSENTRIX_GPIB_LIBRARY, else libgpib.so.0 (Linux GPIB) or NI's
 * libgpibapi.so (ni4882.dll on Windows). Without one, qv4710_init_gpib()
 * returns QV4710_NO_SLOT.
 */
#ifndef QV4710_H
#define QV4710_H

#if defined(_WIN32)
#if defined(QV4710_BUILD)
#define QV4710_API __declspec(dllexport)
#else
#define QV4710_API __declspec(dllimport)
#endif
#else
#define QV4710_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Sizes (characters, terminator included) of the texts the driver writes. */
#define QV4710_REPLY_SIZE 300      /* identification, replies, measured value texts */
#define QV4710_NAME_SIZE 30        /* data logger block names, slot names */
#define QV4710_LABEL_SIZE 12       /* printer label */
#define QV4710_REPORT_SIZE 30      /* envelope report fields, statistics texts */
#define QV4710_UNIT_SIZE 32        /* unit of qv4710_meas_read */
#define QV4710_VALUE_TEXT_SIZE 34  /* value text of qv4710_datalogger_read_block */
#define QV4710_DATE_SIZE 11        /* date text of qv4710_datalogger_read_block */
#define QV4710_TIME_SIZE 15        /* time text of qv4710_datalogger_read_block */

/* Status codes. */
enum qv4710_status {
    QV4710_OK = 0,

    /* -1 .. -20: an argument out of range; the number is the argument's
     * position (QV4710_BAD_ARGUMENT(n)), -1 always the handle (the first
     * argument of the init operations). Nothing was sent. */
    QV4710_BAD_HANDLE = -1,
    QV4710_BAD_ARGUMENT_FIRST = -1,
    QV4710_BAD_ARGUMENT_LAST = -20,

    /* Errors of the serial line, from opening, closing or setting the
     * time-out of a port. Some coincide with argument codes; the operation
     * that returned them tells which is meant. */
    QV4710_SERIAL_INVALID_PORT = -2,
    QV4710_SERIAL_PORT_NOT_OPEN = -3,
    QV4710_SERIAL_UNKNOWN = -4,          /* the port could not be opened */
    QV4710_SERIAL_IO_ERROR = -5,
    QV4710_SERIAL_NO_DEVICE = -6,        /* no such device */
    QV4710_SERIAL_BUSY = -8,             /* the device is in use */
    QV4710_SERIAL_PERMISSION_DENIED = -10,
    QV4710_SERIAL_TIMEOUT = -99,

    /* Transport. */
    QV4710_NO_SLOT = 220,            /* no free slot, or no GPIB device (also: no GPIB library) */
    QV4710_CLOSE_NO_PORT = 221,      /* RS-232 close of a slot that holds no port */
    QV4710_GPIB_CLEAR_FAILED = 224,  /* GPIB device clear failed */
    QV4710_WRITE_FAILED = 230,       /* writing a message failed; also a command over 300 characters */
    QV4710_READ_FAILED = 231,        /* reading failed: GPIB read, RS-232 read error, time-out or
                                        hang-up of the line */
    QV4710_GPIB_NO_DEVICE = 232,     /* the GPIB handle has no device */
    QV4710_GPIB_ADDRESS_FAILED = 233, /* setting the GPIB primary address failed */
    QV4710_GPIB_LOCAL_FAILED = 234,  /* GPIB go-to-local failed */
    QV4710_PROTOCOL_ERROR = 235,     /* RS-232: a byte or reply that the line protocol does not
                                        allow at that step (for example input left over from an
                                        earlier, late answer), or input that came while the line
                                        settled after a failed exchange; never taken as data */
    QV4710_REPLY_TOO_LONG = 236,     /* a reply longer than its buffer (RS-232: 299 bytes, GPIB:
                                        300 bytes without the end); the rest was read and dropped
                                        (RS-232: the handshake completed) */
    QV4710_GPIB_EOS_FAILED = 237,    /* setting the GPIB end-of-string mode failed */
    QV4710_REPLY_UNREADABLE = 238,   /* a reply without the number or fields asked for; the
                                        outputs are left unchanged */
    QV4710_BUSY = 240,               /* another driver call is running; this one was refused
                                        without sending anything (not stored in driver_error,
                                        which belongs to the running call) */

    /* Instrument conditions. */
    QV4710_REFUSED = 300,            /* RS-232: the instrument refused the command (NAK) */
    QV4710_NO_REPLY = 301,           /* RS-232: the instrument has nothing to send (EOT) */
    QV4710_NO_VALUE = 301,           /* no new measured value */
    QV4710_NOT_MEASURING = 302,      /* GPIB value wait: status byte 0 while not measuring */
    QV4710_SRQ_WAIT_FAILED = 303,    /* GPIB value wait: the service request wait failed or
                                        timed out, or no value came within the link's time-out
                                        as a whole */
    QV4710_POLL_FAILED = 304,        /* GPIB serial poll failed */
    /* Four-wire questionable conditions, bit 7 .. bit 0. */
    QV4710_FRES_TEMP_COMPENSATION = 310, /* bit 7 */
    QV4710_FRES_VOLTAGE_CABLE = 311,     /* bit 6 */
    QV4710_FRES_CURRENT_OSCILLATION = 312, /* bit 5 */
    QV4710_FRES_UNDERDRIVEN = 313,       /* bit 4 */
    QV4710_FRES_OVERDRIVEN = 314,        /* bit 3 */
    QV4710_FRES_CURRENT_OVER = 315,      /* bit 2 */
    QV4710_FRES_MEAS_CURRENT_OVER = 316, /* bit 1 */
    QV4710_FRES_MEAS_VOLTAGE_OVER = 317, /* bit 0 */
    QV4710_FRES_FIRST = 310,
    QV4710_FRES_LAST = 317,
    QV4710_OVER_RANGE = 318,         /* RS-232: over-range reply without a four-wire condition */
    QV4710_LIMITS_NOT_ACKNOWLEDGED = 330 /* the instrument did not acknowledge the comparator
                                            limits */
};

/* The code of an out-of-range argument at position n (1..20). */
#define QV4710_BAD_ARGUMENT(n) (-(n))

/* Module state. */
QV4710_API extern int driver_error;        /* code of the last failure */
QV4710_API extern int interface_is_serial; /* 1 RS-232, 0 GPIB: set by the last init */

/* A short German text for a status code, for messages to the user. The text
 * is UTF-8 (QString::fromUtf8), unlike the instrument's texts, which are
 * single-byte. It is a fixed string, never null, valid for the life of the
 * program. Each argument position has one text; codes the driver does not
 * return give one generic text. */
QV4710_API const char *qv4710_status_text(int status);
/* The name of a status code as this header spells it ("QV4710_READ_FAILED";
 * a negative code shared by an argument position and a serial-line code
 * names both), "QV4710_UNKNOWN" for a code the driver does not return. A
 * fixed string, never null. */
QV4710_API const char *qv4710_status_name(int status);

/* ---- Instrument handle and transport ---------------------------------- */

/* Connects to the instrument at GPIB primary address 0..30 (-1) and reads its
 * identification ("*IDN?": manufacturer,model,serial number,firmware,...) into
 * identification (QV4710_REPLY_SIZE characters); *handle receives the handle.
 * timeout_code: the NI-488.2 time-out code of every transfer, passed on
 * unchecked (13 is 10 s, 11 is 1 s, 14 is 30 s). reset 0..1 (-2): 1 sends a
 * device clear, "*RST" and "*CLS" first. Then enables the status reports the
 * value wait needs ("STAT:OPER:ENAB 256", "STAT:QUES:ENAB 528", "*SRE 136").
 * QV4710_NO_SLOT: no free handle, no GPIB library or no device;
 * QV4710_GPIB_ADDRESS_FAILED, QV4710_GPIB_EOS_FAILED (the slot then stays
 * open), QV4710_GPIB_CLEAR_FAILED; a failed exchange closes the slot again. */
QV4710_API int qv4710_init_gpib(int address, int timeout_code, int reset, char *identification,
                                int *handle);
/* Connects to the instrument on COM port 1..16 (-1) at baud_rate 1200..38400
 * (-2) with a time-out of every transfer of timeout 0.0..72000.0 seconds (-3)
 * and reads its identification as qv4710_init_gpib. reset 0..1 (-7): 1 sends
 * "*RST" first. A port that cannot be opened returns the serial-line code
 * (QV4710_SERIAL_NO_DEVICE, QV4710_SERIAL_PERMISSION_DENIED, QV4710_SERIAL_BUSY,
 * ...; -2 and -3 then mean the port, not an argument); QV4710_NO_SLOT when
 * ten ports are open. A failed exchange closes the port again. */
QV4710_API int qv4710_init_serial(int port, int baud_rate, double timeout, char *identification,
                                  int reset, int *handle);
/* Closes the handle's serial port or GPIB device. Closing twice gives
 * QV4710_CLOSE_NO_PORT (RS-232) or QV4710_GPIB_NO_DEVICE. */
QV4710_API int qv4710_close(int handle);
/* Sets the time-out of every later transfer of an open handle to timeout
 * 0.0..72000.0 seconds (-2; GPIB: the nearest time-out code), nothing sent:
 * a connection made with a short look (is an instrument there?) goes on
 * with its own time-out without asking for the identification again.
 * QV4710_CLOSE_NO_PORT (RS-232) or QV4710_GPIB_NO_DEVICE for a handle not
 * open; a serial-line code when the port refuses. */
QV4710_API int qv4710_set_timeout(int handle, double timeout);
/* GPIB: returns the instrument to front-panel operation (go to local).
 * QV4710_GPIB_NO_DEVICE, QV4710_GPIB_LOCAL_FAILED. */
QV4710_API int qv4710_local_gpib(int handle);
/* Sends an SCPI command (at most 300 characters, else QV4710_WRITE_FAILED;
 * the driver adds the line end). The handle is not checked. */
QV4710_API int qv4710_send_scpi(int handle, const char *command);
/* Sends an SCPI query and copies the reply without its line end into reply
 * (QV4710_REPLY_SIZE characters; left unchanged on failure). The handle is not
 * checked. QV4710_NO_REPLY (RS-232): the instrument had nothing to send.
 * A reply is only ever returned for its own query: over RS-232, after an
 * exchange that failed (a time-out, input the protocol does not allow) the
 * next one first waits until the line has been quiet as long as the time-out
 * (at least 20 ms, at most 1 s), dropping what comes, and counts only when
 * the line stays quiet as long after it (else QV4710_PROTOCOL_ERROR); a byte
 * where the protocol allows none, or a closing byte other than EOT, fails the
 * exchange. */
QV4710_API int qv4710_receive_scpi(int handle, const char *query, char *reply);
/* Argument checks as the operations make them: 0 when low <= value <= high,
 * else -1 with error_code left in driver_error (a NaN fails the real check). */
QV4710_API int qv4710_invalid_integer_range(int value, int low, int high, int error_code);
QV4710_API int qv4710_invalid_real_range(double value, double low, double high, int error_code);

/* ---- Instruments named by a resource string ----------------------------- */

/* The kinds of resource (qv4710_parse_resource). */
enum {
    QV4710_RESOURCE_GPIB = 0,     /* "gpib:ADDRESS", address 0..30 */
    QV4710_RESOURCE_SERIAL = 1,   /* "serial:DEVICE" or "serial:PORT", COM port 1..16 */
    QV4710_RESOURCE_USB_GPIB = 2  /* "usbgpib:DEVICE:ADDRESS", a USB-GPIB adapter */
};

/* Reads a resource string: "serial:/dev/ttyUSB0", "serial:COM3" (a serial
 * device by name), "serial:1" (COM port 1..16 as qv4710_init_serial knows
 * it), "gpib:10" (primary address 0..30), "usbgpib:/dev/ttyACM0:10" (address
 * 10 through a USB-GPIB adapter on that device); a serial resource may end
 * with "?baud=RATE" (1200..38400, default 9600). The VISA forms
 * "ASRL1::INSTR" (COM port 1) and "GPIB0::10::INSTR" (address 10 of board
 * 0) are read too. The scheme is read without regard to case. *kind receives a QV4710_RESOURCE_* kind, *number the COM
 * port (0 when a device is named) or the GPIB address, device
 * (QV4710_REPLY_SIZE characters) the device named, *baud_rate the rate.
 * Any output may be null. -1 when the text is no such resource. */
QV4710_API int qv4710_parse_resource(const char *resource, int *kind, int *number, char *device,
                                     int *baud_rate);
/* Connects to the instrument a resource string names (-1 when it names none)
 * with a time-out of every transfer of timeout 0.0..72000.0 seconds (-2; on
 * GPIB the time-out code of at least as long) and reads its identification,
 * as qv4710_init_serial and qv4710_init_gpib do, with their codes. A serial
 * device named by the resource gets a COM port that the environment and the
 * mapping leave free (QV4710_NO_SLOT when there is none). usbgpib: loads the
 * USB-GPIB adapter's library from beside this library (or omx4710/ below its
 * folder), QV4710_NO_SLOT when it is not there; gpib: uses the GPIB library
 * as qv4710_init_gpib does. */
QV4710_API int qv4710_open_resource(const char *resource, double timeout, char *identification,
                                    int *handle);
/* Looks for instruments: the COM ports the environment (OHMSENTRIX_COM<n>) or
 * the mapping give a device, the serial devices of this computer, and GPIB
 * addresses 0..30 when a GPIB library is there; each is opened with the
 * time-out timeout 0.0..72000.0 seconds (-1) and closed again. list (size
 * characters, 1.. (-3)) receives a line "RESOURCE<TAB>IDENTIFICATION\n" for
 * each that answered; QV4710_REPLY_TOO_LONG when they do not fit. Leaves
 * interface_is_serial as it was. */
QV4710_API int qv4710_list_resources(double timeout, char *list, int size);
/* The NI-488.2 time-out code (1 10 us .. 17 1000 s) of at least seconds. */
QV4710_API int qv4710_gpib_timeout_code(double seconds);

/* Serial ports: port n (1..16, else -1) names the device in OHMSENTRIX_COM<n>
 * when set, else the device given here (an empty text removes it), else the
 * platform's default (/dev/ttyS<n-1>, COM<n>). A port already open keeps its
 * device until it is opened again. */
QV4710_API int qv4710_set_port_device(int port, const char *device);
/* The device port n (1..16, else -1) stands for now; device holds
 * QV4710_REPLY_SIZE characters. */
QV4710_API int qv4710_port_device(int port, char *device);

/* While an exchange waits for the instrument, the hook (if any) is called
 * about every 20 ms on the calling thread, for example to keep a window
 * painting. A driver call made from the hook is refused with QV4710_BUSY.
 * A null hook removes it. */
QV4710_API void qv4710_set_wait_hook(void (*hook)(void));

/* After every exchange with the instrument (a command sent, a query answered,
 * and on GPIB a wait for a value or a serial poll that went unanswered) the
 * hook (if any) is called on the calling thread with the handle and the
 * exchange's status, for example to follow the state of the link. It must not
 * call the driver (such a call is refused with QV4710_BUSY). */
QV4710_API void qv4710_set_exchange_hook(void (*hook)(int handle, int status));

/* ---- Measurement configuration ----------------------------------------- */

/* Sets the measurement configuration: average_type 0..1 (-2; 0 moving,
 * 1 repeating), average_count 0..100 (-3; values averaged), load_type 0..1
 * (-4; 0 real, 1 complex/inductive), continuous 0..1 (-5; 1 continuous
 * measurement, 0 one value per qv4710_meas_start), voltage_limit 0..1 (-6;
 * 1 limits the measuring voltage to 20 mV), fres_mode 0..3 (-7; 0 reference
 * measurement after each start ("000" answers it), 1 no compensation,
 * 2 single compensation, 3 standard), nplc 0..3 (-8; integration time
 * 0 short, 1 medium, 2 long, 3 standard). Sent in the order average type,
 * count, continuous, voltage limit, load, four-wire mode, integration time. */
QV4710_API int qv4710_set_config_meas(int handle, int average_type, int average_count, int load_type,
                                      int continuous, int voltage_limit, int fres_mode, int nplc);
/* Reads the same seven settings (their values as above). */
QV4710_API int qv4710_get_config_meas(int handle, int *average_type, int *average_count,
                                      int *load_type, int *continuous, int *voltage_limit,
                                      int *fres_mode, int *nplc);
/* Sets the range number 0..7 (-2): 0 automatic selection (within the bounds
 * of qv4710_set_config_auto_range), 1..7 a fixed range. */
QV4710_API int qv4710_set_config_range(int handle, int range);
/* Reads the range number 0..7 (0 while selection is automatic; an unknown
 * range name reads 0). */
QV4710_API int qv4710_get_config_range(int handle, int *range);
/* The range number 1..7 of a range name ("200MOHM" .. "200KOHM", letter case
 * ignored), 0 for any other text. No handle; no status. */
QV4710_API int get_range_number(const char *range_name);
/* Sets the bounds of automatic range selection, range numbers lower 1..7
 * (-2) and upper 1..7 (-3); lower must be below upper (else -4). */
QV4710_API int qv4710_set_config_auto_range(int handle, int lower, int upper);
/* Reads the bounds as range numbers (0: a name the driver does not know). */
QV4710_API int qv4710_get_config_auto_range(int handle, int *lower, int *upper);
/* Sets the display mode 0..2 (-2; 0 OHM the value, 1 DELTA the difference to
 * the reference value, 2 LIMIT the comparator class instead of a value), the
 * reference value in ohm (not checked; also the base of the comparator's
 * relative mode) and the resolution 0..1 (-3; 0 coarse 0.0005, 1 fine
 * 0.00005). */
QV4710_API int qv4710_set_config_display_mode(int handle, int display_mode, double reference_value,
                                              int resolution);
/* Reads display mode, reference value (ohm, converted from the instrument's
 * unit) and resolution as above. */
QV4710_API int qv4710_get_config_display_mode(int handle, int *display_mode,
                                              double *reference_value, int *resolution);
/* What the instrument's display shows besides the value: eight switches, each
 * 0..1, codes -2 .. -9 in argument order (range, current, temperature,
 * samples, trigger, automatic range, load, measurement). */
QV4710_API int qv4710_set_config_display_options(int handle, int range, int current,
                                                 int temperature, int samples, int trigger,
                                                 int automatic, int load, int measurement);
/* Reads the eight display switches (0 or 1). */
QV4710_API int qv4710_get_config_display_options(int handle, int *range, int *current,
                                                 int *temperature, int *samples, int *trigger,
                                                 int *automatic, int *load, int *measurement);
/* Sets the display contrast 0.0..1.0 (-2). */
QV4710_API int qv4710_set_config_display_contrast(int handle, double contrast);
/* Reads the display contrast, 0.0..1.0. */
QV4710_API int qv4710_get_config_display_contrast(int handle, double *contrast);
/* The ohm a value text stands for: its leading number, divided by 1000 when
 * "MOHM" (milliohm) follows the first character, multiplied by 1000 for
 * "KOHM" (letter case ignored); 0.0 without a number ("2.5KOHM" is 2500.0,
 * "150MOHM" 0.15). No handle; no status. */
QV4710_API double convert_string_to_value(const char *text);

/* ---- Measurement ----------------------------------------------------------- */

/* Starts measuring ("IN"). With continuous measurement the instrument
 * measures until qv4710_meas_stop; else it takes one value. */
QV4710_API int qv4710_meas_start(int handle);
/* Stops measuring ("AB"); over GPIB then reads the status registers and
 * serial-polls to clear a pending service request (a failed poll returns the
 * GPIB library's error number, or QV4710_POLL_FAILED). */
QV4710_API int qv4710_meas_stop(int handle);
/* The next measured value as the instrument's text (QV4710_REPLY_SIZE
 * characters, unchanged on failure): a value text ("12.3456OHM"; in DELTA
 * mode signed, "+0.0012OHM"), in LIMIT mode the class word ("LOLO", "LO",
 * "GO", "HI", "HIHI"; "-----" with the comparator off), and "000" for the
 * reference measurement after a start.
 * RS-232: never waits; QV4710_NO_VALUE when no new value is there yet (ask
 * again later). An over-range reply gives the four-wire condition the
 * instrument reports (QV4710_FRES_*), else QV4710_OVER_RANGE.
 * GPIB: waits for the instrument's service request up to the time-out
 * (QV4710_SRQ_WAIT_FAILED, QV4710_POLL_FAILED); QV4710_NOT_MEASURING when the
 * instrument does not measure; a four-wire condition gives QV4710_FRES_*
 * (QV4710_NO_VALUE when it names none); an over-range reply ">>>" comes as a
 * text.
 * The measurement goes on after any of these codes. */
QV4710_API int qv4710_meas_read_string(int handle, char *reply);
/* As qv4710_meas_read_string, but split into the number (*value, in the unit
 * that follows it, not in ohm) and the unit word (unit, QV4710_UNIT_SIZE
 * characters: "OHM", "MOHM" for milliohm, "KOHM"). On a four-wire condition
 * or over range *value is 0.0. */
QV4710_API int qv4710_meas_read(int handle, double *value, char *unit);

/* ---- Temperature compensation ---------------------------------------------- */

/* Sets temperature compensation: state 0..1 (-2), source 0..3 (-3; 0 manual
 * temperature, 1 PT100, 2 voltage input, 3 current input), reference
 * temperature -9999.9..9999.9 °C (-4) and, with the manual source only, the
 * manual temperature -9999.9..9999.9 °C (-5: checked after the first three
 * settings are sent; with the other sources it is neither checked nor sent). */
QV4710_API int qv4710_set_config_temp_compensation(int handle, int state, int source,
                                                   double reference_temperature,
                                                   double manual_temperature);
/* Reads state, source, reference temperature and, with the manual source
 * only, the manual temperature (°C; else left unchanged). */
QV4710_API int qv4710_get_config_temp_compensation(int handle, int *state, int *source,
                                                   double *reference_temperature,
                                                   double *manual_temperature);
/* The temperature in °C the instrument compensates with now. */
QV4710_API int qv4710_get_temp_value(int handle, double *temperature);
/* Sets the PT100 characteristic: R0 in ohm and the coefficients A and B of
 * the sensor (not checked). */
QV4710_API int qv4710_set_config_scale_pt100(int handle, double first, double second, double third);
/* Reads the PT100 characteristic (R0, A, B). */
QV4710_API int qv4710_get_config_scale_pt100(int handle, double *first, double *second,
                                             double *third);
/* Sets the scaling of a transducer input, kind 0..1 (-2; 0 the voltage input,
 * 1 the current input) by two points: the inputs first_input (-3) and
 * second_input (-4), 0.0..10.0 V or 0.0..20.0 mA, and their temperatures
 * first_value (-5) and second_value (-6), -200.0..800.0 °C. The values are
 * checked before the inputs. */
QV4710_API int qv4710_set_config_scale_ui_input(int handle, int kind, double first_input,
                                                double second_input, double first_value,
                                                double second_value);
/* Reads the scaling of input kind 0..1 (-2), as above (the unit after an
 * input is dropped). */
QV4710_API int qv4710_get_config_scale_ui_input(int handle, int kind, double *first_input,
                                                double *second_input, double *first_value,
                                                double *second_value);
/* Sets temperature coefficient register 1..10 (-2) to value (not checked). */
QV4710_API int qv4710_set_config_temp_coefficient(int handle, int register_number, int value);
/* Reads temperature coefficient register 1..10 (-2). */
QV4710_API int qv4710_get_config_temp_coefficient(int handle, int register_number, int *value);
/* Selects the coefficient register 1..10 (-2) the compensation uses. */
QV4710_API int qv4710_set_active_temp_coefficient(int handle, int register_number);
/* Reads the coefficient in use: the instrument answers with the selected
 * register's value, not its number (find the register by its value). */
QV4710_API int qv4710_get_active_temp_coefficient(int handle, int *value);

/* ---- Comparator and envelope ----------------------------------------------- */

/* The comparator sorts every value by two limits (lower, upper: classes LO,
 * GO, HI) or four (limit 1 lowest .. limit 4 highest: LOLO, LO, GO, HI,
 * HIHI) and counts the classes. */

/* Sets state 0..1 (-2; comparator on), relative_mode 0..1 (-3; compare the
 * difference to the reference value of qv4710_set_config_display_mode) and
 * fault_setting 0..1 (-4; how over-range values count: 0 not at all,
 * 1 in the uppermost class). */
QV4710_API int qv4710_set_config_comparator_mode(int handle, int state, int relative_mode,
                                                 int fault_setting);
/* Reads the three settings as above; QV4710_REPLY_UNREADABLE (outputs
 * untouched) when state or relative mode comes without a number. */
QV4710_API int qv4710_get_config_comparator_mode(int handle, int *state, int *relative_mode,
                                                 int *fault_setting);
/* Switches to two limits and sets them, in ohm (not checked). The limits are
 * applied even when the instrument refuses them (for example lower not
 * below upper): QV4710_LIMITS_NOT_ACKNOWLEDGED, not kept in driver_error. */
QV4710_API int qv4710_set_config_2_limit_comparator(int handle, double lower, double upper);
/* Reads the two limits in ohm. */
QV4710_API int qv4710_get_config_2_limit_comparator(int handle, double *lower, double *upper);
/* Switches to four limits and sets them, in ohm, limit 1 the lowest; refused
 * limits as with two limits. */
QV4710_API int qv4710_set_config_4_limit_comparator(int handle, double limit1, double limit2,
                                                    double limit3, double limit4);
/* Reads the four limits in ohm. */
QV4710_API int qv4710_get_config_4_limit_comparator(int handle, double *limit1, double *limit2,
                                                    double *limit3, double *limit4);
/* The class counters with two limits, in the order of the instrument's
 * report: LO, GO, HI. Counts missing from the reply leave their output
 * unchanged. */
QV4710_API int qv4710_comparator_2_limit_report(int handle, int *count1, int *count2, int *count3);
/* The class counters with four limits: LOLO, LO, GO, HI, HIHI. */
QV4710_API int qv4710_comparator_4_limit_report(int handle, int *count1, int *count2, int *count3,
                                                int *count4, int *count5);
/* Clears the class counters. */
QV4710_API int qv4710_comparator_clear(int handle);
/* Switches envelope monitoring on or off, state 0..1 (-2). */
QV4710_API int qv4710_set_envelope_state(int handle, int state);
/* Reads the envelope state; QV4710_REPLY_UNREADABLE without a number. */
QV4710_API int qv4710_get_envelope_state(int handle, int *state);
/* The envelope report as three value texts (QV4710_REPORT_SIZE characters
 * each), the reply's three comma-separated fields. An empty envelope reports
 * one word ("ENVELOPE CLEARED") in text1 and empties the others; another reply
 * with fewer fields gives QV4710_REPLY_UNREADABLE and changes nothing. */
QV4710_API int qv4710_envelope_read_report(int handle, char *text1, char *text2, char *text3);
/* Clears the envelope. */
QV4710_API int qv4710_envelope_clear(int handle);

/* ---- Data logger -------------------------------------------------------------- */

/* The data logger stores values in 32 blocks, 0..31, each with a name, a size
 * (0..20000 values, all blocks sharing the instrument's memory) and a storing
 * filter; logging goes into the active block and ends when it is full. */

/* Switches logging on or off, state 0..1 (-2). */
QV4710_API int qv4710_set_datalogger_state(int handle, int state);
/* Reads the logging state (0 also after the block filled up). */
QV4710_API int qv4710_get_datalogger_state(int handle, int *state);
/* Names block 0..31 (-2); name at most ten characters (-4; see the header's
 * rules for names: blanks become "_" in the caller's buffer too). */
QV4710_API int qv4710_set_datalogger_name(int handle, int block, char *name);
/* Reads the name of block 0..31 (-2) into name (QV4710_NAME_SIZE characters). */
QV4710_API int qv4710_get_datalogger_name(int handle, int block, char *name);
/* Sets the size of block 0..31 (-2) to 0..20000 values (-3). */
QV4710_API int qv4710_set_datalogger_block_size(int handle, int block, int size);
/* Reads the size of block 0..31 (-2) in values. */
QV4710_API int qv4710_get_datalogger_block_size(int handle, int block, int *size);
/* Sets the storing filter of block 0..31 (-2): filter_type 0..5 (-3; 0 every
 * value, 1 only values without failure, 2 only failures, 3 every n-th value,
 * 4 at a time interval, 5 on a change by at least delta). n 2..9999 (-4) is
 * checked for every type (pass 2 when unused) and sent for type 3; the
 * interval hours 0..99 (-7), minutes 0..59 (-8), seconds 0..59 (-9) only for
 * type 4; delta 0.00001..200000.0 ohm (-10) only for type 5. */
QV4710_API int qv4710_set_datalogger_filter(int handle, int block, int filter_type, int n, int hours,
                                            int minutes, int seconds, double delta);
/* Reads all of a block's filter settings, whatever its type. */
QV4710_API int qv4710_get_datalogger_filter(int handle, int block, int *filter_type, int *n,
                                            int *hours, int *minutes, int *seconds, double *delta);
/* Deletes the values of block 0..31 (-2). */
QV4710_API int qv4710_datalogger_clear_block(int handle, int block);
/* Selects the active block: by_name 0..1 (-2); 0 by the number block 0..31
 * (-3), 1 by name (at most ten characters, -4, also checked when selecting
 * by number; blanks as for names). */
QV4710_API int qv4710_set_active_datalogger_block(int handle, int by_name, int block, char *name);
/* Reads the number of the active block. */
QV4710_API int qv4710_get_active_datalogger_block(int handle, int *block);
/* Reads how many values block 0..31 (-2) holds. */
QV4710_API int qv4710_datalogger_read_num_counts(int handle, int block, int *count);
/* Reads the stored value number index 1..20000 (-3) of block 0..31 (-2): its
 * value text (QV4710_VALUE_TEXT_SIZE characters, as in a measurement), its
 * date "DD.MM.YYYY" and time "hh:mm:ss:cc" (cc hundredths). The instrument
 * answers nothing for an index beyond the values stored (QV4710_NO_REPLY over
 * RS-232). */
QV4710_API int qv4710_datalogger_read_block(int handle, int block, int index, char *value,
                                            char *date, char *time);
/* Reads the minimum, maximum, mean and standard deviation of block 0..31 (-2,
 * checked before the handle) as value texts (QV4710_REPORT_SIZE characters;
 * an empty block answers a word instead). */
QV4710_API int qv4710_datalogger_read_eval_values(int handle, int block, char *minimum,
                                                  char *maximum, char *mean, char *deviation);

/* ---- Device administration -------------------------------------------------- */

/* Which of its menus the instrument's operator may use: nineteen switches,
 * each 0..1 (1 accessible). The codes name the command, not the position:
 * measurement -2, expression -3, printer -4, compensation -5, contrast -8,
 * memory -7, communication -6, status -9, register_access -10, scaling -13,
 * datalogger -12, calibration -11, date -14, fast -15, limit_config -16,
 * limit_evaluation -17, envelope_config -18, envelope_evaluation -19,
 * manual_range -20; they are checked from -2 to -20. */
QV4710_API int qv4710_set_config_device_access(int handle, int measurement, int expression,
                                               int printer, int compensation, int contrast,
                                               int memory, int communication, int status,
                                               int register_access, int scaling, int datalogger,
                                               int calibration, int date, int fast,
                                               int limit_config, int limit_evaluation,
                                               int envelope_config, int envelope_evaluation,
                                               int manual_range);
/* Reads the nineteen switches (0 or 1). */
QV4710_API int qv4710_get_config_device_access(int handle, int *measurement, int *expression,
                                               int *printer, int *compensation, int *contrast,
                                               int *memory, int *communication, int *status,
                                               int *register_access, int *scaling,
                                               int *datalogger, int *calibration, int *date,
                                               int *fast, int *limit_config, int *limit_evaluation,
                                               int *envelope_config, int *envelope_evaluation,
                                               int *manual_range);
/* Starts (state 1) or aborts (0) the instrument's printer output, 0..1 (-2). */
QV4710_API int qv4710_set_config_printer_state(int handle, int state);
/* What the printer output prints: the switches print_temperature -2,
 * print_number -3, print_label -4, print_time -5, print_date -6 (each 0..1),
 * a header every header_interval 1..1000 (-7) lines, the label (at most ten
 * characters, -8; blanks as for names) and the print interval hours 0..99
 * (-9), minutes 0..59 (-10), seconds 0..59 (-11). */
QV4710_API int qv4710_set_config_printer_mode(int handle, int print_temperature, int print_number,
                                              int print_label, int print_time, int print_date,
                                              int header_interval, char *label, int hours,
                                              int minutes, int seconds);
/* Reads the printer settings as above (label: QV4710_LABEL_SIZE characters). */
QV4710_API int qv4710_get_config_printer_mode(int handle, int *print_temperature, int *print_number,
                                              int *print_label, int *print_time, int *print_date,
                                              int *header_interval, char *label, int *hours,
                                              int *minutes, int *seconds);
/* Resets the printer's line counter. */
QV4710_API int qv4710_printer_counter_reset(int handle);
/* Stores the instrument's current settings in slot 0..32 (-2) ("*SAV"). */
QV4710_API int qv4710_set_config_memory(int handle, int slot);
/* Makes the settings of slot 0..32 (-2) current ("*RCL"; slot 32 holds the
 * defaults). Nothing is read back. */
QV4710_API int qv4710_get_config_memory(int handle, int slot);
/* Names slot 0..32 (-2); name at most ten characters (-3; blanks as for
 * names). */
QV4710_API int qv4710_set_config_memory_label(int handle, int slot, char *name);
/* Reads the name of slot 0..32 (-2) into name (QV4710_NAME_SIZE characters). */
QV4710_API int qv4710_get_config_memory_label(int handle, int slot, char *name);
/* Sets the three register outputs, each 0..1 (-2, -3, -4), to the value
 * 4 * first + 2 * second + third. */
QV4710_API int qv4710_system_set_register(int handle, int first, int second, int third);
/* Reads the four register inputs, bit 3 .. bit 0, each 0 or 1. */
QV4710_API int qv4710_system_get_register(int handle, int *bit3, int *bit2, int *bit1, int *bit0);
/* Sets the instrument's clock: hour 0..23 (-2), minute 0..59 (-3), second
 * 0..59 (-4), day 1..31 (-5), month 1..12 (-6), year 1900..3000 (-7). */
QV4710_API int qv4710_system_date_time(int handle, int hour, int minute, int second, int day,
                                       int month, int year);
/* Locks (1) or unlocks (0) the instrument's keyboard, 0..1 (-2). */
QV4710_API int qv4710_system_keyboard(int handle, int lock);
/* Calibration (adjustment) of the instrument; none of the values is checked.
 * qv4710_cal_state: calibration state off or on, 0..1 (-2).
 * qv4710_cal_fres: calibrates a range, 0..6 (-2; 200 mOhm .. 200 kOhm, counted
 *   from 0), with the reference resistor's value in ohm.
 * qv4710_cal_20mV_mode, qv4710_cal_voltage_mode: the low (0) or high (1)
 *   point, 0..1 (-2); the _init operations start the procedure;
 *   qv4710_cal_20mV and qv4710_cal_voltage send the measured values.
 * qv4710_cal_current: the measured current.
 * qv4710_cal_pt100_mode: the low (0) or high (1) point, 0..1 (-2), with its
 *   value; qv4710_cal_pt100 runs the PT100 calibration. */
QV4710_API int qv4710_cal_state(int handle, int state);
QV4710_API int qv4710_cal_fres(int handle, int range, double reference_value);
QV4710_API int qv4710_cal_20mV_mode(int handle, int point);
QV4710_API int qv4710_cal_20mV_init(int handle);
QV4710_API int qv4710_cal_20mV(int handle, double first, double second, double third);
QV4710_API int qv4710_cal_voltage_mode(int handle, int point);
QV4710_API int qv4710_cal_voltage_init(int handle);
QV4710_API int qv4710_cal_voltage(int handle, double first, double second);
QV4710_API int qv4710_cal_current(int handle, double value);
QV4710_API int qv4710_cal_pt100_mode(int handle, int point, double value);
QV4710_API int qv4710_cal_pt100(int handle);
/* 1 while the instrument is in its calibration state, else 0 (unchanged when
 * the query fails). The handle is not checked. */
QV4710_API int qv4710_get_cal_status(int handle, int *status);

/* ---- Status registers and error queue -------------------------------------- */

/* GPIB: serial poll; the status byte goes into *status_byte (one character).
 * QV4710_POLL_FAILED, also for a handle without a GPIB device. The handle is
 * not checked. */
QV4710_API int qv4710_spoll(int handle, char *status_byte);
/* The standard event status register ("*ESR?"; bit 4 an execution error). */
QV4710_API int qv4710_read_std_event_reg(int handle, int *value);
/* The questionable status register. */
QV4710_API int qv4710_read_quest_reg(int handle, int *value);
/* The four-wire questionable register (bits 7..0). The result names its
 * highest set bit: QV4710_FRES_TEMP_COMPENSATION (bit 7) ..
 * QV4710_FRES_MEAS_VOLTAGE_OVER (bit 0), QV4710_OK when none is set; the
 * register value is written in every case. */
QV4710_API int qv4710_read_quest_fres_reg(int handle, int *value);
/* The operation status register (bit 8: a measured value is available,
 * bit 4: the instrument is measuring). */
QV4710_API int qv4710_read_oper_event_reg(int handle, int *value);
/* Empties the instrument's error queue and returns its oldest error number
 * (an SCPI error number such as -113), 0 when it was empty. Not a status: a
 * failed exchange returns its code and leaves it in driver_error, which is 0
 * otherwise. */
QV4710_API int qv4710_system_error(int handle);
/* 0 when the standard event register shows no execution error; else the
 * result of qv4710_system_error. */
QV4710_API int qv4710_get_exe_error(int handle);

#ifdef __cplusplus
}
#endif

#endif /* QV4710_H */
