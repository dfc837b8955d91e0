/* The driver's interface compiles as C and works without any C++ or Qt. */
#include <stdio.h>
#include <string.h>

#include "qv4710.h"

/* Calls the driver from plain C and checks argument errors, text conversions and status numbers,
   none of which need an instrument. CHECK counts failures here and main() turns the count into the
   exit status. The order matters in places, since each init call sets interface_is_serial for the
   check after it. */
static int failures = 0;

/* Carries on after a failure, so one run reports them all. The do/while makes it a single
   statement, usable after an if without braces. */
#define CHECK(cond)                                                   \
    do {                                                              \
        if (!(cond)) {                                                \
            fprintf(stderr, "%s:%d: %s\n", __FILE__, __LINE__, #cond); \
            ++failures;                                               \
        }                                                             \
    } while (0)

int main(void)
{
    /* Must still read "kept" after the refused init call. */
    char idn[QV4710_REPLY_SIZE] = "kept";
    char name[QV4710_NAME_SIZE] = "A";
    int handle = 0;
    int value = 0;

    CHECK(qv4710_init_serial(0, 9600, 10.0, idn, 0, &handle) == -1);
    CHECK(driver_error == -1);
    CHECK(interface_is_serial == 1);
    CHECK(strcmp(idn, "kept") == 0);
    CHECK(qv4710_set_config_range(11, 0) == -1);
    CHECK(qv4710_set_config_range(1, 9) == -2);
    CHECK(qv4710_set_datalogger_name(1, 32, name) == -2);
    /* Handle 0 is bad too, but the block number is tested first, hence -2. */
    CHECK(qv4710_datalogger_read_eval_values(0, 40, idn, idn, idn, idn) == -2);
    CHECK(qv4710_read_oper_event_reg(0, &value) == -1);
    CHECK(get_range_number("20KOHM") == 6);
    CHECK(convert_string_to_value("2.5KOHM") == 2500.0);
    CHECK(qv4710_init_gpib(31, 13, 0, idn, &handle) == -1);
    CHECK(interface_is_serial == 0);

    /* The named codes keep the numbers callers already compare against. */
    {
        const enum qv4710_status codes[] = {QV4710_OK, QV4710_NO_SLOT, QV4710_READ_FAILED,
                                            QV4710_BUSY, QV4710_NO_VALUE, QV4710_OVER_RANGE};
        const int numbers[] = {0, 220, 231, 240, 301, 318};
        size_t i;
        for (i = 0; i < sizeof codes / sizeof codes[0]; ++i) {
            CHECK((int)codes[i] == numbers[i]);
            CHECK(qv4710_status_text(codes[i]) != NULL && qv4710_status_text(codes[i])[0] != '\0');
        }
        CHECK(QV4710_BAD_ARGUMENT(7) == -7);
        /* The code is the position of the bad argument. */
        CHECK(qv4710_init_serial(1, 9600, -1.0, idn, 0, &handle) == QV4710_BAD_ARGUMENT(3));
    }

    if (failures == 0)
        printf("C interface: all checks passed\n");
    return failures == 0 ? 0 : 1;
}
