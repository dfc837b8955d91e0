// The measurement configuration: its dialog, and sending the whole
// measurement configuration with its consistency rules.
#pragma once

#include <QDialog>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace omx {

// Sends the measurement configuration record: 1 when accepted and sent, -1
// when a rule refused it or the instrument reported an error (message shown).
int transmit_meas_config();

// Runs the dialog: 0 after a closing OK, -1 after Cancel.
int measurement_config();

class MeasConfDialog : public QDialog {
public:
    MeasConfDialog();

    QComboBox *range, *auto_low, *auto_high, *load, *continuous, *average_type, *resolution, *voltage_limit, *nplc,
        *fres_mode, *display_mode;
    QSpinBox *average_count;
    QDoubleSpinBox *reference_value;
    QLabel *fres_mode_copy;
    QLabel *limitation_note;
    QPushButton *ok_button, *cancel_button;

private:
    void bounds_changed();
    void bound_reset();
    void load_changed();
    void limitation_changed();
    void ok();
};

} // namespace omx
