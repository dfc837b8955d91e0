/*
 * Counts nested busy requests, so the wait cursor appears with the first and goes with the last;
 * surplus resets are ignored.
 */
#include "busy_cursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace omx::ui {
namespace {
int busy_depth = 0;

bool has_cursor()
{
    // A console application gives null here and has no cursor.
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr;
}
} // namespace

void set_busy_cursor()
{
    if (!has_cursor())
        return;
    if (busy_depth++ == 0)
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

void set_normal_cursor()
{
    if (!has_cursor() || busy_depth == 0)
        return;
    if (--busy_depth == 0)
        QGuiApplication::restoreOverrideCursor();
}

} // namespace omx::ui
