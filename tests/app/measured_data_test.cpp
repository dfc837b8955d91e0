// Measured data in the type "CSV (ISO 8601, UTF-8)" against the virtual
// instrument: the value export of the measurement window (every read, its
// class, a full disc), the data logger read-out's export and graph, a file
// read back with Python's csv module, and the review window of
// "Messung öffnen…" worked with its real widgets.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabWidget>
#include <QWheelEvent>
#include <csignal>
#include <sys/resource.h>

#include "ascii_export.h"
#include "file_paths.h"
#include "histogram_chart.h"
#include "live_view.h"
#include "measure_cycle.h"
#include "measure_panel.h"
#include "measure_panel_state.h"
#include "measured_file.h"
#include "quick_settings.h"
#include "readout_dialog.h"
#include "review_window.h"
#include "session_view.h"
#include "strip_chart.h"
#include "support/measuring_fixture.h"

using namespace omx;
using namespace omx::test;

namespace {

// Returns the whole file as bytes, so that the tests can check line ends and quoting exactly. A
// file that cannot be opened gives an empty array here, and the caller's checks have to notice it.
QByteArray file_bytes(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Sends one wheel event to the centre of the widget. Qt counts 120 units of angle for a notch, so
// 2 steps give 240. sendEvent delivers at once, so the caller can read the new axis range straight
// after.
void wheel(QWidget *w, int steps)
{
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, 120 * steps), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
}

// Drags with the left button from the centre by dx pixels in a single move. The move event names
// no button of its own but lists the left one as held, and the release lists none as held, which
// is how Qt reports a real drag.
void drag(QWidget *c, double dx)
{
    const QPointF from(c->width() / 2.0, c->height() / 2.0), to = from + QPointF(dx, 0);
    QMouseEvent press(QEvent::MouseButtonPress, from, c->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent move(QEvent::MouseMove, to, c->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, to, c->mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(c, &press);
    QApplication::sendEvent(c, &move);
    QApplication::sendEvent(c, &release);
}

// Chooses the CSV type in the export dialog.
void choose_csv(QDialog &d)
{
    // A failed ASSERT leaves only this function, not the test that queued it. The dialog is then
    // not confirmed from here.
    auto *types = d.findChild<QListWidget *>("types");
    ASSERT_TRUE(types);
    const QList<QListWidgetItem *> csv = types->findItems(csv_type_name, Qt::MatchExactly);
    ASSERT_EQ(csv.size(), 1) << "offered beside the types of export.exp";
    // The CSV type has to be the last entry, after the types read from export.exp.
    EXPECT_EQ(types->row(csv[0]), types->count() - 1);
    types->setCurrentItem(csv[0]);
    click(d, "ok");
}

// Fixture with a filled data logger and loaded file paths. The export helpers work the panel's
// export switch, so each test goes through the same dialog and prompts.
class MeasuredData : public MeasuringTest {
protected:
    void before_start() override { simulator->instrument().fill_logger(); }
    void before_panel() override { LoadFilePathsFromFile(st_file_paths); }
    // Value export switched on in the CSV type into `path`, with a comment.
    void export_csv(const QString &path, const QString &comment)
    {
        // The answers are queued before the switch is worked, because the callback asks for them
        // while it runs: first the type dialog, then the path, then the comment. An empty comment
        // has to be queued as well.
        dialogs.then(choose_csv);
        popups.text(path).text(comment);
        widget<QCheckBox>("export_switch")->setChecked(true);
        CB_BasicConfig(PANEL_EXPORT_SWITCH);
        ASSERT_EQ(measure_store_mode, 1);
        ASSERT_TRUE(export_as_csv);
    }
    // Ends the export through the same switch. Call it before reading the file back, since the
    // export file stays open until then and its last lines might still be buffered.
    void export_off()
    {
        widget<QCheckBox>("export_switch")->setChecked(false);
        CB_BasicConfig(PANEL_EXPORT_SWITCH);
    }
    QString path(const char *name) const { return documents.program_folder() + "/Measurement Values/" + name; }
};

// Milliseconds and a numeric offset are both required, as in 2026-12-14T10:00:00.000+01:00. A time
// ending in Z or without an offset does not match.
const QRegularExpression iso_with_offset(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d$)");

} // namespace

TEST_F(MeasuredData, ValueExportWritesEveryReadWithTimeClassAndRangeAndPythonReadsIt)
{
    // With the comparator on, each row gets a class. The simulated value of about 12.35 Ohm lies
    // between the limits, so GO is expected throughout.
    widget<QCheckBox>("comparator_switch")->setChecked(true);
    CB_INTERACTIVE(PANEL_COMPARATOR_SWITCH);
    const QString file = path("werte.csv");
    // The comment holds a semicolon, quotes, a comma, an umlaut and a hash, the characters most
    // likely to break a CSV field or its encoding. The written line must quote the field and
    // double the inner quotes.
    const QString comment = QString::fromUtf8("Los 7; Prüfer \"B\", Ofen #2");
    export_csv(file, comment);
    EXPECT_EQ(popups.asked()[0].pattern, "*.csv");
    start();
    // The statistics count values only, while reads() also counts reads that gave no value. The
    // number of rows is therefore compared with reads() further down.
    ASSERT_TRUE(tick_until([&] { return live_session.statistics().count() >= 5; }));
    stop();
    export_off();
    EXPECT_EQ(export_fhdl, nullptr);

    const QByteArray bytes = file_bytes(file);
    EXPECT_TRUE(bytes.startsWith("# quorvel Ohmsentrix 4710,Messwerte\r\n"));
    EXPECT_TRUE(bytes.contains("# Kommentar,\"Los 7; Prüfer \"\"B\"\", Ofen #2\"\r\n"));
    EXPECT_TRUE(bytes.contains("# Grenzwert >,15\r\n"));
    // The byte checks above pin the format itself. Reading the file back with the program's own
    // reader then shows that writer and reader agree, which alone would not reveal an error common
    // to both.
    const MeasuredFileResult r = read_measured_file(bytes);
    ASSERT_TRUE(r.file) << r.error.toStdString();
    const MeasuredFile &f = *r.file;
    EXPECT_EQ(f.comment, comment);
    EXPECT_TRUE(f.instrument.startsWith("quorvel,Ohmsentrix 4710,")) << f.instrument.toStdString();
    EXPECT_EQ(f.limit_count, 2);
    ASSERT_EQ(f.rows.size(), live_session.reads()) << "every value read is written";
    for (const MeasuredRow &row : f.rows) {
        EXPECT_TRUE(iso_with_offset.match(row.time).hasMatch()) << row.time.toStdString();
        EXPECT_NEAR(row.ohm.toDouble(), 12.3456, 0.05) << row.ohm.toStdString();
        EXPECT_EQ(row.unit, "Ohm");
        EXPECT_EQ(row.cls, "GO") << "the class from the limits in force";
        EXPECT_EQ(row.range, QString::fromLatin1(qv4710::range_of(measurement_configuration.range).caption));
        EXPECT_FALSE(row.temperature) << "temperature compensation is off";
    }
    // Seconds run from the first row, so that row is exactly 0, while epoch_ms must have advanced
    // by the last one.
    EXPECT_EQ(f.rows.first().seconds, 0.0);
    EXPECT_GT(f.epoch_ms.last(), f.epoch_ms.first());

    // Python's csv module with pandas' comment='#' rule (pandas itself is not
    // installed here): from a '#' outside quotes to the line end is no data.
    const char *script = R"PY(
import csv, io, sys
def uncomment(line):
    quoted = False
    for i, c in enumerate(line):
        if c == '"':
            quoted = not quoted
        elif c == '#' and not quoted:
            return line[:i]
    return line
with open(sys.argv[1], encoding='utf-8', newline='') as f:
    kept = [uncomment(l) for l in f.read().splitlines(keepends=True)]
rows = list(csv.DictReader(io.StringIO(''.join(l for l in kept if l.strip()))))
print(len(rows), list(rows[0].keys())[3], sum(float(r['Wert_Ohm']) for r in rows), {r['Klasse'] for r in rows})
)PY";
    QProcess python;
    // With -c the script text is the program, and the export path arrives as sys.argv[1]. If
    // python3 cannot be started, waitForFinished returns false and the test fails there.
    python.start("python3", {"-c", script, file});
    ASSERT_TRUE(python.waitForFinished(30000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    // Summing the column on both sides compares all values with one number. It also shows that
    // Python's float() accepts every value as written, so the decimal sign must be a point.
    double sum = 0;
    for (const MeasuredRow &row : f.rows)
        sum += row.ohm.toDouble();
    // The script prints four items parted by blanks: row count, name of the fourth column, sum and
    // set of classes. Splitting at blanks works because a set with one class prints without a
    // blank; a second class would change the fourth item and fail the check.
    const QStringList out = QString::fromUtf8(python.readAllStandardOutput()).trimmed().split(' ');
    EXPECT_EQ(out.value(0).toInt(), f.rows.size());
    EXPECT_EQ(out.value(1), "Wert_Ohm");
    EXPECT_NEAR(out.value(2).toDouble(), sum, 1e-9);
    EXPECT_EQ(out.value(3), "{'GO'}");
}

TEST_F(MeasuredData, TheLimitDisplayWritesTheInstrumentsClass)
{
    auto *display_mode = widget<QComboBox>("display_mode");
    // findData looks for the mode number, so the test does not depend on the order of the entries.
    // Choosing mode 2 must switch the comparator on by itself, which the ASSERT below confirms.
    display_mode->setCurrentIndex(display_mode->findData(2));
    CB_BasicConfig(PANEL_DISPLAY_MODE);
    ASSERT_EQ(compare.state, 1);
    export_csv(path("limit.csv"), QString());
    start();
    // Waits on reads() rather than on the statistics count, because replies of the LIMIT display
    // carry no number to count.
    ASSERT_TRUE(tick_until([&] { return live_session.reads() >= 3; }));
    stop();
    export_off();
    const MeasuredFileResult r = read_measured_file(file_bytes(path("limit.csv")));
    ASSERT_TRUE(r.file) << r.error.toStdString();
    ASSERT_GE(r.file->rows.size(), 3);
    // The class comes from the instrument's reply here. The value column must stay empty; a zero
    // would look like a measured value.
    for (const MeasuredRow &row : r.file->rows) {
        EXPECT_EQ(row.cls, "GO");
        EXPECT_EQ(row.display, "GO");
        EXPECT_EQ(row.ohm, "") << "the LIMIT display carries no value";
    }
}

TEST_F(MeasuredData, WithTemperatureCompensationEveryRowCarriesTheTemperature)
{
    // Compensation is switched on first, then the manual temperature is entered. Each step needs
    // its own callback to take effect.
    widget<QCheckBox>("tempcomp_switch")->setChecked(true);
    CB_BasicConfig(PANEL_TEMPCOMP_SWITCH);
    widget<QDoubleSpinBox>("temperature_value")->setValue(25.5);
    CB_BasicConfig(PANEL_TEMPERATURE_VALUE);
    export_csv(path("temperatur.csv"), QString());
    start();
    ASSERT_TRUE(tick_until([&] { return live_session.reads() >= 2; }));
    stop();
    export_off();
    const MeasuredFileResult r = read_measured_file(file_bytes(path("temperatur.csv")));
    ASSERT_TRUE(r.file) << r.error.toStdString();
    ASSERT_GE(r.file->rows.size(), 2);
    // The temperature is optional in a row, and an empty one never equals 25.5, so this also
    // proves that it is present. 25.5 has an exact binary form, which allows the comparison
    // without a tolerance.
    for (const MeasuredRow &row : r.file->rows)
        EXPECT_EQ(row.temperature, 25.5) << "the manual temperature in force";
    // The head is a list of name and value pairs. It is searched, so that further head lines do
    // not disturb the test.
    bool on = false;
    for (const auto &[name, value] : r.file->head)
        on = on || (name == "Temperaturkompensation" && value == "an");
    EXPECT_TRUE(on);
}

TEST_F(MeasuredData, AFullDiscEndsTheExportWithAMessageAndKeepsEveryLineBefore)
{
    export_csv(path("voll.csv"), "voll");
    // The head is already on disc once the export is switched on, before the first value. Its size
    // is the base for the limit below.
    const qint64 head = QFileInfo(path("voll.csv")).size();
    ASSERT_GT(head, 0);
    // The file may grow by a few lines only: the disc is full after that.
    std::signal(SIGXFSZ, SIG_IGN);
    // With SIGXFSZ ignored, a write beyond the limit fails with an error code. By default the
    // signal would end the whole test program.
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    // Only the soft limit is lowered and the hard one stays as it was, so the process may raise
    // the limit again afterwards without special rights.
    rlimit small = before;
    small.rlim_cur = static_cast<rlim_t>(head + 250);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    start();
    // The result is kept and asserted only after the limit is restored. An ASSERT in this place
    // could leave the test with the limit still in force, and later tests in the same process
    // could not write their files.
    const bool stopped = tick_until([&] { return measure_store_mode == 0; }, 5000);
    setrlimit(RLIMIT_FSIZE, &before);
    ASSERT_TRUE(stopped);
    EXPECT_FALSE(widget<QCheckBox>("export_switch")->isChecked());
    EXPECT_EQ(measuring, 1) << "measuring goes on";
    EXPECT_EQ(export_fhdl, nullptr);
    ASSERT_FALSE(popups.texts().isEmpty());
    EXPECT_TRUE(popups.texts().last().contains("Datenträger voll")) << popups.texts().last().toStdString();
    stop();

    const QByteArray bytes = file_bytes(path("voll.csv"));
    // The limit may fall in the middle of a line. The file must then end with the last complete
    // line, so its size can be below head + 250 but never above.
    EXPECT_LE(bytes.size(), head + 250);
    EXPECT_TRUE(bytes.endsWith("\r\n")) << "no half line at the end";
    const MeasuredFileResult r = read_measured_file(bytes);
    ASSERT_TRUE(r.file) << r.error.toStdString();
    // At least one row fitted into the 250 bytes, and there were more reads than rows because
    // measuring outlasted the export.
    EXPECT_GE(r.file->rows.size(), 1);
    EXPECT_LT(r.file->rows.size(), live_session.reads());
}

TEST_F(MeasuredData, TheLoggerReadOutExportsCsvAndItsGraphZoomsWithStatistics)
{
    CB_INTERACTIVE(PANEL_CLOSE);
    const QString file = documents.program_folder() + "/Datalogger/block0.csv";
    // The handlers run inside upload_menue(). They store what they see in these variables, which
    // are checked after the call has returned.
    int levels = 0, points = 0;
    QString n, reads;
    double before = 0, after = 0;
    dialogs
        .then([](QDialog &d) {
            // The handlers are used in the order in which they were queued: this one for the
            // read-out dialog, the next when it clicks export and the last when it clicks graph.
            // The casts rely on that order.
            auto &r = static_cast<ReadoutDialog &>(d);
            r.whole_block->setChecked(false);
            r.CB_Upload(1);
            // Both ends belong to the selection, so 5 to 40 gives 40 - 5 + 1 = 36 records. The
            // chart, the statistics and the exported rows must all show this number.
            r.from->setValue(5);
            r.to->setValue(40);
            r.statistics->setChecked(true);
            click(d, "read");
            click(d, "export");
            click(d, "graph");
            click(d, "close");
        })
        .then(choose_csv)
        .then([&](QDialog &g) {
            auto *view = static_cast<SessionView *>(g.findChild<QWidget *>("session_view"));
            ASSERT_TRUE(view);
            levels = view->chart->levels();
            points = view->chart->points(0);
            n = view->statistics[STAT_N]->text();
            reads = view->statistics[STAT_READS]->text();
            // Redraws at once, so that the axis range taken as the starting point is up to date
            // before the wheel event changes it.
            view->chart->replot_now();
            before = view->chart->x_upper() - view->chart->x_lower();
            wheel(view->chart->canvas(), 2);
            after = view->chart->x_upper() - view->chart->x_lower();
            view->tabs->setCurrentWidget(view->histogram);
            EXPECT_GT(view->histogram->bins(), 0);
            click(g, "close");
        });
    popups.text(file).text("Ofen");
    upload_menue();
    EXPECT_EQ(levels, 3) << "minimum, maximum and mean of the instrument";
    EXPECT_EQ(points, 36);
    EXPECT_EQ(n, "36");
    EXPECT_EQ(reads, "36");
    EXPECT_LT(after, before) << "the wheel zooms";

    const MeasuredFileResult r = read_measured_file(file_bytes(file));
    ASSERT_TRUE(r.file) << r.error.toStdString();
    EXPECT_EQ(r.file->kind, MeasuredKind::logger);
    ASSERT_EQ(r.file->rows.size(), 36);
    EXPECT_EQ(r.file->rows[0].number, 5);
    EXPECT_EQ(r.file->rows[35].number, 40);
    // Logger times have two decimals and no offset, so iso_with_offset does not fit them.
    EXPECT_TRUE(QRegularExpression(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d\d$)").match(r.file->rows[0].time).hasMatch())
        << r.file->rows[0].time.toStdString();
    EXPECT_EQ(r.file->rows[1].seconds, 1.5) << "the logger's own times";
    EXPECT_NEAR(r.file->rows[0].ohm.toDouble(), 12.3456, 0.2);
    EXPECT_FALSE(r.file->head.isEmpty());
    // The statistics box was ticked in the read-out dialog, so the statistics must appear among
    // the head lines of the export.
    bool statistics = false;
    for (const auto &h : r.file->head)
        statistics = statistics || h.first == "Statistik Mittelwert_Ohm";
    EXPECT_TRUE(statistics);
}

TEST_F(MeasuredData, MessungOeffnenShowsAnExportInTheReviewWindow)
{
    widget<QCheckBox>("comparator_switch")->setChecked(true);
    CB_INTERACTIVE(PANEL_COMPARATOR_SWITCH);
    export_csv(path("review.csv"), "Durchsicht");
    start();
    // Forty values give the chart and the histogram something to work on, and the time allowed is
    // set to 8000 for them.
    ASSERT_TRUE(tick_until([&] { return live_session.statistics().count() >= 40; }, 8000));
    stop();
    export_off();
    // Mean and count are taken from the live side before the file is opened. The mean is compared
    // as text, so the review must also round and format it like the panel.
    const QString mean = widget<QLabel>(statistic_field_name(STAT_MEAN))->text();
    const qint64 n = live_session.statistics().count();

    QString shown_mean, shown_n, kind;
    int bands = 0;
    double full = 0, zoomed = 0, lower_before = 0, lower_after = 0;
    std::int64_t histogram_total = 0;
    dialogs.then([&](QDialog &d) {
        auto &w = static_cast<ReviewWindow &>(d);
        EXPECT_EQ(d.windowTitle(), QString::fromUtf8("Messung – review.csv"));
        kind = d.findChild<QLabel *>("kind")->text();
        EXPECT_EQ(d.findChild<QLabel *>("comment")->text(), "Durchsicht");
        shown_n = w.view->statistics[STAT_N]->text();
        shown_mean = w.view->statistics[STAT_MEAN]->text();
        bands = w.view->chart->bands();
        w.view->chart->replot_now();
        // The full width is the reference for both checks: the wheel must make it smaller, and the
        // button for showing everything must bring it back to within 1 %.
        full = w.view->chart->x_upper() - w.view->chart->x_lower();
        wheel(w.view->chart->canvas(), 3);
        zoomed = w.view->chart->x_upper() - w.view->chart->x_lower();
        lower_before = w.view->chart->x_lower();
        // Dragging to the right moves the curve along with the pointer, so earlier times come into
        // view and the lower bound falls.
        drag(w.view->chart->canvas(), 80);
        lower_after = w.view->chart->x_lower();
        w.view->show_all_button->click();
        EXPECT_NEAR(w.view->chart->x_upper() - w.view->chart->x_lower(), full, full * 0.01);
        w.view->x_axis_choice->setCurrentIndex(w.view->x_axis_choice->findData(int(ChartKeys::clock)));
        // QComboBox emits activated only for a choice made by the user, not for setCurrentIndex.
        // The test emits it by hand to stand in for the click.
        emit w.view->x_axis_choice->activated(w.view->x_axis_choice->currentIndex());
        EXPECT_EQ(w.view->chart->x_axis(), ui::XAxisKind::clock);
        w.view->tabs->setCurrentWidget(w.view->histogram);
        // The bins together must hold exactly as many values as the statistics count, so none is
        // lost at an edge or counted twice.
        for (int b = 0; b < w.view->histogram->bins(); ++b)
            histogram_total += w.view->histogram->count(b);
        click(d, "close");
    });
    popups.text(path("review.csv"));
    main_panel->action(MENU_OPEN_MEASUREMENT)->trigger();
    EXPECT_EQ(popups.asked().last().title, QString::fromUtf8("Messung öffnen"));
    EXPECT_EQ(kind, QString::fromUtf8("Messwerte, CSV (ISO 8601, UTF-8)"));
    EXPECT_EQ(shown_n, QString::number(n));
    EXPECT_EQ(shown_mean, mean) << "the statistics of live measuring";
    // Two limits divide the axis into three bands: below the lower one, between them and above the
    // upper one.
    EXPECT_EQ(bands, 3) << "the classes of the file's limits";
    EXPECT_LT(zoomed, full);
    EXPECT_LT(lower_after, lower_before) << "dragging pans";
    EXPECT_EQ(histogram_total, n);
}

// Without the program around it and without an instrument: the review alone.
class Review : public ProgramTest {};

TEST_F(Review, FilesOfTheListsTypesOpenAndForeignFilesAreNamedByLine)
{
    const QString text_type = documents.path() + "/werte.txt";
    // Builds a text export by hand: Latin-1, fields parted by tabs with blanks around them, and a
    // decimal comma. The middle row holds a status text instead of a value and has no unit.
    QFile f(text_type);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral("quorvel Ohmsentrix Typ 4710 : \t 14.12.2026 \t\r\n"
                           "Kommentar : \t Los 4711 \t\r\n"
                           "\r\n"
                           "Uhrzeit \t Wert \t Einheit \t Komparator Status \t\r\n"
                           "10:00:00 \t 12,3450 \t Ohm \t  \t\r\n"
                           "10:00:01 \t Übersteuert    \t  \t  \t\r\n"
                           "10:00:02 \t 12,3470 \t Ohm \t  \t\r\n")
                .toLatin1());
    f.close();
    QString n, reads, kind;
    dialogs.then([&](QDialog &d) {
        auto &w = static_cast<ReviewWindow &>(d);
        n = w.view->statistics[STAT_N]->text();
        reads = w.view->statistics[STAT_READS]->text();
        kind = d.findChild<QLabel *>("kind")->text();
        click(d, "close");
    });
    EXPECT_TRUE(review_measurement_file(text_type));
    // Two of the three rows hold numbers. The row without a value still counts as a read, so N is
    // 2 and the number of reads is 3.
    EXPECT_EQ(n, "2");
    EXPECT_EQ(reads, "3") << "the over-range line is a gap";
    EXPECT_EQ(kind, "Messwerte, Text-Export");

    const QString foreign = documents.path() + "/fremd.csv";
    QFile g(foreign);
    ASSERT_TRUE(g.open(QIODevice::WriteOnly));
    g.write("# quorvel Ohmsentrix 4710,Messwerte\r\nDatum;Wert\r\n");
    g.close();
    EXPECT_FALSE(review_measurement_file(foreign));
    ASSERT_FALSE(popups.texts().isEmpty());
    EXPECT_EQ(popups.titles().last(), "Fehler-Meldung :");
    EXPECT_TRUE(popups.texts().last().contains("Zeile 2 kann nicht gelesen werden")) << popups.texts().last().toStdString();
    // The single queued handler was used up by the first file, so nothing is left waiting.
    EXPECT_EQ(dialogs.pending(), 0);
}
