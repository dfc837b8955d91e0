// Answers the program's pop-ups in a test and records what they asked.
#pragma once

#include <QList>
#include <QString>
#include <functional>

#include "popups.h"

namespace omx::test {

class PopupScript {
public:
    PopupScript();
    ~PopupScript();

    // Queues the answer to the next pop-up.
    PopupScript &button(int number);
    PopupScript &text(const QString &typed);     // a prompt, or a file or folder path
    PopupScript &cancel();                        // Escape / Cancel
    // Called with every pop-up as it is asked (before its answer).
    void when_asked(std::function<void(const ui::PopupRequest &)> watch) { watch_ = std::move(watch); }

    // Every pop-up asked so far.
    const QList<ui::PopupRequest> &asked() const { return asked_; }
    QStringList titles() const;
    QStringList texts() const;
    int pending() const { return static_cast<int>(answers_.size()); }

private:
    QList<ui::PopupAnswer> answers_;
    QList<ui::PopupRequest> asked_;
    std::function<void(const ui::PopupRequest &)> watch_;
};

} // namespace omx::test
