/*
 * Counts the live CallbackScope objects, so nested callbacks still count as running.
 */
#include "callbacks.h"

namespace omx::ui {
namespace {
int depth = 0;
}

CallbackScope::CallbackScope()
{
    ++depth;
}

CallbackScope::~CallbackScope()
{
    --depth;
}

bool callback_running()
{
    return depth > 0;
}

} // namespace omx::ui
