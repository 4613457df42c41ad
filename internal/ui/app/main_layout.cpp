/*
 * Computes the main window's pane rectangles and the control rectangles that depend on the client
 * size, all in layout units. mainPanes runs first, and placeControl reads the log and right panes
 * from its result. Both functions are pure and share no state.
 */
#include "internal/ui/app/main_layout.h"

#include <algorithm>
#include <cmath>

namespace korvex::ui {

// The bands are fixed: the toolbar ends at 50, the upper panes start at 74, and the status bar
// takes the last 25 units. The log is 24% of the height, held between 110 and 180. At 1180 x 741
// the log spans 538.16 to 708 and the upper panes end at 512.16.
MainPanes mainPanes(double width, double height, bool roverPlotShown) {
  const double bottom = height - 25;
  const double logBottom = std::max(50.0, bottom - 8);
  const double logHeight = std::min(180.0, std::max(110.0, 0.24 * height));
  const double logTop = std::max(50.0, bottom - logHeight);
  const double upperBottom = std::max(74.0, logTop - 26);
  const double rightEdge = std::max(10.0, width - 10);
  const double base = std::min(176.0, std::max(132.0, 0.1 * (rightEdge - 26)));
  const double sidebarWidth = 1.5 * base;

  MainPanes p;
  double columnRight = rightEdge;
  if (!roverPlotShown) {
    const double avail = std::max(0.0, rightEdge - 18);
    // The left column gets base plus 60% of the available width. At 1180 wide, min(1152, 823.2) +
    // 10 puts its edge at 833.2, and the right pane starts 8 units further.
    const double split = std::min(avail, base + 0.6 * avail) + 10;
    p.right = {static_cast<float>(std::min(split + 8, rightEdge)), 50,
               static_cast<float>(rightEdge), static_cast<float>(logBottom)};
    columnRight = split;
  }
  const double sidebarRight = std::min(10 + sidebarWidth, columnRight);
  p.sidebar = {10, 74, static_cast<float>(sidebarRight), static_cast<float>(upperBottom)};
  p.trace = {static_cast<float>(std::min(sidebarRight + 8, columnRight)), 74,
             static_cast<float>(columnRight), static_cast<float>(upperBottom)};
  p.log = {10, static_cast<float>(logTop), static_cast<float>(columnRight),
           static_cast<float>(logBottom)};
  return p;
}

ControlRect placeControl(Placed control, double width, double height, const MainPanes& panes) {
  switch (control) {
    case Placed::ViewSelect: return {width - 96, 10, 80, 120};
    case Placed::Record: return {width - 174, 9, 34, 28};
    case Placed::PlotSettings: return {width - 132, 9, 28, 28};
    case Placed::FitHorizontal: return {width - 76, 51, 28, 24};
    case Placed::FitVertical: return {width - 44, 51, 28, 24};
    case Placed::StatusIcon: return {2, height - 25, 26, 25};
    case Placed::Status: return {30, height - 25, std::max(0.0, 0.6 * width - 30), 25};
    case Placed::StatusRight:
      return {0.6 * width + 6, height - 25, std::max(0.0, width - 0.6 * width - 12), 25};
    case Placed::LogBox:
      return {panes.log.L, panes.log.T, panes.log.W(), panes.log.H()};
    case Placed::SignalScrollBar:
      // The values are truncated to whole units. At 1180 x 741 the right pane 841.2..1170 gives x
      // 877, y 360 and width 284.
      return {std::trunc(panes.right.L + 36.0), std::trunc((panes.right.T + panes.right.B) / 2.0 - 19),
              std::trunc(std::max(0.0, panes.right.W() - 44.0)), 14};
  }
  return {};
}

}  // namespace korvex::ui
