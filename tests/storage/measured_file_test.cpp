// The CSV type's writer and reader, and the reader of the text types, as
// pure functions over lines.
#include <gtest/gtest.h>
#include <cmath>

#include "measured_file.h"
#include "session_statistics.h"

using namespace omx;

namespace {

// Each line gets CRLF, the last one too, as the CSV writer ends its lines.
QByteArray lines(std::initializer_list<const char *> list)
{
    QByteArray out;
    for (const char *l : list)
        out += QByteArray(l) + "\r\n";
    return out;
}

// Takes the lower limit first but stores the upper one at index 1 and the lower at index 2, the
// order used by the comparator and the file heads.
ComparatorSettings two_limits(double lower, double upper)
{
    ComparatorSettings c;
    c.on = true;
    c.limit_count = 2;
    c.limits[1] = upper;
    c.limits[2] = lower;
    return c;
}

} // namespace

TEST(CsvFields, QuotingAndRecordsRoundTrip)
{
    // Text is quoted even when empty, and a quote inside it is doubled. Commas and line breaks
    // stay as they are between the quotes.
    const struct {
        const char *text;
        const char *quoted;
    } cases[] = {
        {"", "\"\""},
        {"Los 7; Prüfer", "\"Los 7; Prüfer\""},
        {"a \"b\" c", "\"a \"\"b\"\" c\""},
        {"eins,zwei", "\"eins,zwei\""},
        {"Zeile 1\nZeile 2", "\"Zeile 1\nZeile 2\""},
    };
    for (const auto &c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(csv_quoted(text), QByteArray(c.quoted)) << c.text;
        // The quoted text stands between two bare fields and before a further record, so a reader
        // that ends the field or the record too early or too late is noticed.
        const QByteArray record = "1," + csv_quoted(text) + ",x\r\nnext";
        qsizetype pos = 0;
        const auto fields = csv_record(record, pos);
        ASSERT_TRUE(fields) << c.text;
        EXPECT_EQ(*fields, (QList<QString>{"1", text, "x"})) << c.text;
        // The position has moved past the CRLF of this record, ready for the next call. A line
        // break inside quotes, as in the last case, must not count as the record's end.
        EXPECT_EQ(record.mid(pos), "next") << c.text;
    }
    qsizetype pos = 0;
    EXPECT_FALSE(csv_record("1,\"offen\r\n2", pos)) << "a quote never closed";
}

TEST(CsvFields, OhmTextShiftsTheDecimalPointExactly)
{
    // The point is moved in the text, without going through a double, so the digits shown are
    // kept: 0.0500 kOhm moves three places to the right and gives 50.0, its trailing zero
    // included. Leading zeros that are not needed go. A decimal comma, a unit other than a
    // resistance or a text that is no number gives an empty string.
    const struct {
        const char *number, *unit, *ohm;
    } cases[] = {
        {"12.3456", "Ohm", "12.3456"},   {"12.3456", "mOhm", "0.0123456"}, {"199.9999", "kOhm", "199999.9"},
        {"0.0500", "kOhm", "50.0"},   {"-0.0012", "mOhm", "-0.0000012"}, {"+5", "kOhm", "5000"},
        {"000.1230", "Ohm", "0.1230"},   {"0.0000", "mOhm", "0.0000000"},   {"12,3", "Ohm", ""},
        {"12.3", "V", ""},               {">>>", "Ohm", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ohm_text(c.number, c.unit), QString::fromLatin1(c.ohm)) << c.number << " " << c.unit;
}

TEST(CsvFields, LoggerTimesBecomeIso8601WithHundredths)
{
    // The logger puts a colon before the hundredths; in ISO form they become the fraction of the
    // second. Without them the time has no fraction.
    EXPECT_EQ(logger_time_iso("24.12.2009", "20:17:53:67"), "2009-12-24T20:17:53.67");
    EXPECT_EQ(logger_time_iso("01.01.2026", "00:00:05"), "2026-01-01T00:00:05");
    EXPECT_EQ(logger_time_iso("31.02.2026", "20:17:53:67"), "") << "no such day";
    EXPECT_EQ(logger_time_iso("24.12.2009", "20-17-53"), "");
}

// What one read of the measurement cycle writes, by display mode.
TEST(CsvRows, ReadingsByDisplayModeWithClassRangeAndTemperature)
{
    ReadingSettings ctx;
    ctx.comparator = two_limits(12.0, 12.6);
    ctx.comparator.reference = 12.0;
    ctx.range = 3; // 20 Ohm
    ctx.temperature = 23.5;
    const struct {
        int mode;
        const char *reply, *shown;
        const char *ohm, *display, *unit, *cls;
    } cases[] = {
        {0, "12.3456 OHM", "12.3456 Ohm", "12.3456", "12.3456", "Ohm", "GO"},
        {0, "12.7000 OHM", "12.7000 Ohm", "12.7000", "12.7000", "Ohm", "HI"},
        {0, "11.5 OHM", "11.5 Ohm", "11.5", "11.5", "Ohm", "LO"},
        {0, ">>>", ">>> Over Range", "", ">>> Over Range", "", ""},
        {0, "000", "Ref.Mess.", "", "Ref.Mess.", "", ""},
        {1, "0.300 OHM", "0.300 Ohm", "12.300", "0.300", "Ohm", "GO"},
        {2, "HI", "          HI", "", "HI", "", "HI"},
        {2, "LO", "          LO", "", "LO", "", "LO"},
    };
    for (const auto &c : cases) {
        ctx.display_mode = c.mode;
        const Reading reading = reading_of(0, c.reply, ctx);
        EXPECT_EQ(reading.display.simplified(), QByteArray(c.shown).simplified()) << c.reply;
        const MeasuredRow row = row_of_reading(reading);
        EXPECT_EQ(row.ohm, QString::fromLatin1(c.ohm)) << c.reply;
        EXPECT_EQ(row.display, QString::fromLatin1(c.display)) << c.reply;
        EXPECT_EQ(row.unit, QString::fromLatin1(c.unit)) << c.reply;
        EXPECT_EQ(row.cls, QString::fromLatin1(c.cls)) << c.reply;
        EXPECT_EQ(row.range, "20 Ohm");
        EXPECT_EQ(row.temperature, 23.5);
    }
    // the LIMIT display's class comes from the instrument, comparator set or not
    ctx.comparator.on = false;
    ctx.display_mode = 2;
    EXPECT_EQ(row_of_reading(reading_of(0, "GO", ctx)).cls, "GO");
}

TEST(CsvFiles, WrittenLinesAndTheirReadBack)
{
    CsvHead head;
    head.add_text(head_exported, "2026-12-14T09:30:00.000+01:00");
    // A comment of two lines is written as two head lines of the same name, and the reader joins
    // them again with a line break.
    head.add_text(head_comment, QString::fromUtf8("Los 7; Prüfer \"B\"\nzweite Zeile, mit Komma"));
    head.add_text(QString::fromUtf8(head_instrument), "quorvel,Ohmsentrix 4710,123456,V1210");
    head.add_number(head_limit_count, "2");
    head.add_number(head_limits[1], "12.6");
    head.add_number(head_limits[2], "12");
    // The fields are given in the order of the columns: number, time, seconds, ohm value, display,
    // unit, class, range, temperature.
    MeasuredRow go{1, "2026-12-14T09:30:00.250+01:00", 0.0, "12.3456", "12.3456", "Ohm", "GO", "20 Ohm", 23.5};
    MeasuredRow over{2, "2026-12-14T09:30:00.500+01:00", 0.25, "", ">>> Over Range", "", "", "20 Ohm", std::nullopt};
    MeasuredRow ref{3, "2026-12-14T09:30:00.750+01:00", 0.5, "", "Ref.Mess.", "", "", "20 Ohm", std::nullopt};
    // The class does not fit the limits on purpose: 0.0127 Ohm lies below the lower limit of 12,
    // yet the row says HI. That shows further down whether the stored class is kept.
    MeasuredRow hi{4, "2026-12-14T09:30:01.000+01:00", 0.75, "0.0127", "12.7", "mOhm", "HI", "200 mOhm", std::nullopt};
    const QByteArray text = csv_head_text(head) + csv_row_text(go) + csv_row_text(over) + csv_row_text(ref) +
                            csv_row_text(hi);
    // Compared byte for byte, as this is the file format. Numbers and times stand bare, texts are
    // quoted, seconds have three decimals, and an unset temperature leaves its column empty behind
    // the last comma.
    EXPECT_EQ(text, QByteArray(lines({
                        "# quorvel Ohmsentrix 4710,Messwerte",
                        "# Exportiert,\"2026-12-14T09:30:00.000+01:00\"",
                        "# Kommentar,\"Los 7; Prüfer \"\"B\"\"\"",
                        "# Kommentar,\"zweite Zeile, mit Komma\"",
                        "# Gerät,\"quorvel,Ohmsentrix 4710,123456,V1210\"",
                        "# Anzahl der Komparatorgrenzen,2",
                        "# Grenzwert >,12.6",
                        "# Grenzwert <,12",
                        "Nr,Zeit,Sekunden,Wert_Ohm,Anzeige,Einheit,Klasse,Bereich,Temperatur_C",
                        "1,2026-12-14T09:30:00.250+01:00,0.000,12.3456,\"12.3456\",\"Ohm\",\"GO\",\"20 Ohm\",23.5",
                        "2,2026-12-14T09:30:00.500+01:00,0.250,,\">>> Over Range\",\"\",\"\",\"20 Ohm\",",
                        "3,2026-12-14T09:30:00.750+01:00,0.500,,\"Ref.Mess.\",\"\",\"\",\"20 Ohm\",",
                        "4,2026-12-14T09:30:01.000+01:00,0.750,0.0127,\"12.7\",\"mOhm\",\"HI\",\"200 mOhm\",",
                    })));

    const MeasuredFileResult r = read_measured_file(text);
    ASSERT_TRUE(r.file) << r.error.toStdString();
    const MeasuredFile &f = *r.file;
    EXPECT_EQ(f.type, MeasuredFile::Type::csv);
    EXPECT_EQ(f.kind, MeasuredKind::values);
    EXPECT_EQ(f.comment, QString::fromUtf8("Los 7; Prüfer \"B\"\nzweite Zeile, mit Komma"));
    EXPECT_EQ(f.instrument, "quorvel,Ohmsentrix 4710,123456,V1210");
    EXPECT_EQ(f.limit_count, 2);
    EXPECT_EQ(f.limits[1], 12.6);
    EXPECT_EQ(f.limits[2], 12.0);
    ASSERT_EQ(f.rows.size(), 4);
    // Same order as the rows were written in, since the loop compares by index.
    const MeasuredRow written[4] = {go, over, ref, hi};
    for (int i = 0; i < 4; ++i) {
        const MeasuredRow &want = written[i];
        const MeasuredRow &got = f.rows[i];
        EXPECT_EQ(got.number, want.number);
        EXPECT_EQ(got.time, want.time);
        EXPECT_EQ(got.seconds, want.seconds);
        EXPECT_EQ(got.ohm, want.ohm);
        EXPECT_EQ(got.display, want.display);
        EXPECT_EQ(got.unit, want.unit);
        EXPECT_EQ(got.cls, want.cls);
        EXPECT_EQ(got.range, want.range);
        EXPECT_EQ(got.temperature, want.temperature);
    }
    ASSERT_EQ(f.epoch_ms.size(), 4);
    // From 09:30:00.250 to 09:30:01.000. The milliseconds are taken from the rows' times.
    EXPECT_EQ(f.epoch_ms[3] - f.epoch_ms[0], 750);

    // the session of the file: gaps for over range and reference, classes kept
    MeasurementSession session;
    fill_session(f, session);
    EXPECT_EQ(session.reads(), 4);
    // Four reads but two values: the over range and the reference row have no number and stay out
    // of the statistics, though they keep their places in the series.
    EXPECT_EQ(session.statistics().count(), 2);
    EXPECT_TRUE(std::isnan(session.series().plotted(1)));
    EXPECT_EQ(session.series().milliseconds(3), 750);
    EXPECT_EQ(session.statistics().class_count(class_go), 1);
    // Class 1 is the one above the upper limit. Had the session sorted 0.0127 Ohm by the limits,
    // this count would be 0.
    EXPECT_EQ(session.statistics().class_count(1), 1);
    EXPECT_EQ(session.series().level_points(0), 4) << "the limits drawn beside every point";
}

TEST(CsvFiles, ALoggerFileWithoutTimesKeepsItsIndicesAndSortsByItsLimits)
{
    CsvHead head;
    // The kind has to be set for a logger file; the test above leaves it alone and reads back as a
    // values file.
    head.kind = MeasuredKind::logger;
    head.add_number(head_limit_count, "2");
    head.add_number(head_limits[1], "12.6");
    head.add_number(head_limits[2], "12");
    QByteArray text = csv_head_text(head);
    // Indices 5 to 7 with neither time nor seconds nor class; the first two values are 12.3 and
    // the last is 12.9.
    for (int i = 5; i <= 7; ++i)
        text += csv_row_text({i, "", std::nullopt, i == 7 ? "12.9" : "12.3", "x", "Ohm", "", "", std::nullopt});
    const MeasuredFileResult r = read_measured_file(text);
    ASSERT_TRUE(r.file) << r.error.toStdString();
    EXPECT_EQ(r.file->kind, MeasuredKind::logger);
    EXPECT_EQ(r.file->rows.value(2).number, 7);
    // Rows without a time give no epoch values at all, and the list stays empty.
    EXPECT_TRUE(r.file->epoch_ms.isEmpty());
    MeasurementSession session;
    fill_session(*r.file, session);
    // With no times to go by, the place in the series counts: the third row is at 2 * 1000 ms.
    EXPECT_EQ(session.series().milliseconds(2), 2000) << "a second apart";
    // The rows carry no class, so the limits decide here: 12.3 twice between 12 and 12.6, and 12.9
    // above.
    EXPECT_EQ(session.statistics().class_count(class_go), 2);
    EXPECT_EQ(session.statistics().class_count(1), 1);
}

// Files of the types of export.exp, as the shipped writer makes them.
TEST(TextTypes, ValueAndLoggerExportsAreRead)
{
    // The text types are in Latin-1, where an umlaut is a single byte; that is why the text goes
    // through toLatin1. The limits come with the lower one first and with a decimal comma.
    const QByteArray values = QStringLiteral("quorvel Ohmsentrix Typ 4710 : ; 14.12.2026 ;\r\n"
                                             "Kommentar : ; Los 4711 ;\r\n"
                                             "\r\n"
                                             "Anzahl der Komparatorgrenzen : ; 2 ;\r\n"
                                             "Grenzwert < : ; 12,0000 Ohm ;\r\n"
                                             "Grenzwert > : ; 12,60 Ohm ;\r\n"
                                             "Uhrzeit ; Wert ; Einheit ; Komparator Status ;\r\n"
                                             "23:59:58 ; 12,3456 ; Ohm ;  ;\r\n"
                                             "23:59:59 ; Übersteuert    ;  ;  ;\r\n"
                                             "00:00:01 ; 12,7 ; Ohm ; HI ;\r\n")
                                  .toLatin1();
    MeasuredFileResult r = read_measured_file(values);
    ASSERT_TRUE(r.file) << r.error.toStdString();
    EXPECT_EQ(r.file->type, MeasuredFile::Type::text_values);
    EXPECT_EQ(r.file->comment, "Los 4711");
    EXPECT_EQ(r.file->limit_count, 2);
    // The sign in the line's name decides the index, not the order of the lines: "<" goes to 2 and
    // ">" to 1.
    EXPECT_EQ(r.file->limits[2], 12.0);
    EXPECT_EQ(r.file->limits[1], 12.6);
    ASSERT_EQ(r.file->rows.size(), 3);
    EXPECT_EQ(r.file->rows[0].ohm, "12.3456");
    EXPECT_EQ(r.file->rows[1].ohm, "");
    EXPECT_EQ(r.file->rows[1].display, QString::fromUtf8("Übersteuert"));
    EXPECT_EQ(r.file->rows[2].cls, "HI");
    // The rows carry a time of day without a date. From 23:59:58 to 00:00:01 the clock runs
    // backwards, which is taken as the next day and gives 3 seconds, not a negative time.
    EXPECT_EQ(r.file->rows[2].seconds, 3.0) << "past midnight the next day";

    const QByteArray logger = QStringLiteral("quorvel Ohmsentrix Typ 4710 : , 14.12.2026 ,\r\n"
                                             "Datalogger: , 3, OFEN ,\r\n"
                                             "Statistik : , Minimum , 12.1 mOhm ,\r\n"
                                             ", Maximum , 12.9 mOhm ,\r\n"
                                             ", Mittelwert , 12.5 mOhm ,\r\n"
                                             ", Std.Abweichung , 0.2 mOhm ,\r\n"
                                             "Kommentar : , Ofen 2 ,\r\n"
                                             "\r\n"
                                             "Zähler , Wert , Einheit , Datum , Uhrzeit ,\r\n"
                                             "5 , 12.100 , mOhm , 24.12.2009 , 20:17:53:67 ,\r\n"
                                             "6 , 12.900 , mOhm , 24.12.2009 , 20:17:54:17 ,\r\n")
                                  .toLatin1();
    // The statistics lines stand between the logger's name and the comment; the reader has to get
    // past them to reach the comment and the columns.
    r = read_measured_file(logger);
    ASSERT_TRUE(r.file) << r.error.toStdString();
    EXPECT_EQ(r.file->type, MeasuredFile::Type::text_logger);
    EXPECT_EQ(r.file->comment, "Ofen 2");
    ASSERT_EQ(r.file->rows.size(), 2);
    EXPECT_EQ(r.file->rows[1].number, 6);
    // 12.900 mOhm with the point moved three places to the left, its trailing zeros kept.
    EXPECT_EQ(r.file->rows[1].ohm, "0.012900");
    EXPECT_EQ(r.file->rows[1].time, "2009-12-24T20:17:54.17");
    // The difference of the hundredths: 54.17 less 53.67.
    EXPECT_EQ(r.file->rows[1].seconds, 0.5);
    EXPECT_EQ(range_for_file(*r.file), 1) << "mOhm values: the 200 mOhm range";

    // a type of the user's own: comma between the columns and as decimal separator
    const QByteArray comma_twice = QStringLiteral("quorvel Ohmsentrix Typ 4710 : , 14.12.2026 ,\r\n"
                                                  "Kommentar : , Los 4711 ,\r\n"
                                                  "\r\n"
                                                  "Uhrzeit , Wert , Einheit , Komparator Status ,\r\n"
                                                  "10:00:00 , 12,3456 , Ohm ,  ,\r\n")
                                       .toLatin1();
    // The separator has blanks around it and the decimal comma has none; 12,3456 must stay one
    // field and not push the unit out of its column.
    r = read_measured_file(comma_twice);
    ASSERT_TRUE(r.file) << r.error.toStdString();
    EXPECT_EQ(r.file->rows.value(0).ohm, "12.3456");

    // A logger export with tabs and without date and time columns, and with an empty comment.
    const QByteArray values_only = QStringLiteral("quorvel Ohmsentrix Typ 4710 : \t 14.12.2026 \t\r\n"
                                                  "Datalogger: \t 0, BLOCK0 \t\r\n"
                                                  "Kommentar : \t  \t\r\n"
                                                  "\r\n"
                                                  "Zähler \t Wert \t Einheit \t\r\n"
                                                  "1 \t 1,5000 \t kOhm \t \r\n")
                                       .toLatin1();
    r = read_measured_file(values_only);
    ASSERT_TRUE(r.file) << r.error.toStdString();
    // 1,5000 kOhm: the comma becomes a point and moves three places to the right, leaving one of
    // the zeros behind it.
    EXPECT_EQ(r.file->rows.value(0).ohm, "1500.0");
    EXPECT_EQ(range_for_file(*r.file), 5);
}

TEST(ForeignFiles, TheMessageNamesTheLineThatCannotBeRead)
{
    const struct {
        QByteArray bytes;
        int line;
        const char *says;
    } cases[] = {
        {"Datum;Wert\r\n1;2\r\n", 1, "Kopfzeile"},
        {"", 1, "Kopfzeile"},
        {lines({"# quorvel Ohmsentrix 4710,Messwerte", "Nr,Zeit,Wert"}), 2, "Spaltenköpfe"},
        {lines({"# quorvel Ohmsentrix 4710,Messwerte", "# Kommentar,\"a\"",
                "Nr,Zeit,Sekunden,Wert_Ohm,Anzeige,Einheit,Klasse,Bereich,Temperatur_C", "1,,,12.3,\"a\",\"Ohm\",\"\",\"\",",
                "2,,,zwölf,\"a\",\"Ohm\",\"\",\"\","}),
         5, "Wert_Ohm"},
        {lines({"# quorvel Ohmsentrix 4710,Messwerte",
                "Nr,Zeit,Sekunden,Wert_Ohm,Anzeige,Einheit,Klasse,Bereich,Temperatur_C", "1,gestern,,,\"\",\"\",\"\",\"\","}),
         3, "ISO 8601"},
        {lines({"# quorvel Ohmsentrix 4710,Tabelle"}), 1, "unbekannte Art"},
        {QStringLiteral("quorvel Ohmsentrix Typ 4710 : ; 14.12.2026 ;\r\nKommentar : ; x ;\r\n\r\n"
                        "Uhrzeit ; Wert ; Einheit ; Komparator Status ;\r\n10:00:00 ; 12,3 ; Ohm ;  ;\r\n"
                        "kaputt\r\n")
             .toLatin1(),
         6, "Spalten"},
        {QStringLiteral("quorvel Ohmsentrix Typ 4710 : ; 14.12.2026 ;\r\nWerte\r\n").toLatin1(), 2, "Kommentar"},
    };
    for (const auto &c : cases) {
        const MeasuredFileResult r = read_measured_file(c.bytes);
        // One bad line refuses the whole file, even when good rows came before it, as with "zwölf"
        // in the second row.
        EXPECT_FALSE(r.file) << c.bytes.constData();
        EXPECT_EQ(r.line, c.line) << c.bytes.constData();
        EXPECT_TRUE(r.error.contains(QStringLiteral("Zeile %1 ").arg(c.line))) << r.error.toStdString();
        EXPECT_TRUE(r.error.contains(QString::fromUtf8(c.says))) << r.error.toStdString();
    }
}
