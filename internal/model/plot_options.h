// The user's plot settings: how the display origin is chosen and how many live points are kept,
// with the validation the settings dialog and the configuration loader share, and the choice of
// the display origin from a list of points.
//
// Persisting the settings is the configuration's job; this file only defines their meaning.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "internal/model/origin.h"
#include "internal/model/point.h"
#include "tervik/base/error.h"

namespace korvex::model {

struct PlotOptions {
  // Origin mode: "start" (first located point), "end" (last located point) or "llh" (the fixed
  // coordinates below).
  std::string Origin;
  double Lat = 0;    // fixed origin latitude, degrees
  double Lon = 0;    // fixed origin longitude, degrees
  double H = 0;      // fixed origin ellipsoidal height, metres
  int RTBuffer = 0;  // live ring capacity in points

  // The first failure, checked in this order: origin mode, RT buffer (100 to 1,000,000), finite
  // coordinates (whatever the mode), latitude and longitude ranges (bounds inclusive). Each
  // failure is a sentence for the settings dialog:
  //   "Select Start, End or Lat/Lon/H."
  //   "RT buffer must be 100–1,000,000 position points."
  //   "Coordinates must be finite numbers."
  //   "Latitude must be -90 to 90; longitude -180 to 180 degrees."
  tervik::Error Validate() const;

  friend bool operator==(const PlotOptions&, const PlotOptions&) = default;
};

// Origin "start", coordinates 0, RT buffer 10800 points.
PlotOptions DefaultPlotOptions();

// The display origin for `points` under `options`: the fixed coordinates in mode "llh"; the last
// point with a Position in mode "end"; otherwise the first point with a Position. None when no
// point has a Position (Display then leaves points as they are).
std::optional<Origin> Reference(std::span<const Point> points, const PlotOptions& options);

}  // namespace korvex::model
