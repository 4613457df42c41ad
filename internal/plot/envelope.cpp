#include "internal/plot/envelope.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace korvex::plot {
namespace {

// The point as shown: re-projected only when there is something to re-project, so a long series
// of synthetic points is not copied twice.
const model::Point& shown(const std::optional<model::Origin>& origin, const model::Point& p,
                          model::Point& scratch) {
  if (!origin || !p.Position) return p;
  scratch = origin->Display(p);
  return scratch;
}

double coordinate(const model::Point& p, Axis axis) {
  switch (axis) {
    case Axis::E: return p.E;
    case Axis::N: return p.N;
    case Axis::U: return p.U;
  }
  return p.U;
}

struct Group {
  std::size_t first = 0, last = 0, low = 0, high = 0;
  double lowValue = 0, highValue = 0;
  long long column = 0;
  int quality = 0;
};

void emit(const Group& g, std::span<const model::Point> points,
          const std::optional<model::Origin>& origin, std::vector<model::Point>& out) {
  std::array<std::size_t, 4> picks{g.first, g.low, g.high, g.last};
  std::sort(picks.begin(), picks.end());
  const auto kept = std::unique(picks.begin(), picks.end());
  for (auto it = picks.begin(); it != kept; ++it) out.push_back(model::Display(origin, points[*it]));
}

}  // namespace

std::vector<model::Point> EnvelopeMapped(std::span<const model::Point> points, double start,
                                         double end, int pixels, Axis axis,
                                         const std::optional<model::Origin>& origin) {
  std::vector<model::Point> out;
  if (points.empty() || pixels < 1 || !(start < end)) return out;
  out.reserve(4 * static_cast<std::size_t>(pixels));
  const double width = end - start;
  Group group;
  bool open = false;
  model::Point scratch;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const model::Point& raw = points[i];
    if (!(raw.T >= start && raw.T <= end)) continue;
    const model::Point& p = shown(origin, raw, scratch);
    const double value = coordinate(p, axis);
    const auto column = static_cast<long long>((p.T - start) / width * pixels);
    if (open && column == group.column && p.Quality == group.quality) {
      group.last = i;
      if (value > group.highValue) group.high = i, group.highValue = value;
      if (value < group.lowValue) group.low = i, group.lowValue = value;
      continue;
    }
    if (open) emit(group, points, origin, out);
    group = Group{i, i, i, i, value, value, column, p.Quality};
    open = true;
  }
  if (open) emit(group, points, origin, out);
  return out;
}

}  // namespace korvex::plot
