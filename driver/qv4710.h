/*
 * qv4710 - instrument driver for the Ohmsentrix 4710 four-wire resistance meter.
 *
 * A plain C interface: every operation takes the instrument handle (1..10)
 * first and returns an integer status, 0 (QV4710_OK) on success. The same
 * status is left in driver_error. Usable from C, C++, Python ctypes or
 * LabVIEW. The status codes are the enumeration qv4710_status below;
 * qv4710_status_text() names each in German.
 *
 * Buffers: every text the driver writes is cut to the size given here and
 * always terminated.
 *
 * One call at a time: a call made while another one runs (from the wait hook
 * or from another thread) is refused with QV4710_BUSY and changes nothing.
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
                                        earlier, late answer); never taken as data */
    QV4710_REPLY_TOO_LONG = 236,     /* RS-232: a reply longer than 299 bytes; the rest of its
                                        frame was read and dropped, the handshake completed */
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

/* ---- Instrument handle and transport ---------------------------------- */
QV4710_API int qv4710_init_gpib(int address, int timeout_code, int reset, char *identification,
                                int *handle);
QV4710_API int qv4710_init_serial(int port, int baud_rate, double timeout, char *identification,
                                  int reset, int *handle);
QV4710_API int qv4710_close(int handle);
QV4710_API int qv4710_local_gpib(int handle);
QV4710_API int qv4710_send_scpi(int handle, const char *command);
QV4710_API int qv4710_receive_scpi(int handle, const char *query, char *reply);
QV4710_API int qv4710_invalid_integer_range(int value, int low, int high, int error_code);
QV4710_API int qv4710_invalid_real_range(double value, double low, double high, int error_code);

/* Serial ports: port n (1..16) names the device in OHMSENTRIX_COM<n> when set,
 * else the device given here (an empty text removes it), else the platform's
 * default (/dev/ttyS<n-1>, COM<n>). */
QV4710_API int qv4710_set_port_device(int port, const char *device);
/* The device port n stands for now; device holds QV4710_REPLY_SIZE characters. */
QV4710_API int qv4710_port_device(int port, char *device);

/* While an exchange waits for the instrument, the hook (if any) is called
 * about every 20 ms on the calling thread, for example to keep a window
 * painting. A driver call made from the hook is refused with QV4710_BUSY. */
QV4710_API void qv4710_set_wait_hook(void (*hook)(void));

/* After every exchange with the instrument (a command sent, a query answered)
 * the hook (if any) is called on the calling thread with the handle and the
 * exchange's status, for example to follow the state of the link. It must not
 * call the driver (such a call is refused with QV4710_BUSY). */
QV4710_API void qv4710_set_exchange_hook(void (*hook)(int handle, int status));

/* ---- Measurement configuration ----------------------------------------- */
QV4710_API int qv4710_set_config_meas(int handle, int average_type, int average_count, int load_type,
                                      int continuous, int voltage_limit, int fres_mode, int nplc);
QV4710_API int qv4710_get_config_meas(int handle, int *average_type, int *average_count,
                                      int *load_type, int *continuous, int *voltage_limit,
                                      int *fres_mode, int *nplc);
QV4710_API int qv4710_set_config_range(int handle, int range);
QV4710_API int qv4710_get_config_range(int handle, int *range);
QV4710_API int get_range_number(const char *range_name);
QV4710_API int qv4710_set_config_auto_range(int handle, int lower, int upper);
QV4710_API int qv4710_get_config_auto_range(int handle, int *lower, int *upper);
QV4710_API int qv4710_set_config_display_mode(int handle, int display_mode, double reference_value,
                                              int resolution);
QV4710_API int qv4710_get_config_display_mode(int handle, int *display_mode,
                                              double *reference_value, int *resolution);
QV4710_API int qv4710_set_config_display_options(int handle, int range, int current,
                                                 int temperature, int samples, int trigger,
                                                 int automatic, int load, int measurement);
QV4710_API int qv4710_get_config_display_options(int handle, int *range, int *current,
                                                 int *temperature, int *samples, int *trigger,
                                                 int *automatic, int *load, int *measurement);
QV4710_API int qv4710_set_config_display_contrast(int handle, double contrast);
QV4710_API int qv4710_get_config_display_contrast(int handle, double *contrast);
QV4710_API double convert_string_to_value(const char *text);

/* ---- Measurement ----------------------------------------------------------- */
QV4710_API int qv4710_meas_start(int handle);
QV4710_API int qv4710_meas_stop(int handle);
QV4710_API int qv4710_meas_read_string(int handle, char *reply);
QV4710_API int qv4710_meas_read(int handle, double *value, char *unit);

/* ---- Temperature compensation ---------------------------------------------- */
QV4710_API int qv4710_set_config_temp_compensation(int handle, int state, int source,
                                                   double reference_temperature,
                                                   double manual_temperature);
QV4710_API int qv4710_get_config_temp_compensation(int handle, int *state, int *source,
                                                   double *reference_temperature,
                                                   double *manual_temperature);
QV4710_API int qv4710_get_temp_value(int handle, double *temperature);
QV4710_API int qv4710_set_config_scale_pt100(int handle, double first, double second, double third);
QV4710_API int qv4710_get_config_scale_pt100(int handle, double *first, double *second,
                                             double *third);
QV4710_API int qv4710_set_config_scale_ui_input(int handle, int kind, double first_input,
                                                double second_input, double first_value,
                                                double second_value);
QV4710_API int qv4710_get_config_scale_ui_input(int handle, int kind, double *first_input,
                                                double *second_input, double *first_value,
                                                double *second_value);
QV4710_API int qv4710_set_config_temp_coefficient(int handle, int register_number, int value);
QV4710_API int qv4710_get_config_temp_coefficient(int handle, int register_number, int *value);
QV4710_API int qv4710_set_active_temp_coefficient(int handle, int register_number);
QV4710_API int qv4710_get_active_temp_coefficient(int handle, int *value);

/* ---- Comparator and envelope ----------------------------------------------- */
QV4710_API int qv4710_set_config_comparator_mode(int handle, int state, int relative_mode,
                                                 int fault_setting);
QV4710_API int qv4710_get_config_comparator_mode(int handle, int *state, int *relative_mode,
                                                 int *fault_setting);
QV4710_API int qv4710_set_config_2_limit_comparator(int handle, double lower, double upper);
QV4710_API int qv4710_get_config_2_limit_comparator(int handle, double *lower, double *upper);
QV4710_API int qv4710_set_config_4_limit_comparator(int handle, double limit1, double limit2,
                                                    double limit3, double limit4);
QV4710_API int qv4710_get_config_4_limit_comparator(int handle, double *limit1, double *limit2,
                                                    double *limit3, double *limit4);
QV4710_API int qv4710_comparator_2_limit_report(int handle, int *count1, int *count2, int *count3);
QV4710_API int qv4710_comparator_4_limit_report(int handle, int *count1, int *count2, int *count3,
                                                int *count4, int *count5);
QV4710_API int qv4710_comparator_clear(int handle);
QV4710_API int qv4710_set_envelope_state(int handle, int state);
QV4710_API int qv4710_get_envelope_state(int handle, int *state);
QV4710_API int qv4710_envelope_read_report(int handle, char *text1, char *text2, char *text3);
QV4710_API int qv4710_envelope_clear(int handle);

/* ---- Data logger -------------------------------------------------------------- */
QV4710_API int qv4710_set_datalogger_state(int handle, int state);
QV4710_API int qv4710_get_datalogger_state(int handle, int *state);
QV4710_API int qv4710_set_datalogger_name(int handle, int block, char *name);
QV4710_API int qv4710_get_datalogger_name(int handle, int block, char *name);
QV4710_API int qv4710_set_datalogger_block_size(int handle, int block, int size);
QV4710_API int qv4710_get_datalogger_block_size(int handle, int block, int *size);
QV4710_API int qv4710_set_datalogger_filter(int handle, int block, int filter_type, int n, int hours,
                                            int minutes, int seconds, double delta);
QV4710_API int qv4710_get_datalogger_filter(int handle, int block, int *filter_type, int *n,
                                            int *hours, int *minutes, int *seconds, double *delta);
QV4710_API int qv4710_datalogger_clear_block(int handle, int block);
QV4710_API int qv4710_set_active_datalogger_block(int handle, int by_name, int block, char *name);
QV4710_API int qv4710_get_active_datalogger_block(int handle, int *block);
QV4710_API int qv4710_datalogger_read_num_counts(int handle, int block, int *count);
QV4710_API int qv4710_datalogger_read_block(int handle, int block, int index, char *value,
                                            char *date, char *time);
QV4710_API int qv4710_datalogger_read_eval_values(int handle, int block, char *minimum,
                                                  char *maximum, char *mean, char *deviation);

/* ---- Device administration -------------------------------------------------- */
QV4710_API int qv4710_set_config_device_access(int handle, int measurement, int expression,
                                               int printer, int compensation, int contrast,
                                               int memory, int communication, int status,
                                               int register_access, int scaling, int datalogger,
                                               int calibration, int date, int fast,
                                               int limit_config, int limit_evaluation,
                                               int envelope_config, int envelope_evaluation,
                                               int manual_range);
QV4710_API int qv4710_get_config_device_access(int handle, int *measurement, int *expression,
                                               int *printer, int *compensation, int *contrast,
                                               int *memory, int *communication, int *status,
                                               int *register_access, int *scaling,
                                               int *datalogger, int *calibration, int *date,
                                               int *fast, int *limit_config, int *limit_evaluation,
                                               int *envelope_config, int *envelope_evaluation,
                                               int *manual_range);
QV4710_API int qv4710_set_config_printer_state(int handle, int state);
QV4710_API int qv4710_set_config_printer_mode(int handle, int print_temperature, int print_number,
                                              int print_label, int print_time, int print_date,
                                              int header_interval, char *label, int hours,
                                              int minutes, int seconds);
QV4710_API int qv4710_get_config_printer_mode(int handle, int *print_temperature, int *print_number,
                                              int *print_label, int *print_time, int *print_date,
                                              int *header_interval, char *label, int *hours,
                                              int *minutes, int *seconds);
QV4710_API int qv4710_printer_counter_reset(int handle);
QV4710_API int qv4710_set_config_memory(int handle, int slot);
QV4710_API int qv4710_get_config_memory(int handle, int slot);
QV4710_API int qv4710_set_config_memory_label(int handle, int slot, char *name);
QV4710_API int qv4710_get_config_memory_label(int handle, int slot, char *name);
QV4710_API int qv4710_system_set_register(int handle, int first, int second, int third);
QV4710_API int qv4710_system_get_register(int handle, int *bit3, int *bit2, int *bit1, int *bit0);
QV4710_API int qv4710_system_date_time(int handle, int hour, int minute, int second, int day,
                                       int month, int year);
QV4710_API int qv4710_system_keyboard(int handle, int lock);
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
QV4710_API int qv4710_get_cal_status(int handle, int *status);

/* ---- Status registers and error queue -------------------------------------- */
QV4710_API int qv4710_spoll(int handle, char *status_byte);
QV4710_API int qv4710_read_std_event_reg(int handle, int *value);
QV4710_API int qv4710_read_quest_reg(int handle, int *value);
QV4710_API int qv4710_read_quest_fres_reg(int handle, int *value);
QV4710_API int qv4710_read_oper_event_reg(int handle, int *value);
QV4710_API int qv4710_system_error(int handle);
QV4710_API int qv4710_get_exe_error(int handle);

#ifdef __cplusplus
}
#endif

#endif /* QV4710_H */
