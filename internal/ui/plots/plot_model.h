// The state and rules behind the position plots: the plotted points and their display origin,
// the plan view, the time range and value ranges of the E/N/U panels, fitting and following, the
// selected epoch, and what mouse drags, clicks and wheel turns do to them. The window feeds it
// events in layout units and draws what it holds (plot_painter.h); no Qt here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "internal/graphics/geometry.h"
#include "internal/model/origin.h"
#include "internal/model/plot_options.h"
#include "internal/model/point.h"
#include "internal/plot/view.h"
#include "internal/ui/plots/rover_hits.h"

namespace korvex::ui {

// The point of `points` (time-ordered) nearest in time to `at` with from <= T <= to and finite
// T, E, N, U; the earlier one of two equally near. None for an empty list, `at` not finite or
// from > to.
std::optional<model::Point> nearestPosition(std::span<const model::Point> points, double at,
                                            double from, double to);

class PlotModel {
 public:
  // Plot data.
  std::vector<model::Point> points;           // oldest first
  std::optional<model::Origin> displayOrigin;  // none: points are shown as they are
  bool demo = false;                           // simulated data: time in seconds, lines unbroken
  // The rover plot's layer of each point (kRoverLayerRaw or kRoverLayerSolution) and the index
  // the painter fills with the points it draws; empty and null for live data.
  std::vector<std::uint8_t> layers;
  RoverHitIndex* roverHits = nullptr;

  // Views.
  plot::View view{0, 0, 2};
  double t0 = 0, t1 = 0;                        // visible time range of the panels
  std::array<std::array<double, 2>, 3> yrange{};  // visible value range of E, N, U
  std::array<bool, 3> axes{true, true, true};   // which panels are shown
  bool follow = true;         // refit whenever new positions arrive
  bool centerLatest = false;  // keep the latest point in the middle of the time range
  bool autoVertical = false;  // fit the value ranges to the visible points on every frame
  std::optional<model::Point> selected;  // the selected epoch, as stored in `points`

  // Geometry of the last frame (layout units); set by the painter.
  graphics::Rect trace{};
  std::array<graphics::Rect, 3> panels{};
  double rightWidth = 0;  // width of the right pane, from the window's layout
  bool signalMode = false;  // the right pane shows the signal view instead of the panels

  // Fit all: the display origin if there is none yet, the plan view around all points, following
  // on, and the time panels refitted to a default span.
  void fit(const model::PlotOptions& options);
  // The time range and value ranges for the current span (see the class comment).
  void fitTime();
  // Seconds shown by default: 0.75 x max(60, right pane width).
  double defaultENUTimeSpan() const;
  // Every panel's value range around the finite values visible in [t0, t1] (with padding);
  // panels without visible points keep their range.
  void fitVisibleVertical();
  // What a frame applies before drawing the panels: centring on the latest point and the
  // vertical fit, as switched on.
  void prepareFrame();

  // Selects the epoch nearest in time to x in panel `panel`; false when nothing was selected.
  bool selectPositionAtX(int panel, double x);
  // Index of the selection in `points`, or -1 when there is none or it is no longer there.
  std::ptrdiff_t selectedIndex() const;
  // The selection around the display origin, for the status line.
  std::optional<model::Point> selectedDisplayed() const;

  // Shows or hides panel `axis` (0 E, 1 N, 2 U); the last shown panel cannot be hidden. Returns
  // whether anything changed.
  bool toggleAxis(int axis);

  // Mouse, in layout units. Each returns whether the plots need repainting.
  void press(double x, double y);
  bool move(double x, double y);
  bool release(double x, double y);
  bool doubleClick(double x, double y, const model::PlotOptions& options);
  bool wheel(double x, double y, double delta);
  void cancelDrag() { dragging_ = false; }
  bool dragging() const { return dragging_; }

  // Index of the lowest shown panel, or -1.
  int bottomPanel() const;

 private:
  static constexpr int kNone = -2;
  static constexpr int kPlan = -1;
  // The region under (x, y): the plan view, a panel index, or none.
  int regionAt(double x, double y) const;

  bool dragging_ = false;
  bool dragMoved_ = false;
  int dragPanel_ = kNone;
  int dragAxis_ = 0;  // 0 both, 1 value only, 2 time only
  double dragX_ = 0, dragY_ = 0, dragStartX_ = 0, dragStartY_ = 0;
};

}  // namespace korvex::ui
