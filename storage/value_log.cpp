#include "value_log.h"

#include <QDir>
#include <QFileInfo>

#include "file_read.h"

namespace omx {

// Fills in only the rotation and its size limit; folder and sync_s keep their defaults. "size=5"
// gives 5 * 1024 * 1024 = 5242880 bytes.
std::optional<LogOptions> rotation_of(const QString &text)
{
    LogOptions o;
    if (text == QLatin1String("daily")) {
        o.rotation = Rotation::daily;
        return o;
    }
    if (text == QLatin1String("hourly")) {
        o.rotation = Rotation::hourly;
        return o;
    }
    if (text.startsWith(QLatin1String("size="))) {
        bool ok = false;
        const qint64 mb = text.mid(5).toLongLong(&ok);
        if (!ok || mb < 1 || mb > 1024 * 1024)
            return std::nullopt;
        o.rotation = Rotation::size;
        o.max_bytes = mb * 1024 * 1024;
        return o;
    }
    return std::nullopt;
}

QString file_start_text(FileStart start)
{
    switch (start) {
    case FileStart::first:
        return QStringLiteral("Beginn der Aufzeichnung");
    case FileStart::new_day:
        return QStringLiteral("neuer Tag");
    case FileStart::new_hour:
        return QStringLiteral("neue Stunde");
    case FileStart::size:
        return QStringLiteral("Dateigröße erreicht");
    case FileStart::after_gap:
        return QStringLiteral("nach einer Unterbrechung der Verbindung");
    case FileStart::after_restart:
        return QStringLiteral("nachdem das Gerät aufgehört hatte zu messen (neu gestartet)");
    }
    return {};
}

ValueLog::ValueLog(LogOptions options, std::function<CsvHead()> head) : options_(std::move(options)), head_(std::move(head))
{
}

ValueLog::~ValueLog()
{
    close();
}

QString ValueLog::current_path() const
{
    return file_ ? file_->fileName() : QString();
}

void ValueLog::close()
{
    if (!file_)
        return;
    sync_to_disc(*file_);
    file_->close();
    file_.reset();
}

bool ValueLog::start_file(const QDateTime &now, FileStart why, QString &error)
{
    close();
    const QDir dir(options_.folder);
    const QString stem = QStringLiteral("omx4710_") + now.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
    QString path = dir.filePath(stem + QStringLiteral(".csv"));
    // Names are exact to the second, so a second file in the same second gets _2, then _3.
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = dir.filePath(QStringLiteral("%1_%2.csv").arg(stem).arg(n));
    auto file = std::make_unique<QFile>(path);
    // NewOnly refuses a file that appeared since the check above instead of overwriting it.
    if (!file->open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
        error = QStringLiteral("Kann Datei : %1 nicht öffnnen").arg(QDir::toNativeSeparators(path));
        return false;
    }
    CsvHead head = head_();
    head.add_number(QStringLiteral("Datei der Reihe"), QString::number(files_ + 1));
    head.add_text(QStringLiteral("Begonnen"), file_start_text(why));
    if (!previous_.isEmpty())
        head.add_text(QStringLiteral("Vorige Datei"), previous_);
    const QByteArray text = csv_head_text(head);
    // The members change only after the head is written, so a failure here leaves no open file and
    // an unchanged count, and the next write tries again.
    if (file->write(text) != text.size() || !sync_to_disc(*file)) {
        error = QStringLiteral("Die Datei %1 konnte nicht vollständig geschrieben werden.").arg(QDir::toNativeSeparators(path));
        file->remove();
        return false;
    }
    file_ = std::move(file);
    file_start_ = now;
    file_rows_ = 0;
    unsynced_ = false;
    ++files_;
    previous_ = QFileInfo(path).fileName();
    return true;
}

std::optional<FileStart> ValueLog::rotation_due(const QDateTime &now, qint64 line_bytes) const
{
    switch (options_.rotation) {
    case Rotation::none:
        return std::nullopt;
    case Rotation::daily:
        if (now.date() != file_start_.date())
            return FileStart::new_day;
        return std::nullopt;
    case Rotation::hourly:
        if (now.date() != file_start_.date() || now.time().hour() != file_start_.time().hour())
            return FileStart::new_hour;
        return std::nullopt;
    case Rotation::size:
        // A file takes at least one row, however small the limit, and may fill it exactly: with a
        // limit of 1048576, size 1048500 takes a line of 76 bytes but not of 77.
        if (file_rows_ > 0 && file_->size() + line_bytes > options_.max_bytes)
            return FileStart::size;
        return std::nullopt;
    }
    return std::nullopt;
}

bool ValueLog::write(MeasuredRow row, const QDateTime &now, qint64 steady_ms, QString &error)
{
    if (!file_ && !start_file(now, FileStart::first, error))
        return false;
    // The row is formatted for the current file first because the size check needs its length;
    // after a rotation it is formatted again as row 1.
    row.number = static_cast<int>(file_rows_ + 1);
    row.seconds = file_rows_ == 0 ? 0.0 : static_cast<double>(now.toMSecsSinceEpoch() - first_ms_) / 1000.0;
    QByteArray line = csv_row_text(row);
    if (const std::optional<FileStart> why = rotation_due(now, line.size())) {
        if (!start_file(now, *why, error))
            return false;
        row.number = 1;
        row.seconds = 0.0;
        line = csv_row_text(row);
    }
    // Must follow the rotation, which sets file_rows_ back to 0; a row 2500 ms later then gets 2.5
    // seconds.
    if (file_rows_ == 0)
        first_ms_ = now.toMSecsSinceEpoch();
    const qint64 before = file_->size();
    if (file_->write(line) != line.size()) {
        file_->resize(before); // the file ends with its last whole line
        error = QStringLiteral("Die Datei %1 konnte nicht vollständig geschrieben werden (Datenträger voll?).")
                    .arg(QDir::toNativeSeparators(file_->fileName()));
        return false;
    }
    ++file_rows_;
    ++rows_;
    unsynced_ = true;
    sync_if_due(steady_ms);
    return true;
}

bool ValueLog::sync_if_due(qint64 steady_ms)
{
    // steady_ms must come from the same clock on each call. With sync_s 1.0 and a last sync at
    // 5000, 5999 waits and 6000 syncs.
    if (!file_ || !unsynced_ || static_cast<double>(steady_ms - last_sync_ms_) < options_.sync_s * 1000.0)
        return true;
    last_sync_ms_ = steady_ms;
    unsynced_ = false;
    return sync_to_disc(*file_);
}

} // namespace omx
