#include "internal/model/demo.h"

#include <gtest/gtest.h>

#include "internal/model/plot_options.h"

namespace korvex::model {
namespace {

TEST(Demo, FirstPoint) {
  const std::vector<Point> points = Demo(1);
  ASSERT_EQ(points.size(), 1u);
  EXPECT_EQ(points[0].T, 0);
  EXPECT_EQ(points[0].E, 0);
  EXPECT_DOUBLE_EQ(points[0].N, 0.34);
  EXPECT_EQ(points[0].U, 0);
  EXPECT_EQ(points[0].Quality, 4);
  EXPECT_EQ(points[0].Position, nullptr);
}

TEST(Demo, TenHertzWanderWithoutOrigin) {
  EXPECT_TRUE(Demo(0).empty());
  EXPECT_TRUE(Demo(-5).empty());

  const std::vector<Point> points = Demo(3000);
  ASSERT_EQ(points.size(), 3000u);
  EXPECT_DOUBLE_EQ(points.back().T, 299.9);
  for (const Point& p : points) {
    EXPECT_LE(std::abs(p.E), 0.4);
    EXPECT_LE(std::abs(p.N), 0.34);
    EXPECT_LE(std::abs(p.U), 0.64);
    EXPECT_EQ(p.Quality, 4);
  }
  PlotOptions options = DefaultPlotOptions();
  EXPECT_FALSE(Reference(points, options));
  options.Origin = "end";
  EXPECT_FALSE(Reference(points, options));
}

}  // namespace
}  // namespace korvex::model
