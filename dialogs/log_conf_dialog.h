// The data logger configuration: a live dialog (every change goes to the
// instrument at once), and the block operations the measurement panel shares.
#pragma once

#include <QDialog>
#include <array>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace omx {

// Opens the dialog (modal) and returns when it is closed. Returns 0.
int log_config();

// Makes the block chosen in `list` the active block (by number); the panel
// is the data logger dialog or the measurement panel.
void new_block_index(QWidget *panel, QComboBox *list);
// Renames the active block through a prompt.
void change_block_label(QWidget *panel, QComboBox *list);
// Resizes the active block through a prompt, within the free memory; shows
// the new fill state in `fill_state`.
void set_block_size(QWidget *panel, QLabel *fill_state);
// Shows the filter parameters the active block's filter kind needs.
void hide_filter_params(QWidget *panel);

class LogConfDialog : public QDialog {
public:
    LogConfDialog();

    // Fills the filter controls from the active block's entries.
    void show_active_block();
    // Reads the evaluation values of the active block into the four displays.
    void show_statistics();

    QCheckBox *logger_switch;
    QComboBox *block_list;
    QPushButton *clear_block;
    QComboBox *filter_kind;
    QSpinBox *every_n, *hours, *minutes, *seconds;
    QDoubleSpinBox *delta;
    QLabel *fill_state;
    QLabel *free_memory;
    QLineEdit *minimum, *maximum, *average, *deviation;
    QPushButton *close_button;

    int CB_LogConfig(int control);
    // Escape and the window's close button close the dialog as its close
    // button does.
    void reject() override;

private:
    // The measurement panel shows what the dialog changed.
    void refresh_panel();
    void filter_changed();
    // The number fields' values, and as they were last shown or sent.
    std::array<double, 5> filter_fields() const;
    std::array<double, 5> shown_filter_{};
};

} // namespace omx
