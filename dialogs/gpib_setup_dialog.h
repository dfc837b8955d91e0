// The GPIB interface dialog: the instrument's primary address, and how GPIB
// is reached: an NI-488.2-compatible library, or a USB-GPIB adapter on a
// serial device.
#pragma once

#include <QDialog>

class QComboBox;
class QPushButton;
class QSpinBox;

namespace omx {

// Runs the dialog: 1 connected over GPIB (settings saved), -1 cancelled or failed.
int gpib_setup();

class GpibSetupDialog : public QDialog {
public:
    GpibSetupDialog();
    QSpinBox *address() const { return address_; }
    QComboBox *access() const { return access_; }
    QComboBox *adapter_device() const { return adapter_device_; }
    QPushButton *connect_button() const { return connect_; }
    QPushButton *cancel_button() const { return cancel_; }

private:
    QSpinBox *address_;
    QComboBox *access_, *adapter_device_;
    QPushButton *connect_, *cancel_;
};

} // namespace omx
