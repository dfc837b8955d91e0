// The series of files of a long log: a new file at midnight, at the hour, at
// a size and after a gap, each with its whole head and its place in the
// series, the rows of all files adding up to the rows written.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "value_log.h"

using namespace omx;

namespace {

// Given to ValueLog as a function and not as a finished head; the test then looks for this
// instrument line in every file of the series.
CsvHead instrument_head()
{
    CsvHead h;
    h.add_text(QString::fromUtf8(head_instrument), "quorvel,Ohmsentrix 4710,471012345,V1210");
    return h;
}

// Four decimals are enough to tell rows apart that differ by 1e-4, so each row can be recognised
// when it is read back.
MeasuredRow value(double ohm, const QDateTime &t)
{
    MeasuredRow r;
    r.ohm = QString::number(ohm, 'f', 4);
    r.display = r.ohm;
    r.unit = "Ohm";
    r.time = t.toString(Qt::ISODateWithMs);
    return r;
}

// The two lists run in parallel: read[i] holds the contents of files[i].
struct Written {
    QStringList files;
    QList<MeasuredFile> read;
};

Written files_of(const QString &folder)
{
    Written w;
    const QDir dir(folder);
    // Sorted by name, which is also the order of the series, as the names carry the starting date
    // and time.
    w.files = dir.entryList({"*.csv"}, QDir::Files, QDir::Name);
    for (const QString &f : w.files) {
        QFile file(dir.filePath(f));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        const MeasuredFileResult r = read_measured_file(file.readAll());
        EXPECT_TRUE(r.file) << f.toStdString() << ": " << r.error.toStdString();
        // An unreadable file is entered as an empty one, so that the two lists keep the same
        // length and the indices still fit.
        w.read.append(r.file.value_or(MeasuredFile{}));
    }
    return w;
}

// Gives the first entry of that name, or an empty string when the head has none.
QString head_of(const MeasuredFile &f, const char *name)
{
    for (const auto &[key, v] : f.head)
        if (key == QString::fromUtf8(name))
            return v;
    return {};
}

} // namespace

TEST(ValueLog, ANewFileAtEachRotationEachWithItsHead)
{
    // Two seconds before midnight. With steps of 500 ms the fifth value falls on 00:00:00 exactly
    // and opens the second file, giving 4 and 6 rows. With steps of 20 minutes the three files
    // hold 1, 3 and 3 rows.
    const QDateTime evening(QDate(2026, 12, 14), QTime(23, 59, 58));
    const struct {
        const char *name;
        const char *rotation;
        int step_ms;   // between values
        int values;
        int files;
        const char *second_start; // the head's reason of the second file
    } cases[] = {
        {"midnight", "daily", 500, 10, 2, "neuer Tag"},
        {"hours", "hourly", 1000 * 60 * 20, 7, 3, "neue Stunde"}, // 23:59:58, 00:19:58, ... 01:59:58
        {"size", "size=1", 1, 20000, 0, "Dateigröße erreicht"},   // lines of ~70 bytes: 2 files of 1 MB
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        LogOptions o = *rotation_of(c.rotation);
        o.folder = dir.path();
        ValueLog log(o, instrument_head);
        QString error;
        for (int i = 0; i < c.values; ++i) {
            // Widened before the multiplication, so the offset is worked out in 64 bits like the
            // parameter it is passed to.
            const QDateTime t = evening.addMSecs(static_cast<qint64>(i) * c.step_ms);
            ASSERT_TRUE(log.write(value(12.3 + i * 1e-4, t), t, i, error)) << error.toStdString();
        }
        // Closed before the folder is read, so that the last file is complete.
        log.close();
        const Written w = files_of(dir.path());
        // A count of 0 means that the exact number is not fixed; at least two files must then have
        // come about.
        if (c.files)
            ASSERT_EQ(w.files.size(), c.files) << w.files.join(" ").toStdString();
        else
            ASSERT_GE(w.files.size(), 2);
        // Counts the rows of the files gone through so far, which is also the index of the value
        // the next file has to start with: after 4 rows that is 12.3004.
        qsizetype rows = 0;
        for (qsizetype f = 0; f < w.read.size(); ++f) {
            const MeasuredFile &m = w.read[f];
            EXPECT_EQ(m.instrument, "quorvel,Ohmsentrix 4710,471012345,V1210") << "the whole head in every file";
            EXPECT_EQ(head_of(m, "Datei der Reihe"), QString::number(f + 1));
            if (f > 0) {
                // The first file is left out, as it has no file before it and was not started by a
                // rotation.
                EXPECT_EQ(head_of(m, "Begonnen"), QString::fromUtf8(c.second_start));
                EXPECT_EQ(head_of(m, "Vorige Datei"), w.files[f - 1]);
            }
            ASSERT_FALSE(m.rows.isEmpty());
            EXPECT_EQ(m.rows.front().number, 1) << "numbered in each file";
            EXPECT_DOUBLE_EQ(m.rows.front().ohm.toDouble(), 12.3 + static_cast<double>(rows) * 1e-4) << "none lost, none twice";
            rows += m.rows.size();
        }
        EXPECT_EQ(rows, c.values);
        EXPECT_EQ(log.rows_written(), c.values);
        // The limit holds for the finished file, head included: a row that would pass it has to go
        // into the next file.
        if (QByteArray(c.rotation).startsWith("size"))
            for (const QString &f : w.files)
                EXPECT_LE(QFileInfo(dir.filePath(f)).size(), 1024 * 1024);
    }
}

TEST(ValueLog, AGapStartsAFileOfItsOwnAndNamesAreNeverReused)
{
    QTemporaryDir dir;
    // No rotation is chosen, so the second file comes from the call to start_file alone.
    LogOptions o;
    o.folder = dir.path();
    ValueLog log(o, instrument_head);
    const QDateTime t(QDate(2026, 12, 14), QTime(10, 0, 0));
    QString error;
    ASSERT_TRUE(log.write(value(1, t), t, 0, error));
    // The same time is passed on purpose: both names would be equal, and the second gets "_2"
    // instead of overwriting the first.
    ASSERT_TRUE(log.start_file(t, FileStart::after_gap, error)) << "the same second: a name of its own";
    ASSERT_TRUE(log.write(value(2, t), t, 1, error));
    log.close();
    const Written w = files_of(dir.path());
    ASSERT_EQ(w.files.size(), 2);
    EXPECT_EQ(w.files[0], "omx4710_2026-12-14_10-00-00.csv");
    EXPECT_EQ(w.files[1], "omx4710_2026-12-14_10-00-00_2.csv");
    EXPECT_EQ(head_of(w.read[1], "Begonnen"), "nach einer Unterbrechung der Verbindung");
    // An unknown word, a size of 0 and a size that is no number give no options at all, rather
    // than some default rotation.
    EXPECT_FALSE(rotation_of("weekly"));
    EXPECT_FALSE(rotation_of("size=0"));
    EXPECT_FALSE(rotation_of("size=x"));
}
