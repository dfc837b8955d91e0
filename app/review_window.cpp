/*
 * Loads a stored measurement from disc and shows it in a modal window. The command asks for a
 * path, then the file's bytes are read up to a size limit and parsed, and the result decides the
 * window: a lot with its settings beside it gets the lot window, everything else the general one.
 * The general window turns the parsed file into label texts through the small helpers and into a
 * session for the chart. It keeps both as members, because the chart view is handed a pointer to
 * the session.
 */
#include "review_window.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "busy_cursor.h"
#include "config_files.h"
#include "dialog_parts.h"
#include "file_paths.h"
#include "file_read.h"
#include "lot_window.h"
#include "modal.h"
#include "popups.h"
#include "session_view.h"

namespace omx {

namespace {

QString limits_text(const MeasuredFile &file)
{
    // Only counts of 2 and 4 stand for usable limits; every other count reads as none.
    if (file.limit_count != 2 && file.limit_count != 4)
        return QStringLiteral("keine");
    QStringList parts;
    // With two limits only the middle pair, indexes 1 and 2, is listed; with four, all in the
    // order of head_limits. The first ten characters of each head name are cut off, so a renamed
    // limit must keep a prefix of that length.
    for (int i = 0; i < 4; ++i)
        if (file.limit_count == 4 || i == 1 || i == 2)
            parts << QStringLiteral("%1 %2 Ohm")
                         .arg(QString::fromLatin1(head_limits[i]).mid(10), QString::number(file.limits[i], 'g', 12));
    return parts.join(QStringLiteral(", "));
}

// The other lines of the head (export time, settings, block, statistics).
QString settings_text(const MeasuredFile &file)
{
    QStringList parts;
    // Comment, instrument and limits have rows of their own in the window, so their head lines are
    // skipped here and the rest is joined.
    for (const auto &[name, value] : file.head) {
        bool shown = name == QLatin1String(head_comment) || name == QString::fromUtf8(head_instrument) ||
                     name == QLatin1String(head_limit_count);
        for (const char *limit : head_limits)
            shown = shown || name == QLatin1String(limit);
        // Both texts go into one arg() call, so a "%1" or "%2" inside a name from the file is not
        // replaced again.
        if (!shown)
            parts << QStringLiteral("%1: %2").arg(name, value);
    }
    return parts.isEmpty() ? QStringLiteral("–") : parts.join(QStringLiteral(", "));
}

QString period_text(const MeasuredFile &file)
{
    // Has to come before first() and last(), which need at least one row.
    if (file.rows.isEmpty())
        return QStringLiteral("keine Werte");
    const QString count = QStringLiteral("%1 Werte").arg(file.rows.size());
    // The first row decides for the whole file: without a time there, only the count is shown.
    if (file.rows.first().time.isEmpty())
        return count;
    return QStringLiteral("%1 von %2 bis %3").arg(count, file.rows.first().time, file.rows.last().time);
}

} // namespace

QString file_description(const MeasuredFile &file)
{
    const QString kind = file.kind == MeasuredKind::values   ? QStringLiteral("Messwerte")
                         : file.kind == MeasuredKind::logger ? QStringLiteral("Datenlogger")
                                                             : QStringLiteral("Serienprüfung");
    const QString type = file.type == MeasuredFile::Type::csv ? QString::fromLatin1(csv_type_name)
                                                                : QStringLiteral("Text-Export");
    return kind + QStringLiteral(", ") + type;
}

// The parameter is moved into file_ before the body runs, so everything below must read file_ and
// not file.
ReviewWindow::ReviewWindow(const QString &path, MeasuredFile file) : file_(std::move(file))
{
    setObjectName(QStringLiteral("review"));
    setWindowTitle(QStringLiteral("Messung – %1").arg(QFileInfo(path).fileName()));
    ui::without_frame_controls(*this);
    resize(980, 680);
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    // Adds one row and returns its label, named so that it can be found as a child object. Only
    // the label for the kind is kept, as summary.
    const auto field = [&](const char *name, const QString &caption, const QString &text) {
        auto *label = ui::named(new QLabel(text, this), name);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        label->setWordWrap(true);
        form->addRow(caption, label);
        return label;
    };
    field("file", QStringLiteral("Datei:"), QDir::toNativeSeparators(path));
    summary = field("kind", QStringLiteral("Art:"), file_description(file_));
    field("comment", QStringLiteral("Kommentar:"), file_.comment.isEmpty() ? QStringLiteral("–") : file_.comment);
    if (!file_.instrument.isEmpty())
        field("instrument", QStringLiteral("Gerät:"), file_.instrument);
    field("limits", QStringLiteral("Grenzwerte:"), limits_text(file_));
    field("settings", QStringLiteral("Angaben:"), settings_text(file_));
    field("period", QStringLiteral("Werte:"), period_text(file_));
    layout->addLayout(form);

    // The session is filled before the view gets its address. It must stay a member: a local one
    // would be gone once the constructor returns, while the view is still shown.
    fill_session(file_, session_);
    view = new SessionView(this);
    SessionLook look;
    look.range = range_for_file(file_);
    look.comparator = comparator_of(file_);
    view->show_session(&session_, look);
    layout->addWidget(view, 1);

    ui::ButtonRow buttons = ui::button_row(this);
    close_button = buttons.add("close", QStringLiteral("Schließen"));
    layout->addLayout(buttons.layout);
    connect(close_button, &QPushButton::clicked, this, &QDialog::accept);
}

bool review_measurement_file(const QString &path)
{
    // The inner block ends the busy cursor before a message can open; the parsing below does the
    // same.
    FileBytes bytes;
    {
        ui::BusyCursor busy;
        bytes = read_regular_file(path, measured_file_max_bytes);
    }
    if (bytes.problem == FileProblem::missing || bytes.problem == FileProblem::unreadable) {
        cannot_open_file(QDir::toNativeSeparators(path));
        return false;
    }
    if (bytes.problem != FileProblem::none) {
        ui::message_popup(ui::error_title,
                          file_problem_text(QDir::toNativeSeparators(path), bytes.problem, measured_file_max_bytes));
        return false;
    }
    MeasuredFileResult r;
    {
        ui::BusyCursor busy;
        r = read_measured_file(bytes.bytes);
    }
    if (!r.file) {
        ui::message_popup(ui::error_title, QStringLiteral("%1\n\n%2").arg(QDir::toNativeSeparators(path), r.error));
        return false;
    }
    // A lot without its settings file falls through to the general window. When the settings exist
    // but the report cannot be read, the user gets the error and no window, not the general view
    // instead.
    if (r.file->kind == MeasuredKind::lot && QFileInfo::exists(lot_settings_path(path))) {
        // a lot beside its settings: its control charts and yield
        QString error;
        const std::optional<LotReport> report = read_lot_report(path, error);
        if (!report) {
            ui::message_popup(ui::error_title, QStringLiteral("%1\n\n%2").arg(QDir::toNativeSeparators(path), error));
            return false;
        }
        LotReviewWindow window(*report);
        ui::exec_dialog(window);
        return true;
    }
    // Moves the parsed file out of r, so r.file must not be used after this.
    ReviewWindow window(path, std::move(*r.file));
    ui::exec_dialog(window);
    return true;
}

void open_measurement_command()
{
    QString path;
    if (!ui::file_select_popup(file_path(st_file_paths, measurement_folder), QStringLiteral("*"),
                               QStringLiteral("Messung öffnen"), false, path))
        return;
    // The result can be dropped, since failures have already been reported to the user.
    review_measurement_file(path);
}

} // namespace omx
