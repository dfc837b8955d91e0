// What the instrument transfers need of their progress window, without the
// window itself (a program without windows has none): the step text and
// indicator, the overall progress, the cancel button.
#pragma once

#include <QString>

class QObject;

namespace omx::ui {

class TransferWindow {
public:
    virtual ~TransferWindow() = default;

    // What runs, in the window's title ("Einstellungen aus dem Gerät lesen").
    virtual void set_title(const QString &what) = 0;
    virtual void set_label(const QString &text) = 0;
    virtual QString label() const = 0;
    virtual void set_maximum(int maximum) = 0;
    virtual int maximum() const = 0;
    // Values beyond the maximum show the maximum.
    virtual void set_value(int value) = 0;
    virtual int value() const = 0;
    // Shown as a modal pop-up; returns at once.
    virtual void show_modal() = 0;
    virtual void hide_window() = 0;
    virtual bool shown() const = 0;
    // Redraws pending changes now.
    virtual void redraw() = 0;

    // Overall progress of a long transfer in units ("Speicher", "Wert"):
    // "<unit> <done> von <total>" and the time left from the rate so far; with
    // a bar of its own when the step indicator shows only a part. The clock
    // starts here.
    virtual void start_overall(const QString &unit, int total, bool with_bar) = 0;
    virtual void set_overall(int done) = 0;
    // The overall line and the cancel button go again.
    virtual void end_overall() = 0;
    virtual QString overall_text() const = 0;
    // Offers "Abbrechen"; pressing it asks the running transfer to stop (cancel.h).
    virtual void set_cancellable(bool cancellable) = 0;

    // Whether user input to `target` is input to this window.
    virtual bool owns(const QObject *target) const = 0;
};

} // namespace omx::ui
