// What a network client sends to the SCPI server: any bytes, in any pieces,
// are split into lines no longer than allowed (a longer one reported once,
// without its text), each told apart the same whether it came whole or in
// pieces; a control byte is never passed on, a line is a query only when
// every unit is one, and a line passes a measurement only when every unit
// does.
#include <algorithm>

#include "fuzz_support.h"
#include "scpi_requests.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = omx::fuzz::bytes_of(data, size);
    omx::scpi::LineReader whole, pieces;
    const std::vector<omx::scpi::LineReader::Line> lines = whole.feed(bytes);
    std::vector<omx::scpi::LineReader::Line> again;
    // pieces of the sizes the first bytes say
    qsizetype at = 0;
    for (qsizetype i = 0; at < bytes.size(); ++i) {
        const qsizetype n = 1 + static_cast<unsigned char>(bytes[i % bytes.size()]) % 97;
        for (auto &l : pieces.feed(QByteArrayView(bytes).sliced(at, std::min(n, bytes.size() - at))))
            again.push_back(l);
        at += n;
    }
    omx::fuzz::expect(lines.size() == again.size(), "pieces give other lines");
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const omx::scpi::LineReader::Line &l = lines[i];
        omx::fuzz::expect(l.text == again[i].text && l.too_long == again[i].too_long, "pieces give another line");
        omx::fuzz::expect(l.text.size() <= omx::scpi::max_line_bytes + 1, "a line longer than allowed");
        omx::fuzz::expect(!l.too_long || l.text.isEmpty(), "a line too long keeps its text");
        omx::fuzz::expect(!l.text.contains('\n'), "a line with a line end");
        const omx::scpi::Request r = omx::scpi::request_of(l.text);
        omx::fuzz::expect((r.kind == omx::scpi::Kind::empty) == r.text.isEmpty(), "an empty request with text");
        omx::fuzz::expect(r.kind == omx::scpi::Kind::authenticate || r.argument.isEmpty(), "an argument of another request");
        const bool control = std::any_of(l.text.begin(), l.text.end(), [](char ch) {
            return (static_cast<unsigned char>(ch) < 0x20 && ch != '\t') || ch == 0x7f;
        });
        omx::fuzz::expect(!control || r.kind == omx::scpi::Kind::syntax_error || r.kind == omx::scpi::Kind::empty,
                          "a control byte passed on");
        const bool for_instrument = r.kind == omx::scpi::Kind::instrument_query || r.kind == omx::scpi::Kind::instrument_command;
        omx::fuzz::expect(for_instrument == !r.units.empty(), "units of a request not for the instrument");
        const bool every_query = std::all_of(r.units.begin(), r.units.end(), [](const auto &u) { return u.query; });
        omx::fuzz::expect(!for_instrument || (r.kind == omx::scpi::Kind::instrument_query) == every_query,
                          "a query with a command among its units");
        for (const auto &u : r.units)
            omx::fuzz::expect(u.while_measuring == omx::scpi::WhileMeasuring::passes ||
                                  r.while_measuring != omx::scpi::WhileMeasuring::passes,
                              "a line passes while a unit of it does not");
    }
    return 0;
}
