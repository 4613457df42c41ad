#include "internal/model/origin.h"

#include <cmath>
#include <memory>

namespace korvex::model {

Origin::Origin(double lat, double lon, double h)
    : lat_(lat), lon_(lon), h_(h), xyz_(ECEF(lat, lon, h)) {
  const double phi = lat * detail::kRadiansPerDegree;
  const double lambda = lon * detail::kRadiansPerDegree;
  const double sinPhi = std::sin(phi);
  const double cosPhi = std::cos(phi);
  const double sinLambda = std::sin(lambda);
  const double cosLambda = std::cos(lambda);
  rotation_ = {{
      {-sinLambda, cosLambda, 0},
      {-sinPhi * cosLambda, -sinPhi * sinLambda, cosPhi},
      {cosPhi * cosLambda, cosPhi * sinLambda, sinPhi},
  }};
}

Origin NewOrigin(double lat, double lon, double h) { return Origin(lat, lon, h); }

Point Origin::projectXYZ(const Vec3& xyz, double t, int q) const {
  const Vec3 d{xyz[0] - xyz_[0], xyz[1] - xyz_[1], xyz[2] - xyz_[2]};
  const auto dot = [&d](const Vec3& row) { return row[0] * d[0] + row[1] * d[1] + row[2] * d[2]; };
  return Point{.T = t,
               .E = dot(rotation_[0]),
               .N = dot(rotation_[1]),
               .U = dot(rotation_[2]),
               .Quality = q,
               .Position = nullptr};
}

Point Origin::Project(double lat, double lon, double h, double t, int q) const {
  auto position = std::make_shared<const Geodetic>(Geodetic{lat, lon, h, ECEF(lat, lon, h)});
  Point p = projectXYZ(position->XYZ, t, q);
  p.Position = std::move(position);
  return p;
}

Point Origin::Display(const Point& p) const {
  if (!p.Position) return p;
  Point shown = projectXYZ(p.Position->XYZ, p.T, p.Quality);
  shown.Position = p.Position;
  return shown;
}

Point Display(const std::optional<Origin>& origin, const Point& p) {
  return origin ? origin->Display(p) : p;
}

}  // namespace korvex::model
