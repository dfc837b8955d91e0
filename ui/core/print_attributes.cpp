#include "print_attributes.h"

namespace omx::ui {

PrintAttributes print_attributes;

} // namespace omx::ui
