// What the instrument answers to a value query, any bytes, with any display
// mode and comparator: the reading is made without a fault; its class is one
// of the five or none, and its text names it again; the value in Ohm is the
// exact decimal text's number; the row written of it reads back its class.
#include <cmath>

#include "fuzz_support.h"
#include "measured_file.h"
#include "reading.h"
#include "session_statistics.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 6)
        return 0;
    // the settings from the first bytes, the reply after them
    omx::ReadingSettings s;
    s.display_mode = data[0] % 3;
    s.comparator.on = data[1] & 1;
    s.comparator.limit_count = data[1] & 2 ? 4 : 2;
    s.comparator.relative_mode = (data[1] >> 2) & 1;
    s.comparator.fault_mode = (data[1] >> 3) & 1;
    const double base = 0.001 * (data[2] | data[3] << 8);
    for (int i = 0; i < 4; ++i)
        s.comparator.limits[i] = base + 0.1 * (3 - i) + 0.000001 * data[4];
    s.comparator.reference = 0.001 * data[5];
    s.range = data[2] % 8;
    const int statuses[] = {0, 0, 0, 330, 310, 317};
    const int status = statuses[data[3] % 6];
    const QByteArray reply = omx::fuzz::bytes_of(data + 6, size - 6);

    const omx::Reading r = omx::reading_of(status, reply, s);
    omx::fuzz::expect(r.cls >= -1 && r.cls < omx::comparator_classes, "a class that is none of the five");
    omx::fuzz::expect(!r.undecided || r.cls >= 0, "undecided without a class");
    const omx::ClassText back = omx::class_of_text(r.class_text().toLatin1());
    omx::fuzz::expect(back.cls == r.cls && back.undecided == r.undecided, "the class text names another class");
    omx::fuzz::expect(r.ohm.has_value() == !r.ohm_text.isEmpty(), "a value without its text, or a text without its value");
    if (!r.ohm_text.isEmpty()) {
        bool ok = false;
        const double v = r.ohm_text.toDouble(&ok);
        omx::fuzz::expect(ok && r.ohm && (v == *r.ohm || (std::isnan(v) && std::isnan(*r.ohm))), "the value is not its text's number");
    }
    omx::fuzz::expect(r.status == 0 || r.ohm_text.isEmpty(), "a value of a failed read");
    const omx::MeasuredRow row = omx::row_of_reading(r);
    omx::fuzz::expect(row.cls == r.class_text(), "the row writes another class");
    return 0;
}
