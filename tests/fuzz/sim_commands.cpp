// The virtual instrument's command parser: messages as the links hand them
// over (the first byte's low bit clear: the rest cut at line feeds, one
// message each) or raw bytes of the serial line through its frame handling
// (low bit set), into a new instrument each time. Every reply is taken as a
// link takes it.
#include <memory>

#include "fuzz_support.h"
#include "instrument.h"
#include "scpi_syntax.h"
#include "serial_link.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    auto instrument = std::make_unique<omx::sim::Instrument>();
    if (data[0] & 1) {
        qsizetype sent = 0;
        omx::sim::SerialLink link(*instrument, [&](const QByteArray &bytes) { sent += bytes.size(); });
        // In two pieces, as a line delivers them.
        const QByteArray bytes = omx::fuzz::bytes_of(data + 1, size - 1);
        const qsizetype cut = data[0] >> 1;
        link.feed(bytes.left(cut));
        link.feed(bytes.mid(cut));
        return 0;
    }
    for (const QByteArray &message : omx::fuzz::parts(data + 1, size - 1, '\n')) {
        const omx::scpi::Message parsed = omx::scpi::parse_message(message);
        omx::fuzz::expect(!parsed.header.contains(' '), "a header holds a blank");
        instrument->receive(message);
        (void)instrument->take_output();
    }
    return 0;
}
