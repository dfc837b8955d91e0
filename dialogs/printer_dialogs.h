// The instrument's printer output and the device-access switches.
#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace omx {

// The printer dialog: 0 after OK, -1 after Cancel.
int print_config();
// The device-access dialog.
void access_config();

class PrinterDialog : public QDialog {
public:
    PrinterDialog();
    QCheckBox *printing, *number, *date, *time, *temperature, *label;
    QSpinBox *header_interval, *hours, *minutes, *seconds;
    QLineEdit *label_text;
    QPushButton *reset_counter, *ok_button, *cancel_button;
};

class AccessDialog : public QDialog {
public:
    AccessDialog();
    // One switch per field of the access record, in the record's order.
    QCheckBox *switches[19];
    QPushButton *ok_button, *cancel_button;
    int CB_DeviceAccess(int control);
};

} // namespace omx
