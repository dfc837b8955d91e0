// A lot kept as it grows: created, parts appended at once, closed, continued,
// read back as a file of measured values.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "lot_file.h"

using namespace omx;

namespace {

LotSettings settings()
{
    LotSettings s;
    s.lot = "L-4711";
    s.product = "Shunt 12,5 mOhm \"B\"";
    s.operator_name = "Meier";
    s.equipment = "PM-0815";
    s.calibration_due = QDate(2027, 6, 30);
    s.planned_parts = 500;
    s.lower = 0.0124;
    s.upper = 0.0126;
    s.nominal = 0.0125;
    s.subgroup = 5;
    s.rules = "nelson";
    return s;
}

// Number and attempt are left unset, since append gives them out; the test below reads them back
// as 1 to 4 and as attempts per part.
MeasuredRow part(const char *id, double ohm, const char *cls)
{
    MeasuredRow r;
    r.part = id;
    r.ohm = QString::number(ohm, 'g', 10);
    r.display = r.ohm;
    r.unit = "Ohm";
    r.cls = cls;
    r.time = "2026-12-14T10:00:00.000+01:00";
    return r;
}

// A file that cannot be opened gives an empty array, which read_measured_file refuses, so the
// failure still shows in the caller's check.
QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(LotFile, PartsAreOnTheDiscAtOnceAndTheLotContinuesWhereItStopped)
{
    QTemporaryDir dir;
    const QString csv = dir.filePath("L-4711.csv");
    QString error;
    {
        // The inner block destroys this object without an explicit close, so the lot is let go
        // before the next object opens the same file.
        LotFile lot;
        ASSERT_TRUE(lot.create(csv, settings(), error)) << error.toStdString();
        ASSERT_TRUE(lot.append(part("A1", 0.01251, "GO"), error));
        ASSERT_TRUE(lot.append(part("A2", 0.01262, "HI"), error));
        // written before the lot is closed: a crash now loses nothing
        const MeasuredFileResult now = read_measured_file(contents(csv));
        ASSERT_TRUE(now.file) << now.error.toStdString();
        EXPECT_EQ(now.file->rows.size(), 2);
    }
    LotFile again;
    ASSERT_TRUE(again.open_existing(csv, error)) << error.toStdString();
    // The second object was given nothing but the path, so these settings have come from the disc.
    EXPECT_EQ(again.settings(), settings());
    ASSERT_EQ(again.parts().size(), 2);
    // One more than the attempts on file for that part: A2 was measured once, giving 2, and A3 not
    // yet, giving 1.
    EXPECT_EQ(again.next_attempt("A2"), 2) << "measured again: a retest";
    EXPECT_EQ(again.next_attempt("A3"), 1);
    ASSERT_TRUE(again.append(part("A2", 0.01255, "GO"), error));
    ASSERT_TRUE(again.append(part("A3", 0.01249, "GO"), error));

    const MeasuredFileResult read = read_measured_file(contents(csv));
    ASSERT_TRUE(read.file) << read.error.toStdString();
    const MeasuredFile &f = *read.file;
    EXPECT_EQ(f.kind, MeasuredKind::lot);
    EXPECT_EQ(f.limit_count, 2);
    EXPECT_EQ(f.limits[1], 0.0126);
    // Index 1 holds the upper limit and index 2 the lower one, the reverse of the order in
    // LotSettings.
    EXPECT_EQ(f.limits[2], 0.0124);
    ASSERT_EQ(f.rows.size(), 4);
    // The number runs on across both sittings, while the attempt counts per part: the second A2 is
    // row 3 but attempt 2.
    const struct {
        int number;
        const char *part;
        int attempt;
        const char *cls;
    } expected[] = {{1, "A1", 1, "GO"}, {2, "A2", 1, "HI"}, {3, "A2", 2, "GO"}, {4, "A3", 1, "GO"}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(f.rows[i].number, expected[i].number) << i;
        EXPECT_EQ(f.rows[i].part, expected[i].part) << i;
        EXPECT_EQ(f.rows[i].attempt, expected[i].attempt) << i;
        EXPECT_EQ(f.rows[i].cls, expected[i].cls) << i;
    }
    EXPECT_EQ(f.rows[2].ohm, "0.01255");
    // The head is a list of name and value pairs, so the product is searched for by name; its
    // comma and quotes must come back unescaped.
    bool product_seen = false;
    for (const auto &[name, value] : f.head)
        product_seen |= name == "Produkt" && value == "Shunt 12,5 mOhm \"B\"";
    EXPECT_TRUE(product_seen);
}

TEST(LotFile, WhatIsRefused)
{
    QTemporaryDir dir;
    QString error;
    const QString csv = dir.filePath("L.csv");
    LotFile lot;
    ASSERT_TRUE(lot.create(csv, settings(), error));
    LotFile second;
    EXPECT_FALSE(second.create(csv, settings(), error)) << "an existing lot is continued, never started anew";
    EXPECT_TRUE(error.contains("gibt es schon")) << error.toStdString();

    // a values file is no lot
    QFile values(dir.filePath("V.csv"));
    ASSERT_TRUE(values.open(QIODevice::WriteOnly));
    values.write(csv_head_text({}));
    values.close();
    QFile json(dir.filePath("V.json"));
    ASSERT_TRUE(json.open(QIODevice::WriteOnly));
    json.write(lot_settings_json(settings()));
    json.close();
    LotFile other;
    EXPECT_FALSE(other.open_existing(dir.filePath("V.csv"), error));
    EXPECT_FALSE(other.append(part("X", 1, "GO"), error)) << "nothing is written to a lot not opened";

    // a last line cut short (the disc was full) is said, not continued
    QFile cut(csv);
    ASSERT_TRUE(cut.open(QIODevice::Append));
    cut.write("1,2026-12-14T10:00:00.000+01:00,,0.0125");
    cut.close();
    LotFile broken;
    EXPECT_FALSE(broken.open_existing(csv, error));

    struct Case {
        const char *name;
        QByteArray json;
    };
    const Case cases[] = {
        {"not JSON", "{"},
        {"another format", R"({"format": "something else"})"},
        {"subgroup of 11", lot_settings_json(settings()).replace("\"subgroup\": 5", "\"subgroup\": 11")},
        {"unknown rules", lot_settings_json(settings()).replace("\"nelson\"", "\"mine\"")},
        {"a limit that is text", lot_settings_json(settings()).replace("\"upper_limit\": 0.0126", "\"upper_limit\": \"x\"")},
        {"limits the wrong way round", lot_settings_json(settings()).replace("\"upper_limit\": 0.0126", "\"upper_limit\": 0.01")},
        {"a calibration due on no day", lot_settings_json(settings()).replace("2027-06-30", "2027-02-30")},
        {"a lot of no parts", lot_settings_json(settings()).replace("\"planned_parts\": 500", "\"planned_parts\": 0")},
        {"a lot of half a part", lot_settings_json(settings()).replace("\"planned_parts\": 500", "\"planned_parts\": 2.5")},
        {"a lot size that is text", lot_settings_json(settings()).replace("\"planned_parts\": 500", "\"planned_parts\": \"500\"")},
    };
    for (const Case &c : cases)
        EXPECT_FALSE(lot_settings_of(c.json, error)) << c.name;
    LotSettings one_sided = settings();
    one_sided.lower.reset();
    one_sided.nominal.reset();
    one_sided.calibration_due.reset();
    one_sided.planned_parts.reset();
    for (const LotSettings &s : {settings(), one_sided}) {
        const std::optional<LotSettings> back = lot_settings_of(lot_settings_json(s), error);
        ASSERT_TRUE(back) << error.toStdString();
        EXPECT_EQ(*back, s);
    }
    // a lot written before the equipment and the lot size were asked
    QByteArray older = lot_settings_json(settings());
    for (const char *key : {"equipment", "calibration_due", "planned_parts"})
        older.replace(QByteArray("\"") + key + "\"", QByteArray("\"old_") + key + "\"");
    const std::optional<LotSettings> old = lot_settings_of(older, error);
    ASSERT_TRUE(old) << error.toStdString();
    EXPECT_TRUE(old->equipment.isEmpty());
    EXPECT_FALSE(old->calibration_due);
    EXPECT_FALSE(old->planned_parts);
}

// A lot whose files disagree, or whose rows contradict themselves, is not
// continued silently: each is refused with what is wrong and where; a lot at
// the highest number takes no further part.
TEST(LotFile, FilesThatDisagreeAreRefusedWithTheRowNamed)
{
    QTemporaryDir dir;
    QString error;
    const QString csv = dir.filePath("L.csv");
    {
        LotFile lot;
        ASSERT_TRUE(lot.create(csv, settings(), error)) << error.toStdString();
        ASSERT_TRUE(lot.append(part("A1", 0.01251, "GO"), error));
        ASSERT_TRUE(lot.append(part("A2", 0.01262, "HI"), error));
        ASSERT_TRUE(lot.append(part("A3", 0.01255, "GO"), error));
    }
    const QByteArray good_csv = contents(csv), good_json = contents(lot_settings_path(csv));
    const auto put = [](const QString &path, const QByteArray &bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    };
    LotSettings other_lot = settings(), other_limit = settings();
    other_lot.lot = "L-9";
    other_limit.upper = 0.0127;
    QByteArray high_number = good_csv;
    high_number.replace("\r\n3,", "\r\n2147483647,");
    const struct {
        const char *name;
        QByteArray csv, json;
        const char *said; // in the message
    } cases[] = {
        {"as written", good_csv, good_json, nullptr},
        {"the lot named otherwise in its settings", good_csv, lot_settings_json(other_lot), "L-9"},
        {"other limits in its settings", good_csv, lot_settings_json(other_limit), "Grenzen"},
        {"a class not its value's", QByteArray(good_csv).replace("\"HI\"", "\"GO\""), good_json, "Nr 2"},
        {"a number twice", QByteArray(good_csv).replace("\r\n3,", "\r\n2,"), good_json, "Nr 2"},
        {"a number falling", QByteArray(good_csv).replace("\r\n3,", "\r\n1,"), good_json, "Nr 1"},
        {"the highest number", high_number, good_json, "2147483647"},
    };
    for (const auto &c : cases) {
        put(csv, c.csv);
        put(lot_settings_path(csv), c.json);
        LotFile lot;
        error.clear();
        const bool taken = lot.open_existing(csv, error);
        EXPECT_EQ(taken, c.said == nullptr) << c.name << ": " << error.toStdString();
        if (c.said) {
            EXPECT_TRUE(error.contains(c.said)) << c.name << ": " << error.toStdString();
        }
    }
    // one below the highest: one more part, then no more
    QByteArray last = good_csv;
    last.replace("\r\n3,", "\r\n2147483646,");
    put(csv, last);
    put(lot_settings_path(csv), good_json);
    LotFile lot;
    ASSERT_TRUE(lot.open_existing(csv, error)) << error.toStdString();
    ASSERT_TRUE(lot.append(part("A4", 0.01250, "GO"), error));
    EXPECT_EQ(lot.parts().last().number, 2147483647);
    EXPECT_FALSE(lot.append(part("A5", 0.01250, "GO"), error));
    EXPECT_TRUE(error.contains("höchste Nr")) << error.toStdString();
}
