// The comparator dialog: on/off, two or four limits, relative mode, fault
// handling, the class counters and clearing them.
#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace omx {

// Runs the dialog. Returns 0.
int compare_config();

// 1 when the limits of the compare record are strictly ordered, else -1
// after telling the user.
int check_limits();

// The display unit of the comparator dialog by range: factor from Ohm and caption.
struct LimitUnit {
    double factor;
    QString caption;
    int decimals;
};
LimitUnit limit_unit(int range);

class CompConfDialog : public QDialog {
public:
    CompConfDialog();

    QLabel *unit_caption;
    QCheckBox *on_off;
    QComboBox *limit_count;
    QCheckBox *relative;
    QComboBox *fault;
    QDoubleSpinBox *limits[4];   // '>>', '>', '<', '<<'
    QLineEdit *counters[5];    // HIHI, HI, GO, LO, LOLO
    QLabel *class_names[5];    // the class of each counter
    QPushButton *clear_button, *ok_button, *cancel_button;
    // Says when a limit is finer than the values of the range in force show.
    QLabel *resolution_note;

    // Cancel, Escape and the window's close button: the instrument gets the
    // record's comparator settings back.
    void reject() override;

private:
    void count_changed();
    void clear_counters();
    void ok();
    void show_mode(int count);
    void show_resolution_note();
    void show_counters();
    void send_limits();
    // Shows a limit in Ohm; the field gives it back unchanged until edited.
    void show_limit(int i, double ohm);
    double limit_value(int i) const;
    LimitUnit unit_;
    double shown_ohm_[4] = {};
    double shown_value_[4] = {};
    QLabel *limit_captions_[4];
};

} // namespace omx
