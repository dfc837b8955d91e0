/*
 * Holds small helpers for calendar times, C strings, prompts and the logger statistics. The time
 * functions share one convention: t_now stores the full year in tm_year, tm_Copy carries it over,
 * and get_date prints it without adding 1900. The prompts build on each other, ask_new_name on
 * trimmed_answer and that on str_kill_space. get_statistics works on the shared datalog record,
 * where the texts are first read and then formatted in place.
 */
#include "app/glob.h"

#include <QLineEdit>
#include <QWidget>
#include <cstdio>
#include <cstring>

#include "app/value_format.h"
#include "qv4710.h"
#include "state/com_setup.h"
#include "state/connection.h"
#include "state/model.h"
#include "ui/busy_cursor.h"
#include "ui/popups.h"
#include "ui/printing.h"

namespace omx {

// The result departs from the C convention, where tm_year counts from 1900: the library delivers
// 112 for 2012 and this adds 1900. Such a record must not go to mktime or strftime unchanged.
// tm_mon stays 0 to 11.
std::tm *t_now(std::tm *t)
{
    if (!t)
        return nullptr;
    const std::time_t now = std::time(nullptr);
#ifdef _WIN32
    // The Windows function takes the destination first, the POSIX one the time first.
    localtime_s(t, &now);
#else
    localtime_r(&now, t);
#endif
    t->tm_year += 1900;
    return t;
}

std::tm *tm_Copy(std::tm *destination, const std::tm *source)
{
    if (!destination || !source)
        return nullptr;
    // Copying by field leaves any additional platform members of std::tm, such as a zone offset,
    // as they were in the destination.
    destination->tm_sec = source->tm_sec;
    destination->tm_min = source->tm_min;
    destination->tm_hour = source->tm_hour;
    destination->tm_mday = source->tm_mday;
    destination->tm_mon = source->tm_mon;
    destination->tm_year = source->tm_year;
    destination->tm_wday = source->tm_wday;
    destination->tm_yday = source->tm_yday;
    destination->tm_isdst = source->tm_isdst;
    return destination;
}

const char *get_date(const std::tm *t)
{
    static char date_text[32];
    std::snprintf(date_text, sizeof date_text, "%02d.%02d.%04d", t->tm_mday <= 0 ? 1 : t->tm_mday,
                  t->tm_mon + 1, t->tm_year);
    return date_text;
}

const char *get_time(const std::tm *t)
{
    // A buffer separate from get_date's, so a date and a time can be used in the same expression.
    static char time_text[32];
    std::snprintf(time_text, sizeof time_text, "%02d:%02d:%02d", t->tm_hour, t->tm_min, t->tm_sec);
    return time_text;
}

char *strtrans(char *text, char a, char b)
{
    for (char *p = text; p && *p; ++p)
        if (*p == a)
            *p = b;
    return text;
}

// Example: two spaces, "a b" and one space give "a b"; the inner space stays. A text of spaces
// alone becomes empty.
char *str_kill_space(char *text)
{
    if (!text)
        return text;
    const char *start = text;
    while (*start == ' ')
        ++start;
    std::size_t n = std::strlen(start);
    while (n > 0 && start[n - 1] == ' ')
        --n;
    // Source and destination overlap, hence memmove. The terminator is set afterwards, at the
    // trimmed length.
    std::memmove(text, start, n);
    text[n] = '\0';
    return text;
}

int get_statistics(QWidget *panel)
{
    ui::BusyCursor busy;
    qv4710_datalogger_read_eval_values(ohmsentrix, datalog.active_block, datalog.stat_minimum, datalog.stat_maximum,
                                       datalog.stat_average, datalog.stat_deviation);
    const struct {
        const char *name;
        char *text;
        std::size_t size;
    } displays[4] = {{"stat_maximum", datalog.stat_maximum, sizeof datalog.stat_maximum},
                     {"stat_minimum", datalog.stat_minimum, sizeof datalog.stat_minimum},
                     {"stat_average", datalog.stat_average, sizeof datalog.stat_average},
                     {"stat_deviation", datalog.stat_deviation, sizeof datalog.stat_deviation}};
    // Tested before the loop because format_for_display rewrites these texts in place. The maximum
    // alone decides for the four displays.
    const bool empty = std::strcmp(datalog.stat_maximum, "BLOCK EMPTY") == 0;
    for (const auto &d : displays) {
        QString shown = QStringLiteral("Gelöscht");
        if (!empty) {
            format_for_display(d.text, d.size);
            shown = QString::fromLatin1(d.text);
        }
        // Formatting has already happened, so datalog gets the display form even without a panel;
        // a missing field is skipped.
        if (panel)
            if (auto *field = panel->findChild<QLineEdit *>(QString::fromLatin1(d.name)))
                field->setText(shown);
    }
    return 0;
}

QByteArray trimmed_answer(const QString &answer)
{
    QByteArray text = answer.toLatin1();
    str_kill_space(text.data());
    // str_kill_space moves the terminator but not the QByteArray's size, so a new array is built
    // up to the terminator.
    return QByteArray(text.constData());
}

QByteArray ask_new_name(const QString &current_name)
{
    return trimmed_answer(ui::prompt_popup(
        QStringLiteral("Beschriftung ändern"),
        QStringLiteral("Der aktuelle Name von diesem Block ist : \n\n%1\n\nÄndern Sie diesen Namen indem Sie das neue "
                       "Text eingeben\nBitte keine Leerzeichen eingegeben.\n\nDrücken Sie <ESC> zum Abbruch.")
            .arg(current_name),
        10));
}

void set_print_attributes()
{
    ui::print_attributes.area_height = -1;
    ui::print_attributes.area_width = 0;
    ui::print_attributes.x_resolution = com.print_x_resolution;
    ui::print_attributes.y_resolution = com.print_y_resolution;
    ui::print_attributes.color_mode = com.print_color_mode;
    ui::print_attributes.orientation = com.print_orientation;
}

// The result is a button number, not a truth value: "Nein" gives 2, so callers must compare with
// 1.
int LG_ConfirmPopup(const QString &title, const QString &message)
{
    return ui::button_popup(title, message, {QStringLiteral("Ja"), QStringLiteral("Nein")}, 1, 2, 1);
}

} // namespace omx
