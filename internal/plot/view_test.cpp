#include "internal/plot/view.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

namespace korvex::plot {
namespace {

using model::Point;

TEST(FitMapped, CentresOnExtentWithMarginAndFloor) {
  EXPECT_EQ(FitMapped({}, std::nullopt), (View{0, 0, 2}));

  const std::vector<Point> one{{.T = 0, .E = 3, .N = -4}};
  EXPECT_EQ(FitMapped(one, std::nullopt), (View{3, -4, 0.2}));

  const std::vector<Point> spread{{.E = 0, .N = 0}, {.E = 10, .N = 2}, {.E = 4, .N = 1}};
  const View v = FitMapped(spread, std::nullopt);
  EXPECT_DOUBLE_EQ(v.X, 5);
  EXPECT_DOUBLE_EQ(v.Y, 1);
  EXPECT_DOUBLE_EQ(v.Span, 13);
}

TEST(FitMapped, ReprojectsAroundTheDisplayOrigin) {
  const model::Origin first = model::NewOrigin(48.1, 11.5, 500);
  const model::Origin display = model::NewOrigin(48.1, 11.5 + 0.001, 500);
  const std::vector<Point> points{first.Project(48.1, 11.5, 500, 0, 4)};
  const View v = FitMapped(points, display);
  // 0.001 degrees of longitude at 48.1 degrees north is about 74.5 m.
  EXPECT_NEAR(v.X, -74.5, 0.2);
  EXPECT_NEAR(v.Y, 0, 0.01);
}

TEST(View, SameScaleOnBothAxes) {
  const View v{0, 0, 10};
  EXPECT_DOUBLE_EQ(v.SpanX(400, 200), 20);
  EXPECT_DOUBLE_EQ(v.SpanY(400, 200), 10);
  EXPECT_DOUBLE_EQ(v.MetresPerUnit(400, 200), 0.05);
  EXPECT_DOUBLE_EQ(v.SpanX(0, 200), 10);
  EXPECT_DOUBLE_EQ(v.SpanY(400, -1), 10);
  EXPECT_DOUBLE_EQ(v.MetresPerUnit(0, 0), 10);
}

TEST(TraceZoomSpan, NotchesAndLimits) {
  EXPECT_EQ(traceZoomSpan(7, 0, 120), 7);
  EXPECT_EQ(traceZoomSpan(7, -5, 120), 7);
  EXPECT_NEAR(traceZoomSpan(100, 500, 120), 100 * std::exp2(-0.1), 1e-12);
  EXPECT_NEAR(traceZoomSpan(100, 500, -120), 100 * std::exp2(0.1), 1e-12);

  double in = 100, out = 100;
  for (int i = 0; i < 2000; ++i) {
    in = traceZoomSpan(in, 500, 120);
    out = traceZoomSpan(out, 500, -120);
  }
  EXPECT_DOUBLE_EQ(in, 0.00002 * 500);
  EXPECT_DOUBLE_EQ(out, 10'000'000.0 * 500);
}

}  // namespace
}  // namespace korvex::plot
