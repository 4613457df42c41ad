// Draws the signal views of the right pane onto the canvas: the C/N0 bar chart in the upper half,
// the sky plot with the satellite summary beside it in the lower half. What is shown comes from
// signal_rules.h; the bar chart's scrolling from SignalScroll, which each frame lays out anew.
#pragma once

#include <vector>

#include "internal/graphics/canvas.h"
#include "internal/source/signals.h"
#include "internal/ui/plots/signal_scroll.h"
#include "tervik/base/time.h"
#include "tervik/receiver/satellite_tracker.h"

namespace korvex::ui {

// What the signal views draw: the signal rows and the satellite inventory of the last tick, at
// `now`.
struct SignalFrame {
  const std::vector<source::Signal>& rows;
  const tervik::receiver::SatelliteSnapshot& inventory;
  tervik::Time now;
};

// The whole pane: the bar chart above its middle, the sky plot and summary below, a grey line
// between them.
void paintSignalViews(graphics::Canvas& canvas, SignalScroll& scroll, const SignalFrame& data,
                      const graphics::Rect& pane);

// The three views on their own, each filling its rectangle.
void drawSNR(graphics::Canvas& canvas, SignalScroll& scroll, const SignalFrame& data,
             const graphics::Rect& rect);
void drawSky(graphics::Canvas& canvas, const SignalFrame& data, const graphics::Rect& rect);
void drawSatelliteSummary(graphics::Canvas& canvas, const SignalFrame& data, const graphics::Rect& rect);

}  // namespace korvex::ui
