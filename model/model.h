// The device configuration model: ten records that mirror the connected
// instrument. Their byte layout is also the layout of configuration files
// and backups, so every field offset and record size is fixed and checked at
// compile time. Padding is declared explicitly, so that copying a record or
// reading a file carries every byte unchanged.
#pragma once

#include <QByteArray>
#include <QString>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "command_tables.h"

static_assert(std::endian::native == std::endian::little,
              "the configuration image is the raw little-endian memory image");

namespace omx {

struct Device {
    int32_t new_firmware;
    char manufacturer[30];
    char model[50];
    char serial_number[15];
    char firmware_version[15];
    char idn_field5[18];
};

struct MeasurementConfiguration {
    int32_t range;
    int32_t auto_range_low;
    int32_t auto_range_high;
    int32_t load_type;
    int32_t continuous;
    int32_t average_count;
    int32_t average_type;
    int32_t resolution;
    int32_t voltage_limit;
    int32_t nplc;
    int32_t fres_mode;
    int32_t display_mode;
    double reference_value;
};

inline constexpr int logger_blocks = qv4710::limits::logger_blocks;
// Values the data logger holds at most (all blocks together, the newer generation).
inline constexpr int logger_capacity = 64000;

struct Datalog {
    int32_t logger_state;
    int32_t filter_type[logger_blocks];
    int32_t filter_xval[logger_blocks];
    int32_t filter_hours[logger_blocks];
    int32_t filter_minutes[logger_blocks];
    int32_t filter_seconds[logger_blocks];
    char padding_644[4];
    double filter_delta[logger_blocks];
    int32_t active_block;
    char block_name[logger_blocks][30];
    int32_t block_size[logger_blocks];
    int32_t active_block_count;
    char size_count_text[32];
    int32_t free_memory;
    char stat_maximum[30];
    char stat_minimum[30];
    char stat_average[30];
    char stat_deviation[30];
    char padding_2156[4];
};

struct Env {
    int32_t envelope_state;
    char report_text_2[30];
    char report_text_1[30];
    char report_text_3[30];
    char padding_94[2];
};

struct Compare {
    int32_t state;
    int32_t relative_mode;
    int32_t fault_mode;
    int32_t limit_count;
    double limit[4];
    char limit_text[4][20];
    int32_t class_count[5];
    char padding_148[4];
};

struct Print {
    int32_t printing;
    int32_t print_time;
    int32_t print_number;
    int32_t print_date;
    int32_t print_temperature;
    int32_t print_label;
    char label_text[12];
    int32_t header_interval;
    int32_t interval_hours;
    int32_t interval_minutes;
    int32_t interval_seconds;
};

struct Upload {
    int32_t all_values;
    int32_t values_only;
    int32_t with_statistics;
    int32_t from_index;
    int32_t to_index;
};

struct Tempconf {
    int32_t state;
    int32_t temp_source;
    double reference_temperature;
    double manual_temperature;
    int32_t active_coefficient;
    int32_t coefficient[11];
    double volt_scale[4];
    double curr_scale[4];
    double pt100_scale[3];
};

inline constexpr int memory_slots = qv4710::limits::memory_slots;

struct Memory {
    int32_t selected_slot;
    char slot_label[memory_slots][30];
    char padding_994[2];
};

struct Access {
    int32_t allow_measurement;
    int32_t allow_expression;
    int32_t allow_limit_config;
    int32_t allow_limit_evaluation;
    int32_t allow_printer;
    int32_t allow_compensation;
    int32_t allow_communication;
    int32_t allow_memory;
    int32_t allow_scaling;
    int32_t allow_datalogger;
    int32_t allow_envelope_evaluation;
    int32_t allow_envelope_config;
    int32_t allow_contrast;
    int32_t allow_status;
    int32_t allow_register;
    int32_t allow_date;
    int32_t allow_fast;
    int32_t allow_calibration;
    int32_t allow_manual_range;
};

// One global instance of each record, all bytes zero at start.
extern Device device;
extern MeasurementConfiguration measurement_configuration;
extern Datalog datalog;
extern Env env;
extern Compare compare;
extern Print print;
extern Upload upload;
extern Tempconf tempconf;
extern Memory memory;
extern Access access;

inline constexpr int configuration_image_size = 3900;

// The ten records one after another, raw.
QByteArray write_configuration_image();
// Fills the records from the front of `image`; a shorter image fills them up
// to its end and leaves the rest as it was. Returns the number of bytes taken.
int read_configuration_image(const QByteArray &image);

// The one rule for indices and counts that come from a file or a reply: the
// records keep every byte as read, and the program indexes and counts only
// through these, which stay in range.
// The active data logger block (0..31); block 0 while the record holds none.
int active_block();
// The values of the active block (0 .. logger_capacity).
int active_block_values();

// Copies a text into a fixed text field: cut to the field, always terminated,
// the bytes after the terminator left as they were.
template <std::size_t N>
void set_text(char (&field)[N], const char *text)
{
    std::size_t i = 0;
    for (; text && text[i] && i + 1 < N; ++i)
        field[i] = text[i];
    field[i] = '\0';
}

// The same for a text of the program, stored as Latin-1 bytes.
template <std::size_t N>
void set_text(char (&field)[N], const QString &text)
{
    set_text(field, text.toLatin1().constData());
}

// Reads a fixed text field up to its terminator (or its end).
template <std::size_t N>
QByteArray text_of(const char (&field)[N])
{
    std::size_t n = 0;
    while (n < N && field[n])
        ++n;
    return QByteArray(field, static_cast<qsizetype>(n));
}

// The same as a text of the program.
template <std::size_t N>
QString latin1(const char (&field)[N])
{
    return QString::fromLatin1(text_of(field));
}

} // namespace omx
