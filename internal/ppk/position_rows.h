// The position records the rover plot and the CSV export read from a loaded file, in one plain
// shape. This is the only place that looks inside the dataset loader's records; everything else in
// PPK works on these rows.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "internal/model/point.h"
#include "tervik/base/context.h"
#include "tervik/base/error.h"
#include "tervik/base/time.h"

namespace korvex::source {
struct Dataset;
}

namespace korvex::ppk {

struct positionRow {
  std::string source;  // the loader's source key ("NMEA / GN", "RTKLIB LLH", ...)
  bool valid = false;
  // Valid rows: T = 0, E = N = U = 0, the GGA-style quality and the geodetic position; null for
  // rows without a position.
  model::Point point;
  int quality = 0;       // GGA-style fix quality
  int solutionCode = 0;  // solution files: RTKLIB's Q
  int satellites = 0;    // solution files: number of satellites
  tervik::Time utc;      // absolute UTC when known
  tervik::Time epoch;    // solution files: the record's own time stamp (UTC or GPST)
  double timeOfDay = 0;  // streams: seconds on the source's UTC clock; solutions: second of day
};

struct positionRows {
  std::string timeDomain;              // solution files: "UTC" or "GPST"
  std::array<std::string, 3> reference;  // solution header reference position, as written
  std::vector<positionRow> rows;       // sources in the loader's order, records as stored
};

// The rows of `dataset`.
positionRows positionRowsOf(const source::Dataset& dataset);

// Loads the file at `path` with the dataset loader (a solution file with ellipsoidal heights when
// `solution` is set, else the loader's defaults) and returns its rows.
tervik::Result<positionRows> loadPositionRows(const tervik::Context& ctx, const std::string& path,
                                              bool solution);

}  // namespace korvex::ppk
