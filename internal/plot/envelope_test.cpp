#include "internal/plot/envelope.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

namespace korvex::plot {
namespace {

using model::Point;

std::vector<double> times(const std::vector<Point>& points) {
  std::vector<double> t;
  for (const Point& p : points) t.push_back(p.T);
  return t;
}

TEST(EnvelopeMapped, NothingToThin) {
  const std::vector<Point> points{{.T = 0}, {.T = 1}};
  EXPECT_TRUE(EnvelopeMapped({}, 0, 1, 10, Axis::E, std::nullopt).empty());
  EXPECT_TRUE(EnvelopeMapped(points, 0, 1, 0, Axis::E, std::nullopt).empty());
  EXPECT_TRUE(EnvelopeMapped(points, 1, 1, 10, Axis::E, std::nullopt).empty());
  EXPECT_TRUE(EnvelopeMapped(points, 2, 1, 10, Axis::E, std::nullopt).empty());
}

TEST(EnvelopeMapped, KeepsFirstExtremesAndLastOfAColumn) {
  // One column, values 1, 3, 3, 0, 0: the first point, the first 3, the first 0 and the last.
  std::vector<Point> points;
  for (double u : {1, 3, 3, 0, 0}) {
    points.push_back({.T = static_cast<double>(points.size()), .U = u, .Quality = 4});
  }
  const auto out = EnvelopeMapped(points, 0, 100, 1, Axis::U, std::nullopt);
  EXPECT_EQ(times(out), (std::vector<double>{0, 1, 3, 4}));
}

TEST(EnvelopeMapped, BoundsAreInclusiveAndOutsidePointsNeverAppear) {
  std::vector<Point> points;
  for (int i = -5; i <= 15; ++i) points.push_back({.T = double(i), .E = double(i % 3)});
  const auto out = EnvelopeMapped(points, 0, 10, 10, Axis::E, std::nullopt);
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.front().T, 0);
  EXPECT_EQ(out.back().T, 10);
  EXPECT_TRUE(std::is_sorted(out.begin(), out.end(),
                             [](const Point& a, const Point& b) { return a.T < b.T; }));
}

TEST(EnvelopeMapped, QualityChangeStartsANewGroupInTheSameColumn) {
  std::vector<Point> points;
  for (int i = 0; i < 20; ++i) {
    points.push_back({.T = i * 0.01, .N = std::sin(i), .Quality = i < 10 ? 4 : 5});
  }
  const auto out = EnvelopeMapped(points, 0, 1, 1, Axis::N, std::nullopt);
  EXPECT_EQ(out.size(), 8u);
  EXPECT_EQ(std::count_if(out.begin(), out.end(), [](const Point& p) { return p.Quality == 5; }),
            4);
}

TEST(EnvelopeMapped, MillionPointsBecomeAFewPerColumnKeepingTheEnvelope) {
  constexpr int n = 1'000'000, columns = 1200;
  std::vector<Point> points(n);
  for (int i = 0; i < n; ++i) {
    points[i] = {.T = i * 0.1, .E = std::sin(i * 0.001) + (i % 7) * 0.01, .Quality = 4};
  }
  points[123'456].E = 50;  // one spike must survive the thinning
  const auto out = EnvelopeMapped(points, 0, (n - 1) * 0.1, columns, Axis::E, std::nullopt);
  EXPECT_LE(out.size(), 4u * (columns + 1));
  EXPECT_GE(out.size(), 2u * columns);
  double lo = INFINITY, hi = -INFINITY;
  for (const Point& p : points) lo = std::min(lo, p.E), hi = std::max(hi, p.E);
  double outLo = INFINITY, outHi = -INFINITY;
  for (const Point& p : out) outLo = std::min(outLo, p.E), outHi = std::max(outHi, p.E);
  EXPECT_EQ(outLo, lo);
  EXPECT_EQ(outHi, hi);
  EXPECT_EQ(out.front().T, 0);
  EXPECT_EQ(out.back().T, points.back().T);
}

TEST(EnvelopeMapped, MapsThroughTheDisplayOrigin) {
  const model::Origin first = model::NewOrigin(10, 20, 0);
  const model::Origin display = model::NewOrigin(10.001, 20, 0);
  const std::vector<Point> points{first.Project(10, 20, 0, 0, 4), first.Project(10, 20, 0, 1, 4)};
  const auto out = EnvelopeMapped(points, 0, 1, 10, Axis::N, display);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_NEAR(out[0].N, -110.6, 0.5);
}

}  // namespace
}  // namespace korvex::plot
