// A control of a window found by its object name, the way the tests, the
// benchmarks and the screenshot tool reach the measurement window's controls
// to click and read them like a user. Not part of the program.
#pragma once

#include <QObject>
#include <QString>
#include <QtGlobal>
#include <typeinfo>

namespace omx::harness {

// The one `W` named `name` among the window's children. A name that is not
// there, or names more than one `W`, ends the run with a message naming it.
template <class W>
W *panel_widget(const QObject *window, const char *name)
{
    W *found = nullptr;
    int count = 0;
    for (QObject *child : window->findChildren<QObject *>(QString::fromLatin1(name))) {
        if (auto *w = dynamic_cast<W *>(child)) {
            found = w;
            ++count;
        }
    }
    if (count != 1)
        qFatal("%s: %d controls of type %s named \"%s\" (one expected)", qPrintable(window->objectName()), count,
               typeid(W).name(), name);
    return found;
}

} // namespace omx::harness
