#include "text_file.h"

#include <QFile>
#include <QSaveFile>

namespace omx {

QByteArray text_file_bytes(const QString &text)
{
    QByteArray out;
    out.reserve(text.size() + text.size() / 16);
    for (QChar c : text) {
        if (c == QLatin1Char('\n')) {
            out.append("\r\n", 2);
        } else if (c == QLatin1Char('\r')) {
            // a CR of the text is part of the line end written above
        } else {
            out.append(c.unicode() <= 0xFF ? static_cast<char>(c.unicode()) : '?');
        }
    }
    return out;
}

QList<QByteArray> text_file_lines(const QByteArray &bytes)
{
    QList<QByteArray> lines;
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0)
            end = bytes.size();
        QByteArray line = bytes.mid(start, end - start);
        if (line.endsWith('\r'))
            line.chop(1);
        lines.append(line);
        start = end + 1;
    }
    return lines;
}

bool write_text_file(const QString &path, const QString &text)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = text_file_bytes(text);
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool read_text_file_lines(const QString &path, QList<QByteArray> &lines)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    lines = text_file_lines(file.readAll());
    return true;
}

} // namespace omx
