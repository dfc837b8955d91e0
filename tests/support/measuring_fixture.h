// The program against the virtual instrument with its measurement window
// open, and the user's hand on START/STOP.
#pragma once

#include <QElapsedTimer>
#include <QPushButton>
#include <functional>

#include "main_window.h"
#include "measure_cycle.h"
#include "measure_panel.h"
#include "measure_panel_state.h"
#include "panel_widget.h"
#include "quick_settings.h"
#include "support/program_fixture.h"

namespace omx::test {

class MeasuringTest : public ProgramTest {
protected:
    // The words the program is started with.
    virtual QStringList arguments() const { return {}; }
    // What happens before the program starts, and between its start and the
    // window's opening.
    virtual void before_start() {}
    virtual void before_panel() {}

    void SetUp() override
    {
        ProgramTest::SetUp();
        before_start();
        store_settings(1, 1);
        ASSERT_TRUE(start_program(arguments()));
        before_panel();
        open_panel();
    }

    void TearDown() override
    {
        if (measure_panel)
            CB_INTERACTIVE(PANEL_CLOSE);
        ProgramTest::TearDown();
    }

    void open_panel()
    {
        main_panel->action(MENU_MEASUREMENT_PANEL)->trigger();
        ASSERT_NE(measure_panel, nullptr);
        p = measure_panel;
    }
    // A control of the window, by its name ("start_stop").
    template <class W>
    W *widget(const char *name) const
    {
        return harness::panel_widget<W>(p, name);
    }
    void start()
    {
        widget<QPushButton>("start_stop")->setChecked(true);
        CB_STARTorSTOP();
    }
    void stop()
    {
        widget<QPushButton>("start_stop")->setChecked(false);
        CB_STARTorSTOP();
    }
    // Ticks until the condition holds (or `ms` passed).
    bool tick_until(const std::function<bool()> &done, int ms = 3000)
    {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < ms)
            CB_TimerInterrupt();
        return done();
    }

    MeasurePanel *p = nullptr;
};

} // namespace omx::test
