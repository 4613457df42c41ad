/*
 * Implements the grid index: reset stores the view, plot rectangle and origin key and empties the
 * cells, add files each drawn point under its cell, and nearest scans the 3 x 3 cells around a
 * click. builtFor compares the stored key, so callers can tell an index left from another view.
 */
#include "internal/ui/plots/rover_hits.h"

#include <cmath>

namespace korvex::ui {
namespace {

constexpr float kCell = 7;
// The reach equals the cell size, so any point within reach lies in the click's cell or one of its
// eight neighbours.
constexpr float kReach2 = 49;  // 7 pixels, squared

// The origin is reduced to three numbers so it can be stored and compared with ==; no origin gives
// nullopt, which matches only another nullopt.
std::optional<std::array<double, 3>> originKey(const std::optional<model::Origin>& origin) {
  if (!origin) return std::nullopt;
  return std::array<double, 3>{origin->Lat(), origin->Lon(), origin->H()};
}

}  // namespace

bool RoverHitIndex::builtFor(const plot::View& view, const graphics::Rect& bounds,
                             const std::optional<model::Origin>& origin) const {
  return built_ && view_ == view && bounds_.L == bounds.L && bounds_.T == bounds.T &&
         bounds_.R == bounds.R && bounds_.B == bounds.B && origin_ == originKey(origin);
}

void RoverHitIndex::reset(const plot::View& view, const graphics::Rect& bounds,
                          const std::optional<model::Origin>& origin) {
  built_ = true;
  view_ = view;
  bounds_ = bounds;
  origin_ = originKey(origin);
  cells_.clear();
}

void RoverHitIndex::clear() {
  built_ = false;
  cells_.clear();
}

// Cells count from the rectangle's top-left corner; floor puts a point just left of it in cell -1
// (x = L - 3 gives -1) instead of folding it into cell 0.
std::pair<int, int> RoverHitIndex::cellOf(float x, float y) const {
  return {static_cast<int>(std::floor((x - bounds_.L) / kCell)),
          static_cast<int>(std::floor((y - bounds_.T) / kCell))};
}

void RoverHitIndex::add(float x, float y, int layer) { cells_[cellOf(x, y)].push_back({x, y, layer}); }

int RoverHitIndex::nearest(float x, float y) const {
  if (!built_ || x < bounds_.L || x >= bounds_.R || y < bounds_.T || y >= bounds_.B) return -1;
  const auto [cx, cy] = cellOf(x, y);
  int best = -1;
  float bestD = 0;
  for (int dx = -1; dx <= 1; ++dx) {
    for (int dy = -1; dy <= 1; ++dy) {
      auto it = cells_.find({cx + dx, cy + dy});
      if (it == cells_.end()) continue;
      for (const hit& h : it->second) {
        // Squared distances are compared, so no square root is needed.
        const float d = (h.x - x) * (h.x - x) + (h.y - y) * (h.y - y);
        if (d > kReach2) continue;
        // On equal distance the higher layer wins, so a solution point over a raw point at the
        // same spot is reported.
        if (best < 0 || d < bestD || (d == bestD && h.layer > best)) {
          best = h.layer;
          bestD = d;
        }
      }
    }
  }
  return best;
}

}  // namespace korvex::ui
