// "ComPorts.stp", the devices given to COM ports, read as at start-up and
// handed to the driver, then every port's device asked as the serial dialog
// asks it.
#include <cstring>

#include "com_setup.h"
#include "fuzz_support.h"
#include "quiet_popups.h"
#include "program_folder.h"
#include "qv4710.h"

namespace {

QString mapping_file;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    omx::fuzz::answer_popups_quietly();
    mapping_file = omx::fuzz::use_scratch_documents() + QStringLiteral("/ComPorts.stp");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    omx::fuzz::write_file(mapping_file, omx::fuzz::bytes_of(data, size));
    omx::load_port_mapping();
    for (int port = 0; port <= 17; ++port) {
        const QString device = omx::com_port_device(port);
        const bool mapped = omx::com_port_mapped(port);
        omx::fuzz::expect(!mapped || (port >= 1 && port <= 16), "a port outside 1..16 was mapped");
        omx::fuzz::expect(port < 1 || port > 16 || !device.isEmpty(), "a port stands for no device");
    }
    // Each input starts from no mapping (this also writes the file anew).
    for (int port = 1; port <= 16; ++port)
        if (omx::com_port_mapped(port))
            omx::map_com_port(port, QString());
    return 0;
}
