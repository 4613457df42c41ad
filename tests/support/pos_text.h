// An RTKLIB .pos file read straight from its text, and east/north/up written out on their own:
// the independent side of the tests that check the analysis against real solution files.
#pragma once

#include <array>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "tests/support/test_data.h"

namespace korvex::testing {

struct LLHLine {
  double lat = 0, lon = 0, h = 0;
  int q = 0;
};

// The data lines of a .pos file under testdata/ keyed by their "date time" text.
inline std::map<std::string, LLHLine> ReadPOSText(const std::string& relative) {
  std::map<std::string, LLHLine> out;
  std::ifstream in(TestData(relative));
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '%') continue;
    std::istringstream f(line);
    std::string date, time;
    LLHLine p{};
    f >> date >> time >> p.lat >> p.lon >> p.h >> p.q;
    out[date + " " + time] = p;
  }
  return out;
}

// East/north/up of `p` around `o` on the WGS-84 ellipsoid.
inline std::array<double, 3> ENU(const LLHLine& o, const LLHLine& p) {
  const double a = 6378137.0, f = 1 / 298.257223563, e2 = f * (2 - f);
  auto ecef = [&](const LLHLine& q) {
    double lat = q.lat * M_PI / 180, lon = q.lon * M_PI / 180;
    double n = a / std::sqrt(1 - e2 * std::sin(lat) * std::sin(lat));
    return std::array<double, 3>{(n + q.h) * std::cos(lat) * std::cos(lon),
                                 (n + q.h) * std::cos(lat) * std::sin(lon),
                                 (n * (1 - e2) + q.h) * std::sin(lat)};
  };
  auto x = ecef(p), y = ecef(o);
  double dx = x[0] - y[0], dy = x[1] - y[1], dz = x[2] - y[2];
  double lat = o.lat * M_PI / 180, lon = o.lon * M_PI / 180;
  return {-std::sin(lon) * dx + std::cos(lon) * dy,
          -std::sin(lat) * std::cos(lon) * dx - std::sin(lat) * std::sin(lon) * dy + std::cos(lat) * dz,
          std::cos(lat) * std::cos(lon) * dx + std::cos(lat) * std::sin(lon) * dy + std::sin(lat) * dz};
}

}  // namespace korvex::testing
