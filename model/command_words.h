// What a command line says in words of its own: durations and counts with
// their units ("5min", "3k"), and settings of the instrument as NAME=VALUE
// ("range=20", "nplc=standard", "limits=10,15"). Pure functions, no
// instrument and no locale: the tool reads them, tests check them.
#pragma once

#include <optional>
#include <utility>

#include <QString>
#include <QStringList>

namespace omx {

// A duration in seconds: a number with a unit ms, s, min, h or d (a plain
// number is seconds; "1.5h", "90", "250ms"), finite, within lowest..highest.
std::optional<double> duration_seconds(const QString &text, double lowest, double highest);

// A whole count, plain or with k or K (1000) or M (1000000): "3k", "2M", "500";
// within lowest..highest.
std::optional<long long> count_of(const QString &text, long long lowest, long long highest);

// Settings of the instrument as the tool's set command takes them; each is
// changed only when given.
struct SettingChanges {
    std::optional<int> range;              // 0 automatic, 1..7 (range table)
    std::optional<int> integration_time;   // the integration time's value (0..3)
    std::optional<int> average_count;      // 0..100
    std::optional<bool> continuous;
    std::optional<bool> comparator;
    std::optional<std::pair<double, double>> limits; // lower, upper in Ohm

    bool measurement_changes() const { return integration_time || average_count || continuous; }
};

// The word set takes and says for an integration time's value
// ("short", "medium", "long", "standard"), or null.
const char *integration_time_word(int value);

// Reads NAME=VALUE words into changes; on a word it cannot take, a message
// naming it (and what it takes) and no changes.
struct SettingWords {
    SettingChanges changes;
    QString problem; // empty when every word was taken
};
SettingWords setting_changes(const QStringList &words);

// The names and values set takes, a line each, for its help.
QString setting_words_help();

} // namespace omx
