#include "logger_readout.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "command_tables.h"
#include "connection.h"
#include "long_transfer.h"
#include "model.h"
#include "pause.h"
#include "popups.h"
#include "transfer_window.h"
#include "qv4710.h"
#include "upload.h"
#include "value_format.h"

namespace omx {

std::vector<LoggerEntry> dl_data;
std::vector<float> dl_num_value;
int dl_mem_counts = 0;
int dl_values_only = 0;
double dblmin = 0, dblmax = 0, dblavg = 0, dbldev = 0;
int readout_buffers_allocated = 0;

double transfer_time(int values, bool values_only, bool whole_block, double speed_factor)
{
    // Integer division counts full requests only: 100 values with time give 100 / 7 = 14 requests,
    // which at 120 each make 1680 for a speed factor of 1 and no whole block.
    const int requests = values / (values_only ? 20 : 7);
    const double per_request = 120.0 * speed_factor * (whole_block ? 0.7 : 1.0);
    return requests * per_request;
}

namespace {

template <std::size_t N>
void put(char (&field)[N], const QByteArray &text)
{
    set_text(field, text.left(static_cast<qsizetype>(N) - 1).constData());
}

} // namespace

// Date and time contain commas themselves, so the reply cannot simply be split: the value text
// ends at the next comma, and the rest is taken by fixed widths.
QList<LoggerEntry> parse_values_with_time(const QByteArray &reply, bool new_generation)
{
    QList<LoggerEntry> entries;
    const int date_length = new_generation ? 10 : 8;
    qsizetype pos = 0;
    for (int n = 0; n < 7 && pos < reply.size(); ++n) {
        LoggerEntry e{};
        qsizetype comma = reply.indexOf(',', pos);
        // In a reply that is cut off here the remaining text becomes the value, date and time stay
        // empty, and pos lands past the end, which stops the loop.
        if (comma < 0)
            comma = reply.size();
        put(e.value_text, reply.mid(pos, comma - pos));
        QByteArray date = reply.mid(comma + 1, date_length);
        QByteArray time = reply.mid(comma + 1 + date_length + 1, 11);
        put(e.date, date.replace(',', '.'));
        put(e.time, time.replace(',', ':'));
        entries.append(e);
        // Skips date, separator, time and separator. With a 10-character date the next value
        // starts 24 characters after this comma, with an 8-character one 22.
        pos = comma + 1 + date_length + 1 + 11 + 1;
    }
    return entries;
}

QList<QByteArray> parse_values_only(const QByteArray &reply)
{
    // Splitting an empty array would give one empty element instead of an empty list.
    return reply.isEmpty() ? QList<QByteArray>() : reply.split(',');
}

QByteArray widen_year(const QByteArray &date)
{
    if (date.size() < 8)
        return date;
    // "01.02.98" becomes "01.02.1998" and "01.02.24" becomes "01.02.2024". The 10 characters and a
    // terminator exactly fill LoggerEntry::date.
    const QByteArray century = date[6] == '9' ? "19" : "20";
    return date.left(6) + century + date.mid(6, 2);
}

int read_data_logger_values(const std::function<void(int)> &progress)
{
    // The range as the read-out dialog set it; never outside the logger.
    const int from = std::max<int>(upload.from_index, 1), to = std::min<int>(upload.to_index, logger_capacity);
    dl_mem_counts = std::max(0, to - from + 1);
    dl_data.clear();
    dl_num_value.clear();
    readout_buffers_allocated = 0;
    try {
        dl_data.assign(static_cast<std::size_t>(std::max(0, dl_mem_counts) + 1), LoggerEntry{});
        dl_num_value.assign(static_cast<std::size_t>(std::max(0, dl_mem_counts) + 1), 0.0f);
    } catch (const std::bad_alloc &) {
        dl_data.clear();
        dl_num_value.clear();
        ui::message_popup(ui::error_title, QStringLiteral("Kann keinen Speicher zuweisen"));
        return -1;
    }
    readout_buffers_allocated = 1;
    dl_values_only = upload.values_only;
    const int h = ohmsentrix;
    const int block = active_block();
    int e = 0;
    bool complete = true;
    if (upload_current_state_panel)
        upload_current_state_panel->set_title(QStringLiteral("Datenlogger auslesen"));
    progress_start(QStringLiteral("Lese Datenlogger Block %1").arg(block).toUtf8().constData(), dl_mem_counts);
    if (upload_current_state_panel)
        upload_current_state_panel->show_modal();
    try {
        LongTransfer overall(QStringLiteral("Wert"), dl_mem_counts, false);
        const auto reached = [&](int index) {
            progress(index);
            const int read = std::clamp(index - from, 0, dl_mem_counts);
            if (upload_current_state_panel)
                upload_current_state_panel->set_value(read);
            overall.done(read);
        };
        if (upload.with_statistics == 1)
            qv4710_datalogger_read_eval_values(h, block, datalog.stat_minimum, datalog.stat_maximum, datalog.stat_average,
                                               datalog.stat_deviation);
        ui::pause(long_pause);
        int i = from;
        char reply[QV4710_REPLY_SIZE] = "";
        const QByteArray where = QByteArray::number(block) + ',';
        auto store = [&](const LoggerEntry &entry) {
            if (e < dl_mem_counts)
                dl_data[static_cast<std::size_t>(e)] = entry;
            ++e;
        };
        if (upload.values_only == 0) {
            while (i <= 7 * (dl_mem_counts / 7) + from - 1) {
                if (qv4710_receive_scpi(h, (QByteArray(qv4710::commands::logger_value_query) + where + QByteArray::number(i)).constData(), reply) != 0)
                    reply[0] = '\0'; // nothing read: no earlier reply stands for these values
                const QList<LoggerEntry> got = parse_values_with_time(reply, device.new_firmware == 1);
                for (int k = 0; k < 7; ++k)
                    store(k < got.size() ? got[k] : LoggerEntry{});
                ui::pause(short_pause);
                i += 7;
                reached(i);
            }
            while (i <= to) {
                LoggerEntry entry{};
                qv4710_datalogger_read_block(h, block, i, entry.value_text, entry.date, entry.time);
                store(entry);
                reached(i);
                ui::pause(short_pause);
                ++i;
            }
        } else {
            while (i <= 20 * (dl_mem_counts / 20) + from - 1) {
                if (qv4710_receive_scpi(h, (QByteArray(qv4710::commands::logger_date_query) + where + QByteArray::number(i)).constData(), reply) != 0)
                    reply[0] = '\0'; // nothing read: no earlier reply stands for these values
                const QList<QByteArray> got = parse_values_only(reply);
                for (int k = 0; k < 20; ++k) {
                    LoggerEntry entry{};
                    put(entry.value_text, got.value(k));
                    store(entry);
                }
                i += 20;
                reached(i);
                ui::pause(short_pause);
            }
            while (i <= to) {
                LoggerEntry entry{};
                if (qv4710_receive_scpi(h, (QByteArray(qv4710::commands::logger_values_query) + where + QByteArray::number(i)).constData(), reply) == 0)
                    put(entry.value_text, reply);
                store(entry);
                reached(i);
                ui::pause(short_pause);
                ++i;
            }
        }
    } catch (const ui::Cancelled &) {
        // The values read so far stay; the rest of the range is not read.
        complete = false;
        dl_mem_counts = std::min(e, dl_mem_counts);
    }
    progress_hide();
    if (!complete)
        ui::message_popup(ui::note_title, QStringLiteral("Das Auslesen wurde nach %1 von %2 Werten abgebrochen. "
                                                         "Die gelesenen Werte werden angezeigt.")
                                              .arg(dl_mem_counts)
                                              .arg(std::max(0, to - from + 1)));
    if (upload.with_statistics == 1) {
        dblmin = format_for_display(datalog.stat_minimum);
        dblmax = format_for_display(datalog.stat_maximum);
        dblavg = format_for_display(datalog.stat_average);
        dbldev = format_for_display(datalog.stat_deviation);
    }
    for (int k = 0; k < dl_mem_counts; ++k) {
        LoggerEntry &entry = dl_data[static_cast<std::size_t>(k)];
        dl_num_value[static_cast<std::size_t>(k)] = format_for_display(entry.value_text);
        if (upload.values_only == 0 && device.new_firmware == 0)
            put(entry.date, widen_year(entry.date));
    }
    return 1;
}

} // namespace omx
