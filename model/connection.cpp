/*
 * Breaks the instrument's identification into the device record and derives the firmware flag from
 * it. split_identification has to run before check_new_version, which reads the firmware_version
 * field that the split fills.
 */
#include "connection.h"

#include <cctype>
#include <cmath>
#include <cstring>

#include "model.h"
#include "qv4710.h"

namespace omx {

int status_register = 0;

int ohmsentrix = 0;

void split_identification(const char *idn)
{
    char *const fields[5] = {device.manufacturer, device.model, device.serial_number, device.firmware_version,
                             device.idn_field5};
    const std::size_t sizes[5] = {sizeof device.manufacturer, sizeof device.model, sizeof device.serial_number,
                                  sizeof device.firmware_version, sizeof device.idn_field5};
    const char *p = idn;
    for (int i = 0; i < 5; ++i) {
        // The first four fields end at a comma, while the fifth takes the whole rest, further
        // commas included. Once the text runs out p stays null, so the remaining fields become
        // empty strings rather than keeping old content.
        const char *end = (i < 4 && p) ? std::strchr(p, ',') : nullptr;
        const std::size_t length = p ? (end ? static_cast<std::size_t>(end - p) : std::strlen(p)) : 0;
        const std::size_t n = std::min(length, sizes[i] - 1);
        if (p)
            std::memcpy(fields[i], p, n);
        fields[i][n] = '\0';
        p = end ? end + 1 : nullptr;
    }
}

namespace {

// The number formed by the digits at two positions (what is there of them).
int two_digits_at(const char *text, std::size_t position)
{
    const std::size_t length = strnlen(text, sizeof device.firmware_version);
    int value = 0;
    for (std::size_t i = position; i < position + 2 && i < length; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            break;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

} // namespace

void check_new_version()
{
    // For "A0497" the digits at position 3 give 97 and those at position 1 give 4, so the flag is
    // 1; "A0397" gives 0. Other years count as new above 97 or below 50, so 05 is new and 96 is
    // not.
    const int year = two_digits_at(device.firmware_version, 3);
    if (year == 97)
        device.new_firmware = two_digits_at(device.firmware_version, 1) >= 4 ? 1 : 0;
    else
        device.new_firmware = (year > 97 || year < 50) ? 1 : 0;
}

int gpib_timeout_code(double seconds)
{
    return qv4710_gpib_timeout_code(seconds);
}

} // namespace omx
