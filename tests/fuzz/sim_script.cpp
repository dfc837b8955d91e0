// The virtual instrument's value script (--script FILE): whatever the file
// holds, the values taken are finite numbers, each from a line of the file
// that holds that number alone, in the file's order; a file without one is
// refused with a message.
#include <cmath>

#include "fuzz_support.h"
#include "value_script.h"

namespace {
QString script_file;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    script_file = omx::fuzz::scratch_folder() + QStringLiteral("/values.txt");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using omx::fuzz::expect;
    const QByteArray bytes = omx::fuzz::bytes_of(data, size);
    omx::fuzz::write_file(script_file, bytes);
    QString error;
    const std::vector<double> values = omx::sim::read_script(script_file, error);
    expect(values.empty() != error.isEmpty(), "values with an error, or neither");
    // Each value is the number of one line, in order.
    qsizetype line = 0;
    const QList<QByteArray> lines = bytes.split('\n');
    for (const double v : values) {
        expect(std::isfinite(v), "a value that is no finite number");
        while (line < lines.size() && lines[line].trimmed().toDouble() != v)
            ++line;
        expect(line < lines.size(), "a value no line of the file holds, or out of order");
        ++line;
    }
    return 0;
}
