// Works the program's modal dialogs in a test: each dialog that opens is
// handed to the next queued step, which fills and clicks its real widgets.
#pragma once

#include <QDialog>
#include <QList>
#include <QStringList>
#include <functional>

namespace omx::test {

class DialogScript {
public:
    using Step = std::function<void(QDialog &)>;

    DialogScript();
    ~DialogScript();

    // The next dialog is worked by this step.
    DialogScript &then(Step step);
    // The next dialog is cancelled.
    DialogScript &cancel();

    // objectName of every dialog opened so far.
    const QStringList &opened() const { return opened_; }
    int pending() const { return static_cast<int>(steps_.size()); }

private:
    QList<Step> steps_;
    QStringList opened_;
};

// Clicks a button of the dialog by object name (a test failure if missing).
void click(QDialog &dialog, const char *button_name);

} // namespace omx::test
