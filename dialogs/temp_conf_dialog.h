// The temperature compensation dialog: on/off, source, temperatures, the
// input scaling and the ten coefficient registers.
#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QListWidget;
class QPushButton;

namespace omx {

// Opens the dialog (modal) and returns when it is closed. Returns 0.
int temp_config();

// A coefficient typed at the prompt: trimmed; none when empty, not a number
// or beyond ±99999 (then `out_of_range` is set).
struct CoefficientAnswer {
    bool given = false;
    bool out_of_range = false;
    int value = 0;
    QString text; // the trimmed answer as typed
};
CoefficientAnswer read_coefficient_answer(const QString &answer);

class TempConfDialog : public QDialog {
public:
    TempConfDialog();

    QCheckBox *on_off;
    QComboBox *source;
    QDoubleSpinBox *reference;
    QListWidget *coefficients;
    QLabel *manual_label;
    QDoubleSpinBox *manual;
    QLabel *pt100_label;
    QDoubleSpinBox *pt100[3];
    QLabel *input_labels[2];  // "U1"/"I1", "U2"/"I2"
    QDoubleSpinBox *inputs[2];
    QLabel *unit_labels[2];   // "V" / "mA"
    QLabel *value_labels[2];
    QDoubleSpinBox *values[2];
    QPushButton *ok_button, *cancel_button;

    // The working copy of registers 1..10 (element 0 unused).
    int working[11] = {};
    int selected_register = 1;

    int CB_Temp(int control);
    void update_tempconf();
    int change_coef();
};

} // namespace omx
