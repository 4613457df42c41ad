// Constructed position records for the analysis tests: positions placed a given number of metres
// east, north and up of a base point, so expected errors are known exactly.
#pragma once

#include <cmath>
#include <memory>
#include <string>

#include "internal/analysis/statistics.h"
#include "internal/model/geodetic.h"
#include "internal/model/origin.h"
#include "internal/source/dataset.h"

namespace korvex::analysis::testing {

inline constexpr double kBaseLat = 35.165361;
inline constexpr double kBaseLon = 136.881408;
inline constexpr double kBaseH = 41.4;

// The geodetic position e, n, u metres from the base point along its local axes.
inline LLH Offset(double e, double n, double u) {
  const double lat = kBaseLat * model::detail::kRadiansPerDegree;
  const double lon = kBaseLon * model::detail::kRadiansPerDegree;
  model::Vec3 xyz = model::ECEF(kBaseLat, kBaseLon, kBaseH);
  const double east[3] = {-std::sin(lon), std::cos(lon), 0};
  const double north[3] = {-std::sin(lat) * std::cos(lon), -std::sin(lat) * std::sin(lon),
                           std::cos(lat)};
  const double up[3] = {std::cos(lat) * std::cos(lon), std::cos(lat) * std::sin(lon),
                        std::sin(lat)};
  for (int k = 0; k < 3; ++k) xyz[k] += e * east[k] + n * north[k] + u * up[k];
  return detail::ecefLLH(xyz);
}

// A valid record at `t` seconds, e/n/u metres from the base point.
// `source` names a text that outlives the record (a literal).
inline source::PositionRecord Record(double t, double e, double n, double u, int quality = 4,
                                     std::string_view source = "NMEA / GN") {
  source::PositionRecord r;
  r.Source = source;
  r.Elapsed = t;
  r.Quality = quality;
  r.Valid = true;
  LLH p = Offset(e, n, u);
  r.Position = source::GeodeticOf(p[0], p[1], p[2]);
  return r;
}

// An invalid record at `t`.
inline source::PositionRecord Invalid(double t, std::string_view source = "NMEA / GN") {
  source::PositionRecord r;
  r.Source = source;
  r.Elapsed = t;
  return r;
}

}  // namespace korvex::analysis::testing
