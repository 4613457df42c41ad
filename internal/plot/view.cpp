#include "internal/plot/view.h"

#include <algorithm>
#include <cmath>

namespace korvex::plot {

double View::SpanX(double w, double h) const {
  const double side = std::min(w, h);
  return side > 0 ? w * Span / side : Span;
}

double View::SpanY(double w, double h) const {
  const double side = std::min(w, h);
  return side > 0 ? h * Span / side : Span;
}

double View::MetresPerUnit(double w, double h) const {
  const double side = std::min(w, h);
  return side > 0 ? Span / side : Span;
}

View FitMapped(std::span<const model::Point> points, const std::optional<model::Origin>& origin) {
  if (points.empty()) return View{0, 0, 2};
  double minE = INFINITY, maxE = -INFINITY, minN = INFINITY, maxN = -INFINITY;
  for (const model::Point& p : points) {
    const model::Point d = model::Display(origin, p);
    minE = std::min(minE, d.E);
    maxE = std::max(maxE, d.E);
    minN = std::min(minN, d.N);
    maxN = std::max(maxN, d.N);
  }
  return View{(minE + maxE) / 2, (minN + maxN) / 2,
              std::max(0.2, 1.3 * std::max(maxE - minE, maxN - minN))};
}

double traceZoomSpan(double span, double pixels, double delta) {
  if (!(pixels > 0)) return span;
  const double perPixel = std::clamp(span / pixels * std::exp2(-delta / 1200), 0.00002, 10'000'000.0);
  return perPixel * pixels;
}

}  // namespace korvex::plot
