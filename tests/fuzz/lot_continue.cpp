// A lot continued from its two files (the CSV of its parts and the JSON of
// its settings, the input cut at its first NUL): either refused with a
// message, or taken with numbers that rise, each class its value's, and the
// next part numbered and counted as a retest after every earlier one.
#include <QDir>
#include <limits>

#include "fuzz_support.h"
#include "lot_file.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = omx::fuzz::bytes_of(data, size);
    const qsizetype cut = bytes.indexOf('\0');
    const QString csv = QDir(omx::fuzz::scratch_folder()).filePath(QStringLiteral("lot.csv"));
    omx::fuzz::write_file(csv, cut < 0 ? bytes : bytes.left(cut));
    omx::fuzz::write_file(omx::lot_settings_path(csv), cut < 0 ? QByteArray() : bytes.mid(cut + 1));
    omx::LotFile lot;
    QString error;
    if (!lot.open_existing(csv, error)) {
        omx::fuzz::expect(!error.isEmpty(), "refused without a word");
        return 0;
    }
    const QList<omx::MeasuredRow> &parts = lot.parts();
    const omx::LotSettings &s = lot.settings();
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const omx::MeasuredRow &r = parts[i];
        omx::fuzz::expect(i == 0 || r.number > parts[i - 1].number, "numbers that do not rise");
        omx::fuzz::expect(r.number < std::numeric_limits<int>::max(), "no number left for the next part");
        bool ok = false;
        const double ohm = r.ohm.toDouble(&ok);
        if (ok && r.cls != QLatin1String(omx::unsettled_class) && (s.lower || s.upper))
            omx::fuzz::expect(omx::lot_class(ohm, s) == r.cls, "a class that is not its value's");
        omx::fuzz::expect(lot.next_attempt(r.part) > r.attempt, "a retest counted before an earlier attempt");
    }
    omx::fuzz::expect(parts.isEmpty() || lot.next_number() > parts.last().number, "the next number not after the last");
    omx::MeasuredRow next;
    next.part = parts.isEmpty() ? QStringLiteral("P1") : parts.last().part;
    next.ohm = QStringLiteral("12.3");
    next.cls = QString::fromLatin1(omx::unsettled_class);
    const int attempt = lot.next_attempt(next.part);
    if (lot.append(next, error)) {
        omx::fuzz::expect(lot.parts().last().attempt == attempt, "the part's attempt not counted on");
        omx::fuzz::expect(lot.next_attempt(next.part) == attempt + 1, "the retest not remembered");
    }
    return 0;
}
