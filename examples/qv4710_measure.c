/*
 * qv4710_measure: a C program on the driver library qv4710. It connects to an
 * Ohmsentrix 4710, prints its identification and measuring range, and
 * measures a few values.
 *
 *   qv4710_measure --serial PORT [COUNT]     RS-232 on COM port PORT (1..16)
 *   qv4710_measure --gpib ADDRESS [COUNT]    GPIB primary address (0..30)
 *
 * COM port n is the device in the environment variable OHMSENTRIX_COM<n>
 * when it is set (for example /dev/ttyUSB0), else /dev/ttyS<n-1>.
 *
 * Build it with CMake (find_package(qv4710), see CMakeLists.txt here) or
 * with pkg-config:
 *
 *   cc qv4710_measure.c $(pkg-config --cflags --libs qv4710) -o qv4710_measure
 */
#define _POSIX_C_SOURCE 200809L /* nanosleep */

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <qv4710.h>

/* Prints what failed with the driver's code and text; the exit code 1. */
static int failed(const char *operation, int status)
{
    fprintf(stderr, "qv4710_measure: %s: %d %s\n", operation, status, qv4710_status_text(status));
    return 1;
}

static void pause_ms(long ms)
{
    struct timespec t = {ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&t, NULL);
}

/* One value: over RS-232 the driver answers QV4710_NO_VALUE until the
 * instrument has a new one, so ask again (for at most 10 s); over GPIB the
 * call itself waits. "000" is the instrument's reference measurement after a
 * start, no value. */
static int next_value(int handle, char *text)
{
    int waited = 0;
    for (;;) {
        const int rc = qv4710_meas_read_string(handle, text);
        if (rc == QV4710_OK && strcmp(text, "000") != 0)
            return QV4710_OK;
        if (rc != QV4710_OK && rc != QV4710_NO_VALUE)
            return rc;
        if (waited >= 10000)
            return QV4710_NO_VALUE;
        pause_ms(20);
        waited += 20;
    }
}

int main(int argc, char **argv)
{
    char identification[QV4710_REPLY_SIZE] = "";
    char text[QV4710_REPLY_SIZE];
    int handle = 0, range = 0, count = 3, rc, i;

    if (argc < 3 || (strcmp(argv[1], "--serial") != 0 && strcmp(argv[1], "--gpib") != 0)) {
        fprintf(stderr, "usage: qv4710_measure --serial PORT | --gpib ADDRESS [COUNT]\n");
        return 2;
    }
    if (argc > 3)
        count = atoi(argv[3]);

    /* 9600 baud and a time-out of 10 s; GPIB time-out code 13 is 10 s. No reset. */
    if (strcmp(argv[1], "--serial") == 0)
        rc = qv4710_init_serial(atoi(argv[2]), 9600, 10.0, identification, 0, &handle);
    else
        rc = qv4710_init_gpib(atoi(argv[2]), 13, 0, identification, &handle);
    if (rc != QV4710_OK)
        return failed("connect", rc);
    printf("identification: %s\n", identification);

    if ((rc = qv4710_get_config_range(handle, &range)) != QV4710_OK)
        return failed("range", rc);
    printf("range: %d%s\n", range, range == 0 ? " (automatic)" : "");

    if ((rc = qv4710_meas_start(handle)) != QV4710_OK)
        return failed("start", rc);
    for (i = 0; i < count; ++i) {
        if ((rc = next_value(handle, text)) != QV4710_OK) {
            qv4710_meas_stop(handle);
            return failed("measure", rc);
        }
        /* The reply carries its unit (OHM, MOHM for milliohm, KOHM);
         * convert_string_to_value gives ohm. */
        printf("value %d: %s = %.6g ohm\n", i + 1, text, convert_string_to_value(text));
    }
    qv4710_meas_stop(handle);
    qv4710_close(handle);
    return 0;
}
