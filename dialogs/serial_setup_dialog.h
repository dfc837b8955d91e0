// The serial interface dialog: COM port and baud rate, and which serial
// device of this computer each COM port number stands for.
#pragma once

#include <QDialog>

class QComboBox;
class QListWidget;
class QPushButton;

namespace omx {

// Runs the dialog: 1 connected over RS-232 (settings saved), -1 cancelled or failed.
int serial_setup();

class SerialSetupDialog : public QDialog {
public:
    SerialSetupDialog();

    QComboBox *ports() const { return ports_; }
    QComboBox *baud_rates() const { return baud_; }
    QListWidget *devices() const { return devices_; }
    QPushButton *connect_button() const { return connect_; }
    QPushButton *cancel_button() const { return cancel_; }
    QPushButton *assign_button() const { return assign_; }
    QPushButton *unassign_button() const { return unassign_; }

private:
    void fill_ports();
    void fill_devices();
    void connect_clicked();
    void assign_clicked();
    void unassign_clicked();

    QComboBox *ports_;
    QComboBox *baud_;
    QListWidget *devices_;
    QPushButton *assign_, *unassign_, *connect_, *cancel_;
    bool connected_ = false;
};

} // namespace omx
