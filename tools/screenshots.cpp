// omx4710-screenshots DIR: saves a picture of every window, dialog and
// pop-up of the program, connected to the virtual instrument, so that a
// reviewer can look at them without a screen (run with QT_QPA_PLATFORM=offscreen).
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QMainWindow>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "interface_setup.h"
#include "histogram_chart.h"
#include "live_view.h"
#include "link_supervisor.h"
#include "main_window.h"
#include "measure_cycle.h"
#include "measure_panel.h"
#include "quick_settings.h"
#include "readout_dialog.h"
#include "review_window.h"
#include "session_view.h"
#include "ascii_export_dialog.h"
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QTabWidget>
#include <QPushButton>
#include "com_setup.h"
#include "modal.h"
#include "model.h"
#include "panel_widget.h"
#include "pause.h"
#include "popups.h"
#include "program_on_sim.h"
#include "progress_window.h"
#include "lot_report.h"
#include "lot_window.h"
#include "qv4710.h"
#include "sample_lot.h"
#include "simulator.h"
#include "startup.h"
#include "upload.h"

using namespace omx;
using omx::harness::panel_widget;

namespace {

QString folder;
int saved = 0;

// Every picture gets a name of its own (a dialog opened from two menu
// entries is pictured twice: "_2" for the second).
QString unique_name(const QString &name)
{
    static QMap<QString, int> used;
    const int n = ++used[name];
    return n == 1 ? name : QStringLiteral("%1_%2").arg(name).arg(n);
}

void save(QWidget &w, const QString &name, bool keep_size = false)
{
    if (!qobject_cast<QMainWindow *>(&w) && !keep_size)
        w.adjustSize();
    const QString path = folder + "/" + unique_name(name) + ".png";
    if (w.grab().save(path)) {
        std::printf("%s\n", qPrintable(path));
        ++saved;
    }
}

QString file_name(const QString &title)
{
    QString n = title.toLower();
    n.replace(QRegularExpression("[^a-z0-9äöü]+"), "_");
    return n.remove(QRegularExpression("^_|_$"));
}

void save_lot_report_pages(const char *name, const SampleLot &sample, qsizetype at_most)
{
    QTemporaryDir dir;
    QString error;
    const QString csv = write_sample_lot(dir.path(), QStringLiteral("L-2026-118"), sample, error);
    const std::optional<LotReport> report = csv.isEmpty() ? std::nullopt : read_lot_report(csv, error);
    if (!report) {
        std::fprintf(stderr, "lot report: %s\n", qPrintable(error));
        return;
    }
    // the PDF itself, its pages as a viewer shows them (pdftoppm, poppler-utils);
    // without pdftoppm the pages as the report paints them
    const QString pdf = QStringLiteral("%1/%2.pdf").arg(folder, QLatin1String(name));
    const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    if (!write_lot_report_pdf(*report, pdf, error)) {
        std::fprintf(stderr, "lot report: %s\n", qPrintable(error));
        return;
    }
    QList<QImage> pages;
    if (!pdftoppm.isEmpty()) {
        QTemporaryDir rendered;
        QProcess::execute(pdftoppm, {"-r", "100", "-png", "-l", QString::number(at_most), pdf, rendered.filePath("page")});
        for (const QString &png : QDir(rendered.path()).entryList({"page-*.png"}, QDir::Files, QDir::Name))
            pages << QImage(rendered.filePath(png));
    }
    if (pages.isEmpty())
        pages = lot_report_pages(*report, 100);
    for (qsizetype i = 0; i < std::min(pages.size(), at_most); ++i) {
        const QString path = QStringLiteral("%1/%2_page_%3.png").arg(folder).arg(QLatin1String(name)).arg(i + 1);
        if (pages[i].save(path)) {
            std::printf("%s\n", qPrintable(path));
            ++saved;
        }
    }
}

// The pages of the reports of lots with made values: one of 125 parts, one of
// 10,000 with many violations (its first three pages), a one-sided one.
void save_lot_report_pages()
{
    SampleLot big, one_sided;
    big.parts = 10000;
    big.subgroup = 1;
    one_sided.upper_only = true;
    const struct {
        const char *name;
        SampleLot sample;
        qsizetype pages;
    } lots[] = {{"lot_report", {}, 99}, {"lot_report_10000", big, 3}, {"lot_report_one_sided", one_sided, 99}};
    for (const auto &lot : lots)
        save_lot_report_pages(lot.name, lot.sample, lot.pages);
}


// Measures `ticks` ticks from START, the measurement left running.
void measure(int ticks)
{
    panel_widget<QPushButton>(measure_panel, "start_stop")->setChecked(true);
    CB_STARTorSTOP();
    for (int i = 0; i < ticks; ++i) {
        CB_TimerInterrupt();
        ui::pause(0.02);
    }
}

void stop_measuring()
{
    panel_widget<QPushButton>(measure_panel, "start_stop")->setChecked(false);
    CB_STARTorSTOP();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "Usage: omx4710-screenshots DIR\n");
        return 2;
    }
    folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    QTemporaryDir documents;
    harness::prepare_program(documents.path());
    sim::BackgroundSimulator simulator;
    simulator.instrument().fill_logger();
    harness::point_com1_at(simulator);
    ui::use_german_toolkit_texts();

    // Pop-ups are pictured and answered with their first button (OK, Ja);
    // a file selection gets `answer_file` when one is set.
    int popup_count = 0;
    QString answer_file;
    ui::set_popup_responder([&](const ui::PopupRequest &r) {
        std::unique_ptr<QDialog> d(ui::create_popup_dialog(r));
        d->show();
        save(*d, QStringLiteral("popup_%1_%2").arg(++popup_count, 2, 10, QChar('0')).arg(file_name(r.title)));
        if (r.kind == ui::PopupKind::FileSelect && !answer_file.isEmpty())
            return ui::PopupAnswer{1, answer_file, false};
        return ui::PopupAnswer{1, {}, r.kind != ui::PopupKind::Message && r.kind != ui::PopupKind::Buttons};
    });
    bool export_csv = false;
    bool finer_limit = false;
    ui::set_dialog_handler([&](QDialog &d) {
        ui::pause(0.05);
        if (auto *readout = qobject_cast<QDialog *>(&d); readout && d.objectName() == "readout") {
            // a read-out of the filled first block, then its graph
            auto &r = static_cast<ReadoutDialog &>(d);
            r.statistics->setChecked(true);
            r.whole_block->setChecked(true);
            r.CB_Upload(1); // whole block
            r.CB_Upload(3); // read
            save(d, "dialog_readout");
            r.CB_Upload(4); // graph
            d.reject();
            return;
        }
        if (d.objectName() == "lot_review") {
            d.resize(980, 680);
            ui::pause(0.05);
            save(d, "dialog_lot_review", true);
            d.reject();
            return;
        }
        if (d.objectName() == "graph" || d.objectName() == "review") {
            // the chart, then the histogram, at the window's own size
            d.resize(980, 680);
            ui::pause(0.05);
            save(d, "dialog_" + d.objectName(), true);
            auto *view = static_cast<SessionView *>(d.findChild<QWidget *>("session_view"));
            view->tabs->setCurrentWidget(view->histogram);
            ui::pause(0.05);
            save(d, "dialog_" + d.objectName() + "_histogram", true);
            d.reject();
            return;
        }
        if (d.objectName() == "ascii_export" && export_csv) {
            export_csv = false;
            // the value export in the type CSV (ISO 8601, UTF-8)
            auto &e = static_cast<AsciiExportDialog &>(d);
            e.types()->setCurrentRow(e.types()->count() - 1);
            save(d, "dialog_ascii_export_csv");
            e.CB_AsciiExportOk();
            return;
        }
        if (finer_limit && d.objectName() == "comp_conf") {
            save(d, "dialog_comp_conf_finer_limit"); // with its note on the range's resolution
            d.reject();
            return;
        }
        save(d, "dialog_" + d.objectName());
        if (d.objectName() == "gpib_setup") {
            // the same with the USB-GPIB adapter chosen
            auto *access = d.findChild<QComboBox *>("access");
            access->setCurrentIndex(access->count() - 1);
            save(d, "dialog_gpib_setup_usb_adapter");
        }
        d.reject();
    });

    // The first start: the interface choice, then the serial dialog.
    start_program({});
    shutdown_program();

    // A start with stored settings: connected, state read.
    harness::start_on_com1();
    ui::pause(0.1);
    save(*main_panel, "main_window");
    for (QAction *a : main_panel->menuBar()->actions()) {
        if (QMenu *menu = a->menu()) {
            menu->popup(main_panel->mapToGlobal(QPoint(0, 0)));
            ui::pause(0.05);
            save(*menu, "menu_" + file_name(a->text().remove('&')));
            menu->hide();
        }
    }
    if (upload_current_state_panel) {
        progress_start("Übertragen der geladenen Einstellungen", 89);
        for (int i = 0; i < 40; ++i)
            progress_step();
        upload_current_state_panel->show_modal();
        save(dynamic_cast<QWidget &>(*upload_current_state_panel), "progress_window");
        progress_hide();
        // a backup in its fifth slot, after four slots of about 1.2 s each
        progress_start("Lese Geräteeinstellung Nr. 4", 25);
        for (int i = 0; i < 10; ++i)
            progress_step();
        upload_current_state_panel->start_overall(QStringLiteral("Speicher"), 32, true);
        upload_current_state_panel->set_cancellable(true);
        upload_current_state_panel->show_modal();
        ui::pause(0.05);
        upload_current_state_panel->set_overall(4);
        save(dynamic_cast<QWidget &>(*upload_current_state_panel), "progress_window_backup");
        upload_current_state_panel->end_overall();
        progress_hide();
    }
    for (MenuItem item : {MENU_PROGRAM_INFO, MENU_DEVICE_INFO, MENU_STORAGE_FOLDERS, MENU_PRINTER_INTERFACE,
                          MENU_EXPORT_FORMAT, MENU_INTERFACE_SERIAL, MENU_INTERFACE_GPIB, MENU_ACTIVATE_MEMORY,
                          MENU_SAVE_MEMORY, MENU_MEASUREMENT_CONFIG, MENU_DATALOGGER_CONFIG, MENU_COMPARATOR_CONFIG,
                          MENU_TEMPERATURE_CONFIG, MENU_ACCESS_CONFIG, MENU_PRINTER_CONFIG, MENU_DATALOGGER_READOUT,
                          MENU_NETWORK_ACCESS})
        CB_MainBar(item);
    {
        // the comparator with a limit finer than 2 kOhm shows its values
        const MeasurementConfiguration kept_measurement = measurement_configuration;
        const Compare kept_compare = compare;
        measurement_configuration.range = 5;
        compare.state = 1;
        compare.limit[1] = 12.34567;
        compare.limit[2] = 12.2;
        finer_limit = true;
        CB_MainBar(MENU_COMPARATOR_CONFIG);
        finer_limit = false;
        measurement_configuration = kept_measurement;
        compare = kept_compare;
        CB_MainBar(MENU_COMPARATOR_CONFIG); // its cancel gives the instrument the comparator of before again
    }

    // The measurement panel, measuring with the chart on.
    CB_MainBar(MENU_MEASUREMENT_PANEL);
    if (measure_panel) {
        panel_widget<QCheckBox>(measure_panel, "chart_switch")->setChecked(true);
        CB_BasicConfig(PANEL_CHART_SWITCH);
        measure(40);
        save(*main_panel, "measure_panel");
        stop_measuring();
        save(*main_panel, "measure_panel_stopped");

        // The exchanges of a few values in the window Verbindungsprotokoll.
        main_panel->action(MENU_LINK_TRACE)->trigger();
        measure(5);
        stop_measuring();
        if (auto *trace = main_panel->findChild<QDialog *>(QStringLiteral("link_trace"))) {
            save(*trace, "link_trace");
            trace->close();
        }

        // With the comparator: class bands, the class display, the PC's counts,
        // the value axis fitted to values and limits, the clock on the x axis.
        MeasurePanel *p = measure_panel;
        auto *export_switch = panel_widget<QCheckBox>(p, "export_switch");
        auto *tabs = panel_widget<QTabWidget>(p, "chart_tabs");
        auto *display_mode = panel_widget<QComboBox>(p, "display_mode");
        panel_widget<QCheckBox>(p, "comparator_switch")->setChecked(true);
        CB_INTERACTIVE(PANEL_COMPARATOR_SWITCH);
        UpdateMeasurePanel();
        choose_value_scaling(p, ValueScaling::data_and_limits);
        choose_chart_keys(p, ChartKeys::clock);
        // every value into a file of the type CSV (ISO 8601, UTF-8), opened again below
        answer_file = documents.path() + "/messung.csv";
        export_csv = true;
        export_switch->setChecked(true);
        CB_BasicConfig(PANEL_EXPORT_SWITCH);
        measure(60);
        save(*main_panel, "measure_panel_comparator");
        stop_measuring();
        export_switch->setChecked(false);
        CB_BasicConfig(PANEL_EXPORT_SWITCH);
        choose_value_scaling(p, ValueScaling::data);
        choose_chart_keys(p, ChartKeys::number);
        ui::pause(0.05);
        save(*main_panel, "measure_panel_fitted");
        tabs->setCurrentWidget(panel_widget<ui::HistogramChart>(p, "histogram"));
        ui::pause(0.05);
        save(*main_panel, "measure_panel_histogram");
        tabs->setCurrentIndex(0);

        // The LIMIT display: the class large and in its colour.
        display_mode->setCurrentIndex(display_mode->findData(2));
        CB_BasicConfig(PANEL_DISPLAY_MODE);
        measure(12);
        save(*main_panel, "measure_panel_limit");
        stop_measuring();
        display_mode->setCurrentIndex(display_mode->findData(0));
        CB_BasicConfig(PANEL_DISPLAY_MODE);
        choose_value_scaling(p, ValueScaling::range);
        CB_INTERACTIVE(PANEL_CLOSE);
        // "Messung öffnen…" with the file written above
        CB_MainBar(MENU_OPEN_MEASUREMENT);
        answer_file.clear();
    }
    // The lot window with parts coming and going in the fixture, then the lot
    // opened with "Messung öffnen…".
    {
        sim::ValueSource parts;
        parts.kind = sim::ValueSource::parts;
        parts.part_steps = {{12.301, 0.9, 0.3}, {12.312, 0.9, 0.3}, {12.289, 0.9, 0.3}, {12.455, 0.9, 0.3},
                            {12.297, 0.9, 0.3}, {12.305, 0.9, 0.3}, {12.293, 0.9, 0.3}};
        simulator.instrument().set_source(parts);
        CB_MainBar(MENU_LOT_WINDOW);
        if (LotWindow *w = lot_window) {
            save(*main_panel, "lot_window_new");
            LotSettings lot_settings = w->settings();
            lot_settings.lot = QStringLiteral("L-2026-118");
            lot_settings.product = QStringLiteral("Wicklung W3, 12.3 Ohm");
            lot_settings.operator_name = QStringLiteral("M. Keller");
            lot_settings.lower = 12.2;
            lot_settings.upper = 12.4;
            lot_settings.nominal = 12.3;
            lot_settings.settle_count = 3;
            w->set_settings(lot_settings);
            const QString lot = documents.path() + "/L-2026-118.csv";
            if (w->create_lot(lot)) {
                w->take_part_id(QStringLiteral("SN-0001"));
                w->start();
                QEventLoop loop;
                QTimer::singleShot(16000, &loop, &QEventLoop::quit);
                loop.exec();
                w->take_part_id(QStringLiteral("SN-0042"));
                save(*main_panel, "lot_window");
                w->stop();
            }
            close_lot_window();
            answer_file = lot;
            CB_MainBar(MENU_OPEN_MEASUREMENT);
            answer_file.clear();
        }
    }
    // The link: a silent instrument, the notice of its loss and of its return, and their course.
    CB_MainBar(MENU_MEASUREMENT_PANEL);
    show_link_state(LinkState::silent);
    save(*main_panel, "link_silent");
    show_link_state(LinkState::lost, QStringLiteral("seit 10:32:15"));
    show_link_notice(QStringLiteral("Die Verbindung zum Ohmsentrix 4710 ist unterbrochen (seit 10:32:15). Die Messung "
                                    "wurde beendet. Das Programm verbindet sich wieder, sobald das Gerät antwortet."),
                     LinkState::lost);
    ui::pause(0.05);
    save(*main_panel, "link_lost_notice");
    show_link_state(LinkState::reconnecting, QStringLiteral("Versuch 3"));
    save(*main_panel, "link_reconnecting");
    show_link_state(LinkState::connected);
    show_link_notice(QStringLiteral("Die Verbindung ist wiederhergestellt (10:32:29, nach 14 s und 4 Versuchen). "
                                    "Die Einstellungen des Geräts wurden neu gelesen."),
                     LinkState::connected);
    ui::pause(0.05);
    save(*main_panel, "link_back_notice");
    main_panel->show_link_history();
    ui::pause(0.05);
    if (QWidget *history = main_panel->link_history_window()) {
        save(*history, "link_history");
        history->hide();
    }
    main_panel->hide_link_notice();
    if (measure_panel)
        CB_INTERACTIVE(PANEL_CLOSE);
    // The start-up wait for an instrument that goes on measuring.
    if (upload_current_state_panel) {
        progress_start("Warte, bis das Gerät die Messung beendet …", 10);
        upload_current_state_panel->start_overall(QStringLiteral("Sekunde"), 10, false);
        upload_current_state_panel->set_cancellable(true);
        upload_current_state_panel->set_value(3);
        upload_current_state_panel->set_overall(3);
        upload_current_state_panel->show_modal();
        ui::pause(0.05);
        save(dynamic_cast<QWidget &>(*upload_current_state_panel), "progress_window_idle_wait");
        upload_current_state_panel->end_overall();
        progress_hide();
    }

    save_lot_report_pages();
    report_connection_failure(QV4710_SERIAL_PERMISSION_DENIED);
    CB_Main();
    shutdown_program();
    std::printf("%d pictures\n", saved);
    return saved > 0 ? 0 : 1;
}
