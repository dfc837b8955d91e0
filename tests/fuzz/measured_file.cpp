// A file opened with "Messung öffnen…": any bytes are read as one of our
// exports or refused with a line; what is read makes a session, and a CSV
// file's rows written again read back the same. The same bytes as the
// settings of a lot (NAME.json): refused, or written again they read back
// the same.
#include "fuzz_support.h"
#include "lot_file.h"
#include "measured_file.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QString lot_error;
    if (const std::optional<omx::LotSettings> lot = omx::lot_settings_of(omx::fuzz::bytes_of(data, size), lot_error)) {
        const std::optional<omx::LotSettings> again = omx::lot_settings_of(omx::lot_settings_json(*lot), lot_error);
        omx::fuzz::expect(again && *again == *lot, "a lot's settings written again read back other");
    }
    const omx::MeasuredFileResult r = omx::read_measured_file(omx::fuzz::bytes_of(data, size));
    if (!r.file) {
        omx::fuzz::expect(r.line >= 1 && r.error.contains(QStringLiteral("Zeile %1 ").arg(r.line)),
                          "a refused file without the line that failed");
        return 0;
    }
    const omx::MeasuredFile &f = *r.file;
    omx::fuzz::expect(f.epoch_ms.isEmpty() || f.epoch_ms.size() == f.rows.size(), "times for only some rows");
    omx::MeasurementSession session;
    omx::fill_session(f, session);
    omx::fuzz::expect(session.reads() == f.rows.size(), "a row without its point");
    const int range = omx::range_for_file(f);
    omx::fuzz::expect(range >= 1 && range <= 7, "no fixed range for the file");
    if (f.type == omx::MeasuredFile::Type::csv) {
        omx::CsvHead head;
        head.kind = f.kind;
        QByteArray again = omx::csv_head_text(head);
        for (const omx::MeasuredRow &row : f.rows)
            again += omx::csv_row_text(row, f.kind);
        const omx::MeasuredFileResult back = omx::read_measured_file(again);
        omx::fuzz::expect(back.file && back.file->rows.size() == f.rows.size(), "rows written again do not read back");
        for (qsizetype i = 0; back.file && i < f.rows.size(); ++i)
            omx::fuzz::expect(back.file->rows[i].ohm == f.rows[i].ohm && back.file->rows[i].part == f.rows[i].part &&
                                  back.file->rows[i].attempt == f.rows[i].attempt,
                              "a row written again reads back other");
    }
    return 0;
}
