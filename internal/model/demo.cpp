#include "internal/model/demo.h"

#include <cmath>

namespace korvex::model {

std::vector<Point> Demo(int n) {
  std::vector<Point> points;
  if (n < 1) return points;
  points.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const double t = 0.1 * i;
    points.push_back(Point{.T = t,
                           .E = 0.35 * std::sin(0.11 * t) + 0.05 * std::sin(2.3 * t),
                           .N = 0.3 * std::cos(0.14 * t) + 0.04 * std::cos(1.7 * t),
                           .U = 0.6 * std::sin(0.055 * t) + 0.04 * std::sin(3 * t),
                           .Quality = 4,
                           .Position = nullptr});
  }
  return points;
}

}  // namespace korvex::model
