#include "internal/model/plot_options.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <vector>

namespace korvex::model {
namespace {

TEST(PlotOptions, Defaults) {
  const PlotOptions o = DefaultPlotOptions();
  EXPECT_EQ(o.Origin, "start");
  EXPECT_EQ(o.Lat, 0);
  EXPECT_EQ(o.Lon, 0);
  EXPECT_EQ(o.H, 0);
  EXPECT_EQ(o.RTBuffer, 10800);
  EXPECT_FALSE(o.Validate());
}

TEST(PlotOptions, Validate) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  constexpr double inf = std::numeric_limits<double>::infinity();
  const std::string mode = "Select Start, End or Lat/Lon/H.";
  const std::string buffer = "RT buffer must be 100\u20131,000,000 position points.";
  const std::string finite = "Coordinates must be finite numbers.";
  const std::string range = "Latitude must be -90 to 90; longitude -180 to 180 degrees.";
  struct Case {
    const char* name;
    std::function<void(PlotOptions&)> change;
    std::string want;  // empty: valid
  };
  const std::vector<Case> cases = {
      {"end", [](PlotOptions& o) { o.Origin = "end"; }, ""},
      {"llh", [](PlotOptions& o) { o.Origin = "llh"; }, ""},
      {"capital Start", [](PlotOptions& o) { o.Origin = "Start"; }, mode},
      {"empty mode", [](PlotOptions& o) { o.Origin = ""; }, mode},
      {"mode before buffer", [](PlotOptions& o) { o.Origin = "x", o.RTBuffer = 0; }, mode},
      {"buffer 99", [](PlotOptions& o) { o.RTBuffer = 99; }, buffer},
      {"buffer 100", [](PlotOptions& o) { o.RTBuffer = 100; }, ""},
      {"buffer 1000000", [](PlotOptions& o) { o.RTBuffer = 1000000; }, ""},
      {"buffer 1000001", [](PlotOptions& o) { o.RTBuffer = 1000001; }, buffer},
      {"buffer before finite", [](PlotOptions& o) { o.RTBuffer = -1, o.H = nan; }, buffer},
      {"NaN height in start mode", [](PlotOptions& o) { o.H = nan; }, finite},
      {"infinite lat", [](PlotOptions& o) { o.Lat = -inf; }, finite},
      {"NaN lon", [](PlotOptions& o) { o.Lon = nan; }, finite},
      {"finite before range", [](PlotOptions& o) { o.Lat = 100, o.H = inf; }, finite},
      {"lat 90", [](PlotOptions& o) { o.Lat = 90; }, ""},
      {"lat -90 lon -180", [](PlotOptions& o) { o.Lat = -90, o.Lon = -180; }, ""},
      {"lon 180 huge height", [](PlotOptions& o) { o.Lon = 180, o.H = -1e9; }, ""},
      {"lat 90.0001", [](PlotOptions& o) { o.Lat = 90.0001; }, range},
      {"lon -180.5 in start mode", [](PlotOptions& o) { o.Lon = -180.5; }, range},
  };
  for (const Case& c : cases) {
    PlotOptions o = DefaultPlotOptions();
    c.change(o);
    const tervik::Error err = o.Validate();
    EXPECT_EQ(err ? err.Text() : "", c.want) << c.name;
  }
}

Point located(double lat) { return NewOrigin(0, 0, 0).Project(lat, 1, 2, lat, 1); }

TEST(PlotOptions, ReferenceChoosesOrigin) {
  const Point synthetic{.T = 9};
  const std::vector<Point> points = {synthetic,   located(10), located(20),
                                     located(30), synthetic,   synthetic};
  PlotOptions o = DefaultPlotOptions();

  std::optional<Origin> origin = Reference(points, o);
  ASSERT_TRUE(origin);
  EXPECT_EQ(origin->Lat(), 10);
  EXPECT_EQ(origin->Lon(), 1);
  EXPECT_EQ(origin->H(), 2);

  o.Origin = "end";
  origin = Reference(points, o);
  ASSERT_TRUE(origin);
  EXPECT_EQ(origin->Lat(), 30);

  o.Origin = "llh";
  o.Lat = -5, o.Lon = 6, o.H = 7;
  for (const std::vector<Point>& list : {points, std::vector<Point>{}}) {
    origin = Reference(list, o);
    ASSERT_TRUE(origin);
    EXPECT_EQ(origin->Lat(), -5);
    EXPECT_EQ(origin->Lon(), 6);
    EXPECT_EQ(origin->H(), 7);
  }

  const std::vector<Point> unlocated = {synthetic, synthetic};
  for (const char* mode : {"start", "end"}) {
    o.Origin = mode;
    EXPECT_FALSE(Reference(unlocated, o)) << mode;
    EXPECT_FALSE(Reference({}, o)) << mode;
  }
}

}  // namespace
}  // namespace korvex::model
