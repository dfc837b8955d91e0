// The data logger read-out: choose a block and a range, see the transfer
// time, read the values into a list, show them as a graph, export them.
#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTreeWidget;

namespace omx {

// Opens the read-out dialog (modal).
void upload_menue();
// The main menu's command: ends a running value export first.
void datalogger_readout_command();

class ReadoutDialog : public QDialog {
public:
    ReadoutDialog();

    QComboBox *block_list;
    QLabel *size_count;
    QCheckBox *whole_block, *values_only, *statistics;
    QSpinBox *from, *to;
    QDoubleSpinBox *transfer_time;
    QPushButton *read_button, *graph_button, *export_button, *close_button;
    QTreeWidget *values;
    QProgressBar *progress;

    int CB_Upload(int control);
    void caluculate_transfer_time();
    int read_data_logger();

private:
    void range_visible();
    bool take_range();
    QLabel *range_label_;
};

// The graph of the last read-out (modal until closed).
void show_graphic();

} // namespace omx
