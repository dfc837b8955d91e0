#include "window_memory.h"

#include <QScreen>
#include <algorithm>

#include <QFile>
#include <QMainWindow>
#include <QSettings>

#include "file_read.h"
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

WindowSettings::WindowSettings()
{
    const QString path = window_settings_path();
    const FileProblem problem = read_regular_file(path, max_bytes).problem;
    if (problem == FileProblem::none || problem == FileProblem::missing)
        settings_.emplace(path, QSettings::IniFormat);
    else
        qWarning("%s is not read: no regular file of at most %lld bytes", qPrintable(path), max_bytes);
}

WindowSettings::~WindowSettings()
{
    if (!settings_ || !written_)
        return;
    settings_->sync();
    QFile::setPermissions(window_settings_path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

QVariant WindowSettings::value(const QString &key, const QVariant &otherwise) const
{
    return settings_ ? settings_->value(key, otherwise) : otherwise;
}

bool WindowSettings::contains(const QString &key) const
{
    return settings_ && settings_->contains(key);
}

void WindowSettings::set_value(const QString &key, const QVariant &value)
{
    if (!settings_)
        return;
    settings_->setValue(key, value);
    written_ = true;
}

QSize first_window_size(QSize room, QSize initial)
{
    return QSize(std::min(room.width() * 9 / 10, 1500), room.height() * 9 / 10).expandedTo(initial).boundedTo(room);
}

void restore_window_settings(QMainWindow &window)
{
    const WindowSettings s;
    if (s.contains(geometry_key)) {
        window.restoreGeometry(s.value(geometry_key).toByteArray());
    } else if (const QScreen *screen = window.screen()) {
        // the first time: as large as the screen allows, so that the
        // measurement window's settings show without scrolling
        const QRect room = screen->availableGeometry();
        const QSize size = first_window_size(room.size(), window.size());
        window.resize(size);
        window.move(room.center() - QPoint(size.width() / 2, size.height() / 2));
    }
    const int keys = s.value(keys_key, 0).toInt();
    const int scaling = s.value(scaling_key, 0).toInt();
    live_view.keys = keys >= 0 && keys <= 2 ? static_cast<ChartKeys>(keys) : ChartKeys::number;
    live_view.scaling = scaling >= 0 && scaling <= 2 ? static_cast<ValueScaling>(scaling) : ValueScaling::range;
    live_view.tab = s.value(tab_key, 0).toInt() == 1 ? 1 : 0;
}

void remember_window_settings(const QMainWindow &window)
{
    if (!CreateDirFromPath(program_folder()))
        return;
    WindowSettings s;
    s.set_value(geometry_key, window.saveGeometry());
    s.set_value(keys_key, static_cast<int>(live_view.keys));
    s.set_value(scaling_key, static_cast<int>(live_view.scaling));
    s.set_value(tab_key, live_view.tab);
}

} // namespace omx
