// The program started against the virtual instrument on COM1, the way the
// benchmarks, the screenshot tool, the soak run and the tests start it. Not
// part of the program, nor of the command-line tool.
#pragma once

#include <QString>
#include <QStringList>

namespace omx::sim {
class BackgroundSimulator;
}

namespace omx::harness {

// The surroundings the program sets up at its own start, for a run that
// starts it from inside: the documents folder (OHMSENTRIX_DOCUMENTS), the
// decimal point in number fields, the driver's wait hook (the windows paint
// while the driver waits).
void prepare_program(const QString &documents);

// COM1 stands for the simulator's pseudo-terminal (OHMSENTRIX_COM1): directly,
// or through the symbolic link `port_link`, a name that stays when the
// instrument is switched off and on again (a new simulator behind the same
// name, as a USB adapter plugged in again). False when the link could not be
// made.
bool point_com1_at(const sim::BackgroundSimulator &simulator, const QString &port_link = {});

// The interface settings as a user working on COM1 left them (RS-232 on COM1
// at 9600 Bd; GPIB address 10), written to Com.stp; with the default print
// settings. False when Com.stp could not be written.
bool store_com1_settings();

// The program started with those settings (`arguments` as on its command
// line): true when it came up connected to the instrument.
bool start_on_com1(const QStringList &arguments = {});

} // namespace omx::harness
