// Logging that runs for weeks: the values go into a series of files of the
// CSV type in one folder, each with its full head (the instrument, its
// settings and limits, and the file's place in the series), a new file at
// each rotation (a new day, a new hour, or a size reached) and after each gap
// of the link. Every line is written at once and put onto the disc at least
// every `sync_s` seconds, so a crash or a power cut costs at most that.
#pragma once
#include <QDateTime>
#include <QFile>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "measured_file.h"

namespace omx {

enum class Rotation { none, daily, hourly, size };

struct LogOptions {
    QString folder;
    Rotation rotation = Rotation::daily;
    qint64 max_bytes = 0; // Rotation::size
    double sync_s = 1.0;  // the longest time a written line waits for the disc
};

// "daily", "hourly" or "size=MB" (MB from 1); none when not one of them.
std::optional<LogOptions> rotation_of(const QString &text);

// Why a file of the series begins, as its head says.
enum class FileStart { first, new_day, new_hour, size, after_gap, after_restart };
QString file_start_text(FileStart start);

class ValueLog {
public:
    // `head` gives the head of each new file (the instrument and its settings);
    // the log adds the file's place in the series.
    ValueLog(LogOptions options, std::function<CsvHead()> head);
    ~ValueLog();

    // Begins a new file (the one open is closed, on the disc) at `now`.
    // False with a German message.
    bool start_file(const QDateTime &now, FileStart why, QString &error);
    // Writes one row (its number, time and seconds are set here), after a
    // rotation when one is due. False with a German message (the file then
    // ends with the whole lines before).
    bool write(MeasuredRow row, const QDateTime &now, qint64 steady_ms, QString &error);
    // Puts the lines written onto the disc when `sync_s` has passed since the
    // last time (call it also while no value comes).
    bool sync_if_due(qint64 steady_ms);
    // The open file onto the disc and closed.
    void close();

    QString current_path() const;
    int files_started() const { return files_; }
    qint64 rows_written() const { return rows_; }

private:
    std::optional<FileStart> rotation_due(const QDateTime &now, qint64 line_bytes) const;
    LogOptions options_;
    std::function<CsvHead()> head_;
    std::unique_ptr<QFile> file_;
    QDateTime file_start_;
    qint64 file_rows_ = 0;
    qint64 first_ms_ = 0;  // epoch ms of the file's first row
    qint64 last_sync_ms_ = 0;
    bool unsynced_ = false;
    int files_ = 0;
    qint64 rows_ = 0;
    QString previous_;
};

} // namespace omx
