// The evaluation values of the active data logger block in a panel.
#pragma once

class QWidget;

namespace omx {

// Reads the evaluation values of the active logger block and shows them in
// the panel's four displays (named stat_minimum, stat_maximum, stat_average,
// stat_deviation), or "Gelöscht" when the block is empty. Returns 0.
int get_statistics(QWidget *panel);

} // namespace omx
