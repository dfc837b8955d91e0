// The modal progress window of the whole-state transfers: a label (the step
// text) and one progress indicator. Long transfers add their overall
// progress ("Speicher 5 von 32", the time left) and an "Abbrechen" button.
// Without a window (a headless tool) every operation does nothing.
#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

namespace omx::ui {

class ProgressWindow : public QWidget {
public:
    explicit ProgressWindow(QWidget *parent = nullptr);

    void set_label(const QString &text);
    void set_maximum(int maximum);
    // Values beyond the maximum show the maximum.
    void set_value(int value);
    int value() const { return value_; }
    int maximum() const;
    QString label() const;
    // Shown as a modal pop-up; returns at once.
    void show_modal();
    // Redraws pending changes now.
    void redraw();

    // Overall progress of a long transfer in units ("Speicher", "Wert"):
    // "<unit> <done> von <total>" and the time left from the rate so far; with
    // a bar of its own when the step indicator shows only a part. The clock
    // starts here.
    void start_overall(const QString &unit, int total, bool with_bar);
    void set_overall(int done);
    // The overall line and the cancel button go again.
    void end_overall();
    QString overall_text() const;
    // Shows "Abbrechen"; its click asks the running transfer to stop (cancel.h).
    void set_cancellable(bool cancellable);
    QPushButton *cancel_button() const { return cancel_; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QLabel *label_;
    QProgressBar *bar_;
    QLabel *overall_label_;
    QProgressBar *overall_bar_;
    QPushButton *cancel_;
    int value_ = 0;
    QString unit_;
    int total_ = 0;
    QElapsedTimer clock_;
};

} // namespace omx::ui
