/*
 * Saves and restores the main window's geometry and the chart choices through one INI file. The
 * choices pass through the shared live_view, so restoring has to run before the measurement window
 * uses them, and saving while the main window still exists.
 */
#include "window_memory.h"

#include <QMainWindow>
#include <QSettings>

#include "live_view.h"
#include "program_folder.h"

namespace omx {

namespace {

const QString geometry_key = QStringLiteral("Hauptfenster/Geometrie");
const QString keys_key = QStringLiteral("Messfenster/Zeitachse");
const QString scaling_key = QStringLiteral("Messfenster/Werteachse");
const QString tab_key = QStringLiteral("Messfenster/Ansicht");

} // namespace

QString window_settings_path()
{
    return join_path(program_folder(), QStringLiteral("Fenster.ini"));
}

void restore_window_settings(QMainWindow &window)
{
    const QSettings s(window_settings_path(), QSettings::IniFormat);
    // Without a stored geometry the window keeps its default size.
    if (s.contains(geometry_key))
        window.restoreGeometry(s.value(geometry_key).toByteArray());
    const int keys = s.value(keys_key, 0).toInt();
    const int scaling = s.value(scaling_key, 0).toInt();
    // The file can be edited by hand, so the number is checked before the cast: 2 is taken, 7 or
    // -1 gives the default.
    live_view.keys = keys >= 0 && keys <= 2 ? static_cast<ChartKeys>(keys) : ChartKeys::number;
    live_view.scaling = scaling >= 0 && scaling <= 2 ? static_cast<ValueScaling>(scaling) : ValueScaling::range;
    live_view.tab = s.value(tab_key, 0).toInt() == 1 ? 1 : 0;
}

void remember_window_settings(const QMainWindow &window)
{
    // Without the folder nothing is remembered, and no message appears.
    if (!CreateDirFromPath(program_folder()))
        return;
    QSettings s(window_settings_path(), QSettings::IniFormat);
    s.setValue(geometry_key, window.saveGeometry());
    s.setValue(keys_key, static_cast<int>(live_view.keys));
    s.setValue(scaling_key, static_cast<int>(live_view.scaling));
    s.setValue(tab_key, live_view.tab);
}

} // namespace omx
