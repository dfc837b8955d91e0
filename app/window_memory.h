// What the program remembers of its window between starts: the main window's
// size and position and the measurement window's chart choices, in
// "Fenster.ini" in the program folder (a file, like the other settings).
#pragma once
#include <QSize>

#include <QSettings>
#include <QString>
#include <QVariant>
#include <optional>

class QMainWindow;

namespace omx {

QString window_settings_path();

// "Fenster.ini" as the program reads and writes it, also the network access
// and its token: read only when it is a regular file of a sane size (a pipe
// or a huge file of that name is neither read nor written, the defaults
// hold); once written, only its owner may read it.
class WindowSettings {
public:
    static constexpr qint64 max_bytes = 256 * 1024;
    WindowSettings();
    ~WindowSettings();
    WindowSettings(const WindowSettings &) = delete;
    WindowSettings &operator=(const WindowSettings &) = delete;
    QVariant value(const QString &key, const QVariant &otherwise = {}) const;
    bool contains(const QString &key) const;
    void set_value(const QString &key, const QVariant &value);

private:
    std::optional<QSettings> settings_;
    bool written_ = false;
};
// Restores what the last run remembered (nothing on the very first start).
// The main window's size the first time (nothing remembered) on a screen
// with `room` free: nine tenths of it, at most 1500 wide, no smaller than
// `initial` where the screen allows (the measurement window's settings then
// show without scrolling on a common screen).
QSize first_window_size(QSize room, QSize initial);
void restore_window_settings(QMainWindow &window);
void remember_window_settings(const QMainWindow &window);

} // namespace omx
