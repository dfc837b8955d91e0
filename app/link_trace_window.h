// The window "Verbindungsprotokoll" (Einstellungen): the last 1,000
// exchanges with the instrument as they happen (time, bytes both ways,
// status, duration), saved as a text file on request. While it is open the
// link trace is on; closed, it is off again (unless --trace writes a file).
#pragma once

class QWidget;

namespace omx {

void show_link_trace_window(QWidget *parent);

} // namespace omx
