/*
 * Takes over Qt's message handler and gives the messages of one category to a file, a bounded list
 * and a listener, passing the rest to the handler found before. One process-wide Sink under a
 * mutex holds the state. follow() installs the handler once and switches the category by the file
 * and the list alone, so a listener by itself switches nothing on.
 */
#include "link_trace_sink.h"

#include <deque>
#include <mutex> // recursive: a message while the lock is held comes back here

#include <QFile>
#include <QLoggingCategory>

namespace omx {

namespace {

constexpr const char *category_name = "omx.link";

struct Sink {
    std::recursive_mutex lock;
    QtMessageHandler earlier = nullptr;
    bool installed = false;
    QFile file;
    bool keeping = false;
    std::deque<QString> lines;
    std::function<void(const QString &)> listener;
};

Sink &sink()
{
    static Sink s;
    return s;
}

void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    Sink &s = sink();
    if (!context.category || qstrcmp(context.category, category_name) != 0) {
        if (s.earlier)
            s.earlier(type, context, message);
        return;
    }
    std::function<void(const QString &)> listener;
    {
        std::lock_guard guard(s.lock);
        if (s.file.isOpen()) {
            s.file.write(message.toUtf8() + '\n');
            // Flushed per message, so that a line does not wait in QFile's buffer and get lost
            // there if the program ends abruptly.
            s.file.flush();
        }
        if (s.keeping) {
            s.lines.push_back(message);
            while (s.lines.size() > static_cast<std::size_t>(link_trace_kept_lines))
                s.lines.pop_front();
        }
        // Copied under the lock and called after its release, so a slow listener does not hold up
        // other threads; a copy taken just before a change may still be called after it.
        listener = s.listener;
    }
    if (listener)
        listener(message);
}

// The handler in place and the category switched on or off as the file and
// the window need it.
void follow(Sink &s)
{
    // A second installation would return handle() itself as the earlier handler, and messages of
    // other categories would then call it without end.
    if (!s.installed) {
        s.earlier = qInstallMessageHandler(handle);
        s.installed = true;
    }
    const bool wanted = s.file.isOpen() || s.keeping;
    QLoggingCategory::setFilterRules(wanted ? QStringLiteral("omx.link.debug=true")
                                            : QStringLiteral("omx.link.debug=false"));
}

} // namespace

bool trace_link_to_file(const QString &path, QString &problem)
{
    Sink &s = sink();
    std::lock_guard guard(s.lock);
    s.file.close();
    s.file.setFileName(path);
    if (!s.file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        problem = QStringLiteral("Kann Datei : %1 nicht öffnen (%2)").arg(path, s.file.errorString());
        return false;
    }
    follow(s);
    return true;
}

void keep_link_trace(bool on)
{
    Sink &s = sink();
    std::lock_guard guard(s.lock);
    s.keeping = on;
    if (!on)
        s.lines.clear();
    follow(s);
}

QStringList kept_link_trace()
{
    Sink &s = sink();
    std::lock_guard guard(s.lock);
    return QStringList(s.lines.begin(), s.lines.end());
}

void clear_kept_link_trace()
{
    Sink &s = sink();
    std::lock_guard guard(s.lock);
    s.lines.clear();
}

void set_link_trace_listener(std::function<void(const QString &)> listener)
{
    Sink &s = sink();
    std::lock_guard guard(s.lock);
    s.listener = std::move(listener);
}

} // namespace omx
