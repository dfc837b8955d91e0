// Hard copies of a window or chart: the print attributes the program sets
// before each one, and printing after the printer dialog.
#pragma once

class QPrinter;
class QWidget;

namespace omx::ui {

struct PrintAttributes {
    int area_height = -1;   // -1: the whole paper
    int area_width = 0;     // 0: keep the proportions
    int x_resolution = 300; // dpi
    int y_resolution = 300;
    int color_mode = 0;     // 0 colour, 1 grey scale
    int orientation = 2;    // 1 portrait, 2 landscape
};

// The attributes of the next hard copy.
extern PrintAttributes print_attributes;

// Applies the attributes to a printer.
void apply_print_attributes(const PrintAttributes &attributes, QPrinter &printer);

// Prints the widget after the printer dialog; false when cancelled or failed.
bool print_widget(QWidget &widget);

} // namespace omx::ui
