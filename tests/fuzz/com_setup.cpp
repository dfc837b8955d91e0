// "Com.stp", the interface settings, read as at start-up over the print
// defaults, then used for the printer attributes and the port's device.
#include <algorithm>
#include <cstring>

#include "com_setup.h"
#include "fuzz_support.h"
#include "quiet_popups.h"
#include "printing.h"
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
    omx::fuzz::expect(omx::load_com_setup() == 1, "a readable Com.stp was not loaded");
    // The record holds the file's bytes and, past a short file's end, the defaults.
    const auto *held = reinterpret_cast<const char *>(&omx::com);
    const auto *before = reinterpret_cast<const char *>(&defaults);
    const qsizetype n = std::min<qsizetype>(bytes.size(), sizeof omx::com);
    omx::fuzz::expect(std::memcmp(held, bytes.constData(), static_cast<std::size_t>(n)) == 0,
                      "the record does not hold the file's bytes");
    omx::fuzz::expect(std::memcmp(held + n, before + n, sizeof omx::com - static_cast<std::size_t>(n)) == 0,
                      "a short file changed the record past its end");
    omx::set_print_attributes();
    char port_device[QV4710_REPLY_SIZE] = "";
    qv4710_port_device(omx::com.com_port, port_device);
    omx::fuzz::expect(strnlen(port_device, sizeof port_device) < sizeof port_device, "a device name without end");
    return 0;
}
