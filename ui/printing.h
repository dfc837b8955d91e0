// Hard copies of a window or chart: the print attributes the program sets
// before each one, and printing after the printer dialog.
#pragma once

#include "print_attributes.h"

class QPrinter;
class QWidget;

namespace omx::ui {

// Applies the attributes to a printer.
void apply_print_attributes(const PrintAttributes &attributes, QPrinter &printer);

// Prints the widget after the printer dialog; false when cancelled or failed.
bool print_widget(QWidget &widget);

} // namespace omx::ui
