// The attributes of the next hard copy, from the interface record.
#include "com_setup.h"
#include "print_attributes.h"

namespace omx {

void set_print_attributes()
{
    ui::print_attributes.area_height = -1;
    ui::print_attributes.area_width = 0;
    ui::print_attributes.x_resolution = com.print_x_resolution;
    ui::print_attributes.y_resolution = com.print_y_resolution;
    ui::print_attributes.color_mode = com.print_color_mode;
    ui::print_attributes.orientation = com.print_orientation;
}

} // namespace omx
