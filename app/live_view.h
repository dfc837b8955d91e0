// What the measurement window shows of the session the PC measured: the
// chart's points, the statistics strip, the PC's own class counts beside the
// instrument's, the large class display and the histogram. The session
// outlives the window: dialogs, loaded configurations and closing and
// opening the window keep it; START and the user's "Verlauf löschen" clear it.
#pragma once

#include <QByteArray>
#include <QColor>
#include <vector>

#include "measure_panel.h"
#include "measurement_session.h"
#include "session_view.h"

namespace omx {


// The user's choices for the chart, kept between starts.
using LiveViewChoices = ChartChoices;

extern MeasurementSession live_session;
extern LiveViewChoices live_view;

// START: a new session, an empty chart that follows the newest values.
void begin_live_session(MeasurePanel *p);
// The user clears chart, histogram, statistics and the PC's counts.
void clear_live_session(MeasurePanel *p);
// A good read: its reading into the session (before the chart is fed).
void add_live_reading(const Reading &reading);
// The limit levels (Ohm) drawn beside a value now, in the order of the chart's traces.
std::vector<float> chart_levels();
// Where the chart draws the newest reading on its x axis.
double newest_chart_key();
// After a point went into the chart: the value axis follows.
void after_chart_point(MeasurePanel *p);

// The statistics strip, the PC's counts, the class display and the histogram.
void show_live_session(MeasurePanel *p);
// The chart drawn again from the session in the traces and units of now.
void redraw_chart(MeasurePanel *p);
// Class display, the PC's counters and the chart's bands for the comparator and display mode of now.
void show_comparator_view(MeasurePanel *p);
// The x axis counts values, seconds since the start or the clock time.
void choose_chart_keys(MeasurePanel *p, ChartKeys keys);
void choose_value_scaling(MeasurePanel *p, ValueScaling scaling);
// Fits the value axis to what is in view (unless it shows the range's scale).
void fit_value_axis(MeasurePanel *p);
// What the chart's tools of a new panel call, with the user's choices it shows.
ChartHandlers live_view_handlers();

} // namespace omx
