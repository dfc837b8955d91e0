/*
 * Checks how ten global records are turned into a configuration image of 3900 bytes and back.
 * read_configuration_image fills the records from bytes and write_configuration_image gathers them
 * again, so most tests set one side and inspect the other. The records are shared by the whole
 * process, which is why a fixture zeroes them around each of those tests. A table of field
 * addresses, sizes and offsets pins the layout, and later tests cover short, long and damaged
 * images and the helpers that keep indices and texts in bounds.
 */
#include <QRandomGenerator>
#include <cstring>
#include <gtest/gtest.h>

#include "connection.h"
#include "model.h"

using namespace omx;

namespace {

void clear_records()
{
    // The image must have the full size: a shorter one would leave the records beyond its end as
    // they were.
    read_configuration_image(QByteArray(configuration_image_size, '\0'));
}

// Clearing before a test shields it from earlier ones; clearing afterwards keeps its values from
// reaching tests that do not use this fixture.
class ModelTest : public ::testing::Test {
protected:
    void SetUp() override { clear_records(); }
    void TearDown() override { clear_records(); }
};

// Describes a field as raw bytes, so that numbers, texts and arrays can share one test. The
// pointer leads into the live global record, not to a copy.
struct FieldAt {
    const char *name;
    void *field;
    int size;
    int image_offset;
};

// Takes the name, address and size from the record itself; only the offset is written by hand.
// Offsets are given as the start of the record plus the place within it: compare starts at 2444,
// so its limit_text at 48 lies at 2492. The omx:: is needed because access is also the name of a C
// library function.
#define F(record, field, offset) FieldAt{#record "." #field, &omx::record.field, sizeof omx::record.field, offset}

// Where every field of the ten records lies in the 3900-byte image.
const FieldAt image_layout[] = {
    F(device, new_firmware, 0), F(device, manufacturer, 4), F(device, model, 34),
    F(device, serial_number, 84), F(device, firmware_version, 99), F(device, idn_field5, 114),

    F(measurement_configuration, range, 132 + 0), F(measurement_configuration, auto_range_low, 132 + 4),
    F(measurement_configuration, auto_range_high, 132 + 8), F(measurement_configuration, load_type, 132 + 12),
    F(measurement_configuration, continuous, 132 + 16), F(measurement_configuration, average_count, 132 + 20),
    F(measurement_configuration, average_type, 132 + 24), F(measurement_configuration, resolution, 132 + 28),
    F(measurement_configuration, voltage_limit, 132 + 32), F(measurement_configuration, nplc, 132 + 36),
    F(measurement_configuration, fres_mode, 132 + 40), F(measurement_configuration, display_mode, 132 + 44),
    F(measurement_configuration, reference_value, 132 + 48),

    F(datalog, logger_state, 188 + 0), F(datalog, filter_type, 188 + 4), F(datalog, filter_xval, 188 + 132),
    F(datalog, filter_hours, 188 + 260), F(datalog, filter_minutes, 188 + 388),
    F(datalog, filter_seconds, 188 + 516), F(datalog, padding_644, 188 + 644),
    F(datalog, filter_delta, 188 + 648), F(datalog, active_block, 188 + 904),
    F(datalog, block_name, 188 + 908), F(datalog, block_size, 188 + 1868),
    F(datalog, active_block_count, 188 + 1996), F(datalog, size_count_text, 188 + 2000),
    F(datalog, free_memory, 188 + 2032), F(datalog, stat_maximum, 188 + 2036),
    F(datalog, stat_minimum, 188 + 2066), F(datalog, stat_average, 188 + 2096),
    F(datalog, stat_deviation, 188 + 2126), F(datalog, padding_2156, 188 + 2156),

    F(env, envelope_state, 2348 + 0), F(env, report_text_2, 2348 + 4), F(env, report_text_1, 2348 + 34),
    F(env, report_text_3, 2348 + 64), F(env, padding_94, 2348 + 94),

    F(compare, state, 2444 + 0), F(compare, relative_mode, 2444 + 4), F(compare, fault_mode, 2444 + 8),
    F(compare, limit_count, 2444 + 12), F(compare, limit, 2444 + 16), F(compare, limit_text, 2444 + 48),
    F(compare, class_count, 2444 + 128), F(compare, padding_148, 2444 + 148),

    F(print, printing, 2596 + 0), F(print, print_time, 2596 + 4), F(print, print_number, 2596 + 8),
    F(print, print_date, 2596 + 12), F(print, print_temperature, 2596 + 16), F(print, print_label, 2596 + 20),
    F(print, label_text, 2596 + 24), F(print, header_interval, 2596 + 36),
    F(print, interval_hours, 2596 + 40), F(print, interval_minutes, 2596 + 44),
    F(print, interval_seconds, 2596 + 48),

    F(upload, all_values, 2648 + 0), F(upload, values_only, 2648 + 4), F(upload, with_statistics, 2648 + 8),
    F(upload, from_index, 2648 + 12), F(upload, to_index, 2648 + 16),

    F(tempconf, state, 2668 + 0), F(tempconf, temp_source, 2668 + 4),
    F(tempconf, reference_temperature, 2668 + 8), F(tempconf, manual_temperature, 2668 + 16),
    F(tempconf, active_coefficient, 2668 + 24), F(tempconf, coefficient, 2668 + 28),
    F(tempconf, volt_scale, 2668 + 72), F(tempconf, curr_scale, 2668 + 104),
    F(tempconf, pt100_scale, 2668 + 136),

    F(memory, selected_slot, 2828 + 0), F(memory, slot_label, 2828 + 4), F(memory, padding_994, 2828 + 994),

    F(access, allow_measurement, 3824 + 0), F(access, allow_expression, 3824 + 4),
    F(access, allow_limit_config, 3824 + 8), F(access, allow_limit_evaluation, 3824 + 12),
    F(access, allow_printer, 3824 + 16), F(access, allow_compensation, 3824 + 20),
    F(access, allow_communication, 3824 + 24), F(access, allow_memory, 3824 + 28),
    F(access, allow_scaling, 3824 + 32), F(access, allow_datalogger, 3824 + 36),
    F(access, allow_envelope_evaluation, 3824 + 40), F(access, allow_envelope_config, 3824 + 44),
    F(access, allow_contrast, 3824 + 48), F(access, allow_status, 3824 + 52),
    F(access, allow_register, 3824 + 56), F(access, allow_date, 3824 + 60),
    F(access, allow_fast, 3824 + 64), F(access, allow_calibration, 3824 + 68),
    F(access, allow_manual_range, 3824 + 72),
};
#undef F

} // namespace

TEST_F(ModelTest, FreshImageIs3900ZeroBytes)
{
    const QByteArray image = write_configuration_image();
    ASSERT_EQ(image.size(), 3900);
    EXPECT_EQ(image, QByteArray(3900, '\0'));
}

TEST_F(ModelTest, EveryFieldLiesAtItsImageOffset)
{
    // Adds up the sizes in the table. A field or padding left out of it would make the sum fall
    // short of 3900.
    int covered = 0;
    for (const FieldAt &f : image_layout) {
        clear_records();
        QByteArray pattern(f.size, '\0');
        // The bytes run from 0xA1 to 0xC0 and repeat after 32. None is zero, so every byte of the
        // field stands out from the cleared image, and a shift by fewer than 32 bytes is noticed.
        for (int i = 0; i < f.size; ++i)
            pattern[i] = static_cast<char>(0xA0 + (i % 32) + 1);
        std::memcpy(f.field, pattern.constData(), static_cast<size_t>(f.size));
        const QByteArray image = write_configuration_image();
        EXPECT_EQ(image.mid(f.image_offset, f.size), pattern) << f.name;
        // nothing else of the image changed
        QByteArray rest = image;
        // With the field's own bytes blanked the image must be all zero again; anything left was
        // written to a wrong place.
        rest.replace(f.image_offset, f.size, QByteArray(f.size, '\0'));
        EXPECT_EQ(rest, QByteArray(3900, '\0')) << f.name;
        covered += f.size;
    }
    EXPECT_EQ(covered, 3900) << "the fields and padding cover the whole image";
}

TEST_F(ModelTest, ImageRoundTripKeepsEveryByte)
{
    // Random bytes put values into the records that no setting would have. They must come back
    // unchanged, so neither reading nor writing may correct or normalise a field.
    QByteArray image(3900, '\0');
    for (char &c : image)
        c = static_cast<char>(QRandomGenerator::global()->bounded(256));
    EXPECT_EQ(read_configuration_image(image), 3900);
    EXPECT_EQ(write_configuration_image(), image);
}

TEST_F(ModelTest, LongerImageIsReadOnlyUpTo3900Bytes)
{
    QByteArray image(4000, '\x11');
    // The result is the number of bytes used, not the size of the image given.
    EXPECT_EQ(read_configuration_image(image), 3900);
    EXPECT_EQ(write_configuration_image(), QByteArray(3900, '\x11'));
}

TEST_F(ModelTest, ShortImageFillsTheRecordsUpToItsEnd)
{
    // Both fields get values before reading, to tell overwritten from untouched. limit_count ends
    // at byte 2444 + 16 = 2460 and is replaced; allow_manual_range lies at 3896, beyond byte 2500,
    // and keeps its 1.
    compare.limit_count = 4;
    omx::access.allow_manual_range = 1;
    // 2500 bytes end inside compare, after its limit_count
    const QByteArray image(2500, '\x22');
    EXPECT_EQ(read_configuration_image(image), 2500);
    EXPECT_EQ(compare.state, 0x22222222);
    EXPECT_EQ(compare.limit_count, 0x22222222);
    EXPECT_EQ(omx::access.allow_manual_range, 1);
    // class_count[4] lies at 2444 + 128 + 4 * 4 = 2588, past the end of the image, so it still has
    // the zero from the fixture.
    EXPECT_EQ(compare.class_count[4], 0);
}

TEST_F(ModelTest, ShorterTextKeepsTheOldBytesAfterItsTerminator)
{
    // "AB" and its terminator replace only "MES", so "SUNG_12" remains behind them in the image.
    // The expected bytes need their length given, since they contain a zero in the middle.
    set_text(datalog.block_name[3], "MESSUNG_12");
    set_text(datalog.block_name[3], "AB");
    EXPECT_EQ(text_of(datalog.block_name[3]), QByteArray("AB"));
    const QByteArray image = write_configuration_image();
    EXPECT_EQ(image.mid(188 + 908 + 3 * 30, 11), QByteArray("AB\0SUNG_12\0", 11));
}

TEST_F(ModelTest, TextIsCutToItsField)
{
    set_text(print.label_text, "0123456789ABCDEF");
    // The field has 12 bytes, so 11 characters and the terminator fit. header_interval follows
    // directly in the record and would show an overrun.
    EXPECT_EQ(text_of(print.label_text), QByteArray("0123456789A"));
    EXPECT_EQ(print.header_interval, 0) << "no byte written past the field";
}

TEST_F(ModelTest, IndicesCountsAndTextsFromADamagedImageStayInBounds)
{
    // A file of 'A' bytes: no text field is terminated, every index is 0x41414141.
    read_configuration_image(QByteArray(configuration_image_size, 'A'));
    // Damaged values are not corrected on reading. Bounds are applied by the helpers each time a
    // value is used, so code that takes datalog.active_block directly as an index would bypass
    // them.
    EXPECT_EQ(write_configuration_image(), QByteArray(configuration_image_size, 'A')) << "the bytes stay as read";
    EXPECT_EQ(active_block(), 0);
    EXPECT_EQ(active_block_values(), 0x41414141 > logger_capacity ? logger_capacity : 0x41414141);
    // Without a terminator the text ends at the size of its field, 30 bytes here, instead of
    // running on into the next one.
    EXPECT_EQ(latin1(datalog.block_name[0]).size(), 30);
    EXPECT_EQ(latin1(datalog.block_name[31]).size(), 30);
    EXPECT_EQ(text_of(memory.slot_label[32]).size(), 30);
    EXPECT_EQ(text_of(print.label_text).size(), 12);

    struct Case {
        int32_t block, count;
        int index, values;
    };
    // A block outside 0 to 31 falls back to block 0, not to the nearest valid one: 32 gives 0. A
    // count is instead limited to its range: 64001 becomes 64000 and -5 becomes 0.
    const Case cases[] = {{5, 100, 5, 100}, {31, 64000, 31, 64000}, {32, 64001, 0, 64000},
                          {-1, -5, 0, 0},   {50000000, 7, 0, 7}};
    for (const Case &c : cases) {
        datalog.active_block = c.block;
        datalog.active_block_count = c.count;
        EXPECT_EQ(active_block(), c.index) << c.block;
        EXPECT_EQ(active_block_values(), c.values) << c.count;
    }
}


TEST(GpibTimeoutCode, TheShortestTimeOutThatIsLongEnough)
{
    // A time between two steps takes the next longer one: 1.5 s gets code 12, the same as 3 s.
    // Beyond the longest step the code stays at 17, so 5000 s gets the same time-out as 1000 s.
    const std::pair<double, int> cases[] = {{0.00001, 1}, {0.0001, 3}, {0.5, 11}, {1.0, 11}, {1.5, 12},
                                            {3.0, 12}, {10.0, 13}, {10.5, 14}, {1000.0, 17}, {5000.0, 17}};
    for (const auto &[seconds, code] : cases)
        EXPECT_EQ(omx::gpib_timeout_code(seconds), code) << seconds;
}
