// The attributes of the next hard copy, as the program sets them from the
// interface settings before each one (printing.h prints with them).
#pragma once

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

} // namespace omx::ui
