#include "link_trace_window.h"

#include <QDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "file_paths.h"
#include "link_trace_sink.h"
#include "popups.h"
#include "program_folder.h"
#include "text_file.h"

namespace omx {

namespace {

class LinkTraceWindow : public QDialog {
public:
    explicit LinkTraceWindow(QWidget *parent) : QDialog(parent)
    {
        setObjectName(QStringLiteral("link_trace"));
        setWindowTitle(QStringLiteral("Verbindungsprotokoll"));
        setModal(false);
        // Closing has to destroy the window, not merely hide it, because the destructor is what
        // switches the trace off.
        setAttribute(Qt::WA_DeleteOnClose);
        auto *layout = new QVBoxLayout(this);
        // %L1 writes the number with the locale's grouping, 1000 as 1.000 in a German locale.
        auto *about = new QLabel(QStringLiteral("Jeder Austausch mit dem Gerät: Zeit, gesendete (>) und empfangene (<) "
                                                "Bytes, Status und Dauer. Die letzten %L1 werden gezeigt.")
                                     .arg(link_trace_kept_lines),
                                 this);
        about->setWordWrap(true);
        layout->addWidget(about);
        lines_ = new QPlainTextEdit(this);
        lines_->setObjectName(QStringLiteral("link_trace_lines"));
        lines_->setReadOnly(true);
        lines_->setLineWrapMode(QPlainTextEdit::NoWrap);
        // Once the limit is reached, appending a line drops the oldest, so a long session does not
        // grow the text without bound.
        lines_->setMaximumBlockCount(link_trace_kept_lines);
        lines_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        lines_->setPlaceholderText(QStringLiteral("Noch kein Austausch mit dem Gerät, seit das Fenster offen ist."));
        layout->addWidget(lines_);
        auto *row = new QHBoxLayout;
        auto *save = new QPushButton(QStringLiteral("&Speichern..."), this);
        save->setObjectName(QStringLiteral("link_trace_save"));
        auto *clear = new QPushButton(QStringLiteral("&Leeren"), this);
        clear->setObjectName(QStringLiteral("link_trace_clear"));
        auto *close = new QPushButton(QStringLiteral("S&chließen"), this);
        row->addWidget(save);
        row->addWidget(clear);
        row->addStretch();
        row->addWidget(close);
        layout->addLayout(row);
        connect(save, &QPushButton::clicked, this, [this] { save_lines(); });
        connect(clear, &QPushButton::clicked, this, [this] {
            // Both copies are emptied; otherwise a window built later could start with the lines
            // just cleared.
            lines_->clear();
            clear_kept_link_trace();
        });
        connect(close, &QPushButton::clicked, this, &QDialog::close);
        resize(1040, 440);

        keep_link_trace(true);
        // The kept lines go in before the listener is set, so older exchanges stand above newer
        // ones.
        for (const QString &line : kept_link_trace())
            lines_->appendPlainText(line);
        // Each exchange's line as it ends, appended in this window's thread.
        QPointer<QPlainTextEdit> target = lines_;
        set_link_trace_listener([target](const QString &line) {
            // The append runs later, from the event loop, and the window may be gone by then;
            // hence the guarded pointer and the second test inside.
            QMetaObject::invokeMethod(target, [target, line] {
                if (target)
                    target->appendPlainText(line);
            }, Qt::QueuedConnection);
        });
    }

    ~LinkTraceWindow() override
    {
        // The text widget still exists here, since child widgets are destroyed only afterwards by
        // the base class.
        set_link_trace_listener({});
        keep_link_trace(false);
    }

private:
    void save_lines()
    {
        QString path;
        // not among the measured values: in the program's folder of the documents
        if (!ui::file_select_popup(program_folder(), QStringLiteral("*.txt"),
                                   QStringLiteral("Verbindungsprotokoll speichern"), true, path))
            return;
        if (!write_whole_file(path, lines_->toPlainText().toUtf8() + '\n'))
            ui::message_popup(ui::error_title, QStringLiteral("Kann Datei : %1 nicht öffnnen").arg(path));
    }

    QPlainTextEdit *lines_ = nullptr;
};

// Becomes null by itself when the window is deleted, which lets the next call build a new one.
QPointer<LinkTraceWindow> open_window;

} // namespace

void show_link_trace_window(QWidget *parent)
{
    if (!open_window)
        open_window = new LinkTraceWindow(parent);
    open_window->show();
    // show() alone does not bring forward a window that is already visible behind others.
    open_window->raise();
    open_window->activateWindow();
}

} // namespace omx
