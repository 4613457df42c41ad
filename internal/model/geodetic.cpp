#include "internal/model/geodetic.h"

#include <cmath>

namespace korvex::model {

Vec3 ECEF(double lat, double lon, double h) {
  using namespace detail;
  const double phi = lat * kRadiansPerDegree;
  const double lambda = lon * kRadiansPerDegree;
  const double sinPhi = std::sin(phi);
  const double cosPhi = std::cos(phi);
  const double n = kSemiMajorAxis / std::sqrt(1 - kEccentricitySquared * sinPhi * sinPhi);
  return {(n + h) * cosPhi * std::cos(lambda), (n + h) * cosPhi * std::sin(lambda),
          (n * (1 - kEccentricitySquared) + h) * sinPhi};
}

}  // namespace korvex::model
