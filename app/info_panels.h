// The two information panels of the main menu.
#pragma once

class QDialog;

namespace omx {

// Product and version of the program.
void show_program_info();
// Firmware, serial number and the fifth identification field of the instrument.
void show_device_info();

// The panels' callbacks: fill the panel when it is shown (got focus), and
// discard it on OK. Each returns 0.
int CB_PInfo(QDialog &panel);
int CB_DInfo(QDialog &panel);
int CB_PInfoOk(QDialog &panel);
int CB_DInfoOk(QDialog &panel);

} // namespace omx
