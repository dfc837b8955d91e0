// Data logger bulk replies: seven values with date and time ("DV?", both
// generations of the date) or twenty values only ("DA?"), cut into entries
// and turned into display texts, values and four-digit years as the read-out
// does. The first byte chooses the generation, the rest is the reply.
#include <cstring>

#include "fuzz_support.h"
#include "logger_readout.h"
#include "model.h"
#include "value_format.h"

namespace {

template <std::size_t N>
void expect_terminated(const char (&field)[N])
{
    omx::fuzz::expect(strnlen(field, N) < N, "an entry field without end");
}

template <std::size_t N>
void put(char (&field)[N], const QByteArray &text)
{
    omx::set_text(field, text.left(static_cast<qsizetype>(N) - 1).constData());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const bool new_generation = data[0] & 1;
    const QByteArray reply = omx::fuzz::bytes_of(data + 1, size - 1);

    const QList<omx::LoggerEntry> entries = omx::parse_values_with_time(reply, new_generation);
    omx::fuzz::expect(entries.size() <= 7, "more than seven entries in one reply");
    for (omx::LoggerEntry entry : entries) {
        expect_terminated(entry.value_text);
        expect_terminated(entry.date);
        expect_terminated(entry.time);
        (void)omx::format_for_display(entry.value_text);
        expect_terminated(entry.value_text);
        if (!new_generation)
            put(entry.date, omx::widen_year(entry.date));
        expect_terminated(entry.date);
    }

    const QList<QByteArray> values = omx::parse_values_only(reply);
    for (int k = 0; k < 20; ++k) {
        omx::LoggerEntry entry{};
        put(entry.value_text, values.value(k));
        (void)omx::format_for_display(entry.value_text);
        expect_terminated(entry.value_text);
    }
    (void)omx::widen_year(reply);
    return 0;
}
