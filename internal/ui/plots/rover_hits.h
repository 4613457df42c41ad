// Which layer of the rover plot lies under a click: the painter enters every point it draws of
// the plan view, in logical pixels, into 7-pixel cells; a click finds the nearest point within 7
// pixels in the cells around it. The index belongs to one view, plot rectangle and display origin
// and is rebuilt when any of them changes.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "internal/graphics/geometry.h"
#include "internal/model/origin.h"
#include "internal/plot/view.h"

namespace korvex::ui {

inline constexpr int kRoverLayerRaw = 0;
inline constexpr int kRoverLayerSolution = 1;

class RoverHitIndex {
 public:
  // Whether the index was built for exactly this view, plot rectangle and display origin.
  bool builtFor(const plot::View& view, const graphics::Rect& bounds,
                const std::optional<model::Origin>& origin) const;
  // Starts a new index for the view, plot rectangle and display origin.
  void reset(const plot::View& view, const graphics::Rect& bounds,
             const std::optional<model::Origin>& origin);
  // Enters a drawn point of `layer` at (x, y).
  void add(float x, float y, int layer);
  // Forgets everything; builtFor is false until the next reset.
  void clear();
  // The layer of the nearest point within 7 pixels of (x, y), the solution layer winning equal
  // distances; -1 outside the plot rectangle or without a point near enough.
  int nearest(float x, float y) const;

 private:
  struct hit {
    float x, y;
    int layer;
  };
  std::pair<int, int> cellOf(float x, float y) const;

  bool built_ = false;
  plot::View view_;
  graphics::Rect bounds_{};
  std::optional<std::array<double, 3>> origin_;
  std::map<std::pair<int, int>, std::vector<hit>> cells_;
};

}  // namespace korvex::ui
