#include "ascii_export.h"

#include <QDialog>
#include <QFile>
#include <ctime>

#include "busy_cursor.h"
#include "common_text.h"
#include "config_files.h"
#include "export_settings.h"
#include "file_paths.h"
#include "logger_readout.h"
#include "model.h"
#include "popups.h"
#include "text_file.h"

namespace omx {

int measure_store_mode = 0;
QFile *export_fhdl = nullptr;
void (*show_value_export_switch)(bool on) = nullptr;
QString remark_text;

namespace {

// " S " between columns; a line ends with " S".
QByteArray sep()
{
    return QByteArray(" ") + ascii_exp.column_separator + ' ';
}

QByteArray line_end()
{
    return QByteArray(" ") + ascii_exp.column_separator + '\n';
}

QByteArray latin1(const QString &s)
{
    return s.toLatin1();
}

QByteArray today()
{
    std::tm now{};
    t_now(&now);
    return get_date(&now);
}

QByteArray title_line()
{
    return "quorvel Ohmsentrix Typ 4710 : " + QByteArray(1, ascii_exp.column_separator) + ' ' + today() + line_end();
}

// The words of a text split at blanks, each cut to 15 characters.
QList<QByteArray> words(const QByteArray &text, int count)
{
    QList<QByteArray> out;
    for (const QByteArray &w : text.split(' '))
        if (!w.isEmpty() && out.size() < count)
            out.append(w.left(15));
    while (out.size() < count)
        out.append(QByteArray());
    return out;
}

} // namespace

void close_export_file()
{
    if (!export_fhdl)
        return;
    export_fhdl->close();
    delete export_fhdl;
    export_fhdl = nullptr;
}

QByteArray with_decimal_separator(QByteArray text, char decimal_separator)
{
    return text.replace('.', decimal_separator);
}

int export_(QFile *handle, const QByteArray &text)
{
    if (!handle || !handle->isOpen())
        return -1;
    const QByteArray bytes = text_file_bytes(QString::fromLatin1(text));
    if (handle->write(bytes) != bytes.size() || !handle->flush())
        return -1;
    return 1;
}

QByteArray value_line(const char *display_text, const char *time_text, char column_separator, char decimal_separator)
{
    QByteArray text(display_text);
    text.replace(',', ' ');
    QList<QByteArray> w = words(text, 3);
    if (!w[1].contains("Ohm")) {
        w[0] = QStringLiteral("Übersteuert   ").toLatin1();
        w[1].clear();
        w[2].clear();
    } else {
        w[0] = with_decimal_separator(w[0], decimal_separator);
    }
    const QByteArray s = QByteArray(" ") + column_separator + ' ';
    return time_text + s + w[0] + s + w[1] + s + w[2] + ' ' + column_separator + '\n';
}

int export_measure_value(const char *text)
{
    std::tm now{};
    t_now(&now);
    return export_(export_fhdl, value_line(text, get_time(&now), ascii_exp.column_separator,
                                           ascii_exp.decimal_separator));
}

int export_header(const QString &comment)
{
    const char S = ascii_exp.column_separator;
    if (export_(export_fhdl, title_line()) != 1)
        return -1;
    if (export_(export_fhdl, "Kommentar : " + QByteArray(1, S) + ' ' + latin1(comment) + line_end() + '\n') != 1)
        return -1;
    if (compare.state == 1) {
        QByteArray lines = "Anzahl der Komparatorgrenzen : " + QByteArray(1, S) + ' ' +
                           QByteArray::number(compare.limit_count) + line_end();
        auto limit = [&](const char *caption, int index) {
            const QByteArray text = text_of(compare.limit_text[index]).mid(2);
            lines += QByteArray(caption) + S + ' ' + with_decimal_separator(text, ascii_exp.decimal_separator) +
                     line_end();
        };
        if (compare.limit_count == 2) {
            limit("Grenzwert < : ", 2);
            limit("Grenzwert > : ", 1);
        } else {
            limit("Grenzwert << : ", 3);
            limit("Grenzwert < : ", 2);
            limit("Grenzwert > : ", 1);
            limit("Grenzwert >> : ", 0);
        }
        if (export_(export_fhdl, lines) != 1)
            return -1;
    }
    const QByteArray header = "Uhrzeit " + QByteArray(1, S) + " Wert " + S + " Einheit " + S +
                              " Komparator Status " + S + '\n';
    return export_(export_fhdl, header);
}

int export_datalogger(const QString &comment)
{
    const char S = ascii_exp.column_separator;
    const char D = ascii_exp.decimal_separator;
    const int block = active_block();
    QByteArray head = title_line() + "Datalogger: " + S + ' ' + QByteArray::number(block) + ", " +
                      text_of(datalog.block_name[block]) + line_end();
    if (export_(export_fhdl, head) != 1)
        return -1;
    if (upload.with_statistics == 1) {
        const QByteArray stats =
            "Statistik : " + QByteArray(1, S) + " Minimum " + S + ' ' + with_decimal_separator(text_of(datalog.stat_minimum), D) +
            line_end() + S + " Maximum " + S + ' ' + with_decimal_separator(text_of(datalog.stat_maximum), D) + line_end() +
            S + " Mittelwert " + S + ' ' + with_decimal_separator(text_of(datalog.stat_average), D) + line_end() + S +
            " Std.Abweichung " + S + ' ' + with_decimal_separator(text_of(datalog.stat_deviation), D) + line_end();
        if (export_(export_fhdl, stats) != 1)
            return -1;
    }
    if (export_(export_fhdl, "Kommentar : " + QByteArray(1, S) + ' ' + latin1(comment) + line_end() + '\n') != 1)
        return -1;
    // The columns that the last read-out read, for the entries it read.
    const bool values_only = dl_values_only == 1;
    QByteArray header = QStringLiteral("Zähler ").toLatin1() + S + " Wert " + S + " Einheit " + S;
    if (!values_only)
        header += QByteArray(" Datum ") + S + " Uhrzeit " + S;
    if (export_(export_fhdl, header + '\n') != 1)
        return -1;
    const QByteArray s = sep();
    for (int e = 0; e < dl_mem_counts && e < static_cast<int>(dl_data.size()); ++e) {
        const LoggerEntry &entry = dl_data[static_cast<std::size_t>(e)];
        const QList<QByteArray> w = words(text_of(entry.value_text), 2);
        QByteArray line = QByteArray::number(upload.from_index + e) + s + with_decimal_separator(w[0], D) + s + w[1];
        if (values_only)
            line += s;
        else
            line += s + text_of(entry.date) + s + text_of(entry.time) + line_end().chopped(1);
        if (export_(export_fhdl, line + '\n') != 1)
            return -1;
    }
    return 1;
}

void export_data(QDialog &dialog, const QByteArray &format_file)
{
    set_text(ascii_exp.format_file, format_file.constData());
    dialog.accept();
    auto cancel = [] {
        if (show_value_export_switch)
            show_value_export_switch(false);
        measure_store_mode = 0;
    };
    if (load_export_para() != 1) {
        cancel();
        return;
    }
    const int folder = measure_store_mode == 1 ? measurement_folder : datalogger_folder;
    const QString pattern = QStringLiteral("*") + QString::fromLatin1(text_of(ascii_exp.extension));
    if (!choose_file(st_file_paths, folder, pattern, QStringLiteral("Daten exportieren"), true)) {
        cancel();
        return;
    }
    const QString path = QFile::decodeName(text_of(file_name));
    remark_text = ui::prompt_popup(QStringLiteral("Eingabe Kommentar"),
                                   QStringLiteral("Geben Sie bitte den Kommentar ein"), 100);
    close_export_file();
    export_fhdl = new QFile(path);
    export_fhdl->open(QIODevice::WriteOnly | QIODevice::Truncate);
    if (measure_store_mode == 1) {
        export_header(remark_text);
    } else {
        int written;
        {
            ui::BusyCursor busy;
            written = export_datalogger(remark_text);
            close_export_file();
        }
        // Nothing else would tell the user that the read-out did not reach its file.
        if (written != 1)
            cannot_write_file(path);
    }
}

} // namespace omx
