// The interface settings record and its file "Com.stp" in the program folder.
#pragma once

#include <QString>
#include <cstdint>

namespace omx {

struct ComSettings {
    int16_t interface;   // 0 GPIB, 1 RS-232
    int16_t com_port;    // 1-based serial port number
    int32_t gpib_address;
    int32_t baud_rate;
    char reserved_12[24];
    int32_t print_color_mode;
    int32_t print_orientation;
    int32_t print_x_resolution;
    int32_t print_y_resolution;
    char reserved_52[4];
};
static_assert(sizeof(ComSettings) == 56);

extern ComSettings com;

// Sets the four print settings to their defaults (done before "Com.stp" is read).
void set_default_print_settings();

// The full name of "Com.stp".
QString com_setup_file();

// Writes "Com.stp": 1, or -1 with a message when it cannot be opened.
int save_com_setup();
// Reads up to 56 bytes of "Com.stp" over `com`: 1, or -1 without a message
// when there is no readable file.
int load_com_setup();

// Prepares the printer attributes for a hard copy from the print settings of
// the interface record.
void set_print_attributes();

} // namespace omx

namespace omx {

// The serial devices the user gave to COM port numbers, kept in
// "ComPorts.stp" beside "Com.stp" (one line "COM<n>=<device>" each) and handed
// to the driver, which looks port names up in one place.
void load_port_mapping();
// Gives a port a device (an empty device removes the mapping) and saves the
// mapping; false when the file cannot be written.
bool map_com_port(int port, const QString &device);
// The device a port stands for now (environment, mapping or platform default).
QString com_port_device(int port);
// Whether the user gave this port a device of their own.
bool com_port_mapped(int port);

// The note on a failed connection with the interface settings, empty when
// the reason is not known.
QString connection_hint(int code);
// The note for a GPIB connection that found no device: the library or
// adapter that is missing, or the adapter that does not answer.
QString gpib_hint();
// The remedy for a serial device the user may not open: join the device's
// group when it is one made for serial devices, else a udev rule.
QString permission_hint(int port, const QString &device, const QString &group);

} // namespace omx
