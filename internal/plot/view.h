// The plan view (north up, east right) of the position plot: which patch of the display frame it
// shows, how it is fitted to a set of points, and how the mouse wheel zooms it.
//
// Pure arithmetic on metres and layout units; drawing is the window's job.
#pragma once

#include <optional>
#include <span>

#include "internal/model/origin.h"
#include "internal/model/point.h"

namespace korvex::plot {

struct View {
  double X = 0;     // east coordinate (metres, display frame) of the centre
  double Y = 0;     // north coordinate (metres) of the centre
  double Span = 2;  // metres across the shorter side of the plan-view rectangle

  // Metres shown across a w x h rectangle (layout units), horizontally and vertically: the same
  // scale on both axes, Span across the shorter side; both Span when that side is not positive.
  double SpanX(double w, double h) const;
  double SpanY(double w, double h) const;

  // Metres per layout unit in a w x h rectangle; Span when the rectangle has no area.
  double MetresPerUnit(double w, double h) const;

  friend bool operator==(const View&, const View&) = default;
};

// The view centred on the points' east/north extent (after Display around `origin`) with 30 %
// margin around the larger extent and never less than 0.2 m across; {0, 0, 2} for no points.
View FitMapped(std::span<const model::Point> points, const std::optional<model::Origin>& origin);

// The span after turning the mouse wheel by `delta` (120 per notch, positive away from the user)
// over `pixels` layout units: one notch forward zooms in by 2^-0.1. The metres per unit stay
// within 0.00002 to 10,000,000. With pixels <= 0 the span is returned unchanged.
double traceZoomSpan(double span, double pixels, double delta);

}  // namespace korvex::plot
