/*
 * Holds the single instances of the ten configuration records, pins their byte layout with
 * compile-time checks and copies them to and from one raw image. Writing and reading walk the same
 * table of records, so both follow one order and no field is converted on the way. The two
 * functions at the end bring the stored block index and value count, which an image can set to any
 * number, into range.
 */
#include "model.h"

#include <cstring>

namespace omx {

// Globals have static storage, so every byte, declared padding included, is zero before the
// program's own code runs.
Device device;
MeasurementConfiguration measurement_configuration;
Datalog datalog;
Env env;
Compare compare;
Print print;
Upload upload;
Tempconf tempconf;
Memory memory;
Access access;

// A field that moves stops the build, and the message names it, for example Device.model.
#define OMX_AT(record, field, offset) static_assert(offsetof(record, field) == (offset), #record "." #field)

OMX_AT(Device, new_firmware, 0);
OMX_AT(Device, manufacturer, 4);
OMX_AT(Device, model, 34);
OMX_AT(Device, serial_number, 84);
OMX_AT(Device, firmware_version, 99);
OMX_AT(Device, idn_field5, 114);
static_assert(sizeof(Device) == 132);

OMX_AT(MeasurementConfiguration, range, 0);
OMX_AT(MeasurementConfiguration, auto_range_low, 4);
OMX_AT(MeasurementConfiguration, auto_range_high, 8);
OMX_AT(MeasurementConfiguration, load_type, 12);
OMX_AT(MeasurementConfiguration, continuous, 16);
OMX_AT(MeasurementConfiguration, average_count, 20);
OMX_AT(MeasurementConfiguration, average_type, 24);
OMX_AT(MeasurementConfiguration, resolution, 28);
OMX_AT(MeasurementConfiguration, voltage_limit, 32);
OMX_AT(MeasurementConfiguration, nplc, 36);
OMX_AT(MeasurementConfiguration, fres_mode, 40);
OMX_AT(MeasurementConfiguration, display_mode, 44);
// Twelve int32_t fields end at 48, a multiple of 8, so the double follows without padding.
OMX_AT(MeasurementConfiguration, reference_value, 48);
static_assert(sizeof(MeasurementConfiguration) == 56);

OMX_AT(Datalog, logger_state, 0);
OMX_AT(Datalog, filter_type, 4);
OMX_AT(Datalog, filter_xval, 132);
OMX_AT(Datalog, filter_hours, 260);
OMX_AT(Datalog, filter_minutes, 388);
OMX_AT(Datalog, filter_seconds, 516);
// The 32 entries for seconds end at 516 + 128 = 644; four bytes bring the doubles behind them to
// 648, a multiple of 8.
OMX_AT(Datalog, padding_644, 644);
OMX_AT(Datalog, filter_delta, 648);
OMX_AT(Datalog, active_block, 904);
OMX_AT(Datalog, block_name, 908);
OMX_AT(Datalog, block_size, 1868);
OMX_AT(Datalog, active_block_count, 1996);
OMX_AT(Datalog, size_count_text, 2000);
OMX_AT(Datalog, free_memory, 2032);
OMX_AT(Datalog, stat_maximum, 2036);
OMX_AT(Datalog, stat_minimum, 2066);
OMX_AT(Datalog, stat_average, 2096);
OMX_AT(Datalog, stat_deviation, 2126);
// The last text ends at 2126 + 30 = 2156; a record with doubles has a size divisible by 8, hence
// four more bytes.
OMX_AT(Datalog, padding_2156, 2156);
static_assert(sizeof(Datalog) == 2160);

OMX_AT(Env, envelope_state, 0);
OMX_AT(Env, report_text_2, 4);
OMX_AT(Env, report_text_1, 34);
OMX_AT(Env, report_text_3, 64);
// The texts end at 64 + 30 = 94; two bytes round the size up to a multiple of 4 for the int32_t.
OMX_AT(Env, padding_94, 94);
static_assert(sizeof(Env) == 96);

OMX_AT(Compare, state, 0);
OMX_AT(Compare, relative_mode, 4);
OMX_AT(Compare, fault_mode, 8);
OMX_AT(Compare, limit_count, 12);
OMX_AT(Compare, limit, 16);
OMX_AT(Compare, limit_text, 48);
OMX_AT(Compare, class_count, 128);
OMX_AT(Compare, padding_148, 148);
static_assert(sizeof(Compare) == 152);

OMX_AT(Print, printing, 0);
OMX_AT(Print, print_time, 4);
OMX_AT(Print, print_number, 8);
OMX_AT(Print, print_date, 12);
OMX_AT(Print, print_temperature, 16);
OMX_AT(Print, print_label, 20);
OMX_AT(Print, label_text, 24);
OMX_AT(Print, header_interval, 36);
OMX_AT(Print, interval_hours, 40);
OMX_AT(Print, interval_minutes, 44);
OMX_AT(Print, interval_seconds, 48);
static_assert(sizeof(Print) == 52);

OMX_AT(Upload, all_values, 0);
OMX_AT(Upload, values_only, 4);
OMX_AT(Upload, with_statistics, 8);
OMX_AT(Upload, from_index, 12);
OMX_AT(Upload, to_index, 16);
static_assert(sizeof(Upload) == 20);

OMX_AT(Tempconf, state, 0);
OMX_AT(Tempconf, temp_source, 4);
OMX_AT(Tempconf, reference_temperature, 8);
OMX_AT(Tempconf, manual_temperature, 16);
OMX_AT(Tempconf, active_coefficient, 24);
OMX_AT(Tempconf, coefficient, 28);
OMX_AT(Tempconf, volt_scale, 72);
OMX_AT(Tempconf, curr_scale, 104);
OMX_AT(Tempconf, pt100_scale, 136);
static_assert(sizeof(Tempconf) == 160);

OMX_AT(Memory, selected_slot, 0);
OMX_AT(Memory, slot_label, 4);
// 33 labels of 30 bytes behind the slot number end at 4 + 990 = 994.
OMX_AT(Memory, padding_994, 994);
static_assert(sizeof(Memory) == 996);

OMX_AT(Access, allow_measurement, 0);
OMX_AT(Access, allow_expression, 4);
OMX_AT(Access, allow_limit_config, 8);
OMX_AT(Access, allow_limit_evaluation, 12);
OMX_AT(Access, allow_printer, 16);
OMX_AT(Access, allow_compensation, 20);
OMX_AT(Access, allow_communication, 24);
OMX_AT(Access, allow_memory, 28);
OMX_AT(Access, allow_scaling, 32);
OMX_AT(Access, allow_datalogger, 36);
OMX_AT(Access, allow_envelope_evaluation, 40);
OMX_AT(Access, allow_envelope_config, 44);
OMX_AT(Access, allow_contrast, 48);
OMX_AT(Access, allow_status, 52);
OMX_AT(Access, allow_register, 56);
OMX_AT(Access, allow_date, 60);
OMX_AT(Access, allow_fast, 64);
OMX_AT(Access, allow_calibration, 68);
OMX_AT(Access, allow_manual_range, 72);
static_assert(sizeof(Access) == 76);

#undef OMX_AT

namespace {

// Points at a global record without owning it; data is not const because reading an image writes
// through it.
struct RecordRef {
    void *data;
    int size;
};

// The records in the order of the image.
const RecordRef image_records[] = {
    {&device, sizeof device},   {&measurement_configuration, sizeof measurement_configuration},
    {&datalog, sizeof datalog}, {&env, sizeof env},
    {&compare, sizeof compare}, {&print, sizeof print},
    {&upload, sizeof upload},   {&tempconf, sizeof tempconf},
    {&memory, sizeof memory},   {&access, sizeof access},
};

constexpr int image_total()
{
    return sizeof(Device) + sizeof(MeasurementConfiguration) + sizeof(Datalog) + sizeof(Env) +
           sizeof(Compare) + sizeof(Print) + sizeof(Upload) + sizeof(Tempconf) + sizeof(Memory) +
           sizeof(Access);
}
// 132 + 56 + 2160 + 96 + 152 + 52 + 20 + 160 + 996 + 76 = 3900. A new record has to enter both
// this sum and the table above.
static_assert(image_total() == configuration_image_size);

} // namespace

QByteArray write_configuration_image()
{
    QByteArray image;
    image.reserve(configuration_image_size);
    for (const RecordRef &r : image_records)
        image.append(static_cast<const char *>(r.data), r.size);
    return image;
}

// An image of 200 bytes fills Device (132) and MeasurementConfiguration (56), then the first 12
// bytes of Datalog, and 200 is returned. The cut can fall inside a field, and bytes past 3900 are
// ignored.
int read_configuration_image(const QByteArray &image)
{
    int taken = 0;
    for (const RecordRef &r : image_records) {
        const int n = std::min<int>(r.size, static_cast<int>(image.size()) - taken);
        if (n <= 0)
            break;
        std::memcpy(r.data, image.constData() + taken, static_cast<std::size_t>(n));
        taken += n;
    }
    return taken;
}

int active_block()
{
    // The record keeps the index as it was read, so an image written later still carries it
    // unchanged.
    return datalog.active_block >= 0 && datalog.active_block < logger_blocks ? datalog.active_block : 0;
}

int active_block_values()
{
    // A count of -1 gives 0, and 70000 gives 64000.
    return std::clamp<int>(datalog.active_block_count, 0, logger_capacity);
}

} // namespace omx
