// Draws one frame of the main window's client area onto a canvas: the toolbar strip, the pane
// titles, the plan view, the E/N/U time panels (in signal mode the signal views draw the right
// pane instead, signal_painter.h), and the log pane's header. It records the plot rectangles it
// used in the model, for the mouse.
#pragma once

#include <string>

#include "internal/graphics/canvas.h"
#include "internal/ui/app/main_layout.h"
#include "internal/ui/plots/plot_model.h"

namespace korvex::ui {

struct FrameLayout {
  double width = 0, height = 0;  // client size in layout units
  MainPanes panes;
  std::string sidebarTitle;  // above the sidebar; empty while its tabs take that place
};

// Draws the frame between the canvas's Begin and End.
void paintPlots(graphics::Canvas& canvas, PlotModel& model, const FrameLayout& frame);

}  // namespace korvex::ui
