// The modal progress window of the whole-state transfers: a label (the step
// text) and one progress indicator. Without a window (a headless tool) every
// operation does nothing.
#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QProgressBar;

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

private:
    QLabel *label_;
    QProgressBar *bar_;
    int value_ = 0;
};

} // namespace omx::ui
