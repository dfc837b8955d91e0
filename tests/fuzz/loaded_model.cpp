#include "loaded_model.h"

#include <cstring>
#include <memory>

#include "comparator_limits.h"
#include "connection.h"
#include "fuzz_support.h"
#include "model.h"
#include "value_format.h"

namespace omx::fuzz {

namespace {

// Every text field is read up to its terminator or its end, never beyond.
template <std::size_t N>
void read_text(const char (&field)[N])
{
    const QByteArray text = text_of(field);
    expect(text.size() <= static_cast<qsizetype>(N), "a text field is read beyond its end");
    (void)latin1(field);
}

// The display form of a value text, as the read-out makes it from the
// statistics fields, worked on a buffer of exactly the field's size so that
// a read or write past it is seen.
template <std::size_t N>
void display_form(char (&field)[N])
{
    const auto own = std::make_unique<char[]>(N);
    std::memcpy(own.get(), field, N);
    const bool terminated = strnlen(field, N) < N;
    (void)format_for_display(own.get(), N);
    // A text without a terminator may be left as it is; a terminated one keeps one.
    expect(!terminated || strnlen(own.get(), N) < N, "a display text lost its terminator");
    (void)format_for_display(field);
}

} // namespace

void clear_model()
{
    std::memset(&device, 0, sizeof device);
    std::memset(&measurement_configuration, 0, sizeof measurement_configuration);
    std::memset(&datalog, 0, sizeof datalog);
    std::memset(&env, 0, sizeof env);
    std::memset(&compare, 0, sizeof compare);
    std::memset(&print, 0, sizeof print);
    std::memset(&upload, 0, sizeof upload);
    std::memset(&tempconf, 0, sizeof tempconf);
    std::memset(&memory, 0, sizeof memory);
    std::memset(&access, 0, sizeof access);
}

void use_loaded_model(const QByteArray &image)
{
    const QByteArray held = write_configuration_image();
    expect(held.size() == configuration_image_size, "the image of the records has another size");
    expect(held.left(image.size()) == image.left(configuration_image_size),
           "the records do not hold the bytes read");

    expect(active_block() >= 0 && active_block() < logger_blocks, "the active block is outside the logger");
    expect(active_block_values() >= 0 && active_block_values() <= logger_capacity,
           "the values of the active block are outside the logger");

    read_text(device.manufacturer);
    read_text(device.model);
    read_text(device.serial_number);
    read_text(device.firmware_version);
    read_text(device.idn_field5);
    for (const auto &name : datalog.block_name)
        read_text(name);
    read_text(datalog.size_count_text);
    read_text(env.report_text_1);
    read_text(env.report_text_2);
    read_text(env.report_text_3);
    read_text(print.label_text);
    for (const auto &label : memory.slot_label)
        read_text(label);

    check_new_version();
    expect(device.new_firmware == 0 || device.new_firmware == 1, "the firmware generation is neither");

    (void)limit_order_fault();
    format_limit_for_display();
    for (const auto &text : compare.limit_text) {
        read_text(text);
        expect(strnlen(text, sizeof text) < sizeof text, "a limit text has no terminator");
    }

    display_form(datalog.stat_minimum);
    display_form(datalog.stat_maximum);
    display_form(datalog.stat_average);
    display_form(datalog.stat_deviation);
}

} // namespace omx::fuzz
