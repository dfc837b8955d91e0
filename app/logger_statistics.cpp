/*
 * Fetches the four evaluation texts of the active logger block into the shared datalog record,
 * rewrites them there for display and puts them into the line edits that the panel holds under
 * matching object names.
 */
#include "logger_statistics.h"

#include <QLineEdit>
#include <QWidget>
#include <cstring>

#include "busy_cursor.h"
#include "connection.h"
#include "model.h"
#include "qv4710.h"
#include "value_format.h"

namespace omx {

int get_statistics(QWidget *panel)
{
    ui::BusyCursor busy;
    qv4710_datalogger_read_eval_values(ohmsentrix, active_block(), datalog.stat_minimum, datalog.stat_maximum,
                                       datalog.stat_average, datalog.stat_deviation);
    const struct {
        const char *name;
        char *text;
        std::size_t size;
    } displays[4] = {{"stat_maximum", datalog.stat_maximum, sizeof datalog.stat_maximum},
                     {"stat_minimum", datalog.stat_minimum, sizeof datalog.stat_minimum},
                     {"stat_average", datalog.stat_average, sizeof datalog.stat_average},
                     {"stat_deviation", datalog.stat_deviation, sizeof datalog.stat_deviation}};
    // Only the maximum is tested for the marker text, and before the loop, because
    // format_for_display rewrites the buffers in place.
    const bool empty = std::strcmp(datalog.stat_maximum, "BLOCK EMPTY") == 0;
    for (const auto &d : displays) {
        QString shown = QStringLiteral("Gelöscht");
        if (!empty) {
            format_for_display(d.text, d.size);
            shown = QString::fromLatin1(d.text);
        }
        // Without a panel the values are still read and formatted in datalog.
        if (panel)
            if (auto *field = panel->findChild<QLineEdit *>(QString::fromLatin1(d.name)))
                field->setText(shown);
    }
    return 0;
}

} // namespace omx
