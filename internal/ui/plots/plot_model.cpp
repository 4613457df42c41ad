/*
 * Holds the rules behind the plan view and the three time panels. Mouse calls come in a fixed
 * order: press records the region and which axis a drag may move, move pans once past a 4-unit
 * dead zone, and release selects the nearest epoch when the pointer never moved. fit, fitTime and
 * prepareFrame recompute t0/t1 and yrange. Binary searches assume `points` is sorted by T, and hit
 * tests use the trace and panel rectangles the painter stored for the last frame.
 */
#include "internal/ui/plots/plot_model.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace korvex::ui {
namespace {

// Axis 0 is E, 1 is N and any other value is U.
double axisValue(const model::Point& p, int axis) {
  return axis == 0 ? p.E : axis == 1 ? p.N : p.U;
}

bool finitePoint(const model::Point& p) {
  return std::isfinite(p.T) && std::isfinite(p.E) && std::isfinite(p.N) && std::isfinite(p.U);
}

// Whether two points are the same stored sample.
bool samePoint(const model::Point& a, const model::Point& b) {
  if (a.T != b.T || a.Quality != b.Quality) return false;
  if (a.Position && b.Position) {
    const model::Geodetic& x = *a.Position;
    const model::Geodetic& y = *b.Position;
    return x.Lat == y.Lat && x.Lon == y.Lon && x.H == y.H && x.XYZ == y.XYZ;
  }
  if (a.Position || b.Position) return false;
  return a.E == b.E && a.N == b.N && a.U == b.U;
}

template <typename Points>
auto firstAtOrAfter(const Points& points, double t) {
  return std::lower_bound(points.begin(), points.end(), t,
                          [](const model::Point& p, double v) { return p.T < v; });
}

}  // namespace

std::optional<model::Point> nearestPosition(std::span<const model::Point> points, double at,
                                            double from, double to) {
  if (points.empty() || !std::isfinite(at) || from > to) return std::nullopt;
  const auto n = static_cast<std::ptrdiff_t>(points.size());
  // Two cursors walk outward from `at`: right starts at the first point at or after it, left at
  // the point just before.
  std::ptrdiff_t right = firstAtOrAfter(points, at) - points.begin();
  std::ptrdiff_t left = right - 1;
  std::optional<model::Point> best;
  double bestDistance = std::numeric_limits<double>::infinity();
  while (left >= 0 || right < n) {
    std::ptrdiff_t i;
    if (left < 0) {
      i = right++;
    } else if (right >= n) {
      i = left--;
    } else if (std::abs(at - points[static_cast<std::size_t>(left)].T) <=
               std::abs(points[static_cast<std::size_t>(right)].T - at)) {
      i = left--;
    } else {
      i = right++;
    }
    const model::Point& p = points[static_cast<std::size_t>(i)];
    const double d = std::abs(p.T - at);
    // Candidates come in nondecreasing distance, so once something is chosen, a farther one ends
    // the scan. NaN points and points outside [from, to] are skipped without stopping it. Example
    // with T 0, 1, 2 (E NaN), 3, 10 and at = 2: T=2 is skipped, T=1 and T=3 tie so T=1 is taken,
    // T=3 is not strictly nearer, and T=0 at distance 2 stops the scan.
    if (best && d > bestDistance) break;
    if (finitePoint(p) && from <= p.T && p.T <= to && d < bestDistance) {
      best = p;
      bestDistance = d;
    }
  }
  return best;
}

// Example: a right pane 300 units wide gives 225 s, and any pane narrower than 60 gives 45 s.
double PlotModel::defaultENUTimeSpan() const { return 0.75 * std::max(60.0, rightWidth); }

void PlotModel::fit(const model::PlotOptions& options) {
  // An origin already set is kept, so refitting never moves the display frame.
  if (!displayOrigin) displayOrigin = model::Reference(points, options);
  view = plot::FitMapped(points, displayOrigin);
  follow = true;
  t0 = 0;
  t1 = defaultENUTimeSpan();
  fitTime();
}

void PlotModel::fitTime() {
  double span = t1 - t0;
  // Catches zero, negative and NaN spans.
  if (!(span > 0)) span = defaultENUTimeSpan();
  t0 = 0;
  t1 = span;
  for (auto& r : yrange) r = {-1, 1};
  if (points.empty()) return;
  const double last = std::max(1.0, points.back().T);
  const double first = points.front().T;
  if (!demo) {
    // Live data shows the span ending at the last point, but not starting before the first.
    // Example: points at 1000..1999 with a 75 s span give 1924..1999.
    t0 = std::max(first, last - span);
    t1 = t0 + span;
  } else {
    t0 = first;
    // Demo data shows everything, and at least 10 s.
    t1 = last - first < 10 ? first + 10 : last;
  }
  for (int j = 0; j < 3; ++j) {
    double lo = std::numeric_limits<double>::infinity();
    double hi = -lo;
    for (const model::Point& p : points) {
      // Value ranges take every point from t0 onward, so points past t1 count too.
      if (!(p.T >= t0)) continue;
      const double v = axisValue(model::Display(displayOrigin, p), j);
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
    if (!(lo <= hi)) continue;
    // The spread is widened by 1.3 with a 0.2 minimum and centred on the midpoint; a constant
    // coordinate gets 0.26.
    const double d = 1.3 * std::max(0.2, hi - lo);
    yrange[static_cast<std::size_t>(j)] = {(lo + hi - d) / 2, (lo + hi + d) / 2};
  }
  // Centring runs after the value ranges, so they still come from the unshifted window.
  if (centerLatest) {
    t0 = points.back().T - span / 2;
    t1 = points.back().T + span / 2;
  }
}

void PlotModel::fitVisibleVertical() {
  std::array<double, 3> lo, hi;
  lo.fill(std::numeric_limits<double>::infinity());
  hi.fill(-std::numeric_limits<double>::infinity());
  auto it = firstAtOrAfter(points, t0);
  // Only points with t0 <= T <= t1 count, unlike fitTime.
  for (; it != points.end() && it->T <= t1; ++it) {
    const model::Point d = model::Display(displayOrigin, *it);
    for (int j = 0; j < 3; ++j) {
      const double v = axisValue(d, j);
      if (!std::isfinite(v)) continue;
      lo[static_cast<std::size_t>(j)] = std::min(lo[static_cast<std::size_t>(j)], v);
      hi[static_cast<std::size_t>(j)] = std::max(hi[static_cast<std::size_t>(j)], v);
    }
  }
  for (std::size_t j = 0; j < 3; ++j) {
    if (!(lo[j] <= hi[j])) continue;
    // A quarter of the spread on each side, at least 0.01. Example: visible values 1 and 3 give
    // [0.5, 3.5].
    const double pad = std::max(0.01, 0.25 * (hi[j] - lo[j]));
    yrange[j] = {lo[j] - pad, hi[j] + pad};
  }
}

void PlotModel::prepareFrame() {
  // Keeps the current span width and moves it so the latest point sits in the middle.
  if (centerLatest && !points.empty()) {
    const double span = t1 - t0;
    t0 = points.back().T - span / 2;
    t1 = points.back().T + span / 2;
  }
  if (autoVertical) fitVisibleVertical();
}

bool PlotModel::selectPositionAtX(int panel, double x) {
  if (panel < 0 || panel > 2 || signalMode) return false;
  const graphics::Rect& r = panels[static_cast<std::size_t>(panel)];
  if (!(r.W() > 0) || !(t1 > t0)) return false;
  // Maps x linearly across the panel to time. Example: x 250.2 in a panel from 200, 100 wide,
  // showing 0..100 s, gives 50.2.
  const double at = (x - r.L) / r.W() * (t1 - t0) + t0;
  auto p = nearestPosition(points, at, t0, t1);
  if (!p) return false;
  // A selection stops following and centring, so later data does not scroll it away.
  selected = std::move(p);
  follow = false;
  centerLatest = false;
  return true;
}

std::ptrdiff_t PlotModel::selectedIndex() const {
  if (!selected) return -1;
  // Only points with exactly the selected time are compared, and samePoint tells apart samples
  // that share a time.
  for (auto it = firstAtOrAfter(points, selected->T); it != points.end() && it->T == selected->T;
       ++it) {
    if (samePoint(*it, *selected)) return it - points.begin();
  }
  return -1;
}

std::optional<model::Point> PlotModel::selectedDisplayed() const {
  if (!selected) return std::nullopt;
  return model::Display(displayOrigin, *selected);
}

bool PlotModel::toggleAxis(int axis) {
  if (axis < 0 || axis > 2) return false;
  auto& shown = axes[static_cast<std::size_t>(axis)];
  if (shown) {
    int others = 0;
    // Counts the other shown panels; hiding is refused when none would be left.
    for (int j = 0; j < 3; ++j) others += (j != axis && axes[static_cast<std::size_t>(j)]) ? 1 : 0;
    if (others == 0) return false;
  }
  shown = !shown;
  return true;
}

int PlotModel::bottomPanel() const {
  // Searches upward from U, since panels not laid out this frame have zero width.
  for (int j = 2; j >= 0; --j) {
    if (panels[static_cast<std::size_t>(j)].W() > 0) return j;
  }
  return -1;
}

int PlotModel::regionAt(double x, double y) const {
  const auto fx = static_cast<float>(x), fy = static_cast<float>(y);
  // The plan view is tested first; in signal mode the panel rectangles are ignored.
  if (trace.Contains(fx, fy)) return kPlan;
  if (signalMode) return kNone;
  for (int j = 0; j < 3; ++j) {
    const graphics::Rect& r = panels[static_cast<std::size_t>(j)];
    if (r.W() > 0 && r.Contains(fx, fy)) return j;
  }
  return kNone;
}

void PlotModel::press(double x, double y) {
  const int region = regionAt(x, y);
  dragAxis_ = 0;
  if (region >= 0) {
    const graphics::Rect& r = panels[static_cast<std::size_t>(region)];
    // The bottom 22 units of the lowest panel hold the time labels and drag time only. The left 64
    // units hold the value labels and drag values only.
    if (region == bottomPanel() && y >= r.B - 22) {
      dragAxis_ = 2;
    } else if (x <= r.L + 64) {
      dragAxis_ = 1;
    }
  }
  dragStartX_ = x;
  dragStartY_ = y;
  dragMoved_ = false;
  dragPanel_ = region;
  // The drag fields are recorded even off all regions; only a press on a region starts a drag.
  if (region == kNone) return;
  dragging_ = true;
  dragX_ = x;
  dragY_ = y;
  follow = false;
}

bool PlotModel::move(double x, double y) {
  if (!dragging_) return false;
  if (!dragMoved_) {
    // A move under 4 units on both axes since the press is still treated as a click.
    if (std::abs(x - dragStartX_) < 4 && std::abs(y - dragStartY_) < 4) return false;
    dragMoved_ = true;
  }
  const double dx = x - dragX_, dy = y - dragY_;
  if (dragPanel_ == kPlan) {
    const double w = trace.W(), h = trace.H();
    if (w > 0 && h > 0) {
      // Layout-unit deltas become metres through span per width; y is added because screen y grows
      // downward while north grows upward.
      view.X -= view.SpanX(w, h) * dx / w;
      view.Y += view.SpanY(w, h) * dy / h;
    }
  } else if (dragPanel_ >= 0) {
    const graphics::Rect& r = panels[static_cast<std::size_t>(dragPanel_)];
    // Manual panning turns off centring and the vertical fit so the next frame does not undo it.
    centerLatest = false;
    autoVertical = false;
    if (dragAxis_ != 1 && r.W() > 0) {
      // Dragging right moves the window earlier. Example: 10 units in a 100-wide panel showing 100
      // s shifts it by -10 s.
      const double shift = dx / r.W() * (t1 - t0);
      t0 -= shift;
      t1 -= shift;
    }
    if (dragAxis_ != 2 && r.H() > 0) {
      auto& range = yrange[static_cast<std::size_t>(dragPanel_)];
      // Dragging down raises both bounds, so the curve follows the pointer down.
      const double shift = dy / r.H() * (range[1] - range[0]);
      range[0] += shift;
      range[1] += shift;
    }
  }
  dragX_ = x;
  dragY_ = y;
  return true;
}

bool PlotModel::release(double x, double y) {
  if (!dragging_) return false;
  dragging_ = false;
  // Only an unmoved click on a panel selects; the plan view (kPlan) and no region are below 0.
  if (dragMoved_ || dragPanel_ < 0) return false;
  const graphics::Rect& r = panels[static_cast<std::size_t>(dragPanel_)];
  if (!r.Contains(static_cast<float>(x), static_cast<float>(y))) return false;
  return selectPositionAtX(dragPanel_, x);
}

bool PlotModel::doubleClick(double x, double y, const model::PlotOptions& options) {
  // In signal mode only a double click on the plan view refits.
  if (signalMode && regionAt(x, y) != kPlan) return false;
  fit(options);
  return true;
}

bool PlotModel::wheel(double x, double y, double delta) {
  const int region = regionAt(x, y);
  if (delta == 0 || region == kNone) return false;
  if (region == kPlan) {
    // Zooms against the shorter side of the plan view.
    view.Span = plot::traceZoomSpan(view.Span, std::min(trace.W(), trace.H()), delta);
    follow = false;
    return true;
  }
  const graphics::Rect& r = panels[static_cast<std::size_t>(region)];
  if (region == bottomPanel() && y >= r.B - 22) {
    const double s = plot::traceZoomSpan(t1 - t0, r.W(), delta);
    const double w = (x - r.L) / r.W();
    // Keeps the time under the pointer fixed: the time at fraction w of the old window equals the
    // time at fraction w of the new span s.
    t0 = t0 + (t1 - t0) * w - w * s;
    t1 = t0 + s;
    follow = false;
    return true;
  }
  // Values zoom around the middle of the range, not around the pointer.
  if (x <= r.L + 64) {
    autoVertical = false;
    auto& range = yrange[static_cast<std::size_t>(region)];
    const double s = plot::traceZoomSpan(range[1] - range[0], r.H(), delta);
    const double mid = (range[0] + range[1]) / 2;
    range = {mid - s / 2, mid + s / 2};
    follow = false;
    return true;
  }
  // A wheel turn over the middle of a panel changes nothing.
  return false;
}

}  // namespace korvex::ui
