// The toolkit layer: pauses, timers that wait for the running callback,
// the progress window, and the real pop-up windows' keys.
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

#include "callbacks.h"
#include "pause.h"
#include "popups.h"
#include "progress_window.h"
#include "timer.h"

using namespace omx;

TEST(Pause, LastsItsLengthAndKeepsThePainting)
{
    for (double seconds : {0.01, 0.05}) {
        QElapsedTimer t;
        t.start();
        ui::pause(seconds);
        const qint64 ns = t.nsecsElapsed();
        EXPECT_GE(ns, static_cast<qint64>(seconds * 1e9)) << seconds;
        EXPECT_LT(ns, static_cast<qint64>((seconds + 0.1) * 1e9)) << seconds;
    }
    // a queued repaint happens during the pause
    ui::ProgressWindow window;
    window.show();
    ui::pause(0.02);
    window.set_value(1);
    bool painted = false;
    QTimer::singleShot(0, [&] { painted = true; });
    ui::pause(0.02);
    EXPECT_TRUE(painted);
}

TEST(Pause, NoTimerTickRunsInTheMiddleOfACallback)
{
    int ticks = 0;
    ui::Timer timer(5, [&] { ++ticks; });
    timer.enable(true);
    {
        ui::CallbackScope running;
        ui::pause(0.06);
    }
    EXPECT_EQ(ticks, 0);
    ui::pause(0.06); // a pause of its own still holds the ticks
    EXPECT_EQ(ticks, 0);
    QElapsedTimer t;
    t.start();
    while (ticks == 0 && t.elapsed() < 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_GT(ticks, 0) << "between callbacks the timer ticks";
}

TEST(ProgressWindow, ValuesBeyondTheMaximumShowTheMaximum)
{
    ui::ProgressWindow w;
    w.set_label("Übertragen");
    w.set_maximum(89);
    w.set_value(90);
    EXPECT_EQ(w.value(), 90);
    EXPECT_EQ(w.findChild<QProgressBar *>()->value(), 89);
}

TEST(PopupWindows, EnterAndEscapeAnswerTheirButtons)
{
    struct Case {
        const char *name;
        int enter, escape, focus;
        Qt::Key key;
        int expected;
    };
    const Case cases[] = {
        {"Enter on Ja", 1, 2, 1, Qt::Key_Return, 1},
        {"Escape on Nein", 1, 2, 1, Qt::Key_Escape, 2},
        {"Escape on Abbrechen", 0, 3, 0, Qt::Key_Escape, 3},
        {"no Enter button: Enter answers nothing", 0, 3, 2, Qt::Key_Return, 0},
        {"no Enter button: Space takes the focused one", 0, 3, 2, Qt::Key_Space, 2},
    };
    for (const Case &c : cases) {
        ui::PopupRequest req;
        req.kind = ui::PopupKind::Buttons;
        req.title = "Frage :";
        req.text = "?";
        req.buttons = {"Ja", "Nein", "Abbrechen"};
        req.enter_button = c.enter;
        req.escape_button = c.escape;
        req.focus_button = c.focus;
        std::unique_ptr<QDialog> d(ui::create_popup_dialog(req));
        d->show();
        if (c.focus)
            d->findChildren<QPushButton *>()[c.focus - 1]->setFocus();
        QWidget *target = c.key == Qt::Key_Space ? d->findChildren<QPushButton *>()[c.focus - 1] : static_cast<QWidget *>(d.get());
        QTest::keyClick(target, c.key);
        EXPECT_EQ(d->result(), c.expected) << c.name;
        EXPECT_EQ(d->isVisible(), c.expected == 0) << c.name;
    }
}

TEST(PopupWindows, QtsOwnButtonsSpeakGerman)
{
    ASSERT_TRUE(ui::use_german_toolkit_texts());
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text().remove(QLatin1Char('&')), "Abbrechen");
}

TEST(PopupWindows, NumberFieldsShowTheDecimalPointUnderAGermanLocale)
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    ui::use_decimal_point();
    QDoubleSpinBox field;
    field.setDecimals(2);
    field.setValue(12.5);
    EXPECT_EQ(field.text(), "12.50");
}

TEST(PopupWindows, PromptTakesAtMostItsLength)
{
    ui::PopupRequest req;
    req.kind = ui::PopupKind::Prompt;
    req.title = "Eingabe Kommentar";
    req.text = "Geben Sie bitte den Kommentar ein";
    req.max_length = 10;
    std::unique_ptr<QDialog> d(ui::create_popup_dialog(req));
    d->show();
    auto *edit = d->findChild<QLineEdit *>();
    QTest::keyClicks(edit, "ABCDEFGHIJKLMN");
    EXPECT_EQ(edit->text(), "ABCDEFGHIJ");
}

TEST(PopupWindows, FileSelectionKeepsToThePatternsExtension)
{
    ui::set_popup_responder([](const ui::PopupRequest &r) { return ui::PopupAnswer{0, r.save ? "/tmp/a" : "/tmp/b.txt", false}; });
    QString path;
    EXPECT_TRUE(ui::file_select_popup("/tmp", "*.cfg", "Speichern der Konfiguration", true, path));
    EXPECT_EQ(path, "/tmp/a.cfg");
    EXPECT_FALSE(ui::file_select_popup("/tmp", "*.cfg", "Laden der Konfiguration", false, path));
    ui::set_popup_responder({});
}
