// "Messung öffnen…": a value export or data logger export that this program
// wrote, read back into a window with the chart (zoom, pan, limits), the
// statistics and the histogram of live measuring; no instrument needed.
#pragma once

#include <QDialog>

#include "measured_file.h"

class QLabel;
class QPushButton;

namespace omx {

class SessionView;

class ReviewWindow : public QDialog {
public:
    ReviewWindow(const QString &path, MeasuredFile file);

    const MeasuredFile &file() const { return file_; }
    const MeasurementSession &session() const { return session_; }

    SessionView *view;
    QLabel *summary;
    QPushButton *close_button;

private:
    MeasuredFile file_;
    MeasurementSession session_;
};

// What the summary calls the kind and type of a file.
QString file_description(const MeasuredFile &file);

// Reads the file and shows it (modal until closed). False, with the message
// naming the line that could not be read, when it is not one of ours.
bool review_measurement_file(const QString &path);
// The main menu's command: asks for the file (from the measured-values folder), then shows it.
void open_measurement_command();

} // namespace omx
