// The GPIB interface dialog: the instrument's primary address.
#pragma once

#include <QDialog>

class QPushButton;
class QSpinBox;

namespace omx {

// Runs the dialog: 1 connected over GPIB (settings saved), -1 cancelled or failed.
int gpib_setup();

class GpibSetupDialog : public QDialog {
public:
    GpibSetupDialog();
    QSpinBox *address() const { return address_; }
    QPushButton *connect_button() const { return connect_; }
    QPushButton *cancel_button() const { return cancel_; }

private:
    QSpinBox *address_;
    QPushButton *connect_, *cancel_;
};

} // namespace omx
