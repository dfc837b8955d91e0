// The print settings for hard copies of the chart and graph.
#pragma once

#include <QDialog>

class QPushButton;
class QSpinBox;

namespace omx {

// Shows the dialog (modal) and returns when it is closed.
void load_printer_setup();

class PrinterSetupDialog : public QDialog {
public:
    PrinterSetupDialog();
    QSpinBox *color_mode() const { return fields_[0]; }
    QSpinBox *orientation() const { return fields_[1]; }
    QSpinBox *x_resolution() const { return fields_[2]; }
    QSpinBox *y_resolution() const { return fields_[3]; }
    QPushButton *ok_button() const { return ok_; }
    QPushButton *cancel_button() const { return cancel_; }

    // OK: takes the four values, saves, and closes only when saved.
    int CB_PrinterOk();
    int CB_PrinterCancel();

private:
    QSpinBox *fields_[4];
    QPushButton *ok_, *cancel_;
};

} // namespace omx
