#include "internal/model/geodetic.h"

#include <gtest/gtest.h>

#include <cmath>

namespace korvex::model {
namespace {

constexpr double kA = 6378137.0;
constexpr double kB = 6356752.314245;  // WGS-84 semi-minor axis

TEST(ECEF, AxisPoints) {
  struct Case {
    double lat, lon;
    Vec3 want;
  };
  const Case cases[] = {
      {0, 0, {kA, 0, 0}},    {0, 90, {0, kA, 0}}, {0, 180, {-kA, 0, 0}},
      {0, -90, {0, -kA, 0}}, {90, 0, {0, 0, kB}}, {-90, 45, {0, 0, -kB}},
  };
  for (const Case& c : cases) {
    const Vec3 got = ECEF(c.lat, c.lon, 0);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(got[i], c.want[i], 1e-6) << c.lat << "," << c.lon << " axis " << i;
    }
  }
}

// Independent of the formula's form: height-0 points satisfy the ellipsoid equation, and height
// moves a point along the ellipsoid normal.
TEST(ECEF, SurfaceAndNormal) {
  const double cases[][2] = {{12.5, -33}, {45, 45}, {-60.25, 170}, {89.999, -179.5}, {-1e-9, 1e-9}};
  for (const auto& c : cases) {
    const Vec3 s = ECEF(c[0], c[1], 0);
    EXPECT_NEAR((s[0] * s[0] + s[1] * s[1]) / (kA * kA) + s[2] * s[2] / (kB * kB), 1.0, 1e-12)
        << c[0] << "," << c[1];

    const double phi = c[0] * M_PI / 180;
    const double lambda = c[1] * M_PI / 180;
    const Vec3 normal{std::cos(phi) * std::cos(lambda), std::cos(phi) * std::sin(lambda),
                      std::sin(phi)};
    const Vec3 raised = ECEF(c[0], c[1], 1234.5);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(raised[i] - s[i], 1234.5 * normal[i], 1e-6);
  }
}

}  // namespace
}  // namespace korvex::model
