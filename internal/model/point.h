// One plotted position sample in local east/north/up metres, with the geodetic position it was
// computed from so that it can be re-projected around another origin later.
#pragma once

#include <memory>

#include "internal/model/geodetic.h"

namespace korvex::model {

struct Point {
  // Time coordinate in seconds; its zero and scale belong to the producer (continuous UTC seconds
  // for a live session, the dataset's own seconds for loaded files).
  double T = 0;
  double E = 0;  // metres east of the origin the producer used
  double N = 0;  // metres north
  double U = 0;  // metres up
  // Solution quality that came with the position (GGA fix quality: 0 invalid, 1 single, 2 DGPS,
  // 4 RTK fixed, 5 RTK float, ...).
  int Quality = 0;
  // The source of E/N/U; null for synthetic points, which can then not be re-projected. Shared and
  // immutable, so copies of a point are cheap and may cross threads.
  std::shared_ptr<const Geodetic> Position{};
};

}  // namespace korvex::model
