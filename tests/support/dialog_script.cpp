/*
 * Hands each dialog the installed handler receives to the oldest queued step; the destructor
 * clears the handler because it captures this.
 */
#include "dialog_script.h"

#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "modal.h"

namespace omx::test {

DialogScript::DialogScript()
{
    ui::set_dialog_handler([this](QDialog &dialog) {
        opened_ << dialog.objectName();
        if (steps_.isEmpty()) {
            // The dialog is rejected as well as reported, so the test goes on instead of waiting
            // on an open dialog.
            ADD_FAILURE() << "unexpected dialog " << dialog.objectName().toStdString();
            dialog.reject();
            return;
        }
        // The step leaves the queue before it runs.
        steps_.takeFirst()(dialog);
    });
}

DialogScript::~DialogScript()
{
    ui::set_dialog_handler({});
}

DialogScript &DialogScript::then(Step step)
{
    steps_.append(std::move(step));
    return *this;
}

DialogScript &DialogScript::cancel()
{
    return then([](QDialog &d) { d.reject(); });
}

void click(QDialog &dialog, const char *button_name)
{
    auto *button = dialog.findChild<QPushButton *>(QString::fromLatin1(button_name));
    ASSERT_NE(button, nullptr) << button_name << " in " << dialog.objectName().toStdString();
    QTest::mouseClick(button, Qt::LeftButton);
}

} // namespace omx::test
