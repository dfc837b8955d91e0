// "Fenster.ini", what the program remembers of its window between starts,
// read as at start-up into the main window and the chart's choices: whatever
// the file holds, the window gets a size it can have and the choices are
// ones the measurement window offers; what the program then remembers reads
// back as the same.
#include <QApplication>
#include <QMainWindow>
#include <QScreen>

#include "fuzz_support.h"
#include "live_view.h"
#include "program_folder.h"
#include "quiet_popups.h"
#include "window_memory.h"

namespace {

QMainWindow *window = nullptr;

bool offered(const omx::LiveViewChoices &c)
{
    return (c.keys == omx::ChartKeys::number || c.keys == omx::ChartKeys::seconds || c.keys == omx::ChartKeys::clock) &&
           (c.scaling == omx::ValueScaling::range || c.scaling == omx::ValueScaling::data ||
            c.scaling == omx::ValueScaling::data_and_limits) &&
           (c.tab == 0 || c.tab == 1);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(*argc, *argv);
    omx::fuzz::answer_popups_quietly();
    omx::fuzz::use_scratch_documents();
    window = new QMainWindow;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using omx::fuzz::expect;
    omx::fuzz::write_file(omx::window_settings_path(), omx::fuzz::bytes_of(data, size));
    omx::live_view = omx::LiveViewChoices{};
    window->resize(800, 600);
    omx::restore_window_settings(*window);
    expect(offered(omx::live_view), "a chart choice the window does not offer");
    const QSize s = window->size();
    expect(s.width() > 0 && s.height() > 0 && s.width() <= QWIDGETSIZE_MAX && s.height() <= QWIDGETSIZE_MAX,
           "a window size it cannot have");
    const omx::LiveViewChoices read = omx::live_view;
    omx::remember_window_settings(*window);
    omx::live_view = omx::LiveViewChoices{};
    omx::restore_window_settings(*window);
    expect(omx::live_view.keys == read.keys && omx::live_view.scaling == read.scaling && omx::live_view.tab == read.tab,
           "the remembered choices read back as others");
    return 0;
}
