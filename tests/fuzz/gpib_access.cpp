// "GpibAdapter.stp", how GPIB is reached (a GPIB library or a USB-GPIB
// adapter and its serial device), read as at start-up and by omx4710ctl.
// What is read must be a choice the program can make and use: one of the two
// kinds, a device named, the environment the driver reads set to it, and the
// file the program writes of it read back as the same choice.
#include <QFile>

#include "fuzz_support.h"
#include "gpib_access.h"
#include "quiet_popups.h"

namespace {

QString access_file;

bool printable(const QString &text)
{
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    omx::fuzz::answer_popups_quietly();
    access_file = omx::fuzz::use_scratch_documents() + QStringLiteral("/GpibAdapter.stp");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using omx::fuzz::expect;
    omx::fuzz::write_file(access_file, omx::fuzz::bytes_of(data, size));
    omx::load_gpib_access();
    const omx::GpibAccessSettings read = omx::gpib_access();
    expect(read.access == omx::GpibAccess::library || read.access == omx::GpibAccess::usb_adapter,
           "an access of no kind");
    expect(!read.adapter_device.isEmpty(), "no adapter device");
    if (read.access == omx::GpibAccess::usb_adapter) {
        expect(qgetenv("OHMSENTRIX_GPIB_LIBRARY") == QFile::encodeName(omx::usb_gpib_library_file()),
               "the adapter chosen, but not the adapter library");
        if (!read.adapter_device.contains(QChar(0)))
            expect(qgetenv("OHMSENTRIX_USB_GPIB_DEVICE") == QFile::encodeName(read.adapter_device),
                   "the driver would open another device than the one chosen");
    }
    // A choice the writer can store (a device name without control
    // characters, as the dialog takes it) reads back as itself.
    if (printable(read.adapter_device) && read.adapter_device == read.adapter_device.trimmed()) {
        expect(omx::save_gpib_access(), "the choice cannot be saved");
        omx::load_gpib_access();
        expect(omx::gpib_access() == read, "the saved choice reads back as another");
    }
    return 0;
}
