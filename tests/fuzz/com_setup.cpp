// "Com.stp", the interface settings, read as at start-up over the print
// defaults (only a file of its one size), then used for the printer
// attributes and the port's device.
#include <cstring>

#include "com_setup.h"
#include "fuzz_support.h"
#include "quiet_popups.h"
#include "print_attributes.h"
#include "qv4710.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    omx::fuzz::answer_popups_quietly();
    omx::fuzz::use_scratch_documents();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = omx::fuzz::bytes_of(data, size);
    omx::fuzz::write_file(omx::com_setup_file(), bytes);
    std::memset(&omx::com, 0, sizeof omx::com);
    omx::set_default_print_settings();
    const omx::ComSettings defaults = omx::com;
    const bool whole = bytes.size() == static_cast<qsizetype>(sizeof omx::com);
    omx::fuzz::expect((omx::load_com_setup() == 1) == whole, "a whole Com.stp was not loaded, or another file was");
    // The record holds a whole file's bytes; any other file leaves it as it was.
    const auto *held = reinterpret_cast<const char *>(&omx::com);
    omx::fuzz::expect(std::memcmp(held, whole ? bytes.constData() : reinterpret_cast<const char *>(&defaults),
                                  sizeof omx::com) == 0,
                      "the record holds neither the file nor what it held");
    omx::set_print_attributes();
    char port_device[QV4710_REPLY_SIZE] = "";
    qv4710_port_device(omx::com.com_port, port_device);
    omx::fuzz::expect(strnlen(port_device, sizeof port_device) < sizeof port_device, "a device name without end");
    return 0;
}
