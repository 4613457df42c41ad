// The analysis window's drawing surface: the background, the chart panel with its title lines and
// the chart of the chosen mode (linked position / E/N/U / C/N0 / sky charts with the cursor, the
// horizontal error histogram, C/N0 by elevation, or all files compared), and the capture of the
// chart panel as PNG.
#pragma once

#include <string>

#include "internal/graphics/canvas.h"
#include "internal/graphics/geometry.h"
#include "internal/ui/analysis/analysis_model.h"
#include "tervik/base/error.h"

namespace korvex::ui {

// The window's layout in layout units: the report box beside the charts and the chart panel.
struct AnalysisLayout {
  double width = 0, height = 0;
  graphics::Rect report;  // the report box
  graphics::Rect panel;   // the chart panel
};
AnalysisLayout analysisLayout(double width, double height);

// Draws the window's surface between the canvas's Begin and End for a client of `width` x
// `height` layout units, and records the time charts' rectangle in the model.
void paintAnalysis(graphics::Canvas& canvas, AnalysisModel& model, double width, double height);

// Renders the surface offscreen at `scale`, crops it to the chart panel in memory and writes that
// as PNG to `path`, completely or not at all.
tervik::Error captureCharts(AnalysisModel& model, double width, double height, double scale,
                            const std::string& path);

}  // namespace korvex::ui
