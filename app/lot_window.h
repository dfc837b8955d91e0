// "Serienprüfung": a lot of parts measured one by one on the instrument. The
// user sets up a lot (or continues one), then each part is found by itself
// (a value after an open input, recorded once settled) or measured on
// "Messen" / F6; its ID is typed or scanned (a barcode scanner ending with
// Enter). Each part's verdict shows large in its colour with a sound; the
// control charts with the rules broken, the yield and the last parts follow
// as the lot grows, and the lot report is written as PDF.
#pragma once

#include <QDialog>
#include <array>
#include <QWidget>
#include <memory>
#include <optional>

#include "lot_report.h"
#include "lot_run.h"
#include "reading.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace omx {

namespace ui {
class Timer;
}
class StateWatch;

// The chart pair of a lot, drawn as in its report.
class LotChartView : public QWidget {
public:
    explicit LotChartView(QWidget *parent = nullptr);
    void show_figures(const LotFigures &figures, const LotSettings &settings);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    LotFigures figures_;
    LotSettings settings_;
};

class LotWindow : public QWidget {
public:
    LotWindow();
    ~LotWindow() override;

    // What the window's buttons do, for the menu and for tests.
    // A new lot at `csv_path` with the settings in the fields; false (the
    // user told) when it cannot be created.
    bool create_lot(const QString &csv_path);
    // A lot written before, continued with its own settings.
    bool continue_lot(const QString &csv_path);
    // START / STOP of the lot's measuring.
    void start();
    void stop();
    bool running() const;
    // "Messen" (F6): the reading now is the part's value (on request only).
    void measure_now();
    // The ID of the next part (typed or scanned, ended by Enter).
    void take_part_id(const QString &id);
    // The comparator's two limits into the limit fields.
    void take_comparator_limits();
    // Writes the report; false (the user told) when it could not be written.
    bool write_report(const QString &pdf_path);

    const LotFile *lot() const { return file_.get(); }
    // Values the PC read during the lot per comparator class (HIHI..LOLO) as
    // the instrument sorted them, for comparison with its counters.
    const std::array<qint64, 5> &values_per_class() const { return value_classes_; }
    // The instrument's counters read at the last STOP (HIHI..LOLO).
    const std::array<qint64, 5> &instrument_counts() const { return instrument_classes_; }
    // The newest reading of the lot's last START (the part's value on F6), or null.
    const Reading *newest() const;

    // The lot's settings in the fields (Qt's dialog idiom: a value out, a
    // value in); `error` (German) says when a field holds no valid one. The
    // fields themselves are reached by their object names ("lot_number").
    LotSettings settings(QString *error = nullptr) const;
    void set_settings(const LotSettings &settings);

private:
    // The window's controls (each with its object name).
    QLineEdit *lot_number;
    QLineEdit *product;
    QLineEdit *operator_name;
    QLineEdit *equipment;
    QLineEdit *calibration_due;
    QSpinBox *planned_parts;
    QLineEdit *lower_limit;
    QLineEdit *upper_limit;
    QLineEdit *nominal;
    QSpinBox *subgroup;
    QComboBox *rules;
    QSpinBox *baseline;
    QSpinBox *settle_count;
    QDoubleSpinBox *settle_band;
    QDoubleSpinBox *settle_time;
    QComboBox *mode;          // automatic, on request
    QLineEdit *part_id;
    QPushButton *start_stop;
    QPushButton *measure_button;
    QLabel *verdict_display;
    QLabel *part_display;
    QLabel *state_display;
    QLabel *yield_display;
    QLabel *file_display;
    QLabel *instrument_display; // the instrument's settings, as every change of them is announced
    LotChartView *charts;
    QTableWidget *parts;
    QPushButton *close_button;

    void tick();
    void lot_opened();
    void show_part(const LotRun::Outcome &outcome);
    void show_lot();
    void show_state();
    void add_part_row(const MeasuredRow &row);
    void lock_settings(bool locked);
    void show_running(bool on);
    void stop_instrument();
    void count_class(const Reading &reading);
    std::unique_ptr<LotFile> file_;
    QString file_path_;
    std::unique_ptr<LotRun> run_;
    std::vector<LotEntry> entries_; // the lot's rows as its figures need them
    QString pending_id_;            // the next part's ID, kept across STOP and START
    ui::Timer *timer_;
    bool running_ = false;
    std::int64_t first_reading_ = 0; // the number of the first reading of the last START
    std::array<qint64, 5> value_classes_{};
    std::array<qint64, 5> instrument_classes_{};
    std::unique_ptr<StateWatch> state_watch_;
};

// A lot's figures, charts and yield read from its files ("Messung öffnen…").
class LotReviewWindow : public QDialog {
public:
    explicit LotReviewWindow(const LotReport &report);
    LotChartView *charts;
    QLabel *summary;
    QPushButton *report_button;

private:
    LotReport report_;
};

// The open window, or null.
extern LotWindow *lot_window;
// The main menu's command (Ctrl+L): opens the window in the main window.
void open_lot_window();
// Closes it (stopping a running lot first).
void close_lot_window();

} // namespace omx
