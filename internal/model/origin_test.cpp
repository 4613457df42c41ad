#include "internal/model/origin.h"

#include <gtest/gtest.h>

#include <cmath>

namespace korvex::model {
namespace {

constexpr double kA = 6378137.0;
constexpr double kE2 = 0.0066943799901413165;
constexpr double kMillimetre = 1e-3;

// Degrees of latitude and longitude that make one metre along the meridian and the parallel at
// latitude `lat`, from the meridian and prime-vertical radii of curvature.
double degreesPerMetreNorth(double lat) {
  const double s = std::sin(lat * M_PI / 180);
  const double m = kA * (1 - kE2) / std::pow(1 - kE2 * s * s, 1.5);
  return 180 / (M_PI * m);
}
double degreesPerMetreEast(double lat) {
  const double s = std::sin(lat * M_PI / 180);
  const double n = kA / std::sqrt(1 - kE2 * s * s);
  return 180 / (M_PI * n * std::cos(lat * M_PI / 180));
}

struct Place {
  double lat, lon, h;
};
const Place kPlaces[] = {
    {0, 0, 0},
    {47.3769, 8.5417, 408.2},
    {-33.8688, 151.2093, 58},
    {64.1466, -21.9426, -12.5},
    {10, 179.9999999, 0},
    {-45, -180, 2500},
};

TEST(Origin, ProjectsOwnCoordinatesToZero) {
  for (const Place& o : kPlaces) {
    const Origin origin = NewOrigin(o.lat, o.lon, o.h);
    EXPECT_EQ(origin.Lat(), o.lat);
    EXPECT_EQ(origin.H(), o.h);
    const Point p = origin.Project(o.lat, o.lon, o.h, 12.5, 4);
    EXPECT_NEAR(p.E, 0, 1e-9);
    EXPECT_NEAR(p.N, 0, 1e-9);
    EXPECT_NEAR(p.U, 0, 1e-9);
    EXPECT_EQ(p.T, 12.5);
    EXPECT_EQ(p.Quality, 4);
    ASSERT_NE(p.Position, nullptr);
    EXPECT_EQ(p.Position->Lat, o.lat);
    EXPECT_EQ(p.Position->Lon, o.lon);
    EXPECT_EQ(p.Position->H, o.h);
    EXPECT_EQ(p.Position->XYZ, ECEF(o.lat, o.lon, o.h));
  }
}

TEST(Origin, OneMetreAlongEachAxis) {
  for (const Place& o : kPlaces) {
    const Origin origin = NewOrigin(o.lat, o.lon, o.h);
    const Point north = origin.Project(o.lat + degreesPerMetreNorth(o.lat), o.lon, o.h, 0, 1);
    const Point east = origin.Project(o.lat, o.lon + degreesPerMetreEast(o.lat), o.h, 0, 1);
    const Point up = origin.Project(o.lat, o.lon, o.h + 1, 0, 1);
    SCOPED_TRACE(testing::Message() << o.lat << "," << o.lon);
    EXPECT_NEAR(north.N, 1, kMillimetre);
    EXPECT_NEAR(north.E, 0, kMillimetre);
    EXPECT_NEAR(north.U, 0, kMillimetre);
    EXPECT_NEAR(east.E, 1, kMillimetre);
    EXPECT_NEAR(east.N, 0, kMillimetre);
    EXPECT_NEAR(east.U, 0, kMillimetre);
    EXPECT_NEAR(up.U, 1, 1e-9);
    EXPECT_NEAR(up.E, 0, 1e-9);
    EXPECT_NEAR(up.N, 0, 1e-9);
  }
}

TEST(Origin, DisplayReprojectsAroundAnotherOrigin) {
  const Origin a = NewOrigin(47.3769, 8.5417, 408.2);
  const Origin b = NewOrigin(47.38, 8.55, 420);
  const Point p = a.Project(47.3771, 8.5420, 409.7, 3.5, 5);

  const Point shown = b.Display(p);
  const Point direct = b.Project(47.3771, 8.5420, 409.7, 3.5, 5);
  EXPECT_NEAR(shown.E, direct.E, kMillimetre);
  EXPECT_NEAR(shown.N, direct.N, kMillimetre);
  EXPECT_NEAR(shown.U, direct.U, kMillimetre);
  EXPECT_EQ(shown.T, 3.5);
  EXPECT_EQ(shown.Quality, 5);
  EXPECT_EQ(shown.Position, p.Position);  // the same geodetic source, not a copy

  const Point back = a.Display(shown);
  EXPECT_NEAR(back.E, p.E, kMillimetre);
  EXPECT_NEAR(back.N, p.N, kMillimetre);
  EXPECT_NEAR(back.U, p.U, kMillimetre);
}

TEST(Origin, DisplayLeavesUnlocatedPointsAndMissingOriginAlone) {
  const Point synthetic{.T = 1, .E = 0.2, .N = -0.3, .U = 0.4, .Quality = 4, .Position = nullptr};
  const std::optional<Origin> origin = NewOrigin(10, 20, 30);
  const Point located = origin->Project(10.001, 20, 30, 2, 1);

  for (const Point& p :
       {origin->Display(synthetic), Display(origin, synthetic), Display(std::nullopt, synthetic)}) {
    EXPECT_EQ(p.E, 0.2);
    EXPECT_EQ(p.N, -0.3);
    EXPECT_EQ(p.U, 0.4);
  }
  const Point unchanged = Display(std::nullopt, located);
  EXPECT_EQ(unchanged.N, located.N);
  EXPECT_EQ(unchanged.Position, located.Position);
}

}  // namespace
}  // namespace korvex::model
