// Min/max thinning of a time series for drawing: a panel a few hundred units wide never needs more
// than a handful of points per column to show the same envelope, however long the series is.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "internal/model/origin.h"
#include "internal/model/point.h"

namespace korvex::plot {

// Which coordinate of a point a time panel shows.
enum class Axis { E = 0, N = 1, U = 2 };

// The points of the time-ordered `points` with start <= T <= end, mapped through Display around
// `origin` and thinned for a panel `pixels` columns wide. Consecutive points that fall into the
// same column with the same Quality form a group, and each group keeps its first, lowest, highest
// and last point on `axis` (the earliest among equal extremes), in time order, without repeats.
// So every column yields at most four points, plus four more for each change of fix quality
// inside it. Empty when there are no points, pixels < 1 or start >= end.
std::vector<model::Point> EnvelopeMapped(std::span<const model::Point> points, double start,
                                         double end, int pixels, Axis axis,
                                         const std::optional<model::Origin>& origin);

}  // namespace korvex::plot
