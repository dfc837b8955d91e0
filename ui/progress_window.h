// The modal progress window of the whole-state transfers: a label (the step
// text) and one progress indicator. Long transfers add their overall
// progress ("Speicher 5 von 32", the time left) and an "Abbrechen" button.
// Without a window (a headless tool) every operation does nothing.
#pragma once
#include <vector>

#include <QElapsedTimer>
#include <QString>
#include <QWidget>

#include "transfer_window.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace omx::ui {

class ProgressWindow : public QWidget, public TransferWindow {
public:
    explicit ProgressWindow(QWidget *parent = nullptr);

    void set_title(const QString &what) override;
    void set_label(const QString &text) override;
    QString label() const override;
    void set_maximum(int maximum) override;
    int maximum() const override;
    void set_value(int value) override;
    int value() const override { return value_; }
    void show_modal() override;
    void hide_window() override { hide(); }
    bool shown() const override { return isVisible(); }
    void redraw() override;
    void start_overall(const QString &unit, int total, bool with_bar) override;
    void set_overall(int done) override;
    void end_overall() override;
    QString overall_text() const override;
    void set_cancellable(bool cancellable) override;
    bool owns(const QObject *target) const override;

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
    std::vector<qint64> unit_ms_; // how long each unit done took
    int last_done_ = 0;
    qint64 last_ms_ = 0;
};

} // namespace omx::ui
