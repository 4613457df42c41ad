#include "internal/analysis/statistics.h"

#include <cmath>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/analysis/signal_statistics.h"
#include "internal/analysis/test_tracks.h"

namespace korvex::analysis {
namespace {

using testing::Invalid;
using testing::Record;

Options Interval(double start, double end) {
  Options o = DefaultOptions();
  o.Start = start;
  o.End = end;
  return o;
}

TEST(Quantile, LinearBetweenClosestRanks) {
  std::vector<double> v{4, 1, 3, 2};
  EXPECT_DOUBLE_EQ(Quantile(v, 0.5), 2.5);
  EXPECT_NEAR(Quantile(v, 0.95), 3.85, 1e-12);
  EXPECT_DOUBLE_EQ(Quantile(v, 1.0), 4);
  EXPECT_DOUBLE_EQ(Quantile(v, 0), 1);
  EXPECT_DOUBLE_EQ(Quantile({}, 0.5), 0);
}

TEST(OptionsValidate, ChecksInOrder) {
  struct Case {
    void (*change)(Options&);
    const char* want;
  } cases[] = {
      {[](Options& o) { o.End = NAN; }, "settings must be finite"},
      {[](Options& o) { o.Start = 11; }, "invalid time range, gap or error limits"},
      {[](Options& o) { o.GapSeconds = 0; }, "invalid time range, gap or error limits"},
      {[](Options& o) { o.VerticalLimit = -1; }, "invalid time range, gap or error limits"},
      {[](Options& o) { o.Quality = -2; }, "invalid quality filter"},
      {[](Options& o) { o.Quality = 9; }, "invalid quality filter"},
      {[](Options& o) { o.Reference = "trajectory"; }, "unknown reference"},
      {[](Options& o) { o.Lon = 181; }, "invalid reference coordinates"},
  };
  for (const Case& c : cases) {
    Options o = Interval(0, 10);
    c.change(o);
    tervik::Error err = o.Validate();
    ASSERT_TRUE(err) << c.want;
    EXPECT_EQ(err.Text(), c.want);
  }
  EXPECT_FALSE(Interval(0, 10).Validate());
}

TEST(Positions, CoverageGapsAndFixedTime) {
  std::vector<source::PositionRecord> rows{Record(0, 0, 0, 0, 1), Record(1, 0, 0, 0, 4),
                                           Record(2, 0, 0, 0, 1), Record(10, 0, 0, 0, 1)};
  auto r = Positions(rows, Interval(0, 10));
  ASSERT_TRUE(r) << r.error().Text();
  EXPECT_DOUBLE_EQ(r->CoveredSeconds, 2);
  EXPECT_DOUBLE_EQ(r->GapSeconds, 8);
  ASSERT_TRUE(r->FixedTimeFraction);
  EXPECT_DOUBLE_EQ(*r->FixedTimeFraction, 0.5);
  EXPECT_DOUBLE_EQ(r->FixedSampleFraction, 0.25);
  EXPECT_EQ(r->Total, 4);
  EXPECT_THAT(r->QualityCounts, ::testing::ElementsAre(::testing::Pair(1, 3), ::testing::Pair(4, 1)));

  // Only part of the gap and of the covered spacing lie inside [1.5, 10]; both ends are inside.
  r = Positions(rows, Interval(1.5, 10));
  ASSERT_TRUE(r);
  EXPECT_DOUBLE_EQ(r->CoveredSeconds, 0.5);
  EXPECT_DOUBLE_EQ(r->GapSeconds, 8);
  EXPECT_EQ(r->Total, 2);
  EXPECT_THAT(r->Times, ::testing::ElementsAre(2, 10));
}

TEST(Positions, QualityFilterAndBreaks) {
  std::vector<source::PositionRecord> rows{Record(0, 0, 0, 0, 5), Record(1, 0, 0, 0, 4),
                                           Invalid(2), Record(3, 0, 0, 0, 4)};
  Options o = Interval(0, 3);
  o.Quality = 4;
  auto r = Positions(rows, o);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Total, 4);
  EXPECT_EQ(r->Valid, 3);
  EXPECT_EQ(r->Selected, 2);
  EXPECT_THAT(r->BreakBefore, ::testing::ElementsAre(true, true));

  std::vector<source::PositionRecord> floats{Record(0, 0, 0, 0, 5), Record(1, 0, 0, 0, 5)};
  auto none = Positions(floats, o);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().Text(), "no valid positions in the selected source, interval and quality");
}

TEST(Positions, ErrorsAroundTheReference) {
  std::vector<source::PositionRecord> rows{Record(0, 0, 0, 0), Record(1, 1, 0, 0)};
  Options o = Interval(0, 1);
  o.Reference = "start";
  auto r = Positions(rows, o);
  ASSERT_TRUE(r);
  EXPECT_NEAR(r->Mean[0], 0.5, 1e-6);
  EXPECT_NEAR(r->RMSE[0], std::sqrt(0.5), 1e-6);
  EXPECT_NEAR(r->StdDev[0], 0.5, 1e-6);
  EXPECT_NEAR(r->DriftENU[0], 1, 1e-6);
  EXPECT_NEAR(r->ReferenceLLH[0], testing::kBaseLat, 1e-12);
  EXPECT_NEAR(r->HistogramMax, 1, 1e-6);
  EXPECT_THAT(r->HorizontalHistogram, ::testing::ElementsAre(1, 0, 0, 0, 0, 0, 0, 0, 0, 1));
  EXPECT_FALSE(r->HorizontalExceedFraction);

  o.Reference = "average";
  r = Positions(rows, o);
  ASSERT_TRUE(r);
  EXPECT_NEAR(r->Points[0].E, -0.5, 1e-6);
  EXPECT_NEAR(r->Points[1].E, 0.5, 1e-6);
  EXPECT_NEAR(r->Mean[0], 0, 1e-6);
  EXPECT_NEAR(r->ReferenceLLH[2], testing::kBaseH, 1e-4);  // the chord midpoint sits below the arc

  // Truth 3 m north and 2 m below: errors of 3 m horizontally and 2 m vertically on each point
  // (plus the east offsets).
  LLH truth = testing::Offset(0, 3, 2);
  o.Reference = "truth";
  o.Lat = truth[0];
  o.Lon = truth[1];
  o.Height = truth[2];
  o.HorizontalLimit = 3.1;
  o.VerticalLimit = 1.9;
  r = Positions(rows, o);
  ASSERT_TRUE(r);
  // (The truth's own tangent plane is tilted by 3 m of arc: micrometres.)
  EXPECT_NEAR(r->Mean[1], -3, 1e-5);
  EXPECT_NEAR(r->Mean[2], -2, 1e-5);
  EXPECT_NEAR(r->VerticalP95, 2, 1e-5);
  EXPECT_NEAR(r->HorizontalP95, 3 + 0.95 * (std::sqrt(10.0) - 3), 1e-5);
  ASSERT_TRUE(r->HorizontalExceedFraction && r->VerticalExceedFraction);
  EXPECT_DOUBLE_EQ(*r->HorizontalExceedFraction, 0.5);
  EXPECT_DOUBLE_EQ(*r->VerticalExceedFraction, 1);
}

TEST(Positions, ECEFRoundTrip) {
  for (LLH p : {LLH{35.1, 136.9, 41.4}, LLH{-45.87, 170.5, 16}, LLH{89.9999, -10, 3000}}) {
    LLH back = detail::ecefLLH(model::ECEF(p[0], p[1], p[2]));
    EXPECT_NEAR(back[0], p[0], 1e-10);
    EXPECT_NEAR(back[1], p[1], 1e-10);
    EXPECT_NEAR(back[2], p[2], 1e-6);
  }
  LLH pole = detail::ecefLLH({0, 0, -6356752.314245179 - 5});
  EXPECT_EQ(pole[0], -90);
  EXPECT_NEAR(pole[2], 5, 1e-6);
}

source::SignalRecord Signal(double t, double cnr, bool valid, int elevation, bool sky) {
  source::SignalRecord r;
  r.Elapsed = t;
  r.Signal.CNR = cnr;
  r.Signal.Valid = valid;
  r.Signal.Elevation = elevation;
  r.Signal.SkyValid = sky;
  return r;
}

TEST(Signals, StatisticsGapsAndElevationBins) {
  const auto rows = source::SignalSeries::FromRecords(std::vector<source::SignalRecord>{
      Signal(0, 40, true, 90, true), Signal(1, 30, true, 4, true), Signal(2, 0, false, 0, false),
      Signal(8, 50, true, 47, false), Signal(9, 20, true, 47, true)});
  SignalResult r = Signals(rows, 1, 9, 2);
  EXPECT_EQ(r.Total, 4);
  EXPECT_EQ(r.Valid, 3);
  EXPECT_DOUBLE_EQ(r.ValidFraction, 0.75);
  EXPECT_DOUBLE_EQ(r.Mean, (30 + 50 + 20) / 3.0);
  EXPECT_DOUBLE_EQ(r.Median, 30);
  EXPECT_DOUBLE_EQ(r.P05, 21);
  EXPECT_EQ(r.Gaps, 1);
  EXPECT_DOUBLE_EQ(r.GapSeconds, 6);
  EXPECT_EQ(r.ElevationCount[0], 1);   // 4 degrees
  EXPECT_EQ(r.ElevationCount[9], 1);   // 47 degrees, the one with a valid sky position
  EXPECT_EQ(r.ElevationCount[17], 0);  // 90 degrees lies outside the interval
  EXPECT_DOUBLE_EQ(r.ElevationMean[9], 20);
  EXPECT_EQ(Signals(rows, 0, 0, 2).ElevationCount[17], 1);
}

}  // namespace
}  // namespace korvex::analysis
