/*
 * Reads and writes the text files that describe an export: a list of types, each with the name of
 * its format file, and the format files, whose four lines have their meaning by position. Parsing
 * and formatting work on lines and bytes alone; the functions around them do the file access and
 * show the messages. The format file name must be set in ascii_exp before a format is loaded or
 * saved, and loading does not change it.
 */
#include "export_settings.h"

#include <QString>
#include <cstring>

#include "model.h"
#include "popups.h"
#include "program_folder.h"
#include "text_file.h"

namespace omx {

AsciiExp ascii_exp;
ExportTypeTable export_types{{}, -1};

namespace {

constexpr int max_line = 79;

bool is_blank(char c)
{
    // Compared with fixed characters, so bytes above 0x7F, negative where char is signed, simply
    // count as part of a word.
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// The next word of `line` from `pos` on (leading white space skipped).
QByteArray next_word(const QByteArray &line, qsizetype &pos)
{
    while (pos < line.size() && is_blank(line[pos]))
        ++pos;
    const qsizetype start = pos;
    while (pos < line.size() && !is_blank(line[pos]))
        ++pos;
    return line.mid(start, pos - start);
}

QString in_format_folder(const char *name)
{
    return join_path(format_folder(), QString::fromLatin1(name));
}

void cannot_open(const char *name)
{
    ui::message_popup(ui::error_title,
                      QStringLiteral("Kann Datei : %1 nicht öffnnen").arg(QString::fromLatin1(name)));
}

} // namespace

bool parse_export_types(const QList<QByteArray> &lines, ExportTypeTable &table)
{
    int count = 0;
    bool too_many = false;
    for (const QByteArray &whole : lines) {
        const QByteArray line = whole.left(max_line);
        if (line.startsWith("<ende>"))
            break;
        ExportType &entry = table.entries[count];
        qsizetype pos = 0;
        set_text(entry.name, next_word(line, pos).constData());
        set_text(entry.format_file, next_word(line, pos).constData());
        ++count;
        // Checked after the entry is stored: the tenth is kept, last_index becomes 9, and
        // entries[10] is not touched.
        if (count == max_export_types) {
            too_many = true;
            break;
        }
    }
    table.last_index = count - 1;
    return too_many;
}

void parse_export_format(const QList<QByteArray> &lines, AsciiExp &settings)
{
    // Each line is tested for by itself, so a short file leaves the remaining settings as they
    // were.
    if (lines.size() > 0) {
        const QByteArray line = lines[0].left(max_line).trimmed();
        // strtol stops at the first character that is no digit: "500", blanks and the note behind
        // it give 500. A line without a number gives 0.
        settings.max_lines = static_cast<int32_t>(std::strtol(line.constData(), nullptr, 10));
    }
    if (lines.size() > 1) {
        qsizetype pos = 0;
        // Four characters and the terminator fill the field of five.
        set_text(settings.extension, next_word(lines[1].left(max_line), pos).left(4).constData());
    }
    // Not trimmed, because a blank or a tab can itself be the separator.
    if (lines.size() > 2 && !lines[2].isEmpty())
        settings.decimal_separator = lines[2][0];
    if (lines.size() > 3 && !lines[3].isEmpty())
        settings.column_separator = lines[3][0];
}

QByteArray export_format_text(const AsciiExp &s)
{
    QByteArray text;
    text += QByteArray::number(s.max_lines) + " \t\t   Max Anzahl der Zeilen\n";
    const QByteArray ext = text_of(s.extension);
    // Pads to four columns: "txt" becomes " txt", and next_word skips the blank on reading.
    text += QByteArray(qMax<qsizetype>(0, 4 - ext.size()), ' ') + ext + "        Datei Extension\n";
    text += QByteArray(1, s.decimal_separator) + "         Dezimal Trenner\n";
    text += QByteArray(1, s.column_separator) + "         SpaltenTrenner";
    return text;
}

int get_export_types()
{
    QList<QByteArray> lines;
    if (!read_text_file_lines(in_format_folder("export.exp"), lines)) {
        cannot_open("export.exp");
        return -1;
    }
    // Only a notice: the first ten types are usable, so the call still succeeds.
    if (parse_export_types(lines, export_types))
        ui::message_popup(ui::error_title, QStringLiteral("Zu viele Export Type"));
    return 1;
}

int load_export_para()
{
    QList<QByteArray> lines;
    if (!read_text_file_lines(in_format_folder(ascii_exp.format_file), lines)) {
        cannot_open(ascii_exp.format_file);
        return -1;
    }
    parse_export_format(lines, ascii_exp);
    return 1;
}

int save_export_para()
{
    if (!write_text_file(in_format_folder(ascii_exp.format_file),
                         QString::fromLatin1(export_format_text(ascii_exp)))) {
        cannot_open(ascii_exp.format_file);
        return -1;
    }
    return 1;
}

} // namespace omx
