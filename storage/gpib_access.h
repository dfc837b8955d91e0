// How the program reaches GPIB: through an NI-488.2-compatible library of
// this computer (a GPIB card's), or through a USB-GPIB adapter of the
// Prologix-compatible kind on a serial device, with the adapter library of
// this program. Kept in "GpibAdapter.stp" beside "Com.stp" (lines
// "ACCESS=LIBRARY" or "ACCESS=USB-ADAPTER", and "DEVICE=<serial device>").
//
// The choice reaches the driver through the environment it reads: the
// adapter library's file in OHMSENTRIX_GPIB_LIBRARY, the adapter's device in
// OHMSENTRIX_USB_GPIB_DEVICE. With the library chosen, OHMSENTRIX_GPIB_LIBRARY
// is what it was when the program started.
#pragma once

#include <QString>

namespace omx {

enum class GpibAccess { library, usb_adapter };

struct GpibAccessSettings {
    GpibAccess access = GpibAccess::library;
    QString adapter_device; // the adapter's serial device
    bool operator==(const GpibAccessSettings &) const = default;
};

// The adapter device offered when none was given.
QString default_adapter_device();

// The choice in use.
const GpibAccessSettings &gpib_access();
// Reads "GpibAdapter.stp" (none: the library) and uses it.
void load_gpib_access();
// Uses a choice for the next GPIB connection, without saving it.
void use_gpib_access(const GpibAccessSettings &settings);
// Saves the choice in use; false with a message when it cannot be written.
bool save_gpib_access();

// The adapter library of this program: beside the executable (a build), else
// in the private library folder of an installation.
QString usb_gpib_library_file();

} // namespace omx
