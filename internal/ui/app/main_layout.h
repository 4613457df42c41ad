// Where the main window's panes and toolbar controls go, in layout units (1/96 inch at scale 1),
// for a client area of a given size. Pure arithmetic; the window multiplies by its scale.
#pragma once

#include "internal/graphics/geometry.h"

namespace korvex::ui {

struct MainPanes {
  graphics::Rect sidebar;  // live position (or project tree)
  graphics::Rect trace;    // plan view
  graphics::Rect right;    // time panels or signal view; empty while a rover plot is shown
  graphics::Rect log;      // event log pane
};

// The panes of a `width` x `height` client area: the right pane runs from below the toolbar to
// the status bar, the sidebar, plan view and log pane share the left column.
MainPanes mainPanes(double width, double height, bool roverPlotShown);

// One control's place.
struct ControlRect {
  double x = 0, y = 0, w = 0, h = 0;
  friend bool operator==(const ControlRect&, const ControlRect&) = default;
};

// The controls whose place follows the client size; every other control keeps its base geometry.
enum class Placed {
  ViewSelect,
  Record,
  PlotSettings,
  FitHorizontal,
  FitVertical,
  StatusIcon,
  Status,
  StatusRight,
  LogBox,
  SignalScrollBar,  // under the C/N0 bars, above the middle of the right pane
};

// The place of `control` in a `width` x `height` client area with panes `panes`.
ControlRect placeControl(Placed control, double width, double height, const MainPanes& panes);

// The smallest client size the window may be given, in layout units.
inline constexpr double kMinWidth = 1124;
inline constexpr double kMinHeight = 520;

}  // namespace korvex::ui
